// Signals that end the packer while it writes.  A thread of its own waits
// for those that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGPIPE and the timer and CPU-limit ones), removes the
// temporary files listed with disk::reserve_temporary, and then ends the
// program as the signal would have.  SIGKILL cannot be caught; files that
// must not survive it are made unnamed (see disk::PendingFile).
#pragma once

#include <mutex>

namespace packer {

// Call once, before any other thread starts: the signals are blocked in
// every thread but the one that waits for them.  SIGXFSZ is ignored, so that
// a write over the file-size limit fails with EFBIG and is reported.
void watch_interrupts();

// While one is alive, a signal that arrives waits until it is gone: for
// steps that must not be cut in two, such as linking a file under a
// temporary name and renaming it over another.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace packer
