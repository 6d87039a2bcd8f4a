// Code page 437 as a UTF-8 terminal shows it: the glyph of every byte, so
// that the bar cells, box drawing and accented letters that the programs
// write come out as on a PC screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

// The UTF-8 text of the glyph for byte `c`.  The bytes that the console
// acts on (bell 07h, backspace 08h, tab 09h, line feed 0Ah, carriage return
// 0Dh) stay themselves; NUL shows as a blank, as on the PC screen, and every
// other control byte shows its glyph, so no byte can reach the terminal as
// an escape sequence.
std::string_view cp437_to_utf8(std::uint8_t c);

}  // namespace dos
