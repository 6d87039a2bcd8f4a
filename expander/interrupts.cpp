// How the stub meets the signals that end a run: SIGINT, SIGTERM, SIGHUP
// and the others that end a program unless caught (SIGPIPE when its output
// goes to a pipe that closed, SIGALRM, SIGUSR1, ...) remove any temporary
// name of the member in hand before the signal ends the program as it
// would have; SIGXFSZ is ignored, so that a write over the file-size limit
// fails as a full disk does ("Disk full or write error") instead of ending
// the program with a partial file.
#include "expander/interrupts.h"

#include <signal.h>

#include "host/disk/temporaries.h"

namespace expander {

void CATCHSIGNALS() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction action {};
  action.sa_handler = disk::end_by_signal;
  sigemptyset(&action.sa_mask);
  for (const int s : disk::kEndingSignals) sigaddset(&action.sa_mask, s);
  for (const int s : disk::kEndingSignals) {
    // A signal ignored when the stub started (nohup, a background job)
    // stays ignored.
    struct sigaction before {};
    sigaction(s, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
  }
}

}  // namespace expander
