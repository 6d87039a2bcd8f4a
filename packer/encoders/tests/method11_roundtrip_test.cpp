// encode11 against DECODE11: every kind of data comes back byte for byte at
// every split of input and output, and the header stays within what the
// format allows (at most 629 entries, the width the largest entry needs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "packer/encoders/method11.h"
#include "packer/encoders/method11_tree.h"
#include "testing/decoders/method11_streams.h"

namespace encoders {
namespace {

namespace m11 = decoders::method11;
using Bytes = std::vector<std::uint8_t>;

Bytes text(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  static const char* const kSyllables[] = {"ka", "ne", "vo", "li", "tra", "sen", "mo", "ru",
                                           "fel", "qua", "dis", "ter", "an", "po", "zil", "ex"};
  std::vector<std::string> words;
  for (int i = 0; i < 2000; ++i) {
    std::string w;
    for (int k = 0, n = 1 + static_cast<int>(random() % 4); k < n; ++k) w += kSyllables[random() % 16];
    words.push_back(w);
  }
  Bytes out;
  std::size_t column = 0;
  while (out.size() < size) {
    // A skewed choice, so that some words keep coming back.
    const std::size_t pick = std::min(random() % 2000, random() % 2000);
    const std::string& w = words[pick];
    out.insert(out.end(), w.begin(), w.end());
    column += w.size() + 1;
    out.push_back(column > 70 ? '\n' : ' ');
    if (column > 70) column = 0;
  }
  out.resize(size);
  return out;
}

// Records of a made-up executable: little-endian words, small counters,
// zero padding and repeated tables, with every byte value turning up.
Bytes binary(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out;
  while (out.size() < size) {
    switch (random() % 4) {
      case 0:
        for (int i = 0; i < 16; ++i) {
          const std::uint32_t v = 0x401000u + static_cast<std::uint32_t>(random() % 4096) * 4;
          for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
        break;
      case 1:
        out.insert(out.end(), random() % 300, 0);
        break;
      case 2: {
        const std::size_t from = out.size() > 8192 ? out.size() - 1 - random() % 8000 : 0;
        const std::size_t n = std::min<std::size_t>(3 + random() % 400, out.size() - from);
        for (std::size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
        break;
      }
      default:
        for (int i = 0; i < 40; ++i) out.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  out.resize(size);
  return out;
}

Bytes random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// Repeats of every length from 3 to 255 among random bytes: more symbols
// than one tree may hold, before they are fitted.
Bytes every_length(std::uint32_t seed) {
  Bytes out = random_bytes(2000, seed);
  std::mt19937 random(seed);
  for (int rounds = 0; rounds < 3; ++rounds) {
    for (std::size_t len = 3; len <= 255; ++len) {
      const std::size_t from = out.size() - 1500 + random() % 1000;
      for (std::size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
      for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  return out;
}

// Random bytes, then the same bytes again only at the window's full
// distance, the farthest a match may reach.
Bytes repeated_at_full_distance(std::uint32_t seed) {
  Bytes out = random_bytes(8192, seed);
  for (int i = 0; i < 2 * 8192; ++i) out.push_back(out[out.size() - 8192]);
  return out;
}

struct DataCase {
  const char* name;
  Bytes data;
};

std::vector<DataCase> data_cases() {
  const std::string leading = std::string(100, ' ') + "end";
  const Bytes spaces(leading.begin(), leading.end());
  Bytes runs;
  for (int i = 0; i < 40; ++i) runs.insert(runs.end(), static_cast<std::size_t>(1 + i * 37 % 700), static_cast<std::uint8_t>(i));
  // Repeats of short patterns (periods 2 to 9) of every length.
  Bytes periods;
  for (int period = 2; period <= 9; ++period) {
    for (int len = 1; len < 300; len += 37) {
      for (int i = 0; i < period * 2 + len; ++i) periods.push_back(static_cast<std::uint8_t>('a' + (i % period) * 3 + period));
      periods.push_back('.');
    }
  }
  return {
      {"Empty", {}},
      {"ShortPeriods", periods},
      {"OneByte", {'x'}},
      {"ShortText", text(300, 1)},
      {"LeadingSpacesFromTheWindow", spaces},
      {"Runs", runs},
      {"RandomBytes", random_bytes(20000, 2)},
      {"Binary", binary(150000, 3)},
      {"TextOver64KiB", text(200000, 4)},
      {"EveryLength", every_length(5)},
      {"RepeatedAtTheFullDistance", repeated_at_full_distance(13)},
  };
}

struct Split {
  const char* name;
  std::function<std::size_t(int)> in;
  std::function<std::uint16_t(int)> room;
};

std::vector<Split> splits() {
  auto rng = std::make_shared<std::mt19937>(3);
  return {
      {"ExtractionLoop", [](int) { return std::size_t{65024}; }, [](int) { return std::uint16_t{4096}; }},
      {"OneInputBytePerCall", [](int) { return std::size_t{1}; }, [](int) { return std::uint16_t{4096}; }},
      {"Room256", [](int) { return std::size_t{65024}; }, [](int) { return std::uint16_t{256}; }},
      {"RandomSplits", [rng](int) { return std::size_t{1} + (*rng)() % 3000; },
       [rng](int) { return static_cast<std::uint16_t>(256 + (*rng)() % 3841); }},
  };
}

// The default lazy parse, the near-optimal parse in one pass and in the
// most passes.
constexpr int kLevels[] = {1, 2, kMaxLevel11};

TEST(Method11RoundTrip, EveryDataComesBackAtEverySplit) {
  for (const int level : kLevels) {
  for (const DataCase& c : data_cases()) {
    const Bytes packed = encode11_at_level(c.data, level);
    for (const Split& s : splits()) {
      SCOPED_TRACE(std::string(c.name) + " / " + s.name + " / level " + std::to_string(level));
      Bytes block;
      const m11::testing::Decoded got = m11::testing::drive(m11::testing::real_decoder(block), packed, s.in, s.room);
      EXPECT_EQ(got.result, 1);
      EXPECT_TRUE(got.output == c.data) << "sizes " << got.output.size() << " and " << c.data.size();
    }
  }
  }
}

// The header: a count of at most 629 for two leaves or more, and the width
// of the largest entry.
TEST(Method11RoundTrip, HeaderWithinTheFormat) {
  for (const int level : kLevels) {
  for (const DataCase& c : data_cases()) {
    SCOPED_TRACE(std::string(c.name) + " / level " + std::to_string(level));
    const Bytes packed = encode11_at_level(c.data, level);
    ASSERT_GE(packed.size(), 3u);
    const int count = packed[0] | packed[1] << 8;
    const int width = packed[2];
    EXPECT_GE(count, 2);
    EXPECT_LE(count, 629);
    EXPECT_EQ(count % 2, 0);
    int largest = 0;
    std::uint64_t acc = 0;
    int held = 0;
    std::size_t at = 3;
    for (int i = 0; i < count; ++i) {
      while (held < width) {
        acc |= static_cast<std::uint64_t>(packed.at(at++)) << held;
        held += 8;
      }
      largest = std::max(largest, static_cast<int>(acc & ((1u << width) - 1)));
      acc >>= width;
      held -= width;
    }
    int needed = 0;
    while ((largest >> needed) != 0) ++needed;
    EXPECT_EQ(width, needed);
  }
  }
}

TEST(Method11RoundTrip, PacksTextAndBinaries) {
  const Bytes t = text(200000, 6);
  const Bytes b = binary(200000, 7);
  EXPECT_LT(encode11(t).size(), t.size() / 2);
  EXPECT_LT(encode11(b).size(), b.size() * 3 / 4);
  // Random bytes grow by little more than the tree.
  const Bytes r = random_bytes(50000, 8);
  EXPECT_LT(encode11(r).size(), r.size() + r.size() / 50 + 700);
  // The near-optimal parse does better than the lazy one, and no level from
  // 4 on packs larger than level 4, whose work each of them starts with.
  for (const Bytes* data : {&t, &b}) {
    const std::size_t lazy = encode11(*data).size();
    EXPECT_LT(encode11_at_level(*data, 2).size(), lazy - lazy / 100);
    const std::size_t level4 = encode11_at_level(*data, 4).size();
    for (int level = 5; level <= kMaxLevel11; ++level) EXPECT_LE(encode11_at_level(*data, level).size(), level4) << level;
  }
  // Data repeated only at the full distance pack to little more than one copy.
  const Bytes far = repeated_at_full_distance(14);
  for (const int level : kLevels) EXPECT_LT(encode11_at_level(far, level).size(), 8192u + 8192u / 8) << level;
}

// A member of several of the near-optimal parse's 256 KiB blocks, in one
// run over it (level 3) and in three (level 5), where each block is priced
// by the blocks still to come as the run before left them.
TEST(Method11RoundTrip, NearOptimalParseAcrossBlocks) {
  Bytes data = text(800000, 9);
  const Bytes b = binary(400000, 10);
  data.insert(data.end(), b.begin(), b.end());
  const std::size_t lazy = encode11(data).size();
  std::size_t level3 = 0;
  for (const int level : {3, 5}) {
    SCOPED_TRACE(level);
    const Bytes packed = encode11_at_level(data, level);
    EXPECT_LT(packed.size(), lazy);
    if (level == 3) {
      level3 = packed.size();
    } else {
      EXPECT_LT(packed.size(), level3);
    }
    Bytes block;
    const m11::testing::Decoded got = m11::testing::drive(
        m11::testing::real_decoder(block), packed, [](int) { return std::size_t{65024}; },
        [](int) { return std::uint16_t{4096}; });
    EXPECT_EQ(got.result, 1);
    EXPECT_TRUE(got.output == data);
  }
}

// What the encoder tells of its progress adds up to the input, told in
// steps along the way, at every level.
TEST(Method11RoundTrip, ProgressAddsUpToTheInput) {
  const Bytes data = text(600000, 12);
  for (const int level : kLevels) {
    std::uint64_t told = 0;
    int calls = 0;
    encode11_at_level(data, level, [&](std::uint64_t bytes) {
      told += bytes;
      ++calls;
    });
    EXPECT_EQ(told, data.size()) << level;
    EXPECT_GE(calls, 4) << level;
  }
}

// Counts that would give a plain Huffman code 40 levels deep: the codes
// are kept within 16 bits and still form a complete code, which the tree
// table needs.
TEST(Method11Tree, DeepCountsGiveACompleteCodeOfAtMost16Bits) {
  std::vector<std::uint64_t> counts(method11::kSymbols, 0);
  std::uint64_t a = 1, b = 1;
  for (int s = 0; s < 40; ++s) {
    counts[static_cast<std::size_t>(s * 7)] = a;
    const std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  const std::vector<int> lengths = method11::code_lengths(counts);
  double kraft = 0;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    EXPECT_EQ(lengths[s] > 0, counts[s] > 0) << s;
    EXPECT_LE(lengths[s], method11::kMaxCodeLength);
    if (lengths[s] > 0) kraft += 1.0 / static_cast<double>(1u << lengths[s]);
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  const method11::TreeTable tree = method11::build_tree_table(lengths);
  EXPECT_EQ(tree.entries.size(), 2u * (40 - 1));
}

}  // namespace
}  // namespace encoders
