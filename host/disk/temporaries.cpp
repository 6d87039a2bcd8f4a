#include "host/disk/temporaries.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace disk {
namespace {

enum State : int { kFree, kReserved, kPublished, kRemoving };

struct Slot {
  std::atomic<int> state{kFree};
  int folder;  // all zero at start: the table costs the program file nothing
  char name[kTemporaryName];
};

// packer x writes one member per worker, and each waits for its turn.
constexpr int kSlots = 256;
Slot slots[kSlots];
std::atomic<bool> ending{false};

}  // namespace

int reserve_temporary(int folder, const char* name) {
  if (std::strlen(name) >= kTemporaryName) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!slots[i].state.compare_exchange_strong(free, kReserved)) continue;
    // The clean-up, once begun, must see either this reservation or the
    // end set before it.
    if (ending.load()) {
      slots[i].state.store(kFree);
      return -1;
    }
    slots[i].folder = folder;
    std::memcpy(slots[i].name, name, std::strlen(name) + 1);
    return i;
  }
  return -1;
}

void publish_temporary(int slot) {
  if (slot >= 0) slots[slot].state.store(kPublished);
}

void forget_temporary(int slot) {
  if (slot < 0) return;
  int state = kPublished;
  if (!slots[slot].state.compare_exchange_strong(state, kFree) && state == kReserved) {
    slots[slot].state.store(kFree);
  }
  // Taken by the clean-up: it stays with it, the program is ending.
}

void remove_temporaries() {
  ending.store(true);
  for (Slot& s : slots) {
    // A file being made in another thread is published or given up within
    // a moment; a handler never meets one of its own thread's, as the
    // signals are held back meanwhile.
    for (int waits = 0; s.state.load() == kReserved && waits < 1000; ++waits) {
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    int state = kPublished;
    if (s.state.compare_exchange_strong(state, kRemoving)) unlinkat(s.folder, s.name, 0);
  }
}

[[noreturn]] void end_by_signal(int signal_number) {
  remove_temporaries();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal_number, &plain, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace disk
