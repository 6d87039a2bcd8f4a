// Reads the terminal's input through ncurses (on the current screen) and
// turns it into console events: keys, the break key, mouse reports.
#pragma once

#include <cstdint>
#include <vector>

#include "host/console/backend.h"
#include "host/console/terminal/key_decoder.h"

namespace console::terminal {

class InputReader {
 public:
  // Waits at most `timeout_ms` for input, then takes what else has arrived
  // without waiting, up to a bound.  Sets `resized` when the terminal
  // changed size.
  void read(int timeout_ms, std::vector<Event>& events, bool& resized);

  // The buttons are all up (mouse reports were off for a while).
  void forget_buttons() { held_buttons_ = 0; }

 private:
  void read_mouse_report(std::vector<Event>& events);

  KeyDecoder keys_;
  std::uint8_t held_buttons_ = 0;
};

}  // namespace console::terminal
