#include "packer/stub_image.h"

#include <elf.h>

#include <cstring>
#include <stdexcept>

#include "expander/archive/bytes.h"
#include "expander/archive/stubfields.h"

namespace packer {
namespace {

template <typename T>
T at(const std::vector<std::uint8_t>& file, std::uint64_t offset) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) {
    throw std::runtime_error("stub: section table runs past the end of the file");
  }
  T value;
  std::memcpy(&value, file.data() + offset, sizeof value);
  return value;
}

}  // namespace

std::size_t find_stub_fields(const std::vector<std::uint8_t>& stub) {
  if (stub.size() < sizeof(Elf64_Ehdr) || std::memcmp(stub.data(), ELFMAG, SELFMAG) != 0 ||
      stub[EI_CLASS] != ELFCLASS64 || stub[EI_DATA] != ELFDATA2LSB) {
    throw std::runtime_error("stub: not a 64-bit little-endian ELF program");
  }
  const auto header = at<Elf64_Ehdr>(stub, 0);
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    throw std::runtime_error("stub: no usable section table");
  }
  const auto names = at<Elf64_Shdr>(stub, header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr));
  for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
    const auto section = at<Elf64_Shdr>(stub, header.e_shoff + i * sizeof(Elf64_Shdr));
    const std::uint64_t name_at = names.sh_offset + section.sh_name;
    const std::size_t want = sizeof archive::STUBFIELDSSECTION;  // with its NUL
    if (name_at > stub.size() || stub.size() - name_at < want ||
        std::memcmp(stub.data() + name_at, archive::STUBFIELDSSECTION, want) != 0) {
      continue;
    }
    if (section.sh_type != SHT_PROGBITS || section.sh_size < sizeof(archive::STUBFIELDS) ||
        section.sh_offset > stub.size() || stub.size() - section.sh_offset < sizeof(archive::STUBFIELDS) ||
        std::memcmp(stub.data() + section.sh_offset, archive::kStubMagic, archive::kStubMagicSize) != 0) {
      throw std::runtime_error("stub: the field section does not hold the field record");
    }
    return static_cast<std::size_t>(section.sh_offset);
  }
  throw std::runtime_error("stub: no field section; is it the expander?");
}

void fill_stub_fields(std::vector<std::uint8_t>& stub, std::size_t offset, std::uint32_t arcoffset,
                      const std::string& ownname) {
  if (ownname.size() > 12) throw std::runtime_error("own name longer than 12 characters: " + ownname);
  archive::store32(stub.data() + offset + archive::kArcOffsetAt, arcoffset);
  std::uint8_t* name = stub.data() + offset + archive::kOwnNameAt;
  std::memset(name, 0, 13);
  std::memcpy(name, ownname.data(), ownname.size());
}

}  // namespace packer
