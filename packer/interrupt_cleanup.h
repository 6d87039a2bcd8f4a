// Temporary files that must not outlive an interrupted run.  A thread of its
// own waits for SIGINT, SIGTERM and SIGHUP, removes every file registered at
// that moment, and then ends the program as the signal would have.
#pragma once

#include <string>

namespace packer {

// Call once, before any other thread starts: the signals are blocked in
// every thread but the one that waits for them.
void watch_interrupts();

void remember_temporary(const std::string& path);
void forget_temporary(const std::string& path);

}  // namespace packer
