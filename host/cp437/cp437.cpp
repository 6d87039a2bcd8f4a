#include "host/cp437/cp437.h"

#include <array>

namespace cp437 {
namespace {

// Bytes 00h-1Fh: the PC's graphic characters (00h shows as a blank).  Every
// glyph lies below 10000h.
constexpr std::array<char16_t, 32> kLow = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};

// Bytes 80h-FFh.
constexpr std::array<char16_t, 128> kHigh = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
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

// The glyphs' UTF-8, worked out from the one table when compiling.
constexpr std::array<Utf8, 256> kGlyphUtf8 = [] {
  std::array<Utf8, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = encode(glyph(static_cast<std::uint8_t>(c)));
  return t;
}();

// What the console writes: the glyphs, but the bell, backspace, tab, line
// feed and carriage return as themselves.  Worked out on first use, so that
// a program that writes but never draws (the stub) carries the 128 code
// points rather than a kilobyte of encodings.
using Utf8Table = std::array<Utf8, 256>;

constexpr void derive_output(Utf8Table& t) {
  for (int c = 0; c < 256; ++c) t[c] = encode(glyph(static_cast<std::uint8_t>(c)));
  for (char c : {'\a', '\b', '\t', '\n', '\r'}) t[static_cast<std::uint8_t>(c)] = {{c}, 1};
}

struct DerivedOutput {
  Utf8Table table;
  [[gnu::cold, gnu::noinline]] DerivedOutput() { derive_output(table); }
};

const Utf8Table& output_table() {
  static const DerivedOutput derived;
  return derived.table;
}

std::string_view view(const Utf8& u) { return {u.bytes, u.size}; }

}  // namespace

char32_t to_unicode(std::uint8_t c) { return glyph(c); }

std::string_view glyph_utf8(std::uint8_t c) { return view(kGlyphUtf8[c]); }

void append_utf8(std::uint8_t c, std::string& out) { out += glyph_utf8(c); }

std::string_view output_utf8(std::uint8_t c) { return view(output_table()[c]); }

}  // namespace cp437
