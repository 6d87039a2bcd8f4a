// The two fields that a self-extracting file carries in the stub's image.
//
// They lie in a section of their own, STUBFIELDSSECTION, as one STUBFIELDS
// record that opens with a fixed magic.  The running stub reads them from its
// own memory (the section is loaded with the program, so what the joining
// tool wrote into the file is what the stub sees); the joining tool finds the
// record's file offset through the executable's section table and checks the
// magic before it writes.
//
//   offset  size  field
//        0    16  magic, kStubMagic
//       16     4  ARCOFFSET, little-endian: file offset of the first entry header
//       20    13  OWNNAME: the file's own 8.3 name, NUL-terminated
//       33     3  zero
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

inline constexpr char STUBFIELDSSECTION[] = ".nevsfx";
inline constexpr std::size_t kStubMagicSize = 16;
inline constexpr char kStubMagic[kStubMagicSize + 1] = "NEV-SFX-FIELDS\x01";

struct STUBFIELDS {
  char magic[kStubMagicSize];
  std::uint8_t ARCOFFSET[4];
  char OWNNAME[13];
  std::uint8_t pad[3];
};
static_assert(sizeof(STUBFIELDS) == 36);
inline constexpr std::size_t kArcOffsetAt = offsetof(STUBFIELDS, ARCOFFSET);
inline constexpr std::size_t kOwnNameAt = offsetof(STUBFIELDS, OWNNAME);

}  // namespace archive
