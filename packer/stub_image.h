// The expander stub as a file: where its STUBFIELDS record lies, and filling
// in ARCOFFSET and OWNNAME there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace packer {

// Where the stub is found when none is named: beside the running packer (the
// build tree: bin/packer and bin/expander), else where the installation puts
// it relative to packer's own folder (bin/packer and libexec/nev/expander).
// Throws, naming both places, when neither holds it.
std::string default_stub_path();

// File offset of the stub's field record, found through its ELF section
// table (section STUBFIELDSSECTION) and checked against the magic; throws
// when the file is no stub of this system.
std::size_t find_stub_fields(const std::vector<std::uint8_t>& stub);

// The same over a file read piece by piece: read(offset, into, count) gives
// false when the file holds fewer than count bytes there.
using ReadAt = std::function<bool(std::uint64_t offset, void* into, std::size_t count)>;
std::size_t find_stub_fields(const ReadAt& read);

// Writes ARCOFFSET and OWNNAME (at most 12 characters, NUL-padded to 13)
// into the record at offset.
void fill_stub_fields(std::vector<std::uint8_t>& stub, std::size_t offset, std::uint32_t arcoffset,
                      const std::string& ownname);

}  // namespace packer
