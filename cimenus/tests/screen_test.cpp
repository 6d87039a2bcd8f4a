// The library's start-up and its direct screen procedures.
#include <gtest/gtest.h>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/screen_dump.h"
#include "host/console/video.h"

using namespace cimenus;
using cimenus_test::attr_at;
using cimenus_test::char_at;

namespace {

const std::string kGolden = CIMENUS_GOLDEN_DIR;

TEST(Initialise, PaintsTheStartUpScreen) {
  cimenus_test::Library library;
  EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "startup"));
  // The bottom-right cell is a blank in the attribute of its neighbour.
  EXPECT_EQ(char_at(79, 24), ' ');
  EXPECT_EQ(attr_at(79, 24), attr_at(78, 24));
  EXPECT_EQ(MENUDEPTH, 0);
  EXPECT_FALSE(console::CHECKBREAK);
  EXPECT_EQ(console::TEXTATTR, 0x70);
  EXPECT_TRUE(MOUSE);
  EXPECT_NE(bios::keyboard_flags() & bios::kInsert, 0);
}

TEST(Initialise, DetectsNoMouseWhenNoDriverAnswers) {
  cimenus_test::Library library({}, /*mouse=*/false);
  EXPECT_FALSE(MOUSE);
  MOUSEXY();
  EXPECT_EQ(BUTTONS, 0);
  EXPECT_EQ(MOUSEX, 0);
}

// Tests both sides of the limit: a heap of exactly kBackupBytes is refused with Halt, and one byte
// more is enough to start.
TEST(Initialise, NeedsMoreThanTheScreenSaveStore) {
  struct Case {
    std::size_t heap;
    bool starts;
  };
  for (const Case& c : {Case{kBackupBytes, false}, Case{kBackupBytes + 1, true}}) {
    SCOPED_TRACE(c.heap);
    if (c.starts) {
      cimenus_test::Library library({}, true, c.heap);
      EXPECT_NE(BACKUP, nullptr);
      continue;
    }
    try {
      cimenus_test::Library library({}, true, c.heap);
      ADD_FAILURE() << "start-up went on";
    } catch (const Halt& halt) {
      // Halt leaves the Library constructor after its Machine member is built, so ~Machine has
      // already run here. It only selects another back end, so the message is still on the screen
      // to be read.
      EXPECT_EQ(halt.exit_code, 1);
      EXPECT_EQ(cimenus_test::cells(0, 0, 39), "Insufficient memory to run installation");
    }
  }
}

TEST(Initialise, TakesTheVideoSegmentFromTheEquipmentWord) {
  struct Case {
    std::uint16_t mode_bits;
    std::uint16_t segment;
  };
  for (const Case& c : {Case{0x00, 0xB800}, Case{0x10, 0xB800}, Case{0x20, 0xB800},
                        Case{0x30, 0xB000}}) {
    // A bare Machine is used instead of Library because the equipment word must be set after the
    // reset and before INITIALISE reads it. The heap then has to be supplied by hand.
    cimenus_test::Machine machine;
    // Bits 4 and 5 hold the initial video mode. Only both together, 0x30, mean the monochrome
    // adapter at segment B000h; the other three values lead to B800h.
    bios::set_equipment_word(static_cast<std::uint16_t>(0x0401 | c.mode_bits));
    std::array<std::uint8_t, 40000> heap{};
    program_heap() = Heap(heap.data(), heap.size());
    INITIALISE();
    EXPECT_EQ(OFSET, c.segment) << c.mode_bits;
    EXPECT_EQ(SCREENADDR, video::memory(c.segment));
  }
}

TEST(ScreenProcedures, DirectOutputFillsTheLastCellWithoutScrolling) {
  cimenus_test::Library library;
  const std::string row0 = console::text_row(0);
  console::TEXTATTR = 0x1F;
  // Eight characters from one-based column 73 end exactly in column 80 of row 25, the cell after
  // which ordinary console output would scroll.
  TDISPLAYDIRECT(73, 25, " INSERT ");
  EXPECT_EQ(cimenus_test::cells(72, 24, 8), " INSERT ");
  EXPECT_EQ(attr_at(79, 24), 0x1F);
  EXPECT_EQ(console::text_row(0), row0);  // nothing scrolled
}

TEST(ScreenProcedures, TextAtAPositionOutsideTheWindowGoesToTheCursor) {
  cimenus_test::Library library;
  console::WINDOW(10, 5, 30, 8);
  console::GOTOXY(3, 2);
  // The window is 21 columns wide, so column 40 does not exist in it and the position is ignored.
  // The text goes to the cursor: (3, 2) in a window starting at (10, 5) is zero-based column 11,
  // row 5.
  TDISPLAYAT(40, 2, "here");
  EXPECT_EQ(cimenus_test::cells(11, 5, 4), "here");
}

TEST(ScreenProcedures, GetcharReadsTheCellAndLeavesTheCursorThere) {
  cimenus_test::Library library;
  PUTCHAR('Q', 0x4E, 12, 7);
  EXPECT_EQ(GETCHAR(12, 7), 'Q');
  EXPECT_EQ(ATTR, 0x4E);
  EXPECT_EQ(bios::read_cursor().column, 12);
  EXPECT_EQ(bios::read_cursor().row, 7);
}

TEST(ScreenProcedures, BlankStaysOnTheScreenAndResetsTheWindow) {
  cimenus_test::Library library;
  console::TEXTMODE(3);
  console::WINDOW(5, 5, 10, 10);
  // Although it draws nothing, the call must still widen the window to the full screen: WINDMAX
  // 0x184F is row 24 in the high byte and column 79 in the low one.
  BLANK(9, 9, 3, 3);  // reversed: nothing drawn
  EXPECT_EQ(char_at(5, 5), ' ');
  EXPECT_EQ(console::WINDMIN, 0);
  EXPECT_EQ(console::WINDMAX, 0x184F);
  BLANK(75, 20, 90, 40);  // past the edges: only the screen's cells
  EXPECT_EQ(char_at(79, 24), 177);
  EXPECT_EQ(attr_at(79, 24), 0x32);
  // Column 74 is still blank, which pins the left edge of the fill.
  EXPECT_EQ(char_at(74, 24), ' ');
  EXPECT_EQ(STRN(0, ' '), "");
  EXPECT_EQ(STRN(80, ' '), std::string(80, ' '));
}

}  // namespace
