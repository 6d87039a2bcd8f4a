/*
 * Reads whole regular files into memory and writes files that take their target's place in one
 * step. A ReplacingFile opens the target's folder and a work file in it, gathers small writes in a
 * buffer, and on commit flushes, sets permissions and puts the file under its final name. The work
 * file is either unnamed and linked in, or has a temporary name and is renamed. Writes must come
 * before commit, which gives up the descriptor; an object destroyed without it drops the work
 * file.
 */
#include "packer/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/disk/temporaries.h"
#include "packer/interrupt_cleanup.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

[[noreturn]] void fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(shown_host(path) + ": " + what + ": " + std::strerror(error));
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Filesystems without unnamed files answer O_TMPFILE with one of these.
bool no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// For tests of the fall-back on filesystems that do have unnamed files.
bool named_temporary_forced() {
  const char* v = std::getenv("NEV_PACKER_NAMED_TEMPORARY");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

const char* kind_of(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "of an unknown kind";
}

std::vector<std::uint8_t> read_regular(int at, const std::string& path, bool follow_link, std::uint64_t limit,
                                       struct stat& st, const std::string& shown) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const Descriptor fd(openat(at, path.c_str(), flags));
  if (fd.get() < 0) {
    if (errno == ELOOP && !follow_link) {
      throw std::runtime_error(shown_host(shown) + ": a symbolic link now, no longer the file it was; refused");
    }
    fail(shown, "cannot open", errno);
  }
  // Looks at the opened file, not at the path, so the kind and size checked belong to the very
  // file read below even if the name is given to another meanwhile.
  if (fstat(fd.get(), &st) != 0) fail(shown, "cannot look at it", errno);
  if (!S_ISREG(st.st_mode)) {
    throw std::runtime_error(shown_host(shown) + ": " + kind_of(st.st_mode) + ", not a regular file; refused");
  }
  const auto too_large = [&](std::uint64_t size) {
    return TooLarge(shown_host(shown) + ": " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(limit) + " it may hold",
                    size);
  };
  const auto declared = static_cast<std::uint64_t>(st.st_size);
  if (declared > limit) throw too_large(declared);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(declared));
  std::size_t have = 0;
  const auto read_some = [&](std::uint8_t* into, std::size_t room) {
    for (;;) {
      const ssize_t n = read(fd.get(), into, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR && errno != EAGAIN) fail(shown, "cannot read", errno);
    }
  };
  while (have < bytes.size()) {
    const std::size_t n = read_some(bytes.data() + have, bytes.size() - have);
    if (n == 0) break;  // it shrank meanwhile
    have += n;
  }
  bytes.resize(have);
  // Whatever it grew by meanwhile comes in small pieces, up to the limit.
  std::uint8_t more[65536];
  // Runs at least once, since only a read of 0 bytes proves the end; a /proc file that claims 0
  // bytes arrives entirely through here. With a limit of 100 and 90 bytes held, a read of 20
  // throws TooLarge with 110.
  for (;;) {
    const std::size_t n = read_some(more, sizeof more);
    if (n == 0) break;
    if (bytes.size() + n > limit) throw too_large(bytes.size() + n);
    bytes.insert(bytes.end(), more, more + n);
  }
  return bytes;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  struct stat st {};
  return read_regular(AT_FDCWD, path, true, ~std::uint64_t{0} >> 1, st, path);
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  base_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base_.empty() || base_ == "." || base_ == "..") {
    throw std::runtime_error(shown_host(path) + ": names a folder, not a file");
  }
  folder_ = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) fail(path, "cannot open its folder", errno);
  if (!named_temporary_forced()) {
    fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0 && !no_unnamed_files(errno)) {
      // A constructor that throws gets no destructor call, so the folder is closed by hand here
      // and at the throws below; the error is saved first because close may change errno.
      const int error = errno;
      close(folder_);
      fail(path, "cannot create a file beside it", error);
    }
    unnamed_ = fd_ >= 0;
  }
  if (!unnamed_) {
    // The fall-back: a named file, listed for the clean-up before it exists.
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temp_ = temporary_name();
      slot_ = disk::reserve_temporary(folder_, temp_.c_str());
      if (slot_ < 0) {
        close(folder_);
        throw std::runtime_error(shown_host(path) + ": cannot create a temporary file beside it now");
      }
      fd_ = openat(folder_, temp_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) {
        const int error = errno;
        // The slot is given up before the next try: after EEXIST the name belongs to a file made
        // by someone else, which the clean-up must not remove.
        disk::forget_temporary(slot_);
        slot_ = -1;
        temp_.clear();
        if (error != EEXIST || attempt > 100) {
          close(folder_);
          fail(path, "cannot create a temporary file beside it", error);
        }
      }
    }
    disk::publish_temporary(slot_);
  }
  buffer_.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_.empty()) {
    // Unlinked before it is forgotten, so a signal between the two still finds the name listed. An
    // unnamed file has no temp_ and vanishes with the close above.
    unlinkat(folder_, temp_.c_str(), 0);
    disk::forget_temporary(slot_);
  }
  if (folder_ >= 0) close(folder_);
}

std::string ReplacingFile::temporary_name() const {
  static std::atomic<unsigned> counter{0};
  char tail[40];
  // Process number and counter keep names apart between and within processes; the mask leaves at
  // most five hex digits of random(). Base "a.bin", process 1234, counter 0 and 0x1a2b3 give
  // ".a.bin.1234.0.1a2b3".
  std::snprintf(tail, sizeof tail, ".%ld.%u.%lx", static_cast<long>(getpid()), counter++,
                static_cast<unsigned long>(random()) & 0xFFFFFu);
  std::string name(1, '.');
  name.append(base_, 0, 32);  // within what the clean-up list holds
  name.append(tail);
  return name;
}

void ReplacingFile::write(std::span<const std::uint8_t> bytes) {
  size_ += bytes.size();
  // Emptied first, so that bytes keep their order and the buffer never outgrows its reserved
  // 1048576: with 1000000 held, a piece of 100000 causes a flush and is then buffered alone.
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  if (bytes.size() >= kBufferSize) {
    write_out(bytes);  // large pieces go out as they are, not copied
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
}

void ReplacingFile::write_out(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    // write may take only part of what it is given, hence the loop; a result of 0 sets no errno
    // and is reported as a full disk.
    if (n <= 0) fail(path_, "cannot write", n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void ReplacingFile::flush() {
  write_out(buffer_);
  buffer_.clear();
}

// Gives the unnamed file path's name.  linkat does not replace a name, so
// an existing file is replaced by linking under a temporary name and
// renaming that over it, with signals held in between; only SIGKILL in the
// few microseconds between the two calls could leave the temporary name.
void ReplacingFile::link_unnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const auto link_as = [&](const std::string& name) {
    if (linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    // Other errors, EEXIST above all, go straight back: the caller tells a taken name by it.
    if (errno != ENOENT && errno != EPERM) return errno;
    // AT_EMPTY_PATH needs a privilege; the /proc link does not.
    return linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  };
  InterruptsHeld hold;
  int error = link_as(base_);
  if (error == 0) return;
  if (error != EEXIST) fail(path_, "cannot put the new file in place", error);
  for (int attempt = 0;; ++attempt) {
    const std::string temp = temporary_name();
    error = link_as(temp);
    if (error == EEXIST && attempt < 100) continue;
    if (error != 0) fail(path_, "cannot put the new file in place", error);
    if (renameat(folder_, temp.c_str(), folder_, base_.c_str()) != 0) {
      error = errno;
      // temp_ is empty for an unnamed file, so the destructor would not remove this name.
      unlinkat(folder_, temp.c_str(), 0);
      fail(path_, "cannot put the new file in place", error);
    }
    return;
  }
}

void ReplacingFile::commit(bool executable) {
  flush();
  // fchmod ignores the umask, so it is applied here: 022 turns 0777 into 0755 and 0666 into 0644.
  // This is done while the file still lacks its final name, so path never shows the private 0600
  // it was made with.
  const mode_t mode = (executable ? 0777 : 0666) & ~current_umask();
  if (fchmod(fd_, mode) != 0) fail(path_, "cannot set its permissions", errno);
  if (unnamed_) {
    link_unnamed();
  } else {
    InterruptsHeld hold;
    if (renameat(folder_, temp_.c_str(), folder_, base_.c_str()) != 0) {
      fail(path_, "cannot put the new file in place", errno);
    }
    // Still under hold, so no watched signal comes between the rename and dropping the name from
    // the list. After a failed rename temp_ is kept, and the destructor removes the file.
    disk::forget_temporary(slot_);
    temp_.clear();
  }
  committed_ = true;
  const int fd = fd_;
  // Cleared before close, so the destructor cannot close the number again if this throws. The
  // result is checked because some filesystems report a failed write only at close.
  fd_ = -1;
  if (close(fd) != 0) fail(path_, "cannot write", errno);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable) {
  ReplacingFile file(path);
  file.write(bytes);
  file.commit(executable);
}

}  // namespace packer
