// Member files written below the output folder and nowhere else, through
// the host's one way onto the disk (host/disk): the output folder is opened
// once, every folder below it is opened relative to the one above without
// following symbolic links (a bounded number kept open), and each member is
// written to a new file in its folder, unnamed where the filesystem allows,
// that takes the name only on commit().  Failures throw: UnsafeTarget for what stands in the way,
// std::runtime_error for the rest.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace disk {
class MemberFile;
class Tree;
}  // namespace disk

namespace packer {

// A member refused for the place it would be written to.
struct UnsafeTarget : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One member being written.  Until commit() nothing stands at its name but
// what stood there before; destroyed uncommitted, it leaves no trace.
class MemberOutput {
 public:
  MemberOutput();
  MemberOutput(MemberOutput&& other) noexcept;
  MemberOutput& operator=(MemberOutput&& other) noexcept;
  ~MemberOutput();

  bool active() const;
  // Appends data; throws runtime_error with the reason.
  void write(std::span<const std::uint8_t> data);
  // Dates the file (modification time mtime) and puts it in place of its
  // name, replacing what file stands there; throws with the reason, the
  // new file dropped and the name left as it was.
  void commit(std::time_t mtime);
  // Drops the new file.
  void discard();

 private:
  friend class OutputTree;
  std::unique_ptr<disk::MemberFile> file_;
  std::string shown_;  // the member's place, for messages
};

// The output folder and the folders below it.  Safe to use from several
// threads at once.
class OutputTree {
 public:
  // root is the output folder's path, taken as the user gave it.
  explicit OutputTree(const std::string& root);
  ~OutputTree();
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  const std::string& root() const { return root_; }
  // Makes the folders below the root that are missing, level by level.
  void make_folders(const std::vector<std::string>& folders);
  // Whether a file stands at name in folders; a missing folder means no.
  // Throws UnsafeTarget when a link, folder, FIFO, device or socket stands
  // there, or a link or a file where a folder belongs.
  bool exists(const std::vector<std::string>& folders, const std::string& name);
  // Starts the member name in folders, making the folders when missing.
  MemberOutput begin(const std::vector<std::string>& folders, const std::string& name);

 private:
  // The open folder; throws as exists() does.
  int folder(const std::vector<std::string>& folders, bool make, bool& missing);
  std::string shown(const std::vector<std::string>& folders, const std::string& name = "") const;

  std::string root_;
  std::mutex mutex_;
  std::unique_ptr<disk::Tree> tree_;
};

}  // namespace packer
