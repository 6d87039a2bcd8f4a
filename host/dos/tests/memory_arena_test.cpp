// Conventional memory: the control-block accounting that the programs'
// memory rules depend on.
#include "host/dos/memory_arena.h"

#include <gtest/gtest.h>

#include "host/dos/host_services.h"

namespace dos {
namespace {

TEST(MemoryArenaTest, TheProgramOwnsAllMemoryAtStart) {
  MemoryArena arena;
  EXPECT_EQ(arena.program_segment() + MemoryArena::kDefaultProgramParagraphs, MemoryArena::kTop);
  const auto none = arena.allocate(1);
  EXPECT_EQ(none.error, kInsufficientMemory);
  EXPECT_EQ(none.value, 0);
}

// The expander's start: shrink to 1,024 paragraphs, take the 2,514-paragraph
// state block, then ask for the largest block.  Each split costs one control
// block, so the largest is the program block less 3,540.
TEST(MemoryArenaTest, LargestBlockAfterTheExpandersStart) {
  struct Case {
    std::uint16_t program;
    std::uint16_t largest;
  };
  for (const Case c : {Case{4418, 878}, Case{4416, 876}, Case{38400, 34860}}) {
    MemoryArena arena(c.program);
    ASSERT_EQ(arena.resize(arena.program_segment(), 1024), kOk);
    const auto state = arena.allocate(2514);
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state.value, arena.program_segment() + 1025);
    const auto largest = arena.allocate(0xFFFF);
    EXPECT_EQ(largest.error, kInsufficientMemory);
    EXPECT_EQ(largest.value, c.largest) << c.program;
    EXPECT_TRUE(arena.allocate(largest.value).ok());
    EXPECT_EQ(arena.largest_free(), 0);
  }
}

TEST(MemoryArenaTest, ResizeAndReleaseMergeFreeBlocks) {
  MemoryArena arena(10000);
  const Segment program = arena.program_segment();
  ASSERT_EQ(arena.resize(program, 1000), kOk);
  EXPECT_EQ(arena.largest_free(), 8999);
  const auto a = arena.allocate(100);
  const auto b = arena.allocate(200);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(arena.largest_free(), 8999 - 302);

  // Growing takes the free block right behind; a taken one is in the way.
  EXPECT_EQ(arena.resize(a.value, 150), kInsufficientMemory);
  EXPECT_EQ(arena.resize(b.value, 300), kOk);
  EXPECT_EQ(arena.largest_free(), 8999 - 402);

  EXPECT_EQ(arena.release(a.value), kOk);
  EXPECT_EQ(arena.release(a.value), kInvalidBlock);
  EXPECT_EQ(arena.allocate(100).value, a.value) << "first fit reuses the hole";
  EXPECT_EQ(arena.release(a.value), kOk);
  EXPECT_EQ(arena.release(b.value), kOk);
  EXPECT_EQ(arena.largest_free(), 8999) << "the hole, the block and the rest are one again";
  EXPECT_EQ(arena.resize(program, 10000), kOk);
  EXPECT_EQ(arena.largest_free(), 0);
  EXPECT_EQ(arena.resize(program + 1, 10), kInvalidBlock);
}

TEST(MemoryArenaTest, SegmentsAddressTheArena) {
  MemoryArena arena(2000);
  ASSERT_EQ(arena.resize(arena.program_segment(), 100), kOk);
  const auto block = arena.allocate(10);
  std::uint8_t* bytes = arena.memory(block.value);
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 0x5A;
  EXPECT_EQ(arena.memory(static_cast<Segment>(block.value - 1))[16], 0x5A);
  EXPECT_EQ(arena.memory(MemoryArena::kTop), nullptr);
  EXPECT_NE(arena.memory(MemoryArena::kTop - 1), nullptr);
}

TEST(MemoryArenaTest, SettingInParagraphsOrKilobytes) {
  struct Case {
    const char* text;
    std::uint16_t paragraphs;
  };
  const std::vector<Case> cases = {
      {"4418", 4418}, {"600K", 38400}, {"64k", 4096}, {"", 38400},
      {"lots", 38400}, {"12x", 38400}, {"-5", 38400}, {"9999999", 0xFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_memory_setting(c.text), c.paragraphs) << c.text;
  // More than a 640 KB machine can give is cut to what it can.
  EXPECT_EQ(MemoryArena(0xFFFF).program_segment(), MemoryArena::kTop - MemoryArena::kMaxProgramParagraphs);
}

}  // namespace
}  // namespace dos
