/*
 * Keeps a ready-made restore string and the saved terminal modes, and puts both back once, from
 * normal code or a signal handler. The atomic index `armed` links the two sides: setting a
 * sequence publishes a slot, restoring claims it. Modes come back only if save_terminal_modes
 * succeeded earlier.
 */
#include "host/console/terminal/restore.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace console::terminal {
namespace {

termios saved_modes{};
bool modes_saved = false;

// Two buffers, so that a new sequence is written where the handler is not
// reading, and then published with one atomic store.
std::array<std::array<char, 512>, 2> sequences{};
std::atomic<int> armed{-1};  // index of the sequence to send, -1 when restored
int next_slot = 0;

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void on_signal(int signal_number) {
  restore_terminal_async_safe();
  if (signal_number == SIGINT) _exit(255);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  // The signal is blocked while its handler runs, so this one stays pending and takes its default
  // action when the handler returns.
  raise(signal_number);
}

}  // namespace

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void save_terminal_modes() { modes_saved = tcgetattr(STDIN_FILENO, &saved_modes) == 0; }

void set_restore_sequence(const std::string& sequence) {
  auto& slot = sequences[static_cast<std::size_t>(next_slot)];
  // Text beyond 511 bytes is cut off, leaving room for the terminator that strlen needs.
  const std::size_t size = std::min(sequence.size(), slot.size() - 1);
  std::memcpy(slot.data(), sequence.data(), size);
  slot[size] = '\0';
  // Published only once the text is complete and terminated; the next call then fills the other
  // slot.
  armed.store(next_slot);
  next_slot ^= 1;
}

void restore_terminal_async_safe() {
  // Taking the index and disarming in one step means a signal arriving during a restore finds -1
  // and sends nothing twice.
  const int slot = armed.exchange(-1);
  if (slot < 0) return;
  const char* sequence = sequences[static_cast<std::size_t>(slot)].data();
  write_all(sequence, std::strlen(sequence));
  if (modes_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
}

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Blocks the other handled signals too while the handler runs, so none of them can cut into a
  // restore.
  for (const int signal_number : kHandledSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kHandledSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace console::terminal
