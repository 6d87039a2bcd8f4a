// Code page 437: the glyphs, and the two ways a byte reaches the terminal.
#include "host/cp437/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cp437 {
namespace {

TEST(Cp437Test, GlyphsAndOutput) {
  struct Case {
    std::uint8_t byte;
    std::string_view glyph;
    std::string_view output;  // as the DOS character output writes it
  };
  // Glyph and output differ only for the five bytes the console acts on. Byte 27 is among the
  // cases because Escape is not one of them and has to come out as an arrow.
  const std::vector<Case> cases = {
      {'A', "A", "A"},   {176, "░", "░"}, {219, "█", "█"},   {250, "·", "·"},   {201, "╔", "╔"},
      {128, "Ç", "Ç"},   {255, "\u00A0", "\u00A0"},           {127, "⌂", "⌂"},   {1, "☺", "☺"},
      {27, "←", "←"},    {0, " ", " "},   {254, "■", "■"},   {225, "ß", "ß"},   {14, "♫", "♫"},
      {7, "•", "\a"},    {8, "◘", "\b"},  {'\t', "○", "\t"}, {'\n', "◙", "\n"}, {'\r', "♪", "\r"},
  };
  for (const auto& c : cases) {
    // The byte is widened to int so that a failure prints its number and not a raw character.
    EXPECT_EQ(glyph_utf8(c.byte), c.glyph) << int{c.byte};
    EXPECT_EQ(output_utf8(c.byte), c.output) << int{c.byte};
  }
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<std::uint8_t>(byte);
    EXPECT_FALSE(output_utf8(c).empty()) << byte;
    std::string appended;
    append_utf8(c, appended);
    EXPECT_EQ(appended, glyph_utf8(c)) << byte;
  }
}

// The samples touch each branch of the lookup: the low table, plain ASCII, the special case 7Fh,
// and the high table, including its last entry.
TEST(Cp437Test, CodePoints) {
  EXPECT_EQ(to_unicode('A'), U'A');
  EXPECT_EQ(to_unicode(0), U' ');
  EXPECT_EQ(to_unicode(0x7F), U'\u2302');
  EXPECT_EQ(to_unicode(0xB0), U'\u2591');
  EXPECT_EQ(to_unicode(0xFF), U'\u00A0');
}

}  // namespace
}  // namespace cp437
