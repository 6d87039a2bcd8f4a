// The replacement scan by blocks of sixteen against the plain one, entry by
// entry: the same choices, ends and ages, wherever the scan starts, whatever
// the ages are and however strings mark their chains in between.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "expander/decoders/method10_scan.h"

namespace decoders::method10 {
namespace {

#if defined(__SSE2__)
struct ScanCase {
  std::string name;
  int position;
  std::vector<std::uint8_t> ages;  // repeated over entries 1 to kMaxEntry
};

TEST(ReplacementScan, FastFormMatchesEntryByEntry) {
  const std::vector<ScanCase> table = {
      {"EndsAtOnce", 1, {1}},
      {"NoAgeOneGoesFullRound", 1, {2, 3, 4, 2}},
      {"FullRoundFromTheLastEntry", kMaxEntry, {5}},
      {"FullRoundFromTheMiddle", 4000, {4, 2, 7}},
      {"ZeroWrapsAndIsLowest", 17, {3, 0, 2, 2, 1}},
      {"EndsJustBeforeTheWrap", kMaxEntry - 3, {2, 2, 2, 2, 2, 2, 1}},
      {"LongRunOfHighAges", 30, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1}},
  };
  std::mt19937 random(10);
  std::vector<ScanCase> cases = table;
  for (int i = 0; i < 300; ++i) {
    // Mostly 2 to 4 with some 0 and 1, as the decoder's ages run: 1 in 4
    // to 1 in 64 ages is a 1, so that scans end in the first block, in the
    // next one or further on.
    const unsigned spread = 4u << (i % 5);
    std::vector<std::uint8_t> ages(kEntries);
    for (auto& a : ages) {
      const auto r = random() % spread;
      a = static_cast<std::uint8_t>(r == 0 ? 1 : r == 1 && random() % 4 == 0 ? 0 : 2 + random() % 3);
    }
    cases.push_back({"Random" + std::to_string(i), 1 + static_cast<int>(random() % kMaxEntry), ages});
  }
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Room past the last entry, as the history gives in STATEBLOCK.
    std::vector<std::uint8_t> plain(kEntries + 16), fast;
    for (int e = 1; e <= kMaxEntry; ++e) plain[e] = c.ages[e % c.ages.size()];
    fast = plain;
    int plainPosition = c.position, fastPosition = c.position;
    // Scans in a row, each starting where the last one ended, with strings
    // marking their chains between them as the decoder does.
    for (int round = 0; round < 40; ++round) {
      const int plainChoice = replacementScanByEntry(plain.data(), plainPosition);
      const int fastChoice = replacementScanBy16(fast.data(), fastPosition);
      ASSERT_EQ(fastChoice, plainChoice) << "scan " << round;
      ASSERT_EQ(fastPosition, plainPosition) << "scan " << round;
      ASSERT_TRUE(fast == plain) << "scan " << round;
      for (int mark = 0; mark < 3; ++mark) {
        // Near the scan position half of the time, where the next scans look.
        const int entry = random() % 2 ? 1 + static_cast<int>(random() % kMaxEntry)
                                       : 1 + (fastPosition + static_cast<int>(random() % 24)) % kMaxEntry;
        plain[entry] = kAgeUsed;
        fast[entry] = kAgeUsed;
      }
    }
    EXPECT_TRUE(fast == plain);
  }
}
#endif

}  // namespace
}  // namespace decoders::method10
