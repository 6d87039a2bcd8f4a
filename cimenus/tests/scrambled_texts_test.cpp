// DESCRAMBLE and DECODE: the scrambling undoes itself, depends only on the
// position of each character, and the stored constants decode to the texts.
#include <gtest/gtest.h>

#include "cimenus/cimenus.h"

using namespace cimenus;

namespace {

TEST(Descramble, IsItsOwnInverseAndPositional) {
  EXPECT_EQ(DESCRAMBLE(""), "");
  const std::string text = "Any text at all \x01\xFE\xFF";
  const std::string once = DESCRAMBLE(text);
  EXPECT_EQ(once.size(), text.size());
  EXPECT_NE(once, text);
  EXPECT_EQ(DESCRAMBLE(text), once);  // the generator is reseeded on each call
  EXPECT_EQ(DESCRAMBLE(once), text);
  // Inputs that share a prefix give outputs that share it.
  EXPECT_EQ(DESCRAMBLE("Any text, other end").substr(0, 8), once.substr(0, 8));
  EXPECT_NE(DESCRAMBLE("Any text, other end")[8], once[8]);
}

TEST(Decode, GivesThePlainContactLines) {
  DECODE();
  EXPECT_EQ(NAMELINE, "R.J. Halvorsen");
  EXPECT_EQ(STREETLINE, "14 Larch Row");
  EXPECT_EQ(AREALINE, "Eastfield");
  EXPECT_EQ(TOWNLINE, "Norbury");
  EXPECT_EQ(COUNTRYLINE, "England");
  EXPECT_EQ(POST, "NB4 7QT");
  EXPECT_EQ(NETADDRESS, "nev@halvorsen.example");
}

}  // namespace
