// The replacement scan against a plain model that keeps the ages as they
// are and lowers each entry it passes: the same choices, ends and ages,
// wherever the scan starts, whatever the ages are and however strings mark
// their chains in between.  Both forms of the scan, entry by entry and
// sixteen at a time, work on the stored form in which the scan only moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "expander/decoders/method10_scan.h"

namespace decoders::method10 {
namespace {

// The scan as the format describes it, on plain ages.
int plain_scan(std::vector<std::uint8_t>& age, int& scan_position) {
  const int start = scan_position;
  int e = start;
  int choice = 0;
  int lowest = 256;
  do {
    e = e == kMaxEntry ? 1 : e + 1;
    if (age[e] < lowest) {
      lowest = age[e];
      choice = e;
    }
    if (--age[e] == 0) break;
  } while (e != start);
  scan_position = e;
  age[choice] = kAgeNew;
  return choice;
}

struct ScanCase {
  std::string name;
  int position;
  std::uint8_t rounds;             // the stored rounds count to start from
  std::vector<std::uint8_t> ages;  // repeated over entries 1 to kMaxEntry
};

using Scan = std::function<int(std::uint8_t*, std::uint8_t&, int&)>;

void expect_same_as_plain(const ScanCase& c, const Scan& scan, std::mt19937& random) {
  std::vector<std::uint8_t> plain(kEntries);
  for (int e = 1; e <= kMaxEntry; ++e) plain[e] = c.ages[e % c.ages.size()];
  // Room past the last entry, as the history gives in STATEBLOCK.
  std::vector<std::uint8_t> stored(kEntries + 16, 0x5A);
  std::uint8_t rounds = c.rounds;
  for (int e = 1; e <= kMaxEntry; ++e) set_age(stored.data(), rounds, c.position, e, plain[e]);
  int plain_position = c.position, position = c.position;
  // Scans in a row, each starting where the last one ended, with strings
  // marking their chains between them as the decoder does.
  for (int round = 0; round < 40; ++round) {
    const int plain_choice = plain_scan(plain, plain_position);
    const int choice = scan(stored.data(), rounds, position);
    ASSERT_EQ(choice, plain_choice) << "scan " << round;
    ASSERT_EQ(position, plain_position) << "scan " << round;
    std::vector<std::uint8_t> ages(kEntries, plain[0]);
    for (int e = 1; e <= kMaxEntry; ++e) ages[e] = age_of(stored.data(), rounds, position, e);
    ASSERT_TRUE(ages == plain) << "scan " << round;
    for (int mark = 0; mark < 3; ++mark) {
      // Near the scan position half of the time, where the next scans look.
      const int entry = random() % 2 ? 1 + static_cast<int>(random() % kMaxEntry)
                                     : 1 + (position + static_cast<int>(random() % 24)) % kMaxEntry;
      plain[entry] = kAgeUsed;
      set_age(stored.data(), rounds, position, entry, kAgeUsed);
    }
  }
}

TEST(ReplacementScan, MatchesThePlainAges) {
  const std::vector<ScanCase> table = {
      {"EndsAtOnce", 1, 0, {1}},
      {"NoAgeOneGoesFullRound", 1, 7, {2, 3, 4, 2}},
      {"FullRoundFromTheLastEntry", kMaxEntry, 0, {5}},
      {"FullRoundFromTheMiddle", 4000, 255, {4, 2, 7}},
      {"RoundsCountWrapsAtTheEnd", kMaxEntry - 2, 255, {3, 2, 2}},
      {"ZeroWrapsAndIsLowest", 17, 3, {3, 0, 2, 2, 1}},
      {"ZeroInAnEarlierBlock", 40, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0,
                                       3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1}},
      {"EndsJustBeforeTheWrap", kMaxEntry - 3, 9, {2, 2, 2, 2, 2, 2, 1}},
      {"LongRunOfHighAges", 30, 200, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1}},
  };
  std::mt19937 random(10);
  std::vector<ScanCase> cases = table;
  for (int i = 0; i < 150; ++i) {
    // Mostly 2 to 4 with some 0 and 1, as the decoder's ages run: 1 in 4
    // to 1 in 64 ages is a 1, so that scans end in the first block, in the
    // next one or further on.
    const unsigned spread = 4u << (i % 5);
    std::vector<std::uint8_t> ages(kEntries);
    for (auto& a : ages) {
      const auto r = random() % spread;
      a = static_cast<std::uint8_t>(r == 0 ? 1 : r == 1 && random() % 4 == 0 ? 0 : 2 + random() % 3);
    }
    cases.push_back({"Random" + std::to_string(i), 1 + static_cast<int>(random() % kMaxEntry),
                     static_cast<std::uint8_t>(random()), ages});
  }
  const std::vector<std::pair<std::string, Scan>> scans = {
      {"ByEntry", replacement_scan_by_entry},
#if defined(__SSE2__)
      {"By16", replacement_scan_by_16},
      {"NearFirst",
       [](std::uint8_t* age, std::uint8_t& rounds, int& position) {
         ReplacementScanner scanner(rounds);
         std::ptrdiff_t at = position;
         const auto choice = static_cast<int>(scanner.next(at, age));
         position = static_cast<int>(at);
         rounds = scanner.rounds();
         return choice;
       }},
#endif
  };
  for (const auto& [scan_name, scan] : scans) {
    for (const ScanCase& c : cases) {
      SCOPED_TRACE(scan_name + " " + c.name);
      expect_same_as_plain(c, scan, random);
    }
  }
}

}  // namespace
}  // namespace decoders::method10
