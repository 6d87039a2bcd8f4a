// The sixteen PC text colours on the terminal: as ncurses colour pairs for
// the full screen, and as escape sequences for plain scrolling text.
#pragma once

#include <cstdint>
#include <string>

#include "host/console/terminal/curses_api.h"

namespace console::terminal {

class Palette {
 public:
  // Sets up the colour pairs; needs a current ncurses screen with colours
  // started.
  Palette();

  struct Look {
    attr_t attributes = A_NORMAL;
    short pair = 0;
  };
  Look look(std::uint8_t attribute) const;

  // The escape sequence that makes later text appear in `attribute` (it
  // resets the terminal's attributes first).
  std::string sequence(std::uint8_t attribute) const;
  // Back to the terminal's normal attributes.
  std::string reset() const;

 private:
  bool colours_ = false;
  bool sixteen_ = false;  // bright colours are colours 8-15, not bold
};

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, ...) to the
// terminal's colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, ...).
constexpr short terminal_colour(int pc) {
  constexpr short kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<short>(kOrder[pc & 7] + ((pc & 8) ? 8 : 0));
}

}  // namespace console::terminal
