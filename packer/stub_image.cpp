/*
 * Locates the field record inside a 64-bit little-endian ELF stub and writes the archive offset
 * and own name into it. The overload for a vector wraps a bounds-checked reader and leaves the
 * walk over the section table to the ReadAt overload. The offset that comes back is what
 * fill_stub_fields expects, for the same bytes.
 */
#include "packer/stub_image.h"

#include <elf.h>
#include <unistd.h>

#include <climits>

#include <cstring>
#include <stdexcept>

#include "expander/archive/bytes.h"
#include "expander/archive/stubfields.h"

namespace packer {
namespace {

template <typename T>
T at(const ReadAt& read, std::uint64_t offset) {
  T value;
  if (!read(offset, &value, sizeof value)) throw std::runtime_error("stub: section table runs past the end of the file");
  return value;
}

}  // namespace

#ifndef NEV_STUB_FROM_BIN
#define NEV_STUB_FROM_BIN "../libexec/nev"
#endif

std::string default_stub_path() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program's folder; give --stub");
  const std::string path(self, static_cast<std::size_t>(n));
  // The slash stays on: "/opt/bin/packer" gives "/opt/bin/", so both candidates can be appended
  // directly.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  const std::string beside = folder + "expander";
  const std::string installed = folder + NEV_STUB_FROM_BIN "/expander";
  for (const std::string& candidate : {beside, installed}) {
    if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  throw std::runtime_error("no expander stub at " + beside + " or " + installed + "; give --stub");
}

std::size_t find_stub_fields(const std::vector<std::uint8_t>& stub) {
  return find_stub_fields([&stub](std::uint64_t offset, void* into, std::size_t count) {
    // Subtracting after the first test cannot wrap, as offset + count could. With 100 bytes,
    // offset 96 and count 8, 4 < 8 gives false.
    if (offset > stub.size() || stub.size() - offset < count) return false;
    std::memcpy(into, stub.data() + offset, count);
    return true;
  });
}

std::size_t find_stub_fields(const ReadAt& read) {
  unsigned char ident[EI_NIDENT];
  if (!read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 ||
      ident[EI_DATA] != ELFDATA2LSB) {
    throw std::runtime_error("stub: not a 64-bit little-endian ELF program");
  }
  const auto header = at<Elf64_Ehdr>(read, 0);
  // The loop steps by sizeof(Elf64_Shdr), so entries of another size would be misread. A table of
  // no sections fails here too, since 0 >= 0.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    throw std::runtime_error("stub: no usable section table");
  }
  const auto names = at<Elf64_Shdr>(read, header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr));
  for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
    const auto section = at<Elf64_Shdr>(read, header.e_shoff + i * sizeof(Elf64_Shdr));
    char name[sizeof archive::STUBFIELDSSECTION];  // with its NUL
    // Comparing the NUL as well makes this a match of the whole name, not of a prefix. A name too
    // near the end of the file to be read is passed over.
    if (!read(names.sh_offset + section.sh_name, name, sizeof name) ||
        std::memcmp(name, archive::STUBFIELDSSECTION, sizeof name) != 0) {
      continue;
    }
    archive::STUBFIELDS record;
    if (section.sh_type != SHT_PROGBITS || section.sh_size < sizeof record ||
        !read(section.sh_offset, &record, sizeof record) ||
        std::memcmp(record.magic, archive::kStubMagic, archive::kStubMagicSize) != 0) {
      throw std::runtime_error("stub: the field section does not hold the field record");
    }
    return static_cast<std::size_t>(section.sh_offset);
  }
  throw std::runtime_error("stub: no field section; is it the expander?");
}

// The offset must come from find_stub_fields over this stub, because nothing here checks it
// against the size.
void fill_stub_fields(std::vector<std::uint8_t>& stub, std::size_t offset, std::uint32_t arcoffset,
                      const std::string& ownname) {
  if (ownname.size() > 12) throw std::runtime_error("own name longer than 12 characters: " + ownname);
  archive::store32(stub.data() + offset + archive::kArcOffsetAt, arcoffset);
  std::uint8_t* name = stub.data() + offset + archive::kOwnNameAt;
  // All 13 bytes are cleared first, so a 12-character name still ends in NUL and a shorter one
  // keeps no old bytes behind it.
  std::memset(name, 0, 13);
  std::memcpy(name, ownname.data(), ownname.size());
}

}  // namespace packer
