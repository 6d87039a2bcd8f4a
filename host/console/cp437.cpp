/*
 * Maps a byte to its glyph's code point by range, with tables for the low and high bytes and ASCII
 * passed through, then encodes that code point as one to three UTF-8 bytes.
 */
#include "host/console/cp437.h"

#include <array>

namespace cp437 {
namespace {

// Bytes 00h-1Fh: the PC's graphic characters (00h shows as a blank).
constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Bytes 80h-FFh.
constexpr std::array<char32_t, 128> kHigh = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

}  // namespace

// 7Fh is tested before the ASCII range, which would otherwise pass it through as the DEL control
// code. The high table starts at 80h, so 82h reads entry 2, é.
char32_t to_unicode(std::uint8_t c) {
  if (c < 0x20) return kLow[c];
  if (c == 0x7F) return U'\u2302';
  if (c < 0x80) return c;
  return kHigh[c - 0x80];
}

// Three bytes are enough because no table entry lies above U+FFFF. Byte 82h is U+00E9 and gives C3
// A9; byte C4h is U+2500 and gives E2 94 80. Byte 0 appends a space, so no NUL enters the string.
void append_utf8(std::uint8_t c, std::string& out) {
  const char32_t u = to_unicode(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace cp437
