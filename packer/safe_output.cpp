#include "packer/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "packer/interrupt_cleanup.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// What stands at name in folder, without following a link: refuses links
// and, unless a folder is wanted, folders.
void refuse_what_is_in_the_way(int folder, const std::string& name, const std::string& shown, bool want_folder) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(st.st_mode)) throw UnsafeTarget("a symbolic link is in the way at " + shown);
  if (want_folder && !S_ISDIR(st.st_mode)) throw UnsafeTarget(shown + " is in the way and is not a folder");
  if (!want_folder && S_ISDIR(st.st_mode)) throw UnsafeTarget("a folder is in the way at " + shown);
}

void write_all(int fd, std::span<const std::uint8_t> data, const std::string& shown) {
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write " + shown, n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Writes, dates and closes fd; closes it on failure too.
void finish(int fd, std::span<const std::uint8_t> data, std::time_t mtime, const std::string& shown) {
  try {
    write_all(fd, data, shown);
  } catch (...) {
    close(fd);
    throw;
  }
  const timespec times[2] = {{0, UTIME_NOW}, {mtime, 0}};
  futimens(fd, times);
  if (close(fd) != 0) fail("cannot write " + shown, errno);
}

}  // namespace

bool file_exists_at(int folder, const std::string& name, const std::string& shown) {
  refuse_what_is_in_the_way(folder, name, shown, false);
  struct stat st {};
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

OutputFolders::OutputFolders(const std::string& root) : root_(root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(shown_host(root) + ": cannot open the folder", errno);
  open_[{}] = fd;
}

OutputFolders::~OutputFolders() {
  for (const auto& [path, fd] : open_) close(fd);
}

int OutputFolders::open(const std::vector<std::string>& folders) {
  if (const auto it = open_.find(folders); it != open_.end()) return it->second;
  std::vector<std::string> above(folders.begin(), folders.end() - 1);
  const int parent = open(above);
  const std::string& part = folders.back();
  std::string shown = shown_host(root_);
  for (const std::string& f : folders) shown += "/" + shown_archive(f);
  if (mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot make the folder " + shown, errno);
  const int fd = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    refuse_what_is_in_the_way(parent, part, shown, true);
    fail("cannot open the folder " + shown, error);
  }
  open_[folders] = fd;
  return fd;
}

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = other.folder_;
    temp_ = std::move(other.temp_);
    name_ = std::move(other.name_);
    temp_path_ = std::move(other.temp_path_);
    other.folder_ = -1;
  }
  return *this;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (folder_ < 0) return;
  unlinkat(folder_, temp_.c_str(), 0);
  forget_temporary(temp_path_);
  folder_ = -1;
}

void PendingFile::commit() {
  if (folder_ < 0) return;
  // A link or a folder may have been put at the name since it was looked
  // at; rename would replace a link rather than follow it, but the rule is
  // to refuse.
  refuse_what_is_in_the_way(folder_, name_, name_, false);
  if (renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) fail("cannot put " + name_ + " in place", errno);
  forget_temporary(temp_path_);
  folder_ = -1;
}

PendingFile write_member_file(int folder, const std::string& path, const std::string& name,
                              std::span<const std::uint8_t> data, std::time_t mtime, bool replace,
                              std::size_t number) {
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const std::string shown = shown_host(path);
  PendingFile pending;
  if (!replace) {
    // A new file under its own name; until it is complete the interrupt
    // clean-up knows it.
    remember_temporary(path);
    const int fd = openat(folder, name.c_str(), kCreate, 0666);
    if (fd >= 0) {
      try {
        finish(fd, data, mtime, shown);
      } catch (...) {
        unlinkat(folder, name.c_str(), 0);
        forget_temporary(path);
        throw;
      }
      forget_temporary(path);
      return pending;
    }
    const int error = errno;
    forget_temporary(path);
    if (error != EEXIST) fail("cannot create " + shown, error);
    // Something took the name since it was looked at: replace it in order.
  }
  refuse_what_is_in_the_way(folder, name, shown, false);
  pending.temp_ = "." + name + ".packer-" + std::to_string(getpid()) + "-" + std::to_string(number);
  pending.name_ = name;
  pending.temp_path_ = path.substr(0, path.size() - name.size()) + pending.temp_;
  remember_temporary(pending.temp_path_);
  const int fd = openat(folder, pending.temp_.c_str(), kCreate, 0666);
  if (fd < 0) {
    const int error = errno;
    forget_temporary(pending.temp_path_);
    fail("cannot create " + shown, error);
  }
  pending.folder_ = folder;  // from here on the temporary is removed on failure
  finish(fd, data, mtime, shown);
  return pending;
}

}  // namespace packer
