// The named temporary files in hand (a PendingFile's named fall-back, or
// the name an unnamed one is linked under for the moment before it is
// renamed over a file), known by folder handle and name, so that a program
// ended by a signal removes them first.  The list is a fixed table changed
// without locks: remove_temporaries() may run in a signal handler or in a
// thread of its own while other threads write.
#pragma once

#include <signal.h>

namespace disk {

inline constexpr int kTemporaryName = 64;  // longest temporary name, with its NUL

// The signals that end a program unless caught and that can be caught: a
// program that writes files through PendingFile removes its temporary
// names on each of these.
inline constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU};

// Takes a place for the file `name` about to be made in `folder` (a handle
// that stays open while the file is known): its number, or -1 when the
// table is full or the program is ending.  publish_temporary() once the
// file exists; forget_temporary() once it is gone or in place.
int reserve_temporary(int folder, const char* name);
void publish_temporary(int slot);
void forget_temporary(int slot);

// Removes every published temporary file (unlinkat on its folder) and
// takes no more: async-signal-safe.
void remove_temporaries();

// remove_temporaries(), then ends the program as the signal would have:
// its default action restored, the signal let through to this thread and
// raised.  For a signal handler or a thread that waits for signals;
// async-signal-safe; does not return.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace disk
