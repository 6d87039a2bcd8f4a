#include "packer/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "packer/interrupt_cleanup.h"

namespace packer {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

[[noreturn]] void fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(error));
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::vector<std::uint8_t> read_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path, "cannot open", errno);
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t block[65536];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      fail(path, "cannot read", error);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), block, block + n);
  }
  close(fd);
  return bytes;
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) throw std::runtime_error(path + ": names a folder, not a file");
  std::string pattern = folder + "." + base + ".XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) fail(path, "cannot create a temporary file beside it", errno);
  temp_ = pattern;
  remember_temporary(temp_);
  buffer_.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_.empty()) {
    unlink(temp_.c_str());
    forget_temporary(temp_);
  }
}

void ReplacingFile::write(std::span<const std::uint8_t> bytes) {
  size_ += bytes.size();
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  if (bytes.size() >= kBufferSize) {
    buffer_.assign(bytes.begin(), bytes.end());
    flush();
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
}

void ReplacingFile::flush() {
  const std::uint8_t* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(path_, "cannot write", n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void ReplacingFile::commit(bool executable) {
  flush();
  const mode_t mode = (executable ? 0777 : 0666) & ~current_umask();
  if (fchmod(fd_, mode) != 0) fail(path_, "cannot set its permissions", errno);
  if (close(fd_) != 0) {
    fd_ = -1;
    fail(path_, "cannot write", errno);
  }
  fd_ = -1;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) fail(path_, "cannot put the new file in place", errno);
  committed_ = true;
  forget_temporary(temp_);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable) {
  ReplacingFile file(path);
  file.write(bytes);
  file.commit(executable);
}

}  // namespace packer
