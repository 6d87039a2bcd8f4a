// A new file for a name in a folder that stands at that name only once
// placed, and leaves nothing behind otherwise.
//
// Where the filesystem can, the file is made unnamed (O_TMPFILE) in the
// folder and linked in by place(): a program ended by any signal, SIGKILL
// and a power cut included, leaves no trace of it, but for one case: a file
// that replaces another is linked under a temporary name and renamed over
// it, and SIGKILL in the microseconds between the two leaves that name
// (".NAME.~PID-N").  Elsewhere (and when
// use_unnamed_files(false) or NEV_NAMED_TEMPORARY=1 asks) it is a hidden
// temporary file beside the name (".NAME.~PID-N", made with O_EXCL, so
// never through a link), listed for the signal clean-up of temporaries.h
// and renamed over the name.  Either way the name gets a new file: a hard
// link at it is never written through, and what stood there stays as it
// was until place().  Everything happens relative to the folder's handle.
// Small and free of exceptions, for the stub.
#pragma once

#include <cstddef>

#include "host/disk/status.h"
#include "host/disk/temporaries.h"

namespace disk {

class PendingFile {
 public:
  static constexpr std::size_t kNameMax = 256;

  PendingFile() = default;
  ~PendingFile() { discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Makes the empty file for `name` in `folder` (the handle is duplicated,
  // the caller's may close), readable and writable as the umask allows.
  // EINTR when the program is ending or too many files are in hand.
  Status open(int folder, const char* name);
  bool active() const { return folder_ >= 0; }
  int fd() const { return fd_; }
  int folder() const { return folder_; }
  const char* name() const { return name_; }

  // Closes the file and gives it its name.  With replace false only where
  // nothing stands: an unnamed file is linked in, and EEXIST, the file
  // still in hand, tells of something that has come meanwhile (a named one
  // is renamed, as with replace).  With replace true over what stands
  // there (renameat: a link is replaced, not followed; a folder is not
  // replaced).  On any other failure the file is let go and the name left
  // as it was, except that an unnamed file is closed only once it is in
  // place (linkat needs it open), so a failing close is told after the
  // name has the new file; filesystems that fail a close (network ones)
  // cannot make unnamed files and take the named way, closed first.
  Status place(bool replace);
  void discard();

 private:
  Status take_temporary_name();
  Status link_unnamed(const char* as);
  void forget_slot();

  int folder_ = -1;
  int fd_ = -1;
  int slot_ = -1;  // the temporary name's place in the clean-up list
  bool unnamed_ = false;
  char name_[kNameMax] = {};
  char temp_[kTemporaryName] = {};
};

// Whether files are made unnamed where the filesystem can (they are unless
// NEV_NAMED_TEMPORARY is 1).  Tests turn it off to run the fall-back.
void use_unnamed_files(bool on);

}  // namespace disk
