#include "packer/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "host/disk/temporaries.h"

namespace packer {
namespace {

std::mutex& held_mutex() {
  static std::mutex m;
  return m;
}

// The ending signals, less those ignored when the packer started (nohup, a
// background job): they stay ignored.
sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : disk::kEndingSignals) {
    struct sigaction before {};
    sigaction(s, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaddset(&set, s);
  }
  return set;
}

}  // namespace

void watch_interrupts() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    const sigset_t set = watched_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
      int signal_number = 0;
      if (sigwait(&set, &signal_number) != 0) return;
      held_mutex().lock();  // and kept: the program ends here
      disk::end_by_signal(signal_number);
    }).detach();
  });
}

InterruptsHeld::InterruptsHeld() { held_mutex().lock(); }

InterruptsHeld::~InterruptsHeld() { held_mutex().unlock(); }

}  // namespace packer
