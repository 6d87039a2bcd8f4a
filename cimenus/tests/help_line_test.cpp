// The help row: "~" markup, the 80-column cut, the lock indicators and when
// the row is redrawn; and the top bar.
#include <gtest/gtest.h>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/bios.h"
#include "host/console/console.h"

using namespace cimenus;
using cimenus_test::attr_row;
using cimenus_test::attr_runs;
using cimenus_test::cells;

namespace {

// Checks the bottom screen row that HELPUP draws, and the top bar, by reading cells and colours
// back from the screen. Tests that need to know whether a redraw took place put a "#" on the row
// with PUTCHAR: if it survives, nothing was redrawn. Row 24 is the help row, counted from zero,
// and a new Library starts each case from a fresh screen.
TEST(HelpLine, MarkupAndCut) {
  struct Case {
    const char* name;
    std::string help;
    std::string text;        // the 80 cells shown
    std::string attributes;  // their attributes
  };
  const std::string long_help(100, 'x');
  // A blank comes before the text, and each "~" switches between 0x70 and 0x74. In the first case
  // " one " takes 5 cells, "two" 3 and the remaining 72 are plain, 80 in all.
  const std::vector<Case> cases{
      {"middle word highlighted", "one ~two~ three", " one two three" + std::string(66, ' '),
       attr_runs({{5, 0x70}, {3, 0x74}, {72, 0x70}})},
      {"one marker highlights to the end", "one ~two", " one two" + std::string(72, ' '),
       attr_runs({{5, 0x70}, {75, 0x74}})},
      {"two markers in a row show nothing", "a~~b", " ab" + std::string(77, ' '),
       attr_runs({{80, 0x70}})},
      {"cut at column 80", long_help, " " + std::string(79, 'x'), attr_runs({{80, 0x70}})},
      {"markers do not take a column", "~" + long_help, " " + std::string(79, 'x'),
       attr_runs({{1, 0x70}, {79, 0x74}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cimenus_test::Library library;
    HELPUP(c.help);
    EXPECT_EQ(cells(0, 24, 80), c.text);
    EXPECT_EQ(attr_row(24), c.attributes);
  }
}

TEST(HelpLine, IndicatorsFollowTheLockStates) {
  struct Case {
    const char* name;
    std::uint8_t flags;
    std::string right;  // columns 64 to 80
  };
  // Neighbouring indicators share a blank: NUM starts at cell 63, CAPS at 67 and INSERT at 72, so
  // all three fit into 17 cells.
  const std::vector<Case> cases{
      {"none", 0, std::string(17, ' ')},
      {"insert", bios::kInsert, std::string(9, ' ') + " INSERT "},
      {"num", bios::kNumLock, " NUM " + std::string(12, ' ')},
      {"caps", bios::kCapsLock, "    " + std::string(" CAPS ") + std::string(7, ' ')},
      {"all three", bios::kInsert | bios::kNumLock | bios::kCapsLock, " NUM CAPS INSERT "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cimenus_test::Library library;
    // HELPUP takes the lock states from FLAGSTATE, so the keyboard flags need no change here.
    FLAGSTATE = c.flags;
    HELPUP("Help");
    EXPECT_EQ(cells(63, 24, 17), c.right);
    // The saved row never holds the indicators.
    EXPECT_EQ(HELPDATA[73].character, ' ');
    EXPECT_EQ(HELPDATA[73].attribute, 0x70);
  }
}

TEST(HelpLine, RedrawsForLockKeysWhileWaitingButNotForShift) {
  bool caps_shown = false, marker_kept = false;
  console::Script script;
  // The steps run while GET_KEY waits: Caps Lock must cause a redraw, and Shift after it must not.
  // " Waiting" ends before column 10, so the "#" stands on a blank cell.
  script.caps_lock(true)
      .check([&] {
        caps_shown = cells(67, 24, 6) == " CAPS ";
        PUTCHAR('#', 0x70, 10, 24);  // only a redraw would wipe it
      })
      .shift(true)
      .check([&] { marker_kept = cells(10, 24, 1) == "#"; })
      .text("k");
  cimenus_test::Library library(std::move(script));
  HELPUP("Waiting");
  EXPECT_EQ(GET_KEY(), 'k');
  EXPECT_TRUE(caps_shown);
  EXPECT_TRUE(marker_kept);
  // Proves that the Shift change was read, so the missing redraw is not just a missed poll.
  EXPECT_NE(FLAGSTATE & bios::kLeftShift, 0);
}

TEST(HelpLine, TheSameTextTwiceDrawsOnce) {
  cimenus_test::Library library;
  HELPUP("Same");
  PUTCHAR('#', 0x70, 10, 24);
  HELPUP("Same");
  EXPECT_EQ(cells(10, 24, 1), "#");
  // A different text still gets drawn, so the "#" did not survive merely because drawing had
  // stopped.
  HELPUP("Other");
  EXPECT_EQ(cells(0, 24, 6), " Other");
}

TEST(HelpLine, RestoresCursorWindowAndColours) {
  cimenus_test::Library library;
  console::WINDOW(10, 5, 30, 8);
  console::TEXTATTR = 0x1E;
  console::GOTOXY(3, 2);
  const bios::CursorPosition cursor = bios::read_cursor();
  HELPUP("Anything");
  EXPECT_EQ(bios::read_cursor().row, cursor.row);
  EXPECT_EQ(bios::read_cursor().column, cursor.column);
  // The limits are packed as row and column from zero: window corner (10, 5) becomes row 4, column
  // 9.
  EXPECT_EQ(console::WINDMIN, (4 << 8) | 9);
  EXPECT_EQ(console::WINDMAX, (7 << 8) | 29);
  EXPECT_EQ(console::TEXTATTR, 0x1E);
}

TEST(TopBar, ShowsTheBannerFromColumn17) {
  cimenus_test::Library library;
  const std::string banner = "Nevaline (C) 1994-1996 " + NAMELINE;
  // Column 17 is index 16, which leaves 64 cells; the banner must not be longer than that, or the
  // padding count would wrap round.
  EXPECT_EQ(cells(0, 0, 80), std::string(16, ' ') + banner + std::string(64 - banner.size(), ' '));
  EXPECT_EQ(attr_row(0), attr_runs({{80, 0x70}}));
}

}  // namespace
