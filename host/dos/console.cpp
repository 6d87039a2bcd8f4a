#include "host/dos/console.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/cp437/cp437.h"

namespace dos {
namespace {

constexpr std::size_t kBufferLimit = 4096;

// The modes of the terminal that a read of one key has changed and the
// descriptor they belong to (-1 when nothing is changed), kept where a
// signal handler can put them back.  The descriptor is set before the modes
// change and cleared after they are back, so a signal between the two steps
// only puts back what is already there.
termios saved_modes;
std::atomic<int> changed_fd{-1};

// Reads one byte; on a terminal without line editing and without its echo.
ssize_t read_one_byte(int fd, std::uint8_t* byte) {
  const bool terminal = ::tcgetattr(fd, &saved_modes) == 0;
  if (terminal) {
    changed_fd.store(fd);
    termios single = saved_modes;
    single.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    single.c_cc[VMIN] = 1;
    single.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &single);
  }
  ssize_t got;
  do {
    got = ::read(fd, byte, 1);
  } while (got < 0 && errno == EINTR);
  if (terminal) {
    ::tcsetattr(fd, TCSANOW, &saved_modes);
    changed_fd.store(-1);
  }
  return got;
}

}  // namespace

void restore_console_modes() {
  const int fd = changed_fd.exchange(-1);
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_modes);
}

Console::Console(int input_fd, int output_fd, bool raw)
    : input_fd_(input_fd), output_fd_(output_fd), raw_(raw) {}

Console::~Console() { flush(); }

void Console::put_char(std::uint8_t c) {
  if (raw_) {
    buffer_ += static_cast<char>(c);
  } else {
    buffer_ += cp437::output_utf8(c);
  }
  if (buffer_.size() >= kBufferLimit) flush();
}

void Console::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t wrote = ::write(output_fd_, buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;  // output gone: nothing better to do with it
    done += static_cast<std::size_t>(wrote);
  }
  // Also drops what a failed write left, so a dead output cannot make the buffer grow.
  buffer_.clear();
}

Result<std::uint8_t> Console::get_char_echo() {
  flush();
  std::uint8_t byte = 0;
  if (read_one_byte(input_fd_, &byte) != 1) return {0, kReadFault};
  put_char(byte);
  return {byte, kOk};
}

}  // namespace dos
