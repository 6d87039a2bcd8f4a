#include "packer/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "packer/interrupt_cleanup.h"

namespace packer {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// What stands at name in folder, without following a link: refuses links
// and, unless a folder is wanted, folders.
void refuse_what_is_in_the_way(int folder, const std::string& name, const std::string& shown, bool want_folder) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(st.st_mode)) throw UnsafeTarget("a symbolic link is in the way at " + shown);
  if (want_folder && !S_ISDIR(st.st_mode)) throw UnsafeTarget(shown + " is in the way and is not a folder");
  if (!want_folder && S_ISDIR(st.st_mode)) throw UnsafeTarget("a folder is in the way at " + shown);
}

}  // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = other.folder_;
    temp_ = std::move(other.temp_);
    name_ = std::move(other.name_);
    shown_temp_ = std::move(other.shown_temp_);
    other.folder_ = -1;
  }
  return *this;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (folder_ < 0) return;
  unlinkat(folder_, temp_.c_str(), 0);
  forget_temporary(shown_temp_);
  close(folder_);
  folder_ = -1;
}

void PendingFile::commit() {
  // A link or folder may have been put at the name since the file was
  // written; rename would replace a link, but the rule is to refuse.
  refuse_what_is_in_the_way(folder_, name_, name_, false);
  if (renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) fail("cannot put " + name_ + " in place", errno);
  forget_temporary(shown_temp_);
  close(folder_);
  folder_ = -1;
}

PendingFile write_member_file(int root, const std::string& root_path, const std::vector<std::string>& folders,
                              const std::string& name, std::span<const std::uint8_t> data, std::time_t mtime,
                              std::size_t number) {
  Fd folder;
  folder.fd = dup(root);
  if (folder.fd < 0) fail(root_path, errno);
  std::string shown = root_path;
  for (const std::string& part : folders) {
    shown += "/" + part;
    if (mkdirat(folder.fd, part.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot make the folder " + shown, errno);
    const int next = openat(folder.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      refuse_what_is_in_the_way(folder.fd, part, shown, true);
      fail("cannot open the folder " + shown, error);
    }
    close(folder.fd);
    folder.fd = next;
  }
  shown += "/" + name;
  refuse_what_is_in_the_way(folder.fd, name, shown, false);

  PendingFile pending;
  pending.temp_ = "." + name + ".packer-" + std::to_string(getpid()) + "-" + std::to_string(number);
  pending.name_ = name;
  pending.shown_temp_ = shown.substr(0, shown.size() - name.size()) + pending.temp_;
  Fd out;
  remember_temporary(pending.shown_temp_);
  out.fd = openat(folder.fd, pending.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out.fd < 0) {
    const int error = errno;
    forget_temporary(pending.shown_temp_);
    fail("cannot create " + shown, error);
  }
  pending.folder_ = folder.release();  // from here on the temporary is removed on failure
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = write(out.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write " + shown, n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  const timespec times[2] = {{0, UTIME_NOW}, {mtime, 0}};
  futimens(out.fd, times);
  if (close(out.release()) != 0) fail("cannot write " + shown, errno);
  return pending;
}

}  // namespace packer
