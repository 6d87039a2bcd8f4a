// GETIN: the field kinds, Insert and overwrite, the first key that replaces
// the text, the decimal point, the file-name rules and every result code.
#include <gtest/gtest.h>

#include <optional>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/bios.h"
#include "host/console/console.h"

using namespace cimenus;
using cimenus_test::cells;
namespace scan = bios::scan;

namespace {

// Feeds scripted keys and clicks to GETIN and checks the result code, the stored text and the
// state left behind. A Case holds the field's settings, the script and the expected outcome. The
// Library object takes the script and must exist before run, which opens a window, sets the shared
// state GETIN starts from (FIELDS, CURSOR_X, FLAGSTATE and the keyboard flags) and calls it. Two
// further tests use run to look at the screen in the middle of an edit, and the last one calls
// ENPOINT and DEPOINT directly.
struct Case {
  const char* name;
  byte kind;
  byte len;
  std::string initial;
  console::Script script;
  byte result;
  std::string field;
  bool insert = true;
  bool uplo = false;
  // 255 stands for the end of the text and 0 for its start.
  byte cursor = 255;
  // This and the other optional expectations are compared only in the cases that set them.
  std::optional<byte> cursor_after{};
  std::optional<WHATTODO> other{};
  std::optional<char> kp{};
  bool typed_ahead = false;  // the first step arrives before the field starts
};

console::Script keys(std::string_view text = {}) { return console::Script().text(text); }

// A key typed while a mouse button is held down.
console::Script key_with_button(std::uint8_t scan_code) {
  console::Script script;
  console::Script::Step step;
  console::Event press;
  press.kind = console::Event::Kind::kMouse;
  press.column = 1;
  press.row = 1;
  press.buttons = 1;
  console::Event key;
  key.key = bios::Key{0, scan_code};
  // Both events share one step, so the button is already down when GETIN reads the key.
  step.events = {key, press};
  script.steps().push_back(step);
  // The field's first mouse poll waits even with the key in the buffer.
  script.shift(false);
  return script;
}

// The field sits in a window at interior row 3, column 3, as the
// installer's directory field does.
byte run(Case& c) {
  OPENWINDOW("Field", 24, 14, 58, 17, 6, 15, 1);
  console::TEXTCOLOR(14);
  // Start-up switches Insert on through KEYSTUFF, so an overwrite case has to clear the bit.
  if (!c.insert) bios::keyboard_flags() &= static_cast<std::uint8_t>(~bios::kInsert);
  FLAGSTATE = bios::keyboard_flags();  // as the last poll before the field read it
  FIELDS[1] = c.initial;
  CURSOR_X = c.cursor;
  if (c.typed_ahead) {
    // Polling is what brings in the script's first step, so the loop ends with the key waiting in
    // the buffer.
    while (!KEYPRESSED()) {
    }
  }
  // The third argument is the field number, which is why the text goes in and out through
  // FIELDS[1].
  return GETIN(3, 3, 1, c.len, c.kind, c.uplo);
}

TEST(Getin, EditsAndResults) {
  std::vector<Case> cases;
  // The installer's directory field.
  cases.push_back({"enter keeps the default", FILENAME, 12, "\\NEV", keys("\r"), RETURN, "\\NEV",
                   true, true, 255, 4});
  // The first character typed drops "\NEV", and uplo turns the new text into capitals.
  cases.push_back({"a letter first replaces the text", FILENAME, 12, "\\NEV", keys("games\r"),
                   RETURN, "GAMES", true, true});
  // Backspace edits the old text instead of replacing it, even as the first key.
  cases.push_back({"backspace first keeps the rest", FILENAME, 12, "\\NEV", keys("\b\r"), RETURN,
                   "\\NE", true, true});
  // Home counts as the first key, so the X that follows is inserted and the old text stays.
  cases.push_back({"a cursor key first keeps the text", FILENAME, 12, "\\NEV",
                   keys().extended(scan::kHome).text("X\r"), RETURN, "X\\NEV", true, true});
  // The drive-letter field.
  cases.push_back({"one letter, as a capital", LETTERS, 1, "", keys("ef\r"), RETURN, "E", true, true});
  cases.push_back({"a blank is not stored", LETTERS, 1, "", keys(" \r"), RETURN, "", true, true});
  // Result 0 does not say which key ended the edit; KP does, with 27 for Escape. With uplo off the
  // q stays small.
  cases.push_back({"escape keeps the letter typed", LETTERS, 1, "", keys("q\x1b"), 0, "q", true,
                   false, 255, {}, {}, char{27}});
  // Kinds.
  cases.push_back({"letters take no digits", LETTERS, 10, "", keys("a1 b\r"), RETURN, "a b"});
  cases.push_back({"numbers take minus anywhere and no letters", NUMBERS, 10, "", keys("4-a2\r"),
                   RETURN, "4-2"});
  cases.push_back({"numbers keep the decimal point", NUMBERS, 10, "", keys("3.5\r"), RETURN, "3.5"});
  cases.push_back({"mixed takes both", MIXED, 10, "", keys("a1.5!\r"), RETURN, "a1.5"});
  // The first key clears "ab" although the field kind then refuses the key itself, so nothing is
  // left.
  cases.push_back({"none takes nothing", NONE, 10, "ab", keys("xy\r"), RETURN, ""});
  cases.push_back({"any takes everything printable", ANY, 10, "", keys("a;\xE1~\r"), RETURN,
                   "a;\xE1~"});
  cases.push_back({"any does not drop the old text", ANY, 10, "ab", keys("c\r"), RETURN, "abc"});
  cases.push_back({"blanks around the text are trimmed", ANY, 10, "", keys("  ab  \r"), RETURN, "ab"});
  // File-name rules.
  cases.push_back({"file names: one full stop", FILENAME, 12, "", keys("a.b.c\r"), RETURN, "a.bc"});
  cases.push_back({"file names: one colon", FILENAME, 12, "", keys("a:b:\r"), RETURN, "a:b"});
  cases.push_back({"file names: no colon after a full stop", FILENAME, 12, "", keys("a.b:\r"), RETURN,
                   "a.b"});
  // The blank, the percent sign and the plus at the end are refused; the signs before them are
  // stored.
  cases.push_back({"file names: the listed signs, no blank", FILENAME, 20, "",
                   keys("!$&'()-@^_`{}~\\ %+\r"), RETURN, "!$&'()-@^_`{}~\\"});
  // Insert and overwrite.
  cases.push_back({"insert", ANY, 10, "abcd", keys().extended(scan::kHome).text("XY\r"), RETURN,
                   "XYabcd"});
  // After Home, X and Y replace a and b, and c and d stay.
  cases.push_back({"overwrite", ANY, 10, "abcd", keys().extended(scan::kHome).text("XY\r"), RETURN,
                   "XYcd", false});
  cases.push_back({"the Insert key switches to overwrite", ANY, 10, "abcd",
                   // A pause after Insert (a shift-state change here) lets a poll read
                   // the new state before the next key.
                   keys().extended(scan::kHome).extended(scan::kInsert).shift(false).text("XY\r"),
                   RETURN, "XYcd"});
  // Overwriting at the end of the text appends: c and d fill the four places, then e and f are
  // refused.
  cases.push_back({"overwrite grows to the length", ANY, 4, "ab", keys("cdef\r"), RETURN, "abcd",
                   false});
  cases.push_back({"insert stops at the length", ANY, 4, "abcd", keys("x\r"), RETURN, "abcd"});
  cases.push_back({"home and end", ANY, 10, "abcd",
                   keys().extended(scan::kHome).text("x").extended(scan::kEnd).text("y\r"), RETURN,
                   "xabcdy"});
  // Two steps left put the cursor between b and c; x goes in there, Right passes the c, and y
  // lands before the d.
  cases.push_back({"left and right move inside", ANY, 10, "abcd",
                   keys().extended(scan::kLeft).extended(scan::kLeft).text("x").extended(scan::kRight)
                       .text("y\r"),
                   RETURN, "abxcyd"});
  cases.push_back({"delete inside goes on", ANY, 10, "abcd",
                   keys().extended(scan::kHome).extended(scan::kDelete).text("\r"), RETURN, "bcd"});
  cases.push_back({"ctrl+left and ctrl+right change nothing", ANY, 10, "ab",
                   keys().extended(scan::kCtrlLeft).extended(scan::kCtrlRight).text("\r"), RETURN,
                   "ab"});
  // 60 is the scan code of F2. An extended key that GETIN has no use for ends the edit with result
  // 0.
  cases.push_back({"F1 is swallowed, F2 ends the edit", ANY, 10, "ab",
                   keys().extended(scan::kF1).extended(60), 0, "ab"});
  // Result codes.
  cases.push_back({"up", ANY, 10, "ab", keys().extended(scan::kUp), UP, "ab"});
  cases.push_back({"down", ANY, 10, "ab", keys().extended(scan::kDown), DOWN, "ab"});
  // Leaving to the left gives UP and sets CURSOR_X to 255 with TOEND, so that the field before can
  // be entered at its end. The next case is the mirror image, with 0 and TOSTART.
  cases.push_back({"left at the start", ANY, 10, "ab",
                   keys().extended(scan::kHome).extended(scan::kLeft), UP, "ab", true, false, 255,
                   255, TOEND});
  cases.push_back({"right at the end", ANY, 10, "ab", keys().extended(scan::kRight), DOWN, "ab", true,
                   false, 255, 0, TOSTART});
  cases.push_back({"page up", ANY, 10, "", keys().extended(scan::kPgUp), HOME, ""});
  cases.push_back({"ctrl+page up", ANY, 10, "", keys().extended(scan::kCtrlPgUp), HOME, ""});
  cases.push_back({"page down", ANY, 10, "", keys().extended(scan::kPgDn), ENND, ""});
  cases.push_back({"ctrl+page down", ANY, 10, "", keys().extended(scan::kCtrlPgDn), ENND, ""});
  // Only an ANY field reports BACK here; the LETTERS field in the next case ignores the key and
  // waits for Enter.
  cases.push_back({"backspace on an empty any field", ANY, 10, "", keys("\b"), BACK, ""});
  cases.push_back({"backspace at the start of a letters field goes on", LETTERS, 10, "",
                   keys("\b\r"), RETURN, ""});
  // With no character under the cursor Delete ends the edit, unlike the Delete after Home above.
  cases.push_back({"delete at the end", ANY, 10, "ab", keys().extended(scan::kDelete),
                   PRESSEDDELETE, "ab"});
  cases.push_back({"a click", ANY, 10, "ab", keys().click(1, 1), 0, "ab"});
  // The cursor starts at the end, where a plain Left would just move inside the text, so LEFTM can
  // come only from the held button.
  cases.push_back({"left with a button down", ANY, 10, "ab", key_with_button(scan::kLeft), LEFTM,
                   "ab", true, false, 255, {}, {}, {}, true});
  // The cursor starts at 0 for the same reason: a plain Right would have room to move.
  cases.push_back({"right with a button down", ANY, 10, "ab", key_with_button(scan::kRight), RIGHTM,
                   "ab", true, false, 0, {}, {}, {}, true});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    cimenus_test::Library library(std::move(c.script));
    byte result = 0;
    try {
      result = run(c);
    } catch (const console::ScriptExhausted&) {
      // GETIN asked for more input than the script holds. Catching this here fails one case and
      // lets the rest run.
      ADD_FAILURE() << "the edit did not end";
      continue;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(FIELDS[1], c.field);
    if (c.cursor_after) {
      EXPECT_EQ(CURSOR_X, *c.cursor_after);
    }
    if (c.other) {
      EXPECT_EQ(OTHERACTION, *c.other);
    }
    if (c.kp) {
      EXPECT_EQ(KP, *c.kp);
    }
    // Steps left over would mean that GETIN returned before reading the keys meant for it.
    EXPECT_EQ(library.backend().steps_left(), 0u);
  }
}

TEST(Getin, ShowsTheDecimalPointAsACentredDot) {
  std::string shown;
  console::Script script;
  // The check step runs after the 5 and before Enter, while the field is still being edited.
  // Window corner (24, 14) and field position (3, 3) give one-based cell (26, 16), which is (25,
  // 15) for cells.
  script.text("3.5").check([&] { shown = cells(25, 15, 3); }).text("\r");
  cimenus_test::Library library(std::move(script));
  // The empty script and the result in this Case are not used, since run reads neither.
  Case c{"", NUMBERS, 10, "", {}, 0, ""};
  EXPECT_EQ(run(c), RETURN);
  EXPECT_EQ(shown, "3·5");
  EXPECT_EQ(FIELDS[1], "3.5");
}

TEST(Getin, FirstKeyBlanksTheWholeField) {
  std::string shown;
  console::Script script;
  // Twelve cells are compared because the old text filled eleven; clearing just the first would
  // leave "LONGERNAME" in view.
  script.text("x").check([&] { shown = cells(25, 15, 12); }).text("\r");
  cimenus_test::Library library(std::move(script));
  Case c{"", FILENAME, 12, "\\LONGERNAME", {}, 0, ""};
  run(c);
  EXPECT_EQ(shown, "x" + std::string(11, ' '));
}

TEST(Getin, PointsBecomeDotsOnlyAfterNumberCharacters) {
  struct PointCase {
    std::string in, out;
  };
  const std::string dot = "\xFA";
  // A full stop at the start counts as part of a number, and so does one after "(". In "1..2" the
  // second stop follows a dot, not a number character, and stays as it is.
  for (const PointCase& p : std::vector<PointCase>{{".5", dot + "5"},
                                                   {"a.b", "a.b"},
                                                   {"1..2", "1" + dot + ".2"},
                                                   {"(.)", "(" + dot + ")"},
                                                   {"no stop", "no stop"}}) {
    std::string s = p.in;
    ENPOINT(s);
    EXPECT_EQ(s, p.out) << p.in;
    // The inputs hold no dot of their own, so turning the dots back must give the input exactly.
    DEPOINT(s);
    EXPECT_EQ(s, p.in);
  }
}

}  // namespace
