// Member files written below the output folder and nowhere else.  Every
// folder on the way is opened relative to the one above it without
// following symbolic links, so that neither a stored path nor a link placed
// in the output folder can lead a write outside it.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace packer {

// A member refused for the place it would be written to.
struct UnsafeTarget : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A written member file under a temporary name, put in place by commit().
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  // Renames the file over its final name; throws with the reason.
  void commit();

 private:
  friend PendingFile write_member_file(int, const std::string&, const std::vector<std::string>&,
                                       const std::string&, std::span<const std::uint8_t>, std::time_t,
                                       std::size_t);
  void discard();

  int folder_ = -1;
  std::string temp_;
  std::string name_;
  std::string shown_temp_;  // the temporary file's path, for the interrupt clean-up
};

// Writes data as folders/name below the folder open as root (whose path
// root_path is), making missing folders, with the modification time mtime.
// number makes the temporary name unique within the run.  Throws
// UnsafeTarget when a link or a non-folder is in the way, runtime_error
// when a write fails.
PendingFile write_member_file(int root, const std::string& root_path, const std::vector<std::string>& folders,
                              const std::string& name, std::span<const std::uint8_t> data, std::time_t mtime,
                              std::size_t number);

}  // namespace packer
