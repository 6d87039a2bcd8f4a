// The match tree against a plain search: every match it reports is real and
// within reach, each longer and farther than the one before, the first no
// farther than the nearest match of 3 bytes, and the longest as long as any
// match within the tree's reach (or at least the tree's nice length, where
// one that long exists) and, bar a few (the 3-byte chain is looked at only
// so far), as long as any within the whole window.  On data full of
// repeats at all distances, and on random data repeated only at the
// window's full distance, where the node there shares its slot with the
// position being put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11_match_tree.h"

namespace encoders::method11 {
namespace {

namespace fmt = decoders::method11;

std::vector<std::uint8_t> repeats(std::size_t size) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> out;
  while (out.size() < size) {
    if (out.size() > 16 && random() % 3 != 0) {
      const std::size_t back = 1 + random() % std::min<std::size_t>(out.size(), 9000);
      const std::size_t n = 3 + random() % (random() % 8 == 0 ? 300 : 20);
      for (std::size_t i = 0; i < n; ++i) out.push_back(out[out.size() - back]);
    } else {
      out.push_back(static_cast<std::uint8_t>('a' + random() % 4));
    }
  }
  out.resize(size);
  return out;
}

// Random bytes, then the same bytes again at the full distance.
std::vector<std::uint8_t> repeated_at_full_distance(std::size_t size) {
  std::mt19937 random(12);
  std::vector<std::uint8_t> out(fmt::kWindowSize);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  while (out.size() < size) out.push_back(out[out.size() - fmt::kWindowSize]);
  return out;
}

TEST(Method11MatchTree, FindsTheLongestMatchAndOnlyRealOnes) {
  constexpr std::uint32_t kNice = 64;
  const struct {
    const char* name;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"RepeatsAtAllDistances", repeats(12000)},
      {"RepeatedAtTheFullDistance", repeated_at_full_distance(3 * fmt::kWindowSize)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t>& data = c.data;
    std::vector<std::uint8_t> buffer(fmt::kWindowSize + data.size() + 8, 0);
    std::fill_n(buffer.begin(), fmt::kWindowSize, fmt::kWindowFill);
    std::copy(data.begin(), data.end(), buffer.begin() + fmt::kWindowSize);
    const auto end = static_cast<std::uint32_t>(fmt::kWindowSize + data.size());
    MatchTree tree(buffer, kNice);
    std::vector<Match> found;
    std::uint32_t near_missed = 0, short_of_window = 0;
    for (std::uint32_t p = fmt::kWindowSize; p < end; ++p) {
      const std::uint32_t offset = p - fmt::kWindowSize;
      const auto reach = static_cast<std::uint32_t>(fmt::max_distance(fmt::kFirstPosition + offset));
      // A limit below the data's end now and then, as at the end of a block.
      const std::uint32_t limit = std::min<std::uint32_t>(offset % 97 == 0 ? 40 : fmt::kMaxMatch, end - p);
      found.clear();
      tree.find_and_insert(p, limit, reach, 100000, found);
      std::uint32_t longest = 0, longest_in_tree = 0, nearest3 = 0;
      for (std::uint32_t d = 1; d <= reach; ++d) {
        std::uint32_t n = 0;
        while (n < limit && buffer[p - d + n] == buffer[p + n]) ++n;
        longest = std::max(longest, n);
        if (d <= MatchTree::kTreeReach) longest_in_tree = std::max(longest_in_tree, n);
        if (nearest3 == 0 && n >= fmt::kMinMatch) nearest3 = d;
      }
      SCOPED_TRACE(offset);
      std::uint32_t last_length = 0, last_distance = 0;
      for (const Match m : found) {
        ASSERT_GT(m.length, last_length);
        ASSERT_GT(m.distance, last_distance);
        ASSERT_LE(m.distance, reach);
        ASSERT_GE(m.length, fmt::kMinMatch);
        for (std::uint32_t i = 0; i < m.length; ++i) ASSERT_EQ(buffer[p - m.distance + i], buffer[p + i]);
        last_length = m.length;
        last_distance = m.distance;
      }
      if (nearest3 != 0 && (found.empty() || found.front().distance > nearest3)) ++near_missed;
      if (longest >= fmt::kMinMatch && last_length < std::min(longest, kNice)) ++short_of_window;
      // From the nice length on, the nearest match of that much is the one found.
      ASSERT_LE(last_length, longest);
      if (longest_in_tree < kNice) {
        ASSERT_GE(last_length, longest_in_tree >= fmt::kMinMatch ? longest_in_tree : 0);
      } else {
        ASSERT_GE(last_length, kNice);
      }
    }
    EXPECT_LT(near_missed, data.size() / 200);
    EXPECT_LT(short_of_window, data.size() / 200);
  }
}

}  // namespace
}  // namespace encoders::method11
