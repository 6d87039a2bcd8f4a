// The x86-64 kernel against the portable loop, both in this build: the same
// streams, sound and damaged, at random splits, must give the same result,
// counts and output on every call and leave the same STATEBLOCK behind, and
// the kernel must have decoded codes of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "expander/decoders/contract.h"
#include "expander/decoders/method10_fast.h"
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

}  // namespace
}  // namespace decoders::method10
