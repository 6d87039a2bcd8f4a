// Reading an archive: the file opened as a regular file of at most 4 GiB,
// the archive found in it (plain or behind a program), and its entries and
// extended records walked by the expander's own walk, read in blocks.  Every
// piece of damage met is kept as a problem that names its file offset, so
// that the commands can report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "expander/archive/header.h"

namespace packer {

// The file is missing, unreadable, of the wrong kind or too large, or holds
// no archive at all.
struct ArchiveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of an archive file, read where they are needed.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual const std::string& path() const = 0;
  virtual std::uint64_t size() const = 0;
  // Reads up to count bytes at offset into into and gives how many were
  // read (fewer only at the end of the file); throws ArchiveError.
  virtual std::size_t read_at(std::uint64_t offset, void* into, std::size_t count) const = 0;
};

// A host file, opened without blocking and refused unless it is a regular
// file of less than 4 GiB (the format's positions are 32-bit numbers).
class ArchiveFile final : public ArchiveSource {
 public:
  explicit ArchiveFile(const std::string& path);
  ~ArchiveFile() override;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  const std::string& path() const override { return path_; }
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, void* into, std::size_t count) const override;

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Bytes already in memory, under a name for the messages.
class ArchiveBytes final : public ArchiveSource {
 public:
  ArchiveBytes(std::string path, std::span<const std::uint8_t> bytes) : path_(std::move(path)), bytes_(bytes) {}
  const std::string& path() const override { return path_; }
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, void* into, std::size_t count) const override;

 private:
  std::string path_;
  std::span<const std::uint8_t> bytes_;
};

// How the archive was found in its file.
enum class Placement {
  kPlain,     // a header at offset 0
  kStub,      // the expander stub's ARCOFFSET field
  kMzLength,  // behind a DOS program, at the length its MZ header records
  kScanned,   // the first place from which a chain of valid headers runs
};

struct Location {
  std::uint32_t offset = 0;  // the first entry header
  Placement placement = Placement::kPlain;
};

// A comment as it stands in the archive: where the pieces the walk read it
// in lie in the file, each as long as the expander shows it (a NUL ends a
// piece).  The text is read again only to be shown, so that comments of
// any size take next to no memory.
struct Comment {
  struct Piece {
    std::uint64_t at;
    std::uint32_t length;
  };
  std::vector<Piece> pieces;
};

// Hands show each piece of comment's text in turn, read from file.
void for_each_piece(const ArchiveSource& file, const Comment& comment,
                    const std::function<void(std::string_view)>& show);
// The whole text at once, for the tests.
std::string text_of(const ArchiveSource& file, const Comment& comment);

struct Member {
  std::uint16_t number = 0;  // counting every entry header from 1, in archive order
  archive::HEADERTYPE header{};
  std::uint64_t data_at = 0;
  std::uint64_t data_present = 0;  // less than the packed size when the file ends early
  std::string name;                // the name field up to its NUL (at most 13 bytes)
  std::string stored_path;         // what the walk keeps of the type-2 record: 79 bytes at most, up to a NUL
  std::vector<Comment> comments;
};

struct Contents {
  std::vector<Comment> archive_comments;  // file number 0
  std::vector<Member> members;
  std::vector<std::string> problems;  // damage, in the order met
};

// Finds the archive in the file.  Throws ArchiveError when no placement
// gives a valid first header.
Location locate_archive(const ArchiveSource& file);

// Walks the entries from where.offset, then the extended records behind the
// end marker, as the expander does.  Never throws on damage: it ends up in
// problems.
Contents read_contents(const ArchiveSource& file, const Location& where);

}  // namespace packer
