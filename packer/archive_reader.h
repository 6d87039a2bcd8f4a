// Reading an archive: finding it in a plain or self-extracting file, and
// walking its entries and extended records the way the expander does, with
// the same recovery after damage.  Every piece of damage met is kept as a
// problem that names its file offset, so that the commands can report it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "expander/archive/header.h"

namespace packer {

// The file is missing or unreadable, or holds no archive at all.
struct ArchiveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How the archive was found in its file.
enum class Placement {
  kPlain,     // a header at offset 0
  kStub,      // the expander stub's ARCOFFSET field
  kMzLength,  // behind a DOS program, at the length its MZ header records
  kScanned,   // the first place from which a chain of valid headers runs
};

struct ArchiveImage {
  std::string path;
  std::vector<std::uint8_t> bytes;  // the whole file
  std::uint32_t offset = 0;         // the first entry header
  Placement placement = Placement::kPlain;
};

struct Member {
  std::uint16_t number = 0;  // counting every entry header from 1, in archive order
  archive::HEADERTYPE header{};
  std::uint64_t header_at = 0;
  std::uint64_t data_at = 0;
  std::uint64_t data_present = 0;  // less than the packed size when the file ends early
  std::string name;                // the name field up to its NUL (at most 13 bytes)
  std::string stored_path;         // the type-2 record's first 79 bytes, up to a NUL
  std::vector<std::string> comments;
};

struct Contents {
  std::vector<std::string> archive_comments;  // file number 0
  std::vector<Member> members;
  std::vector<std::string> problems;  // damage, in the order met
};

// Reads the file and finds its archive; throws ArchiveError.
ArchiveImage load_archive(const std::string& path);

// Finds the archive in bytes already read.  Throws ArchiveError when no
// placement gives a valid first header.
void locate_archive(ArchiveImage& image);

// Walks the entries from image.offset, then the extended records behind the
// end marker.  Never throws on damage: it ends up in problems.
Contents read_contents(const ArchiveImage& image);

}  // namespace packer
