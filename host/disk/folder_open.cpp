#include "host/disk/folder_open.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#else
// The kernel's argument block for openat2, for headers older than it.
struct open_how {
  std::uint64_t flags;
  std::uint64_t mode;
  std::uint64_t resolve;
};
#define RESOLVE_NO_MAGICLINKS 0x02
#define RESOLVE_NO_SYMLINKS 0x04
#define RESOLVE_BENEATH 0x08
#endif

#ifndef SYS_openat2
#define SYS_openat2 437  // the same number on every architecture
#endif

namespace disk {
namespace {

std::atomic<bool> try_openat2{true};

// O_NONBLOCK: a FIFO that took a folder's place could never hold the open up.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

void use_openat2(bool on) { try_openat2.store(on, std::memory_order_relaxed); }
bool openat2_in_use() { return try_openat2.load(std::memory_order_relaxed); }

bool plain_name(const char* name) {
  if (name[0] == '\0') return false;
  if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/') return false;
  }
  return true;
}

int open_folder_beneath(int parent, const char* name) {
  if (!plain_name(name)) {
    errno = EINVAL;
    return -1;
  }
  if (openat2_in_use()) {
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int tries = 0; tries < 3; ++tries) {
      const long fd = syscall(SYS_openat2, parent, name, &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno != EAGAIN && errno != EINTR) break;  // a rename raced the look-up: again
    }
    if (errno != ENOSYS && errno != EPERM) return -1;
    use_openat2(false);
  }
  int fd;
  do {
    fd = openat(parent, name, kFolderFlags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace disk
