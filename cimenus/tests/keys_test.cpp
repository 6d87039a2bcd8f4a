// The key stream: extended keys, swallowed keys, clicks and the mouse state.
#include <gtest/gtest.h>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/bios.h"

using namespace cimenus;
namespace scan = bios::scan;

namespace {

// Checks what GET_KEY returns for scripted keys and clicks, and the shared FUNCKEY, BUTTONS,
// MOUSEX and MOUSEY it sets with them. A click arrives as a key whose value is the button number,
// with FUNCKEY set. The last test covers KEYSTUFF, which changes the keyboard flags.
TEST(GetKey, KeysAndClicks) {
  struct Case {
    const char* name;
    console::Script script;
    char key;
    bool funckey;
    byte buttons;
  };
  std::vector<Case> cases;
  cases.push_back({"letter H", console::Script().text("H"), 'H', false, 0});
  // Up has scan code 72, which is also the letter H of the case before; FUNCKEY alone tells them
  // apart.
  cases.push_back({"up arrow gives its scan code", console::Script().extended(scan::kUp), 72, true, 0});
  cases.push_back({"F1 and Shift+F1 are swallowed",
                   console::Script().extended(scan::kF1).extended(scan::kShiftF1).text("z"), 'z',
                   false, 0});
  cases.push_back({"left click", console::Script().click(12, 7, 1), 1, true, 1});
  cases.push_back({"right click", console::Script().click(3, 4, 2), 2, true, 2});
  cases.push_back({"F2 is not swallowed", console::Script().extended(60), 60, true, 0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    cimenus_test::Library library(std::move(c.script));
    EXPECT_EQ(GET_KEY(), c.key);
    EXPECT_EQ(FUNCKEY, c.funckey);
    EXPECT_EQ(BUTTONS, c.buttons);
  }
}

TEST(GetKey, AClickCountsAtTheReleasePosition) {
  console::Script script;
  // The button goes down at (10, 5) but is released at (20, 9), and the second position is the one
  // reported.
  script.press(10, 5, 1).text("ab").move(20, 9).release(20, 9);
  cimenus_test::Library library(std::move(script));
  EXPECT_EQ(GET_KEY(), 1);
  EXPECT_TRUE(FUNCKEY);
  EXPECT_EQ(BUTTONS, 1);
  EXPECT_EQ(MOUSEX, 20);
  EXPECT_EQ(MOUSEY, 9);
  // Keys typed while the button was held wait in the buffer.
  EXPECT_EQ(GET_KEY(), 'a');
  EXPECT_EQ(GET_KEY(), 'b');
}

TEST(GetKey, WithoutAMouseTheButtonsStayClear) {
  // The scripted click is passed over, so the first thing GET_KEY returns is the q.
  cimenus_test::Library library(console::Script().click(12, 7).text("q"), /*mouse=*/false);
  EXPECT_EQ(GET_KEY(), 'q');
  EXPECT_EQ(BUTTONS, 0);
  EXPECT_EQ(MOUSEX, 0);
  EXPECT_EQ(MOUSEY, 0);
}

TEST(GetKey, ParksTheCursorUnlessTheEditorHoldsIt) {
  for (const bool hold : {false, true}) {
    cimenus_test::Library library(console::Script().text("x"));
    bios::set_cursor(3, 4);
    // CURSOR keeps GET_KEY from moving the cursor to row 82, so it stays on row 3.
    CURSOR = hold;
    GET_KEY();
    EXPECT_EQ(bios::read_cursor().row, hold ? 3 : 82) << hold;
  }
}

TEST(KeyStuff, SwitchesInsertOnAndLeavesTheOtherBits) {
  cimenus_test::Library library;
  // Caps Lock is on and Insert off beforehand, so a plain assignment in KEYSTUFF would show as a
  // lost bit.
  bios::keyboard_flags() = bios::kCapsLock;
  KEYSTUFF();
  EXPECT_EQ(bios::keyboard_flags(), bios::kCapsLock | bios::kInsert);
}

}  // namespace
