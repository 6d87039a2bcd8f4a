// Member files written below the output folder and nowhere else.  Every
// folder on the way is opened relative to the one above it without
// following symbolic links, so that neither a stored path nor a link placed
// in the output folder can lead a write outside it.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace packer {

// A member refused for the place it would be written to.
struct UnsafeTarget : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The folders below the output folder that members go to, each made when
// missing and opened once.
class OutputFolders {
 public:
  // root is the output folder's path; it is taken as it is (the user's choice).
  explicit OutputFolders(const std::string& root);
  ~OutputFolders();
  OutputFolders(const OutputFolders&) = delete;
  OutputFolders& operator=(const OutputFolders&) = delete;

  // The open folder at folders below the root; throws UnsafeTarget when a
  // link or a file is in the way, runtime_error when one cannot be made.
  int open(const std::vector<std::string>& folders);
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::map<std::vector<std::string>, int> open_;
};

// Whether a file stands at name in folder; throws UnsafeTarget when a link
// or a folder does (shown names the place in the message).
bool file_exists_at(int folder, const std::string& name, const std::string& shown);

// A written member file.  One that replaces a file waits under a temporary
// name until commit(), so that members of the same name take their place in
// archive order; a new one is written under its own name at once.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  // Puts a replacing file in place; throws with the reason.
  void commit();

 private:
  friend PendingFile write_member_file(int, const std::string&, const std::string&, std::span<const std::uint8_t>,
                                       std::time_t, bool, std::size_t);
  void discard();

  int folder_ = -1;  // set while a temporary file waits
  std::string temp_;
  std::string name_;
  std::string temp_path_;  // for the interrupt clean-up
};

// Writes data as name in folder (path is the file's whole path, for
// messages and the clean-up) with the modification time mtime; replace tells that a file of
// that name exists or is due from an earlier member.  number makes the
// temporary name unique within the run.  Throws UnsafeTarget when a link or
// a folder stands at the name, runtime_error when a write fails.
PendingFile write_member_file(int folder, const std::string& path, const std::string& name,
                              std::span<const std::uint8_t> data, std::time_t mtime, bool replace, std::size_t number);

}  // namespace packer
