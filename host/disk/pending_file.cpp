#include "host/disk/pending_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace disk {
namespace {

// The signals whose handlers remove temporary files are held back while a
// temporary name is made, put in place or removed, so that no handler in
// this thread meets one half known.  (The packer waits for them on a
// thread of its own, where they are blocked anyway; the list's states keep
// that thread right.)
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

std::atomic<unsigned long> made{0};
std::atomic<int> unnamed_choice{-1};  // -1 until the first file: then 1 unnamed, 0 named

bool unnamed_wanted() {
  int choice = unnamed_choice.load(std::memory_order_relaxed);
  if (choice < 0) {
    const char* forced = getenv("NEV_NAMED_TEMPORARY");
    // An unnamed file is linked in through /proc/self/fd unless the
    // program has a privilege; without /proc it could not be.
    choice = (forced == nullptr || forced[0] != '1') && access("/proc/self/fd", X_OK) == 0;
    unnamed_choice.store(choice, std::memory_order_relaxed);
  }
  return choice == 1;
}

// What a filesystem without unnamed files (or a kernel before them, which
// takes O_TMPFILE for O_DIRECTORY) answers.
bool no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Digits of v in base 10 or 16 at out; the end.
char* digits(char* out, unsigned long v, unsigned base) {
  char reversed[24];
  int n = 0;
  do {
    reversed[n++] = "0123456789abcdef"[v % base];
    v /= base;
  } while (v != 0);
  while (n > 0) *out++ = reversed[--n];
  *out = '\0';
  return out;
}

// ".NAME.~PID-N": hidden, beside the name, unique in this run.
void temporary_name(char* out, const char* name) {
  *out++ = '.';
  for (int i = 0; name[i] != '\0' && i < 24; ++i) *out++ = name[i];
  *out++ = '.';
  *out++ = '~';
  out = digits(out, static_cast<unsigned long>(getpid()), 16);
  *out++ = '-';
  digits(out, made.fetch_add(1), 16);
}

}  // namespace

void use_unnamed_files(bool on) { unnamed_choice.store(on ? 1 : 0); }

Status PendingFile::open(int folder, const char* name) {
  discard();
  Status status;
  const std::size_t length = std::strlen(name);
  if (length >= kNameMax) {
    status.error = ENAMETOOLONG;
    return status;
  }
  folder_ = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0) {
    status.error = errno;
    return status;
  }
  std::memcpy(name_, name, length + 1);
  if (unnamed_wanted()) {
    fd_ = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    unnamed_ = fd_ >= 0;
    if (unnamed_) return status;
    status.error = errno;
  }
  // The fall-back: a named file, listed for the clean-up before it exists.
  if (status.ok() || no_unnamed_files(status.error)) {
    SignalsHeld held;
    status = take_temporary_name();
  }
  if (!status.ok()) discard();
  return status;
}

Status PendingFile::take_temporary_name() {
  Status status;
  for (int tries = 0; tries < 8; ++tries) {
    temporary_name(temp_, name_);
    slot_ = reserve_temporary(folder_, temp_);
    if (slot_ < 0) {
      status.error = EINTR;  // the program is ending, or too many files at once
      break;
    }
    if (unnamed_) {
      status = link_unnamed(temp_);
    } else {
      fd_ = openat(folder_, temp_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      status.error = fd_ < 0 ? errno : 0;
    }
    if (status.ok()) {
      publish_temporary(slot_);
      break;
    }
    forget_slot();
    if (status.error != EEXIST) break;
  }
  return status;
}

Status PendingFile::link_unnamed(const char* as) {
  Status status;
  if (linkat(fd_, "", folder_, as, AT_EMPTY_PATH) == 0) return status;
  if (errno == ENOENT || errno == EPERM) {
    // AT_EMPTY_PATH may need a privilege; the file's link in /proc does not.
    char self[32] = "/proc/self/fd/";
    digits(self + 14, static_cast<unsigned long>(fd_), 10);
    if (linkat(AT_FDCWD, self, folder_, as, AT_SYMLINK_FOLLOW) == 0) return status;
  }
  status.error = errno;
  return status;
}

Status PendingFile::place(bool replace) {
  Status status;
  if (folder_ < 0) {
    status.error = EBADF;
    return status;
  }
  if (unnamed_ && !replace) {
    status = link_unnamed(name_);
    if (status.error == EEXIST) return status;
  } else {
    SignalsHeld held;
    if (unnamed_) {
      // linkat never replaces a name: the file is linked under a temporary
      // name, listed for the clean-up, and renamed over the name.  An
      // ending signal in between removes the temporary name, and the
      // rename then fails: the old file stays.
      status = take_temporary_name();
    } else {
      // A named file is closed first, so that an error only the close
      // tells of (a network filesystem's) leaves the name as it was.  It
      // takes the name whether or not one has come meanwhile.
      if (close(fd_) != 0) status.error = errno;
      fd_ = -1;
    }
    if (status.ok() && renameat(folder_, temp_, folder_, name_) != 0) status.error = errno;
  }
  if (status.ok()) {
    forget_slot();
    if (fd_ >= 0 && close(fd_) != 0) status.error = errno;
    fd_ = -1;
  }
  discard();
  return status;
}

void PendingFile::forget_slot() {
  forget_temporary(slot_);
  slot_ = -1;
}

void PendingFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (folder_ < 0) return;
  if (slot_ >= 0) {
    SignalsHeld held;
    unlinkat(folder_, temp_, 0);
    forget_slot();
  }
  close(folder_);
  folder_ = -1;
  unnamed_ = false;
}

}  // namespace disk
