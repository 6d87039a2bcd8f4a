// Turns what ncurses reads from the terminal (a character or a key code,
// decoded with the terminal's own description) into BIOS keys.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "host/console/bios.h"

namespace console::terminal {

struct DecodedKey {
  enum class Kind : std::uint8_t {
    kNone,        // nothing the programs can see (an unknown key)
    kKey,         // `key`
    kBreak,       // Ctrl-C
    kMouseStart,  // the start of an SGR mouse report: its body follows as characters
    kResize,      // the terminal changed size
  };
  Kind kind = Kind::kNone;
  bios::Key key{};
};

class KeyDecoder {
 public:
  // Reads the key codes that ncurses gives the terminal's modified keys
  // (Ctrl+Left and the like) from the current screen's description, adding
  // the xterm sequences for them where the description has none, and binds
  // the SGR mouse report's start to a code of its own.  Needs a current
  // ncurses screen.
  KeyDecoder();

  // `status` and `code` as wget_wch gave them (KEY_CODE_YES with a key code,
  // OK with a character).
  DecodedKey decode(int status, unsigned code) const;

 private:
  std::map<int, bios::Key> codes_;  // ncurses key codes
  int mouse_start_ = -1;
};

// The code page 437 byte for a typed Unicode character, if it has one.
std::optional<std::uint8_t> cp437_from_unicode(char32_t u);

}  // namespace console::terminal
