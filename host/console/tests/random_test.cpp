// The pseudo-random generator.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/console/random.h"

namespace rng {
namespace {

// Advances the generator by n draws, so successive calls on the same generator continue one
// sequence.
std::vector<std::uint32_t> draws(Generator& g, int n, std::uint32_t range) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(g.next_below(range));
  return out;
}

TEST(Generator, TheSequenceOfASeedIsFixed) {
  // Scrambled texts are stored made with this sequence: it must never change.
  Generator g(0x4E455641);
  EXPECT_EQ(draws(g, 8, 255), (std::vector<std::uint32_t>{66, 146, 28, 158, 182, 196, 104, 77}));
}

TEST(Generator, ReseedingRepeatsTheSequence) {
  Generator g(12345);
  const auto first = draws(g, 50, 255);
  // The state is compared as well as the values, because equal values reduced to a range do not
  // prove equal states.
  const std::uint32_t state_after = g.state();
  g.reseed(12345);
  EXPECT_EQ(draws(g, 50, 255), first);
  EXPECT_EQ(g.state(), state_after);
}

TEST(Generator, DrawsStayInRangeAndCoverIt) {
  Generator g(1);
  std::set<std::uint32_t> seen;
  // With 20000 draws each of the 255 values is expected about 78 times. The seed is fixed, so the
  // coverage check gives the same result on every run.
  for (std::uint32_t v : draws(g, 20000, 255)) {
    ASSERT_LT(v, 255u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 255u);
  // An empty range is accepted and answers 0, the same as a range of one.
  EXPECT_EQ(g.next_below(0), 0u);
  EXPECT_EQ(g.next_below(1), 0u);
}

// Seed and draw go through separate shared() calls, so the values match only if both reach the
// same object.
TEST(Generator, SharedIsOneGenerator) {
  shared().reseed(7);
  const std::uint32_t a = shared().next_below(1000);
  shared().reseed(7);
  EXPECT_EQ(shared().next_below(1000), a);
}

}  // namespace
}  // namespace rng
