// Whole host files in and out, with errors as exceptions that name the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace packer {

std::vector<std::uint8_t> read_file(const std::string& path);

// A file that replaces path only when it is complete: the bytes go to a
// temporary file in the same folder, which commit() renames into place.  A
// run that fails or is interrupted before that leaves path as it was and no
// temporary file behind.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void write(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }
  // Flushes, gives the file the usual permissions (executable ones when
  // asked) and renames it over path.
  void commit(bool executable);

 private:
  void flush();

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

// The whole of bytes as path, through a ReplacingFile.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable);

}  // namespace packer
