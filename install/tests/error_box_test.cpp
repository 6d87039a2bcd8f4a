// ERROR: its size from its lines and position, and the key that closes it.
#include <gtest/gtest.h>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/bios.h"
#include "host/console/screen_dump.h"
#include "install/install.h"
#include "install/tests/installer_fixture.h"

namespace {

using cimenus_test::cells;
using install_test::kGolden;
namespace scan = bios::scan;

// The box first drains keys typed ahead; right after start-up the scripted
// back end takes that drain's first poll for a wait, so a step of no input
// goes first.
console::Script after_drain() { return console::Script().flags(0, 0); }

TEST(ErrorBox, Sizes) {
  struct Case {
    const char* name;
    std::string line1, line2, line3;
    int x, y;
    std::vector<std::string> rows;  // the frame and interior, from column x - 1
  };
  const std::string forty(40, 'e');
  const std::vector<Case> cases{
      {"three empty lines: the least width", "", "", "", 25, 15,
       {"┌───────Error────────┐",
        "│                    │",
        "│ Press a key...     │",
        "│                    │",
        "└────────────────────┘"}},
      {"two lines", "Press a key for drive letter", "or ESCAPE to exit.", "", 25, 15,
       {"┌─────────────Error──────────────┐",
        "│ Press a key for drive letter   │",
        "│ or ESCAPE to exit.             │",
        "│ Press a key...                 │",
        "│                                │",
        "└────────────────────────────────┘"}},
      // Interior columns 50 to 78; the line wraps, and the last line end then
      // scrolls the box up by one row.
      {"a long line is cut at column 78", forty, "", "", 50, 16,
       {"┌────────────Error────────────┐",
        "│eeeeeeeeeeee                 │",
        "│ Press a key...              │",
        "│                             │",
        "└─────────────────────────────┘"}},
      {"three lines", "Disc error", "two", "three", 50, 16,
       {"┌───────Error────────┐",
        "│ Disc error         │",
        "│ two                │",
        "│ three              │",
        "│ Press a key...     │",
        "│                    │",
        "└────────────────────┘"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    console::Script script = after_drain();
    script.check([&] {
      int width = 0;  // in glyphs
      for (unsigned char b : c.rows.front()) width += (b & 0xC0) != 0x80;
      for (int r = 0; r < static_cast<int>(c.rows.size()); ++r) {
        seen.push_back(cells(c.x - 2, c.y - 2 + r, width));
      }
    });
    script.text("\r");
    cimenus_test::Library library(std::move(script));
    const std::string before = console::text_dump();
    install::ERROR(c.line1, c.line2, c.line3, static_cast<std::uint8_t>(c.x),
                   static_cast<std::uint8_t>(c.y));
    ASSERT_EQ(seen.size(), c.rows.size());
    for (std::size_t r = 0; r < seen.size(); ++r) {
      EXPECT_EQ(seen[r], c.rows[r]) << "row " << r;
    }
    EXPECT_EQ(console::text_dump(), before);  // the box is gone
    EXPECT_EQ(cimenus::MENUDEPTH, 0);
  }
}

TEST(ErrorBox, TheKeyThatClosesItStaysInKp) {
  struct Case {
    const char* name;
    console::Script script;
    char kp;
    bool funckey;
  };
  std::vector<Case> cases;
  cases.push_back({"escape", after_drain().text("\x1b"), 27, false});
  cases.push_back({"a letter", after_drain().text("y"), 'y', false});
  cases.push_back({"a cursor key: its second code", after_drain().extended(scan::kDown).flags(0, 0), 80, true});
  // (The scripted back end takes the poll after an extended key's second
  // code for a wait: the step of no input at the end serves it.)
  cases.push_back({"a click", after_drain().click(3, 3), 1, true});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    cimenus_test::Library library(std::move(c.script));
    try {
      install::ERROR("Disc error", "", "", 50, 16);
    } catch (const console::ScriptExhausted&) {
      ADD_FAILURE() << "the box stayed";
      continue;
    }
    EXPECT_EQ(cimenus::KP, c.kp);
    EXPECT_EQ(cimenus::FUNCKEY, c.funckey);
    EXPECT_EQ(library.backend().steps_left(), 0u);
  }
}

TEST(ErrorBox, DiscErrorScreen) {
  console::Script script = after_drain();
  script.check([] { EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "error_disc")); }).text("\r");
  cimenus_test::Library library(std::move(script));
  cimenus::HELPUP("Installation");
  install::ERROR("Disc error", "", "", 50, 16);
}

}  // namespace
