// The output folder, opened once, and the folders below it, each opened
// relative to the one above without following a symbolic link.  Handles of
// the folders used last are kept (a few dozen, the least recently used one
// going first), so that any number of folders can be written under the
// usual limit of open files; each serves only while its name in the folder
// above still names it.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "host/disk/status.h"

namespace disk {

// How a name is looked for in a folder, for callers whose names follow
// rules of their own (DOS compares names without regard to case).
class Spelling {
 public:
  // The name that `name` stands for in `folder`, into `out` of `size` bytes.
  virtual void spell(int folder, const char* name, char* out, std::size_t size) = 0;

 protected:
  ~Spelling() = default;
};

class Tree {
 public:
  static constexpr int kKept = 32;              // folder handles kept open
  static constexpr std::size_t kPathMax = 320;  // longest relative path, with its NUL

  // Names are taken as spelt, or as `spelling` has them.
  explicit Tree(Spelling* spelling = nullptr) : spelling_(spelling) {}
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Opens the output folder as the user named it: links on the user's own
  // path to it are followed.  0 or errno.
  int open(const char* path);
  bool is_open() const { return root_ >= 0; }
  int root() const { return root_; }

  // The folder at `relative` below the output folder ("A/B"; "" is the
  // output folder itself), opened level by level, each level made first
  // when missing and `make` is set.  The handle stays valid until the next
  // call; -1 with the reason in `status` (a link or a file in the way is
  // an obstacle, a missing folder ENOENT).
  int folder(const char* relative, bool make, Status& status);

  // The name that `name` stands for in `folder`, into `out` of `size`
  // bytes: through the Spelling given, else `name` itself.
  void spelling(int folder, const char* name, char* out, std::size_t size) const;

 private:
  struct Kept {
    char path[kPathMax];     // below the output folder, as asked for
    char name[kPathMax];     // its last name as it stands in the folder above
    dev_t device = 0;        // the folder it was when opened
    ino_t inode = 0;
    int fd = -1;
    unsigned long used = 0;  // the clock when last used
  };
  Kept* find(const char* path, std::size_t length);
  // Keeps fd for path (name in the folder above, st its stat), closing the
  // handle used longest ago when all are taken.
  void keep(const char* path, std::size_t length, int fd, const char* name, const struct stat& st);

  Spelling* spelling_;
  int root_ = -1;
  unsigned long clock_ = 0;
  Kept kept_[kKept];
};

}  // namespace disk
