/*
 * Reads whole regular files into memory under a size limit, and writes new ones through a buffer
 * into a file created beside the target. For output the order is construct, write as often as
 * needed, then commit: only commit sets the permissions and puts the file at its name, so until
 * then whatever stands there stays. Failures are thrown as exceptions whose text starts with the
 * path, and descriptors close themselves as those unwind.
 */
#include "packer/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/disk/member_file.h"
#include "packer/interrupt_cleanup.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// The error number comes in as an argument, so that building the message cannot change errno
// before it is used.
[[noreturn]] void fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(shown_host(path) + ": " + what + ": " + std::strerror(error));
}

// umask can only be read by setting it, so it goes to 0 for a moment and is put back at once.
mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Owns one descriptor. A negative one, from a failed open, may be held and is not closed; copies
// are barred because both would close the same number.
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
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, so that the check below
  // gets to refuse it. That check looks at the open descriptor, not the path, so the file judged
  // is the file read.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const Descriptor fd(openat(at, path.c_str(), flags));
  if (fd.get() < 0) {
    if (errno == ELOOP && !follow_link) {
      throw std::runtime_error(shown_host(shown) + ": a symbolic link now, no longer the file it was; refused");
    }
    fail(shown, "cannot open", errno);
  }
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
  // Refused before a buffer of that size is allocated.
  if (declared > limit) throw too_large(declared);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(declared));
  std::size_t have = 0;
  // Returns 0 only at the end of the file, or for no room; interrupted or not yet ready reads are
  // tried again.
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
  for (;;) {
    const std::size_t n = read_some(more, sizeof more);
    if (n == 0) break;
    // Checked before the piece is added: with a limit of 100 and 90 bytes held, a piece of 20
    // throws with size 110.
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
  // The slash stays with the folder, so "/c" gives "/" and "c", while a bare "c" gives an empty
  // folder, opened as ".".
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    throw std::runtime_error(shown_host(path) + ": names a folder, not a file");
  }
  const Descriptor folder_fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) fail(path, "cannot open its folder", errno);
  const disk::Status status = file_.open(folder_fd.get(), base.c_str());
  if (status.error == EINTR) throw std::runtime_error(shown_host(path) + ": cannot create a file beside it now");
  if (!status.ok()) fail(path, "cannot create a file beside it", status.error);
  standing();  // refused now, before any work is done for it
  buffer_.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::write(std::span<const std::uint8_t> bytes) {
  size_ += bytes.size();
  // Flushing first keeps the bytes in order when a large piece bypasses the buffer, and keeps the
  // buffer within its reserved size.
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
    const ssize_t n = ::write(file_.fd(), p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would loop forever, so it counts as a full disk.
    if (n <= 0) fail(path_, "cannot write", n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void ReplacingFile::flush() {
  write_out(buffer_);
  buffer_.clear();
}

// Returns 0 when nothing stands at the name, which commit takes as a new file.
mode_t ReplacingFile::standing() const {
  disk::Standing standing;
  const disk::Status status = disk::look(file_.folder(), file_.name(), standing);
  if (status.obstacle != disk::Obstacle::kNone) {
    throw std::runtime_error(shown_host(path_) + ": a " + disk::obstacle_name(status.obstacle) +
                             " stands there, which is not replaced");
  }
  if (!status.ok()) fail(path_, "cannot look at what stands there", status.error);
  return standing.exists ? standing.mode : 0;
}

void ReplacingFile::commit(bool executable) {
  flush();
  // Looked at again, since the name may have changed hands since the constructor.
  const mode_t old = standing();
  // fchmod ignores the umask, so it is applied here: 022 gives 0644. Executable then adds execute
  // wherever read is allowed, making 0755, or 0750 from 0640.
  mode_t mode = old != 0 ? old & 0777 : 0666 & ~current_umask();
  if (executable) mode |= (mode & 0444) >> 2;
  if (fchmod(file_.fd(), mode) != 0) fail(path_, "cannot set its permissions", errno);
  // Held, so that an ending signal finds the old file or the new one at
  // the name, never the two under names of their own.
  const InterruptsHeld hold;
  disk::Status status = file_.place(false);
  if (status.error == EEXIST) status = file_.place(true);
  if (!status.ok()) fail(path_, "cannot put the new file in place", status.error);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable) {
  ReplacingFile file(path);
  file.write(bytes);
  file.commit(executable);
}

}  // namespace packer
