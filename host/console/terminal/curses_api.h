// ncurses with its wide-character functions and without its function-like
// macros (which would take over names such as move and clear).
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif
#include <curses.h>

namespace console::terminal {

// A terminfo string capability, or nullptr when the terminal has none
// (tigetstr gives -1 for a name that is not a string capability).
inline const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

}  // namespace console::terminal
