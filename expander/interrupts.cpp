// How the stub meets the signals that end a run: SIGINT, SIGTERM and SIGHUP
// remove the temporary file of the member in hand before the signal ends
// the program as it would have; SIGXFSZ is ignored, so that a write over
// the file-size limit fails as a full disk does ("Disk full or write
// error") instead of ending the program with a partial file.
#include "expander/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include "host/disk/temporaries.h"

namespace expander {
namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};

void on_interrupt(int signal_number) {
  disk::remove_temporaries();
  ::signal(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace

void CATCHSIGNALS() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int s : kEnding) sigaddset(&action.sa_mask, s);
  for (const int s : kEnding) {
    // A signal ignored when the stub started (nohup, a background job)
    // stays ignored.
    struct sigaction before {};
    sigaction(s, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
  }
}

}  // namespace expander
