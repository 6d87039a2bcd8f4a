#include "host/disk/member_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace disk {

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

Status MemberFile::allowed(int folder, const char* name, Standing& standing) const {
  Status status = look(folder, name, standing);
  if (status.ok() && standing.exists && keep_read_only_ && !(standing.mode & S_IWUSR)) status.error = EACCES;
  return status;
}

Status MemberFile::begin(int folder, const char* name, bool keep_read_only) {
  discard();
  keep_read_only_ = keep_read_only;
  Standing standing;
  Status status = allowed(folder, name, standing);
  if (status.ok()) status = file_.open(folder, name);
  if (!status.ok()) return status;
  replaces_ = standing.exists;
  // A file that replaces another keeps what its owner allowed of it.
  if (standing.exists) fchmod(file_.fd(), standing.mode & 0777);
  return status;
}

Status MemberFile::write(const void* data, std::size_t size) {
  Status status;
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(file_.fd(), p, size);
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
  if (futimens(file_.fd(), times) != 0) status.error = errno;
  return status;
}

Status MemberFile::commit() {
  Status status;
  status.error = EBADF;
  // Something may have come to stand at the name since begin(): it is
  // looked at under the same rules.  One that comes between the look and
  // the link makes the link fail (EEXIST), and is looked at in turn.
  for (int looks = 0; looks < 4 && file_.active(); ++looks) {
    Standing standing;
    status = allowed(file_.folder(), file_.name(), standing);
    if (status.ok()) status = file_.place(standing.exists);
    if (status.error != EEXIST || standing.exists) break;
  }
  file_.discard();
  return status;
}

}  // namespace disk
