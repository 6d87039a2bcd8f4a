// How the stub meets the signals that end a run: SIGINT, SIGTERM, SIGHUP
// and the others that end a program unless caught (SIGPIPE when its output
// goes to a pipe that closed, SIGALRM, SIGUSR1, ...) remove any temporary
// name of the member in hand before the signal ends the program as it
// would have; SIGXFSZ is ignored, so that a write over the file-size limit
// fails as a full disk does ("Disk full or write error") instead of ending
// the program with a partial file.  A signal that comes while the stub waits
// for a key ("Continue?", the overwrite question) also puts back the
// terminal modes that the wait changed, so the shell gets its line editing
// and echo back.
#include "expander/interrupts.h"

#include <signal.h>

#include "host/disk/temporaries.h"
#include "host/dos/console.h"

namespace expander {
namespace {

void end_run(int signal_number) {
  dos::restore_console_modes();
  disk::end_by_signal(signal_number);
}

}  // namespace

void CATCHSIGNALS() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction action {};
  action.sa_handler = end_run;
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
