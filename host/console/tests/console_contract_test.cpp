// The console contract: window, cursor, colours, output with wrap and scroll.
#include <gtest/gtest.h>

#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/tests/fixture.h"

namespace console::testing {
namespace {

using ConsoleContract = MachineTest;

// Corners go in 1-based and inclusive, but WINDMIN and WINDMAX pack them zero-based with the row
// in the high byte. Column 11, row 6 therefore reads back as (5 << 8) | 10, while WHEREX and
// WHEREY count from 1 inside the window.
TEST_F(ConsoleContract, WindowSetsBoundsAndHomesTheCursor) {
  WINDOW(11, 6, 30, 10);
  EXPECT_EQ(WINDMIN, (5 << 8) | 10);
  EXPECT_EQ(WINDMAX, (9 << 8) | 29);
  EXPECT_EQ(bios::read_cursor().row, 5);
  EXPECT_EQ(bios::read_cursor().column, 10);
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 1);
}

TEST_F(ConsoleContract, InvalidWindowsChangeNothing) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
  };
  const Case cases[] = {
      {"reversed columns", 30, 6, 11, 10}, {"reversed rows", 11, 10, 30, 6}, {"column 0", 0, 1, 10, 10},
      {"column 81", 1, 1, 81, 10},         {"row 26", 1, 1, 80, 26},
  };
  // Each case starts from a valid window with the cursor off its home cell. A rejected call that
  // still homed the cursor would then show as WHEREX 1 instead of 3.
  for (const Case& c : cases) {
    WINDOW(5, 5, 20, 20);
    GOTOXY(3, 3);
    WINDOW(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(WINDMIN, (4 << 8) | 4) << c.name;
    EXPECT_EQ(WINDMAX, (19 << 8) | 19) << c.name;
    EXPECT_EQ(WHEREX(), 3) << c.name;
  }
}

TEST_F(ConsoleContract, GotoxyIsWindowRelativeAndIgnoresOutsidePositions) {
  WINDOW(11, 6, 30, 10);
  GOTOXY(20, 5);  // bottom-right cell of the window
  EXPECT_EQ(bios::read_cursor().column, 29);
  EXPECT_EQ(bios::read_cursor().row, 9);
  // Each position is just past one edge or is zero. The expected 20,5 is left over from the
  // accepted move above, so every rejected call must leave it in place for the next round.
  for (const auto& [x, y] : {std::pair{21, 1}, {1, 6}, {0, 1}, {1, 0}}) {
    GOTOXY(x, y);
    EXPECT_EQ(WHEREX(), 20) << x << "," << y;
    EXPECT_EQ(WHEREY(), 5) << x << "," << y;
  }
}

// Attributes hold the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// Colour 20 over 0x10 gives low bits 4, blink 0x80 and the kept background 0x10, hence 0x94.
// Background 9 is taken modulo 8 as 1, so 0x0F becomes 0x1F.
TEST_F(ConsoleContract, ColoursFollowTheirRules) {
  struct Case {
    const char* name;
    std::uint8_t before;
    bool foreground;  // TEXTCOLOR, else TEXTBACKGROUND
    int colour;
    std::uint8_t after;
  };
  const Case cases[] = {
      {"foreground keeps background", 0x70, true, 4, 0x74},
      {"bright foreground", 0x10, true, 15, 0x1F},
      {"above 15 blinks with the low bits", 0x10, true, 20, 0x94},
      {"15 or less clears blink", 0x94, true, 3, 0x13},
      {"background modulo 8", 0x0F, false, 9, 0x1F},
      {"background keeps foreground and blink", 0x8E, false, 7, 0xFE},
  };
  for (const Case& c : cases) {
    TEXTATTR = c.before;
    if (c.foreground) {
      TEXTCOLOR(c.colour);
    } else {
      TEXTBACKGROUND(c.colour);
    }
    EXPECT_EQ(TEXTATTR, c.after) << c.name;
  }
}

TEST_F(ConsoleContract, TextModeClearsAndResetsWindowAndColours) {
  WINDOW(5, 5, 10, 10);
  TEXTATTR = 0x4E;
  write("xyz");
  TEXTMODE(3);
  EXPECT_EQ(WINDMIN, 0);
  EXPECT_EQ(WINDMAX, (24 << 8) | 79);
  EXPECT_EQ(TEXTATTR, kNormalAttribute);
  // This cell held the "x" written at the old window's home: window position 1,1 with a corner at
  // 5,5 is zero-based 4,4.
  EXPECT_EQ(char_at(4, 4), ' ');
  EXPECT_EQ(attr_at(4, 4), 0x07);
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 1);
}

TEST_F(ConsoleContract, ClrscrFillsOnlyTheWindow) {
  // The window covers zero-based columns 2-4 and rows 1-2. The probes below take two opposite
  // corners inside it, then one cell each to the left, to the right and underneath.
  WINDOW(3, 2, 5, 3);
  TEXTATTR = 0x1E;
  CLRSCR();
  EXPECT_EQ(attr_at(2, 1), 0x1E);
  EXPECT_EQ(attr_at(4, 2), 0x1E);
  EXPECT_EQ(attr_at(1, 1), 0x07);
  EXPECT_EQ(attr_at(5, 1), 0x07);
  EXPECT_EQ(attr_at(2, 3), 0x07);
}

TEST_F(ConsoleContract, OutputWrapsAtTheWindowEdgeAndScrollsTheWindow) {
  // A 4 × 2 window: "abcd" fills row 1, "efg" row 2.
  WINDOW(3, 2, 6, 3);
  TEXTATTR = 0x1F;
  CLRSCR();
  write("abcdefg");
  EXPECT_EQ(chars(2, 1, 4), "abcd");
  EXPECT_EQ(chars(2, 2, 4), "efg ");
  // Filling the window's last cell passes its last row: the window scrolls
  // at once, and the new row is blank in TEXTATTR.
  TEXTATTR = 0x2A;
  write("h");
  EXPECT_EQ(chars(2, 1, 4), "efgh");
  EXPECT_EQ(chars(2, 2, 4), "    ");
  EXPECT_EQ(attr_at(4, 2), 0x2A);
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 2);
  write("ij");
  EXPECT_EQ(chars(2, 2, 4), "ij  ");
  // The window spans zero-based columns 2-5, so columns 1 and 6 are its direct neighbours.
  EXPECT_EQ(char_at(1, 1), ' ') << "cells beside the window stay";
  EXPECT_EQ(char_at(6, 2), ' ');
}

TEST_F(ConsoleContract, LineEndsMoveToTheFirstColumnAndScroll) {
  // Only two rows are available, so the line end after "two" has to scroll. That pushes "one" out,
  // moves "two" to row 23 and leaves row 24 for "three".
  WINDOW(1, 24, 80, 25);
  write_line("one");
  write_line("two");
  write("three");
  EXPECT_EQ(chars(0, 23, 3), "two");
  EXPECT_EQ(chars(0, 24, 5), "three");
  EXPECT_EQ(WHEREX(), 6);
}

TEST_F(ConsoleContract, ControlCharacters) {
  // Backspace only moves the cursor, and it is the following X that replaces the "c".
  write("abc\bX");
  EXPECT_EQ(chars(0, 0, 3), "abX");
  write("\rY");
  EXPECT_EQ(chars(0, 0, 3), "YbX");
  write("\nZ");  // line feed keeps the column
  // After "\rY" the cursor is in zero-based column 1. The line feed changes just the row, so Z
  // lands at column 1, row 1.
  EXPECT_EQ(char_at(1, 1), 'Z');
  write("\a");
  EXPECT_EQ(backend_->bells(), 1);
  // The bell must neither draw a glyph nor disturb the cell at the cursor, which stands at column
  // 2 after the Z.
  EXPECT_EQ(char_at(2, 1), ' ');
  GOTOXY(1, 3);
  write("\b");
  EXPECT_EQ(WHEREX(), 1) << "backspace stops at the window's first column";
}

TEST_F(ConsoleContract, TheBottomRightCellScrollsTheWholeScreen) {
  GOTOXY(1, 1);
  write("top");
  GOTOXY(80, 25);
  write("x");
  // Filling the last cell scrolls at once, so the "x" is found one row higher than it was written,
  // and "top" has left row 0.
  EXPECT_EQ(char_at(79, 23), 'x');
  EXPECT_EQ(chars(0, 0, 3), "   ");
}

TEST_F(ConsoleContract, OutputAtAParkedCursorLandsInsideTheWindow) {
  WINDOW(1, 1, 60, 20);
  // The BIOS call takes the row first, zero-based, and can park the cursor outside the window.
  // Output pulls the row back from 82 to 19 and keeps column 50. The cursor then advances to
  // zero-based column 51, which WHEREX reports as 52.
  bios::set_cursor(82, 50);
  write("a");
  EXPECT_EQ(char_at(50, 19), 'a') << "the nearest window cell to row 82, column 50";
  EXPECT_EQ(WHEREX(), 52);
  EXPECT_EQ(WHEREY(), 20);
}

}  // namespace
}  // namespace console::testing
