// The x86-64 kernel against the portable loop, both in this build: the same
// streams, sound and damaged, at random splits, must give the same result,
// counts and output on every call and leave the same STATEBLOCK behind, and
// the kernel must have decoded codes of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expander/decoders/contract.h"
#include "expander/decoders/method10_fast.h"
#include "expander/decoders/method10_scan.h"
#include "expander/decoders/method10_state.h"
#include "testing/decoders/method10_drive.h"
#include "testing/decoders/method10_lockstep.h"

namespace decoders::method10 {
namespace {

using testing::Decode;

// Runs stream through both loops; gives the codes the kernel decoded.
std::uint64_t expect_same_loops(const testing::Bytes& stream, const std::string& name,
                              std::uint32_t seed) {
  auto kernel_block = testing::fresh_state_block();
  auto portable_block = testing::fresh_state_block();
  INIT10(kernel_block.data());
  INIT10(portable_block.data());
  std::uint64_t kernel_codes = 0;
  const auto through = [](std::vector<std::uint8_t>& block, FullLoop loop, std::uint64_t* codes) {
    return Decode([&block, loop, codes](const std::uint8_t* in, std::uint16_t* in_count,
                                        std::uint8_t* out, std::uint16_t* out_count, bool last) {
      return decode10(in, in_count, out, out_count, block.data(), last ? 1 : 0, loop, codes);
    });
  };
  const auto same_state = [&] {
    return std::memcmp(kernel_block.data(), portable_block.data(), kStateSize) == 0;
  };
  // Mostly blocks, so that the kernel's runs are long; some small pieces.
  for (const auto& split : {testing::random_split(seed, 6000, 9000), testing::random_split(seed, 40, 60)}) {
    const testing::Lockstep run =
        testing::lockstep(stream, through(kernel_block, FullLoop::kKernel, &kernel_codes),
                          through(portable_block, FullLoop::kPortable, nullptr), split, same_state);
    EXPECT_EQ(run.difference, "") << name;
    INIT10(kernel_block.data());
    INIT10(portable_block.data());
  }
  return kernel_codes;
}

TEST(Decode10Kernel, SameAsThePortableLoop) {
  if (!kernel_built()) {
    GTEST_SKIP() << "this build has no kernel";
  }
  for (const testing::Stream& s : testing::sound_streams()) {
    const std::uint64_t codes = expect_same_loops(s.packed, s.name, 3);
    // The long text fills the dictionary in mode 0, the kernel's case.
    if (s.name == "LongText") {
      EXPECT_GT(codes, 10000u) << "the kernel decoded nothing";
    }
  }
  const auto sound = testing::sound_streams();
  std::uint64_t damaged_codes = 0;
  for (std::uint32_t seed = 0; seed < 16; ++seed) {
    const testing::Stream& s = sound.back();
    damaged_codes += expect_same_loops(testing::damaged(s.packed, seed), s.name + " damaged " + std::to_string(seed), seed);
  }
  EXPECT_GT(damaged_codes, 0u) << "the kernel decoded nothing of the damaged streams";
}

// Decodes stream from its start with the portable loop, 4,096 bytes of room
// a call, and once the dictionary is full in mode 0 one byte a call, up to
// the calls-th call that then ends between codes; gives the input consumed
// by then.
std::size_t decode_until_full(const testing::Bytes& stream, std::vector<std::uint8_t>& block,
                              int calls) {
  INIT10(block.data());
  std::vector<std::uint8_t> room(4096);
  std::size_t offset = 0;
  bool full = false;
  while (offset < stream.size()) {
    auto in_count = static_cast<std::uint16_t>(std::min<std::size_t>(stream.size() - offset, 4096));
    auto out_count = static_cast<std::uint16_t>(full ? 1 : room.size());
    if (decode10(stream.data() + offset, &in_count, room.data(), &out_count, block.data(), 0,
                 FullLoop::kPortable) != 0) {
      break;
    }
    offset += in_count;
    const Scalars& v = state_of(block.data()).scalars;
    full = v.highest == kMaxEntry && v.width == kMaxWidth && v.mode == 0;
    if (full && v.phase == kBetweenCodes && v.repeat_pending == 0 && --calls == 0) return offset;
  }
  ADD_FAILURE() << "the stream never filled the dictionary in mode 0";
  return offset;
}

// Moves the replacement scan to position, with every entry after it older
// than 1, so that the next scan goes round to entry 1, and the rounds count
// to 0, with every history flag set: the flags behind the age array then
// read as the stored age 1 of an entry the scan has not passed.
void make_scan_go_round(std::vector<std::uint8_t>& block, int position) {
  State& s = state_of(block.data());
  const std::uint8_t old_rounds = rounds(s);
  const int old_position = s.scalars.scan_position;
  std::vector<std::uint8_t> ages(kEntries);
  for (int e = 1; e <= kMaxEntry; ++e) {
    ages[e] = e > position ? 3 : age_of(s.age, old_rounds, old_position, e);
  }
  rounds(s) = 0;
  s.scalars.scan_position = position;
  for (int e = 1; e <= kMaxEntry; ++e) set_age(s.age, 0, position, e, ages[e]);
  std::fill(std::begin(s.history), std::end(s.history), std::uint8_t{1});
  s.scalars.history_count = kHistorySize;
}

// The kernel looks at 16 ages at a time; near the end of the array they
// reach into the history.  A scan that finds no entry there to end at goes
// round, which the kernel must hand back rather than take a history flag
// for an entry: from 7,904 its last block holds 15 entries, from 7,925 the
// first 10, from 7,934 the first 1 and from 7,935 none.
TEST(Decode10Kernel, HandsBackAScanThatGoesRound) {
  if (!kernel_built()) {
    GTEST_SKIP() << "this build has no kernel";
  }
  const testing::Bytes stream = testing::sound_streams().back().packed;
  for (const int position : {7904, 7925, 7934, 7935}) {
    for (int calls = 1; calls <= 4; ++calls) {
      auto kernel_block = testing::fresh_state_block();
      const std::size_t offset = decode_until_full(stream, kernel_block, 10 * calls);
      make_scan_go_round(kernel_block, position);
      auto portable_block = kernel_block;
      const auto through = [](std::vector<std::uint8_t>& block, FullLoop loop) {
        return Decode([&block, loop](const std::uint8_t* in, std::uint16_t* in_count,
                                     std::uint8_t* out, std::uint16_t* out_count, bool last) {
          return decode10(in, in_count, out, out_count, block.data(), last ? 1 : 0, loop);
        });
      };
      const testing::Bytes rest(stream.begin() + static_cast<std::ptrdiff_t>(offset), stream.end());
      const testing::Lockstep run = testing::lockstep(
          rest, through(kernel_block, FullLoop::kKernel), through(portable_block, FullLoop::kPortable),
          testing::random_split(static_cast<std::uint32_t>(calls), 6000, 9000),
          [&] { return kernel_block == portable_block; }, 40000);
      EXPECT_EQ(run.difference, "") << "scan from " << position << " after " << offset << " bytes";
    }
  }
}

}  // namespace
}  // namespace decoders::method10
