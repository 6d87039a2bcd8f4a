// MENU: keys, hot keys, wrapping, cancelling, clicks, and how items show.
#include <gtest/gtest.h>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/bios.h"

using namespace cimenus;
using cimenus_test::attr_at;
using cimenus_test::cells;
namespace scan = bios::scan;

namespace {

const std::string kGolden = CIMENUS_GOLDEN_DIR;

// The installer's drive menu: interior columns 52 to 68 and rows 13 to 20
// (one-based), so item i lies on zero-based row 12 + i, columns 51 to 67.
byte drive_menu() {
  const MenuItems items{"A:", "B:", "C:", "D:", "Other", "Cancel"};
  return MENU("Which drive?", items, "Installation", 6, 52, 13, 3, 0, 15, 14, 3);
}

TEST(Menu, Choices) {
  struct Case {
    const char* name;
    console::Script script;
    byte choice;
    bool second_window = false;  // the menu is the second saved screen
  };
  auto keys = [] { return console::Script(); };
  std::vector<Case> cases;
  cases.push_back({"enter takes the first highlighted", keys().text("\r"), 3});
  cases.push_back({"down", keys().extended(scan::kDown).text("\r"), 4});
  cases.push_back({"up wraps from the first to the last",
                   keys().extended(scan::kUp).extended(scan::kUp).extended(scan::kUp).text("\r"), 6});
  cases.push_back({"down wraps from the last to the first",
                   keys().extended(scan::kPgDn).extended(scan::kDown).text("\r"), 1});
  cases.push_back({"page up", keys().extended(scan::kPgUp).text("\r"), 1});
  cases.push_back({"page down", keys().extended(scan::kPgDn).text("\r"), 6});
  cases.push_back({"hot key c chooses C: before Cancel", keys().text("c"), 3});
  cases.push_back({"hot key O", keys().text("O"), 5});
  cases.push_back({"hot key a", keys().text("a"), 1});
  cases.push_back({"a key without an item does nothing", keys().text("x\r"), 3});
  cases.push_back({"escape", keys().text("\x1b"), 6});
  cases.push_back({"right click anywhere", keys().click(55, 13, 2), 6});
  cases.push_back({"left click on an item", keys().click(55, 16), 4});
  cases.push_back({"left click on the item's last column", keys().click(66, 13), 1});
  cases.push_back({"left click on the blank row above", keys().click(55, 12).text("\r"), 3});
  cases.push_back({"left click on the blank row below", keys().click(55, 19).text("\r"), 3});
  cases.push_back({"left click on the interior's first column", keys().click(51, 14).text("\r"), 3});
  cases.push_back({"left click on the frame", keys().click(50, 14), 6});
  cases.push_back({"left click outside", keys().click(5, 5), 6});
  cases.push_back({"left arrow at the first level redraws", keys().extended(scan::kLeft).text("\r"), 3});
  cases.push_back({"left arrow at the second level cancels", keys().extended(scan::kLeft), 6, true});
  cases.push_back({"right arrow at the second level cancels", keys().extended(scan::kRight), 6, true});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    cimenus_test::Library library(std::move(c.script));
    if (c.second_window) OPENWINDOW("", 5, 3, 30, 6, 1, 15, 15);
    EXPECT_EQ(drive_menu(), c.choice);
    EXPECT_EQ(MENUDEPTH, c.second_window ? 2 : 1);
    EXPECT_EQ(library.backend().steps_left(), 0u);
  }
}

TEST(Menu, DriveMenuScreen) {
  cimenus_test::Library library(console::Script().text("\r"));
  drive_menu();
  EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "menu_drive"));
  EXPECT_EQ(HELPLINE, " Installation");
  EXPECT_EQ(bios::read_cursor().row, 82);  // parked
}

TEST(Menu, ItemMarkup) {
  // "@" keeps the next character's case and disappears; character 170 marks
  // the hot key; letters are otherwise lowered after the first.
  const MenuItems items{"ABC@D", "e\xAAxit", "hello WORLD", "@@x"};
  // The marked hot key is a lower-case x, which no key can choose: the menu
  // goes on until Escape.
  cimenus_test::Library library(console::Script().text("x").text("X").text("\x1b"));
  EXPECT_EQ(MENU("T", items, "", 4, 10, 5, 1, 15, 15, 14, 1), 4);
  EXPECT_EQ(cells(10, 5, 13), "AbcD         ");
  EXPECT_EQ(cells(10, 6, 13), "Exit         ");
  EXPECT_EQ(cells(10, 7, 13), "Hello world  ");
  EXPECT_EQ(cells(9, 8, 14), " @x           ");  // highlighted: the last item
  EXPECT_EQ(attr_at(10, 5), 0x1E);  // hot key: first character
  EXPECT_EQ(attr_at(11, 5), 0x1F);
  EXPECT_EQ(attr_at(11, 6), 0x1E);  // hot key: after the marker
  EXPECT_EQ(attr_at(10, 6), 0x1F);
  EXPECT_EQ(attr_at(9, 8), 0x0F);   // the bar
}

}  // namespace
