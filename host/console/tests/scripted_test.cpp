// The scripted back end: when steps are taken, checks, the end of a script,
// and the screen dumps that golden tests compare.
#include <gtest/gtest.h>

#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/screen_dump.h"
#include "host/console/tests/fixture.h"

namespace console::testing {
namespace {

using Scripted = MachineTest;

TEST_F(Scripted, ChecksRunWhileTheProgramWaitsWithTheScreenAsDrawn) {
  std::string seen;
  // The check holds a reference to the local string and runs later, inside READKEY, so the string
  // has to outlive the script. Because the wait comes after write(), the check sees "ready"
  // already on the screen.
  run(Script{}.check([&] { seen = text_row(0).substr(0, 5); }).text("y"));
  write("ready");
  EXPECT_EQ(READKEY(), 'y');
  EXPECT_EQ(seen, "ready");
}

TEST_F(Scripted, WaitingPastTheLastStepThrows) {
  bool checked = false;
  run(Script{}.text("a").check([&] { checked = true; }));
  EXPECT_EQ(READKEY(), 'a');
  // No key is left for this wait. It runs the trailing check first and then throws, rather than
  // blocking for ever.
  EXPECT_THROW(READKEY(), ScriptExhausted);
  EXPECT_TRUE(checked) << "a final check still runs";
}

TEST_F(Scripted, EachWaitShowsAFrameAndOnlyWaitsTakeSteps) {
  run(Script{}.text("ab"));
  EXPECT_EQ(READKEY(), 'a');
  // The count is taken between two waits, so the final comparison shows that the second wait
  // presented a frame of its own.
  const int frames = backend_->frames_presented();
  EXPECT_GT(frames, 0);
  EXPECT_EQ(backend_->steps_left(), 1u);
  EXPECT_EQ(READKEY(), 'b');
  EXPECT_GT(backend_->frames_presented(), frames);
}

TEST_F(Scripted, ChildProgramsKeepTheScreenTheyStartedOn) {
  write_line("Expanding NEV files...");
  { ChildProgramScope child; }
  // An ASSERT, because the next line indexes the first recorded screen.
  ASSERT_EQ(backend_->children_entered(), 1);
  EXPECT_EQ(backend_->screens_at_children()[0].substr(0, 22), "Expanding NEV files...");
}

TEST_F(Scripted, DumpsShowGlyphsAndAttributesRowByRow) {
  TEXTATTR = 0x1F;
  // The literal is split after \xFA because a hex escape takes in every hex digit that follows and
  // would swallow the "10". It writes ten cells, which leaves 70 blanks in the row.
  write("\xC9\xCD\xBB 4\xFA" "10 \xB1");
  video::screen()[video::offset(79, 24)] = 0x01;
  video::screen()[video::offset(79, 24) + 1] = 0xCE;
  const std::string text = text_dump();
  const std::string foreground = foreground_dump();
  const std::string background = background_dump();
  EXPECT_EQ(text.substr(0, text.find('\n')), "╔═╗ 4·10 ▒" + std::string(70, ' '));
  EXPECT_EQ(text_row(24), std::string(79, ' ') + "☺");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  for (const std::string* grid : {&foreground, &background}) {
    // Colour grids use one byte per cell plus a line feed per row, so a row is 81 bytes. The text
    // dump has no fixed size, as its glyphs take one to three bytes in UTF-8.
    EXPECT_EQ(grid->size(), 25u * 81u);
    EXPECT_EQ(std::count(grid->begin(), grid->end(), '\n'), 25);
  }
  EXPECT_EQ(foreground.substr(0, 12), "FFFFFFFFFF77");
  EXPECT_EQ(background.substr(0, 12), "1111111111" "00");
  // Offset 24 * 81 + 79 is the last cell of the last row. Its attribute 0xCE splits into E and C,
  // so the background digit includes the blink bit.
  EXPECT_EQ(foreground.substr(24 * 81 + 79, 2), "E\n");
  EXPECT_EQ(background.substr(24 * 81 + 79, 2), "C\n");
}

}  // namespace
}  // namespace console::testing
