#include "host/disk/member_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace disk {
namespace {

// The signals whose handlers remove temporary files are held back while a
// temporary file is made, put in place or removed, so that no handler
// meets one half known.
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

// ".NAME.~PID-N": hidden, beside the name, unique in this run.
void temporary_name(char* out, const char* name) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t n = 0;
  out[n++] = '.';
  for (std::size_t i = 0; name[i] != '\0' && i < 24; ++i) out[n++] = name[i];
  out[n++] = '.';
  out[n++] = '~';
  const auto hex = [&](unsigned long v) {
    char digits[16];
    int d = 0;
    do {
      digits[d++] = kHex[v & 15];
      v >>= 4;
    } while (v != 0);
    while (d > 0) out[n++] = digits[--d];
  };
  hex(static_cast<unsigned long>(getpid()));
  out[n++] = '-';
  hex(made.fetch_add(1));
  out[n] = '\0';
}

}  // namespace

Status look(int folder, const char* name, Standing& standing) {
  standing = Standing{};
  Status status;
  struct stat st;
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) status.error = errno;
    return status;
  }
  status.obstacle = obstacle_of(st.st_mode, false);
  if (status.obstacle == Obstacle::kNone) {
    standing.exists = true;
    standing.mode = st.st_mode;
  }
  return status;
}

Status MemberFile::begin(int folder, const char* name, bool keep_read_only) {
  discard();
  Status status;
  if (std::strlen(name) >= kNameMax) {
    status.error = ENAMETOOLONG;
    return status;
  }
  Standing standing;
  status = look(folder, name, standing);
  if (!status.ok()) return status;
  if (standing.exists && keep_read_only && !(standing.mode & S_IWUSR)) {
    status.error = EACCES;
    return status;
  }
  const int own = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    status.error = errno;
    return status;
  }
  SignalsHeld held;
  for (int tries = 0; tries < 8; ++tries) {
    temporary_name(temp_, name);
    slot_ = reserve_temporary(own, temp_);
    if (slot_ < 0) {
      close(own);
      status.error = EINTR;  // the program is ending, or too many files at once
      return status;
    }
    fd_ = openat(own, temp_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    status.error = errno;
    forget_temporary(slot_);
    slot_ = -1;
    if (status.error != EEXIST) break;
  }
  if (fd_ < 0) {
    close(own);
    return status;
  }
  publish_temporary(slot_);
  status.error = 0;
  folder_ = own;
  keep_read_only_ = keep_read_only;
  replaces_ = standing.exists;
  std::memcpy(name_, name, std::strlen(name) + 1);
  // A file that replaces another keeps what its owner allowed of it.
  if (standing.exists) fchmod(fd_, standing.mode & 0777);
  return status;
}

Status MemberFile::write(const void* data, std::size_t size) {
  Status status;
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status.error = n < 0 ? errno : ENOSPC;
      return status;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return status;
}

Status MemberFile::date(std::time_t modified) {
  Status status;
  const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
  if (futimens(fd_, times) != 0) status.error = errno;
  return status;
}

Status MemberFile::commit() {
  Status status;
  if (fd_ < 0) {
    status.error = EBADF;
    return status;
  }
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) status.error = errno;
  // Something may have come to stand at the name since begin(): a link
  // would be replaced rather than followed, but the rule is to refuse.
  Standing standing;
  if (status.ok()) status = look(folder_, name_, standing);
  if (status.ok() && standing.exists && keep_read_only_ && !(standing.mode & S_IWUSR)) status.error = EACCES;
  if (status.ok()) {
    SignalsHeld held;
    if (renameat(folder_, temp_, folder_, name_) == 0) {
      forget_temporary(slot_);
      slot_ = -1;
    } else {
      status.error = errno;
    }
  }
  discard();
  return status;
}

void MemberFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (folder_ < 0) return;
  if (slot_ >= 0) {
    SignalsHeld held;
    unlinkat(folder_, temp_, 0);
    forget_temporary(slot_);
    slot_ = -1;
  }
  close(folder_);
  folder_ = -1;
}

}  // namespace disk
