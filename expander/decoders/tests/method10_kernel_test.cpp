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
std::uint64_t expectSameLoops(const testing::Bytes& stream, const std::string& name,
                              std::uint32_t seed) {
  auto kernelBlock = testing::freshStateBlock();
  auto portableBlock = testing::freshStateBlock();
  INIT10(kernelBlock.data());
  INIT10(portableBlock.data());
  std::uint64_t kernelCodes = 0;
  const auto through = [](std::vector<std::uint8_t>& block, FullLoop loop, std::uint64_t* codes) {
    return Decode([&block, loop, codes](const std::uint8_t* in, std::uint16_t* inCount,
                                        std::uint8_t* out, std::uint16_t* outCount, bool last) {
      return decode10(in, inCount, out, outCount, block.data(), last ? 1 : 0, loop, codes);
    });
  };
  const auto sameState = [&] {
    return std::memcmp(kernelBlock.data(), portableBlock.data(), kStateSize) == 0;
  };
  // Mostly blocks, so that the kernel's runs are long; some small pieces.
  for (const auto& split : {testing::randomSplit(seed, 6000, 9000), testing::randomSplit(seed, 40, 60)}) {
    const testing::Lockstep run =
        testing::lockstep(stream, through(kernelBlock, FullLoop::kKernel, &kernelCodes),
                          through(portableBlock, FullLoop::kPortable, nullptr), split, sameState);
    EXPECT_EQ(run.difference, "") << name;
    INIT10(kernelBlock.data());
    INIT10(portableBlock.data());
  }
  return kernelCodes;
}

TEST(Decode10Kernel, SameAsThePortableLoop) {
  if (!kernelBuilt()) {
    GTEST_SKIP() << "this build has no kernel";
  }
  for (const testing::Stream& s : testing::soundStreams()) {
    const std::uint64_t codes = expectSameLoops(s.packed, s.name, 3);
    // The long text fills the dictionary in mode 0, the kernel's case.
    if (s.name == "LongText") {
      EXPECT_GT(codes, 10000u) << "the kernel decoded nothing";
    }
  }
  const auto sound = testing::soundStreams();
  std::uint64_t damagedCodes = 0;
  for (std::uint32_t seed = 0; seed < 16; ++seed) {
    const testing::Stream& s = sound.back();
    damagedCodes += expectSameLoops(testing::damaged(s.packed, seed), s.name + " damaged " + std::to_string(seed), seed);
  }
  EXPECT_GT(damagedCodes, 0u) << "the kernel decoded nothing of the damaged streams";
}

}  // namespace
}  // namespace decoders::method10
