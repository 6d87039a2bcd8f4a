// One member's new file, put in place of its name only when the caller has
// found it sound.
//
// begin() looks at what stands at the name without following or opening
// it: nothing, or a regular file, may be replaced; a link, folder, FIFO,
// device or socket is refused.  The content goes to a PendingFile in the
// same folder (unnamed where the filesystem can, so that not even SIGKILL
// leaves it behind), which commit() looks at the name again for and puts
// in place: linked in where nothing stands, over the file that does
// otherwise.  The name gets a new file, so a hard link is never written
// through and an existing file stays as it was until that moment.
// discard(), or the destructor, lets the file go; a named fall-back file
// is also removed by remove_temporaries() when a signal ends the program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>

#include "host/disk/pending_file.h"
#include "host/disk/status.h"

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
  static constexpr std::size_t kNameMax = PendingFile::kNameMax;

  // Starts the file for `name` in `folder` (the handle is duplicated, the
  // caller's may close).  With keep_read_only, an existing file whose owner
  // may not write it is not replaced (EACCES), as DOS keeps read-only
  // files; commit() asks again.
  Status begin(int folder, const char* name, bool keep_read_only);
  bool active() const { return file_.active(); }
  int fd() const { return file_.fd(); }
  // Whether a file stood at the name when begun.
  bool replaces() const { return replaces_; }

  // All of data, or the error (ENOSPC for a write that stored nothing).
  Status write(const void* data, std::size_t size);
  Status date(std::time_t modified);
  // Puts the file in place of the name, under the rules begin() followed
  // for what stands there now; on any failure the file is let go and the
  // name left as it was.
  Status commit();
  void discard() { file_.discard(); }

 private:
  Status allowed(int folder, const char* name, Standing& standing) const;

  PendingFile file_;
  bool keep_read_only_ = false;
  bool replaces_ = false;
};

}  // namespace disk
