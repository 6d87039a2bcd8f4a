// The window stack: seven nested saves, the overflow, the permanent window,
// the shadow, the frame and the centred title.
#include <gtest/gtest.h>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/console.h"
#include "host/console/screen_dump.h"

using namespace cimenus;
using cimenus_test::attr_at;
using cimenus_test::char_at;

namespace {

const std::string kGolden = CIMENUS_GOLDEN_DIR;

// The state that closing a window must bring back, taken just before it opens.
struct Saved {
  std::string text, attributes, help;
  std::uint16_t windmin, windmax;
  std::uint8_t textattr;
};

Saved now() {
  // The values follow the order in which Saved declares its fields.
  return {console::text_dump(), console::foreground_dump() + console::background_dump(),
          HELPLINE, console::WINDMIN, console::WINDMAX, console::TEXTATTR};
}

TEST(WindowStack, SevenNestedWindowsCloseInOrder) {
  cimenus_test::Library library;
  std::vector<Saved> before;
  for (int k = 1; k <= 7; ++k) {
    HELPUP("level ~" + std::to_string(k - 1) + "~ help");
    // A different colour and help text at each level make a restore from the wrong slot show up.
    console::TEXTCOLOR(k);
    before.push_back(now());
    // Each window is shifted so that it overlaps the one before: the first spans (9, 4) to (29,
    // 7), the seventh (45, 16) to (65, 19). Even the last one's shadow ends above the help row.
    const auto x = static_cast<byte>(3 + 6 * k), y = static_cast<byte>(2 + 2 * k);
    OPENWINDOW("W" + std::to_string(k), x, y, static_cast<byte>(x + 20), static_cast<byte>(y + 3),
               static_cast<byte>(k % 8), 15, 14);
    EXPECT_EQ(MENUDEPTH, k);
    TDISPLAY("window " + std::to_string(k));
  }
  for (int k = 7; k >= 1; --k) {
    SCOPED_TRACE(k);
    REPLACESCREEN();
    // The window at depth k was opened after entry k - 1 was recorded, so that entry is what its
    // closing must restore.
    const Saved& s = before[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(MENUDEPTH, k - 1);
    EXPECT_EQ(console::text_dump(), s.text);
    EXPECT_EQ(console::foreground_dump() + console::background_dump(), s.attributes);
    EXPECT_EQ(HELPLINE, s.help);
    EXPECT_EQ(console::WINDMIN, s.windmin);
    EXPECT_EQ(console::WINDMAX, s.windmax);
    EXPECT_EQ(console::TEXTATTR, s.textattr);
  }
}

TEST(WindowStack, AnEighthWindowEndsTheProgram) {
  cimenus_test::Library library;
  for (int k = 1; k <= 7; ++k) OPENWINDOW("", 10, 5, 40, 10, 1, 15, 15);
  // The message is written at the cursor of the seventh window, which is still current because
  // CAPTURESCREEN halts before anything is drawn. Row 3, column 1 of a window at (10, 5) is
  // zero-based column 9, row 6.
  console::GOTOXY(1, 3);
  try {
    OPENWINDOW("", 10, 5, 40, 10, 1, 15, 15);
    ADD_FAILURE() << "the eighth window opened";
  } catch (const Halt& halt) {
    EXPECT_EQ(halt.exit_code, 1);
  }
  EXPECT_EQ(cimenus_test::cells(9, 6, 28), "Fatal menu system error #001");
}

TEST(WindowStack, APermanentWindowStaysUnderLaterWindows) {
  cimenus_test::Library library;
  OPENWINDOW("Kept", 10, 5, 40, 10, 1, 15, 15);
  // Lowering the depth without REPLACESCREEN gives up the slot but leaves the window drawn. The
  // next OPENWINDOW reuses that slot and saves a screen that already contains it.
  --MENUDEPTH;
  const std::string with_window = console::text_dump();
  OPENWINDOW("Over", 20, 8, 50, 12, 4, 15, 0);
  REPLACESCREEN();
  EXPECT_EQ(console::text_dump(), with_window);
  EXPECT_EQ(MENUDEPTH, 0);
}

TEST(WindowStack, ErrorWindowOnTheBackdrop) {
  cimenus_test::Library library;
  OPENWINDOW("Error", 25, 10, 44, 12, 4, 15, 0);
  EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "window_error"));
  // Title centred: columns 32 to 36 (one-based) of the top border.
  EXPECT_EQ(cimenus_test::cells(23, 8, 22), "┌───────Error────────┐");
  // The shadow on the backdrop: 177 on black in the backdrop's foreground.
  EXPECT_EQ(char_at(22, 10), 177);
  // The shadow keeps only the low three attribute bits. Column 22 is its left edge, XS - 3, and
  // row 13 below is its bottom edge, YE + 1.
  EXPECT_EQ(attr_at(22, 10), 0x02);
  EXPECT_EQ(char_at(30, 13), 177);
  EXPECT_EQ(attr_at(30, 13), 0x02);
  // The interior is the console window, cleared in white on red.
  EXPECT_EQ(console::WINDMIN, (9 << 8) | 24);
  // Both words hold the zero-based row in the high byte and the column in the low one, so the
  // corner (44, 12) becomes 43 and 11.
  EXPECT_EQ(console::WINDMAX, (11 << 8) | 43);
  EXPECT_EQ(console::TEXTATTR, 0x4F);
}

TEST(WindowStack, TitleAtBothEndsOfItsRange) {
  struct Case {
    const char* name;
    std::string title;
    std::string top;
  };
  // The interior is ten columns, 31 to 40, and the title starts at (31 + 40 - length + 1) / 2. For
  // "abcd" that is 34, leaving three bars on each side; for ten characters it is 31, leaving none.
  const std::vector<Case> cases{
      {"empty", "", "┌──────────┐"},
      {"full width", "0123456789", "┌0123456789┐"},
      {"a half rounds up", "abcd", "┌───abcd───┐"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cimenus_test::Library library;
    OPENWINDOW(c.title, 31, 6, 40, 8, 1, 15, 15);
    EXPECT_EQ(cimenus_test::cells(29, 4, 12), c.top);
  }
}

TEST(WindowStack, ClosingLeavesTheSavedHelpRowWithoutIndicators) {
  cimenus_test::Library library(console::Script().text("x"));
  HELPUP("Help");
  GET_KEY();  // a poll: FLAGSTATE takes the Insert bit, the indicator is drawn
  EXPECT_EQ(cimenus_test::cells(72, 24, 8), " INSERT ");
  // The save takes the help row from HELPDATA instead of the screen, so the indicator now showing
  // is not stored with it.
  OPENWINDOW("", 10, 5, 40, 10, 1, 15, 15);
  REPLACESCREEN();
  EXPECT_EQ(cimenus_test::cells(72, 24, 8), std::string(8, ' '));
}

}  // namespace
