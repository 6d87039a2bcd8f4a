// DECODE10 against the plain model, on sound and damaged streams, at splits
// from one byte of input or room per call to whole blocks: the same result,
// counts and output on every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expander/decoders/contract.h"
#include "testing/decoders/method10_drive.h"
#include "testing/decoders/method10_lockstep.h"
#include "testing/decoders/method10_reference.h"

namespace decoders::method10 {
namespace {

using testing::Decode;
using testing::Split;

// The name serves two ends: it labels failures, and expect_same_as_model compares it with
// "OneByteEach" to choose the cap, so renaming that entry would lift its lower limit.
struct NamedSplit {
  std::string name;
  Split split;
};

// The fixed splits ignore their argument and give the same size on every call; 65,024 still fits
// the 16-bit counts. The two random ones take seed and seed + 1, so one seed repeats the same
// cuts.
std::vector<NamedSplit> splits(std::uint32_t seed) {
  return {
      {"Whole", {[](std::size_t) { return std::size_t{65024}; }, [](std::size_t) { return std::size_t{4096}; }}},
      {"OneByteEach", {[](std::size_t) { return std::size_t{1}; }, [](std::size_t) { return std::size_t{1}; }}},
      {"SmallPieces", testing::random_split(seed, 9, 17)},
      {"Blocks", testing::random_split(seed + 1, 5000, 9000)},
  };
}

void expect_same_as_model(const testing::Bytes& stream, const std::string& name, std::uint32_t seed) {
  for (const NamedSplit& s : splits(seed)) {
    // One byte at a time through a long stream takes long; its start is enough.
    const std::size_t cap = s.name == "OneByteEach" ? 20000 : std::size_t{1} << 20;
    // Both decoders start afresh for each split, since either would otherwise carry on from where
    // the last stream left it.
    auto block = testing::fresh_state_block();
    INIT10(block.data());
    const Decode real = [&block](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
                                 std::uint16_t* out_count, bool last) {
      return DECODE10(in, in_count, out, out_count, block.data(), last ? 1 : 0);
    };
    auto model = std::make_unique<reference::Decoder>();
    const Decode plain = [&model](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
                                  std::uint16_t* out_count, bool last) {
      return model->decode(in, in_count, out, out_count, last);
    };
    // The empty argument is where the kernel test passes its state comparison; the model has no
    // STATEBLOCK to compare, so only what the calls give back counts.
    const testing::Lockstep run = testing::lockstep(stream, real, plain, s.split, {}, cap);
    EXPECT_EQ(run.difference, "") << name << ", split " << s.name;
  }
}

TEST(Decode10Model, SoundStreams) {
  for (const testing::Stream& s : testing::sound_streams()) expect_same_as_model(s.packed, s.name, 7);
}

TEST(Decode10Model, DamagedStreams) {
  const auto sound = testing::sound_streams();
  for (std::uint32_t seed = 0; seed < 24; ++seed) {
    // The seed picks the stream in turn as well as the damage, so with 5 streams seeds 1 and 6
    // would damage the same one differently.
    const testing::Stream& s = sound[seed % sound.size()];
    expect_same_as_model(testing::damaged(s.packed, seed), s.name + " damaged " + std::to_string(seed), seed);
  }
}

TEST(Decode10Model, ArbitraryBytes) {
  // A fixed seed gives the same 40 streams on every run, so a failure named by its number can be
  // repeated.
  std::mt19937 random(11);
  for (int i = 0; i < 40; ++i) {
    // Lengths run from 1 to 3,000, so the stream is never empty.
    testing::Bytes stream(1 + random() % 3000);
    for (auto& b : stream) b = static_cast<std::uint8_t>(random());
    expect_same_as_model(stream, "random " + std::to_string(i), static_cast<std::uint32_t>(i));
  }
}

}  // namespace
}  // namespace decoders::method10
