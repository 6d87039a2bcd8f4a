// Code page 437 glyphs as Unicode: the PC character set, including the
// graphic characters in 1..31 and 127, box drawing, shades, blocks and the
// middle dot.
#pragma once

#include <cstdint>
#include <string>

namespace cp437 {

// The Unicode code point shown for byte `c` (0 shows as a blank).
char32_t to_unicode(std::uint8_t c);

// Appends the UTF-8 form of byte `c`'s glyph to `out`.
void append_utf8(std::uint8_t c, std::string& out);

}  // namespace cp437
