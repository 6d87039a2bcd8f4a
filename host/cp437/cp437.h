// Code page 437, the PC character set, as a UTF-8 terminal shows it: one
// table of glyphs (the graphic characters in 01h-1Fh and 7Fh, box drawing,
// shades, blocks, accented letters) seen in the ways the console and the DOS
// output need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode code point of byte `c`'s glyph, as the PC screen shows it
// (00h shows as a blank).
char32_t to_unicode(std::uint8_t c);

// The UTF-8 form of byte `c`'s glyph; every byte has one, so no byte reaches
// the terminal as a control.
std::string_view glyph_utf8(std::uint8_t c);

// Appends the UTF-8 form of byte `c`'s glyph to `out`.
void append_utf8(std::uint8_t c, std::string& out);

// Byte `c` as the DOS character output writes it: the bytes that the console
// acts on (bell 07h, backspace 08h, tab 09h, line feed 0Ah, carriage return
// 0Dh) stay themselves, every other byte is its glyph in UTF-8.
std::string_view output_utf8(std::uint8_t c);

}  // namespace cp437
