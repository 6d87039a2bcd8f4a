// Putting the terminal back as the program found it, from any way out.  The
// strings to send are made in advance, so that a signal handler can send
// them with write() and put the saved terminal modes back with tcsetattr(),
// both safe there.
#pragma once

#include <cstddef>
#include <string>

namespace console::terminal {

// Writes all of `data` to standard output, going on after interrupted
// writes and giving up at an error; safe in a signal handler.
void write_all(const char* data, std::size_t size);

// Saves the terminal modes of standard input; call before changing them.
void save_terminal_modes();

// What restoring sends to standard output, for the state the terminal is in
// now: leaving the full screen (mouse reporting off, colours, cursor,
// keypad, the alternate screen) or only the colours and cursor while plain
// text scrolls.
void set_restore_sequence(const std::string& sequence);

// Sends the restore sequence and puts the saved modes back; later calls do
// nothing until set_restore_sequence arms it again.
void restore_terminal_async_safe();

// Restores the terminal on SIGINT (then ends with exit code 255, as DOS ends
// a program on Ctrl-C), on SIGTERM and SIGHUP and on crashing signals (which
// are raised again after the restore, with their default action).
void install_signal_handlers();

}  // namespace console::terminal
