#include "host/disk/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/disk/folder_open.h"

namespace disk {
namespace {

void copy(char* out, std::size_t size, const char* text) {
  std::size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

Tree::~Tree() {
  for (Kept& k : kept_) {
    if (k.fd >= 0) close(k.fd);
  }
  if (root_ >= 0) close(root_);
}

int Tree::open(const char* path) {
  if (root_ >= 0) return 0;
  const int fd = ::openat(AT_FDCWD, path[0] == '\0' ? "." : path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  root_ = fd;
  return 0;
}

Tree::Kept* Tree::find(const char* path, std::size_t length) {
  for (Kept& k : kept_) {
    if (k.fd >= 0 && std::memcmp(k.path, path, length) == 0 && k.path[length] == '\0') {
      k.used = ++clock_;
      return &k;
    }
  }
  return nullptr;
}

void Tree::keep(const char* path, std::size_t length, int fd, const char* name, const struct stat& st) {
  Kept* slot = &kept_[0];
  for (Kept& k : kept_) {
    if (k.fd < 0) {
      slot = &k;
      break;
    }
    if (k.used < slot->used) slot = &k;
  }
  // The folder above was used just now, so the oldest is never it.
  if (slot->fd >= 0) close(slot->fd);
  std::memcpy(slot->path, path, length);
  slot->path[length] = '\0';
  slot->fd = fd;
  slot->used = ++clock_;
  copy(slot->name, sizeof slot->name, name);
  slot->device = st.st_dev;
  slot->inode = st.st_ino;
}

void Tree::spelling(int folder, const char* name, char* out, std::size_t size) const {
  if (spelling_ != nullptr) {
    spelling_->spell(folder, name, out, size);
  } else {
    copy(out, size, name);
  }
}

int Tree::folder(const char* relative, bool make, Status& status) {
  status = Status{};
  if (root_ < 0) {
    status.error = EBADF;
    return -1;
  }
  const std::size_t length = std::strlen(relative);
  if (length == 0) return root_;
  if (length >= kPathMax) {
    status.error = ENAMETOOLONG;
    return -1;
  }
  // Level by level from the output folder: a kept handle serves only while
  // its name still names that folder, so that a folder moved away or
  // swapped for a link since is not written into.
  std::size_t from = 0;
  int here = root_;
  while (from < length) {
    std::size_t end = from;
    while (end < length && relative[end] != '/') ++end;
    char name[kPathMax];
    std::memcpy(name, relative + from, end - from);
    name[end - from] = '\0';
    if (!plain_name(name)) {
      status.error = EINVAL;
      return -1;
    }
    if (Kept* k = find(relative, end)) {
      struct stat st;
      if (fstatat(here, k->name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == k->device && st.st_ino == k->inode) {
        here = k->fd;
        from = end + 1;
        continue;
      }
      close(k->fd);
      k->fd = -1;
    }
    char spelt[kPathMax];
    spelling(here, name, spelt, sizeof spelt);
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 3; ++tries) {
      fd = open_folder_beneath(here, spelt);
      if (fd < 0 && errno == ENOENT && make) {
        if (mkdirat(here, spelt, 0777) != 0 && errno != EEXIST) {
          status.error = errno;
          return -1;
        }
        fd = open_folder_beneath(here, spelt);
      }
      if (fd >= 0) break;
      const int error = errno;
      struct stat st;
      if (error != ELOOP && error != ENOTDIR && error != EXDEV) {
        status.error = error;
        return -1;
      }
      if (fstatat(here, spelt, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        status.obstacle = obstacle_of(st.st_mode, true);
        if (status.obstacle != Obstacle::kNone) return -1;
      }
      // A folder again by now: the place is being changed under us; look
      // once more, and call it a link if it keeps changing.
      status.obstacle = Obstacle::kLink;
    }
    if (fd < 0) return -1;
    status = Status{};
    struct stat st;
    if (fstat(fd, &st) != 0) {
      status.error = errno;
      close(fd);
      return -1;
    }
    keep(relative, end, fd, spelt, st);
    here = fd;
    from = end + 1;
  }
  return here;
}

}  // namespace disk
