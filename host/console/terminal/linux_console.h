// Lock and shift states from the Linux virtual console, which (unlike
// terminal emulators) lets a program read them.
#pragma once

#include <cstdint>
#include <optional>

namespace console::terminal {

struct KeyboardState {
  std::uint8_t mask = 0;  // the bits of the BIOS flag byte that are known
  std::uint8_t bits = 0;  // their values
};

// The Caps, Num and Scroll Lock states (from the keyboard's lock flags, or
// its LEDs) and the Shift, Ctrl and Alt states of the virtual console on
// `fd`; nothing when `fd` is not a virtual console.
std::optional<KeyboardState> read_linux_console_state(int fd);

}  // namespace console::terminal
