#include "host/cp437/cp437.h"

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

constexpr char32_t glyph(std::uint8_t c) {
  if (c < 0x20) return kLow[c];
  if (c == 0x7F) return U'\u2302';
  if (c < 0x80) return c;
  return kHigh[c - 0x80];
}

// A glyph in UTF-8; every glyph lies below 10000h, so three bytes suffice.
struct Utf8 {
  char bytes[3];
  std::uint8_t size;
};

constexpr Utf8 encode(char32_t u) {
  if (u < 0x80) return {{static_cast<char>(u)}, 1};
  if (u < 0x800) return {{static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))}, 2};
  return {{static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
           static_cast<char>(0x80 | (u & 0x3F))},
          3};
}

// Both UTF-8 views are worked out from the one table when compiling.
constexpr std::array<Utf8, 256> kGlyphUtf8 = [] {
  std::array<Utf8, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = encode(glyph(static_cast<std::uint8_t>(c)));
  return t;
}();

constexpr std::array<Utf8, 256> kOutputUtf8 = [] {
  std::array<Utf8, 256> t = kGlyphUtf8;
  for (char c : {'\a', '\b', '\t', '\n', '\r'}) t[static_cast<std::uint8_t>(c)] = {{c}, 1};
  return t;
}();

std::string_view view(const Utf8& u) { return {u.bytes, u.size}; }

}  // namespace

char32_t to_unicode(std::uint8_t c) { return glyph(c); }

std::string_view glyph_utf8(std::uint8_t c) { return view(kGlyphUtf8[c]); }

void append_utf8(std::uint8_t c, std::string& out) { out += glyph_utf8(c); }

std::string_view output_utf8(std::uint8_t c) { return view(kOutputUtf8[c]); }

}  // namespace cp437
