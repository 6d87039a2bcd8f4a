// The BIOS video service and the equipment word's choice of video segment.
#include <gtest/gtest.h>

#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/tests/fixture.h"
#include "host/console/video.h"

namespace console::testing {
namespace {

using BiosVideo = MachineTest;

// The monochrome segment 0xB000 is chosen only when bits 4 and 5 are both set; 0x0010 and 0x0020
// alone give 0xB800. 0xFFCF sets every bit except those two, showing that the others have no
// influence.
TEST_F(BiosVideo, EquipmentWordBits4And5SelectTheSegment) {
  struct Case {
    std::uint16_t word;
    std::uint16_t segment;
  };
  for (const Case c : {Case{0x0000, 0xB800}, {0x0010, 0xB800}, {0x0020, 0xB800}, {0x0030, 0xB000}, {0xFFCF, 0xB800},
                       {0xFFFF, 0xB000}}) {
    bios::set_equipment_word(c.word);
    EXPECT_EQ(bios::equipment_word(), c.word);
    EXPECT_EQ(bios::data_area()[bios::kEquipmentWordOffset], c.word & 0xFF) << "at 0040:0010, low byte first";
    EXPECT_EQ(video::active_segment(), c.segment) << std::hex << c.word;
    EXPECT_EQ(video::memory(c.segment), video::screen());
    // Only the active segment maps to the screen; the other one yields null.
    EXPECT_EQ(video::memory(c.segment == 0xB800 ? 0xB000 : 0xB800), nullptr);
  }
}

TEST_F(BiosVideo, ReadCharAttrReadsTheCellAtTheCursor) {
  video::screen()[video::offset(79, 24)] = 0xB1;
  video::screen()[video::offset(79, 24) + 1] = 0x32;
  // set_cursor takes the row first, while video::offset takes the column first; both name the
  // bottom-right cell here.
  bios::set_cursor(24, 79);
  const bios::CharAttr cell = bios::read_char_attr();
  EXPECT_EQ(cell.character, 0xB1);
  EXPECT_EQ(cell.attribute, 0x32);
  // A position outside the screen is kept as given, not clamped, and reading there gives attribute
  // 0.
  bios::set_cursor(82, 50);
  EXPECT_EQ(bios::read_char_attr().attribute, 0) << "off the screen";
  EXPECT_EQ(bios::read_cursor().row, 82);
  EXPECT_EQ(bios::read_cursor().column, 50);
}

TEST_F(BiosVideo, SetModeClearsOnlyForTextModes) {
  write("abc");
  // A refused mode returns false and leaves the text alone; mode 3 blanks the cells to spaces with
  // attribute 0x07.
  EXPECT_FALSE(bios::set_video_mode(0x13));
  EXPECT_EQ(char_at(0, 0), 'a');
  EXPECT_TRUE(bios::set_video_mode(3));
  EXPECT_EQ(char_at(0, 0), ' ');
  EXPECT_EQ(attr_at(0, 0), 0x07);
  EXPECT_EQ(bios::read_cursor().column, 0);
}

}  // namespace
}  // namespace console::testing
