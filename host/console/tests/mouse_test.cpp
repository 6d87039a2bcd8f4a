// The mouse driver: detection, the visibility counter, the text pointer.
#include <gtest/gtest.h>

#include "host/console/console.h"
#include "host/console/mouse.h"
#include "host/console/tests/fixture.h"
#include "host/console/video.h"

namespace console::testing {
namespace {

using MouseDriver = MachineTest;

TEST_F(MouseDriver, WithoutADeviceResetAnswersZeroAndNothingIsDrawn) {
  run(Script{}.click(3, 4), ScriptedOptions{.mouse = false});
  EXPECT_EQ(mouse::reset().ax, 0);
  mouse::show();
  // Column 40, row 12 is where the pointer would stand after a reset with a device present, so an
  // unchanged 0x07 there means nothing was drawn.
  EXPECT_EQ(attr_at(40, 12), 0x07);
  mouse::State state;
  // Polling several times gives the scripted click a chance to come through, so the zeros below
  // show that it is ignored.
  for (int i = 0; i < 3; ++i) state = mouse::position();
  EXPECT_EQ(state.buttons, 0);
  EXPECT_EQ(state.x, 0);
}

TEST_F(MouseDriver, CounterShowsOnlyAtZero) {
  ASSERT_EQ(mouse::reset().ax, 0xFFFF);
  EXPECT_EQ(mouse::visibility_counter(), -1) << "hidden after reset";
  mouse::show();
  EXPECT_EQ(mouse::visibility_counter(), 0);
  mouse::show();
  EXPECT_EQ(mouse::visibility_counter(), 0) << "a show at 0 does not count";
  mouse::hide();
  mouse::hide();
  EXPECT_EQ(mouse::visibility_counter(), -2);
  mouse::show();
  EXPECT_EQ(attr_at(40, 12), 0x07) << "still hidden at -1";
  // From -2 it takes two shows to reach 0. Each hide needs its own show, but surplus shows are not
  // saved up against later hides.
  mouse::show();
  EXPECT_EQ(attr_at(40, 12), 0x70) << "visible again at 0";
}

TEST_F(MouseDriver, PointerInvertsTheCellAndGivesItBackWhenItMoves) {
  run(Script{}.move(10, 3).move(11, 3));
  video::screen()[video::offset(10, 3)] = 'A';
  video::screen()[video::offset(10, 3) + 1] = 0x1E;  // yellow on blue
  mouse::reset();
  mouse::show();
  // Positions are polled until the scripted move takes effect. Coordinates are in units of 8 per
  // cell, so column 10 reads as 80 and column 11 as 88.
  mouse::State state = mouse::position();
  while (state.x != 80) state = mouse::position();
  EXPECT_EQ(state.y, 24) << "8 units per cell";
  EXPECT_EQ(char_at(10, 3), 'A');
  // Foreground and background colour bits are inverted while bits 3 and 7 stay: 0x1E ^ 0x77 =
  // 0x69. A normal cell goes from 0x07 to 0x70 in the same way.
  EXPECT_EQ(attr_at(10, 3), 0x69) << "colours inverted, intensity kept";
  EXPECT_EQ(attr_at(40, 12), 0x07) << "the cell at the reset position is given back";
  // A write into the pointer's cell while it is shown is lost when it moves:
  // the driver puts its saved copy back.
  video::screen()[video::offset(10, 3)] = 'B';
  while (state.x != 88) state = mouse::position();
  EXPECT_EQ(char_at(10, 3), 'A');
  EXPECT_EQ(attr_at(10, 3), 0x1E);
  EXPECT_EQ(attr_at(11, 3), 0x70);
  mouse::hide();
  EXPECT_EQ(attr_at(11, 3), 0x07);
}

TEST_F(MouseDriver, ClickReportsButtonsUntilReleasedAtTheReleaseCell) {
  // The release is in another cell than the press, so the two positions can be told apart: column
  // 5 gives x 40, and the release at 7,8 gives 56 and 64.
  run(Script{}.press(5, 6, 2).release(7, 8));
  mouse::reset();
  mouse::State state = mouse::position();
  while (state.buttons == 0) state = mouse::position();
  EXPECT_EQ(state.buttons, 2);
  EXPECT_EQ(state.x, 40);
  while (state.buttons != 0) state = mouse::position();
  EXPECT_EQ(state.x, 56);
  EXPECT_EQ(state.y, 64);
}

TEST_F(MouseDriver, ModeSetDropsTheSavedCellAndRedrawsTheShownPointer) {
  mouse::reset();
  mouse::show();
  EXPECT_EQ(attr_at(40, 12), 0x70);
  // A colour unlike the normal 0x07 makes a leftover of the cleared screen visible. If the cell
  // saved by the pointer came from this screen, hiding it at the end would bring back 0x4F.
  TEXTATTR = 0x4F;
  CLRSCR();  // the program forgot to hide; the driver still holds the old cell
  TEXTMODE(3);
  EXPECT_EQ(attr_at(40, 12), 0x70) << "drawn again on the new screen";
  mouse::hide();
  EXPECT_EQ(attr_at(40, 12), 0x07) << "the saved cell is the new screen's";
}

}  // namespace
}  // namespace console::testing
