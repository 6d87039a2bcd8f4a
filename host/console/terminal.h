// The terminal back end: shows the emulated screen in the terminal the
// program runs in (xterm-compatible terminals, tmux, the Linux console) and
// turns the terminal's keys and mouse reports into BIOS keys and mouse
// driver state.
//
// A program selects it with start_terminal() as its first step.  That checks
// the terminal before anything is drawn: a standard input or output that is
// not a terminal, a terminal smaller than 80 × 25, and a terminal type
// (TERM) that is unknown or cannot place the cursor get a one-line message
// on standard error and exit code 1.  From then on the terminal is
// restored on every way out (return from main, exit(), the break key, SIGINT
// (exit code 255), SIGTERM, SIGHUP, and crashing signals, which are raised
// again after the restore).  On a normal end or exit() the last screen's
// text stays in the terminal's normal screen buffer, down to the cursor row,
// so the shell prompt appears below it.
#pragma once

namespace console {

void start_terminal();

// Restores the terminal's modes, cursor, colours and mouse reporting now.
// Safe to call from a signal handler, and more than once.  For code that
// ends the program by a path of its own (a DOS stand-in's break handling).
void restore_terminal_now();

}  // namespace console
