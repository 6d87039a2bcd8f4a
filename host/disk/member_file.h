// One member's new file, written beside its name and put in place only
// when the caller has found it sound.
//
// begin() looks at what stands at the name without following or opening
// it: nothing, or a regular file, may be replaced; a link, folder, FIFO,
// device or socket is refused.  The content goes to a new temporary file
// in the same folder (made with O_EXCL, so never through a link), which
// commit() dates, closes and renames over the name: the name gets a new
// file, so a hard link is never written through and an existing file stays
// as it was until that moment.  Everything happens relative to the
// folder's handle.  discard(), or the destructor, removes the temporary
// file; so does remove_temporaries() when a signal ends the program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>

#include "host/disk/status.h"
#include "host/disk/temporaries.h"

namespace disk {

// What stands at `name` in `folder`, not following a link: `exists` tells
// whether a regular file does, `mode` is its mode; anything else is an
// obstacle.  ENOENT counts as nothing there.
struct Standing {
  bool exists = false;
  mode_t mode = 0;
};
Status look(int folder, const char* name, Standing& standing);

class MemberFile {
 public:
  static constexpr std::size_t kNameMax = 256;

  MemberFile() = default;
  ~MemberFile() { discard(); }
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;

  // Starts the file for `name` in `folder` (the handle is duplicated, the
  // caller's may close).  With keep_read_only, an existing file whose owner
  // may not write it is not replaced (EACCES), as DOS keeps read-only
  // files; commit() asks again.
  Status begin(int folder, const char* name, bool keep_read_only);
  bool active() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Whether a file stood at the name when begun.
  bool replaces() const { return replaces_; }

  // All of data, or the error (ENOSPC for a write that stored nothing).
  Status write(const void* data, std::size_t size);
  Status date(std::time_t modified);
  // Closes the file and puts it in place of the name; on any failure the
  // temporary file is removed and the name left as it was.
  Status commit();
  void discard();

 private:
  void forget();

  int folder_ = -1;
  int fd_ = -1;
  int slot_ = -1;
  bool keep_read_only_ = false;
  bool replaces_ = false;
  char name_[kNameMax] = {};
  char temp_[kTemporaryName] = {};
};

}  // namespace disk
