// The keyboard through the console and the BIOS: key bytes, the flag byte,
// the buffer, the break key.
#include <gtest/gtest.h>

#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/tests/fixture.h"

namespace console::testing {
namespace {

using Keyboard = MachineTest;

// One extended key takes two READKEY calls, the first giving 0 and the second the scan code.
// Between them the scan code counts as a waiting key, so a program that tests before reading does
// not lose it.
TEST_F(Keyboard, ExtendedKeysReadAsZeroThenScanCode) {
  run(Script{}.text("H").extended(bios::scan::kUp).text("\r"));
  EXPECT_EQ(READKEY(), 'H');
  EXPECT_EQ(READKEY(), 0);
  EXPECT_TRUE(key_waiting()) << "the scan code is waiting";
  EXPECT_EQ(READKEY(), bios::scan::kUp);
  EXPECT_EQ(READKEY(), 13);
}

TEST_F(Keyboard, ReadingInsertTogglesTheInsertBitOnly) {
  run(Script{}.extended(bios::scan::kInsert).extended(bios::scan::kInsert));
  bios::keyboard_flags() = bios::kNumLock;
  EXPECT_EQ(READKEY(), 0);
  EXPECT_EQ(bios::keyboard_flags(), bios::kNumLock | bios::kInsert) << "toggled when the key is read";
  EXPECT_EQ(READKEY(), bios::scan::kInsert);
  // Half of the second key is enough: the flag flips on the read that returns 0, not on the one
  // that returns the scan code.
  READKEY();
  EXPECT_EQ(bios::keyboard_flags(), bios::kNumLock);
}

TEST_F(Keyboard, ShiftStateTakesInLockChangesAndKeepsInsert) {
  run(Script{}.caps_lock(true).num_lock(true).shift(true).caps_lock(false));
  bios::keyboard_flags() |= bios::kInsert;
  // Polls until the flag byte differs from the given value, since a single call need not take the
  // next script step. When no step is left, the poll throws, which is what ends the loop in the
  // last check.
  const auto next_change = [](std::uint8_t from) {
    std::uint8_t now = from;
    while (now == from) now = bios::shift_state();
    return now;
  };
  // One entry for each script step, in order. Insert is set by hand above and has to survive all
  // four changes.
  const std::uint8_t expected[] = {
      bios::kInsert | bios::kCapsLock,
      bios::kInsert | bios::kCapsLock | bios::kNumLock,
      bios::kInsert | bios::kCapsLock | bios::kNumLock | bios::kLeftShift,
      bios::kInsert | bios::kNumLock | bios::kLeftShift,
  };
  std::uint8_t flags = bios::kInsert;
  for (const std::uint8_t want : expected) EXPECT_EQ(flags = next_change(flags), want);
  EXPECT_THROW(next_change(flags), ScriptExhausted);
}

TEST_F(Keyboard, TheBufferHoldsFifteenKeysAndBeepsAtMore) {
  std::vector<bios::Key> keys;
  // Seventeen keys, "a" to "q", arrive at once. The buffer keeps the first fifteen, up to "o", and
  // "p" and "q" are dropped with one beep each.
  for (char c = 'a'; c < 'a' + 17; ++c) keys.push_back({static_cast<std::uint8_t>(c), 0});
  run(Script{}.burst(keys));
  std::string typed;
  // The first read waits and so lets the burst in, and the loop after it then empties the buffer.
  typed += static_cast<char>(READKEY());
  while (key_waiting()) typed += static_cast<char>(READKEY());
  EXPECT_EQ(typed, "abcdefghijklmno");
  EXPECT_EQ(backend_->bells(), 2);
}

TEST_F(Keyboard, KeyTestLooksFirstAndWaitsOnlyWhenRepeated) {
  run(Script{}.text("k"));
  // The order of these two tests is the point: the first only looks, and the second is treated as
  // a program polling for a key.
  EXPECT_FALSE(key_waiting()) << "a single key test does not take the script's next step";
  EXPECT_EQ(backend_->steps_left(), 1u);
  EXPECT_TRUE(key_waiting()) << "the repeated test waits, and the key arrives";
  EXPECT_EQ(READKEY(), 'k');
}

TEST_F(Keyboard, BreakWithoutCheckbreakIsCtrlC) {
  run(Script{}.break_key());
  CHECKBREAK = false;
  EXPECT_EQ(READKEY(), 3);
}

TEST_F(Keyboard, BreakWithCheckbreakEndsTheProgramWith255) {
  // The exit happens in a child process, so the test program itself survives. The body does not
  // assign CHECKBREAK and relies on break checking being on after the reset.
  EXPECT_EXIT(
      {
        run(Script{}.break_key());
        READKEY();
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(Keyboard, DelayKeepsKeysAndTakesNoSteps) {
  run(Script{}.text("x"));
  delay(500);
  // The clock is the back end's own, so the delay can be compared exactly.
  EXPECT_EQ(backend_->now_ms(), 500u);
  EXPECT_EQ(backend_->steps_left(), 1u);
  EXPECT_EQ(READKEY(), 'x');
}

}  // namespace
}  // namespace console::testing
