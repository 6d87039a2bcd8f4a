// DECODE11: hand-made streams for the format's cases, the ways a member can
// be damaged, and the same streams split every way against the plain model.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "expander/decoders/contract.h"
#include "testing/decoders/method11_reference.h"
#include "testing/decoders/method11_streams.h"

namespace decoders::method11 {
namespace {

using testing::BitWriter;
using testing::Decoded;
using testing::Tree;

// A tree of end of data, two literals and the length-3 and length-4 matches.
const Tree& small_tree() {
  static const Tree tree({kEndOfData, 'a', 'b', length_symbol(3), length_symbol(4)});
  return tree;
}

struct StreamCase {
  const char* name;
  std::vector<std::uint8_t> packed;
  std::string output;
  std::uint16_t consumed = 0;  // checked when not 0
};

std::vector<StreamCase> stream_cases() {
  std::vector<StreamCase> cases;
  const Tree& t = small_tree();
  {
    BitWriter w;
    t.write_header(w);
    t.write_symbol(w, kEndOfData);
    cases.push_back({"OnlyEndOfData", w.bytes(), ""});
  }
  {
    BitWriter w;
    t.write_header(w);
    t.write_symbol(w, length_symbol(3));
    testing::write_distance(w, 1, 60);
    t.write_symbol(w, 'a');
    t.write_symbol(w, kEndOfData);
    cases.push_back({"FirstMatchAtDistanceOneGivesSpaces", w.bytes(), "   a"});
  }
  {
    // "ab", then 4 bytes from 3 back: a space from before the member, "ab",
    // then the space just copied.
    BitWriter w;
    t.write_header(w);
    t.write_symbol(w, 'a');
    t.write_symbol(w, 'b');
    t.write_symbol(w, length_symbol(4));
    testing::write_distance(w, 3, 62);
    t.write_symbol(w, kEndOfData);
    cases.push_back({"MatchReachingBeforeTheFirstByte", w.bytes(), "ab ab "});
  }
  {
    BitWriter w;
    t.write_header(w);
    t.write_symbol(w, 'a');
    t.write_symbol(w, kEndOfData);
    std::vector<std::uint8_t> p = w.bytes();
    p.insert(p.end(), {0xFF, 0xFF, 0xFF});
    cases.push_back({"InputAfterTheEndIsIgnored", p, "a"});
  }
  {
    // 315 leaves (the 256 literals, the end and 58 lengths) need 628
    // entries; one unused entry in front makes 629, every value moving up by
    // one and the codes staying as they are.
    std::vector<int> symbols;
    for (int s = 0; s <= 256 + 58; ++s) symbols.push_back(s);
    const Tree big(symbols);
    BitWriter w;
    w.put(629, 16);
    w.put(static_cast<std::uint32_t>(big.width), 8);
    // One entry more in front: every position moves up by one.
    w.put(0, big.width);
    for (std::uint16_t e : big.entries) w.put(e + 1u, big.width);
    big.write_symbol(w, 'z');
    big.write_symbol(w, kEndOfData);
    cases.push_back({"CountOf629IsRead", w.bytes(), "z"});
  }
  cases.push_back({"CountOf630EndsAtOnce", {0x76, 0x02, 10, 0, 0, 0}, "", 2});
  cases.push_back({"CountOf0Ends", {0, 0, 10, 0, 0}, "", 2});
  cases.push_back({"CountOf1Ends", {1, 0, 10, 0, 0}, "", 2});
  cases.push_back({"WidthOf0Ends", {2, 0, 0, 0, 0}, "", 3});
  cases.push_back({"WidthOf17Ends", {2, 0, 17, 0, 0, 0, 0, 0, 0}, "", 3});
  {
    // Root entries: 'q' and a pair at position 1, whose partner lies outside.
    BitWriter w;
    w.put(2, 16);
    w.put(9, 8);
    w.put(2 + 'q', 9);
    w.put(1, 9);
    w.put(0b1000, 4);  // q, q, q, then the pair outside the table
    cases.push_back({"PairOutsideTheTableEnds", w.bytes(), "qqq"});
  }
  {
    BitWriter w;
    w.put(2, 16);
    w.put(10, 8);
    w.put(2 + 'q', 10);
    w.put(2 + 510, 10);
    w.put(0b1000, 4);  // q, q, q, then symbol 510
    w.put(0, 16);
    cases.push_back({"SymbolAbove509Ends", w.bytes(), "qqq"});
  }
  {
    // The tree makes every zero bit a literal 'x': the member is cut short
    // in the match's distance field, which zero bits complete (distance 1,
    // five more 'x'); they must not go on to decode as 'x' without end.
    const Tree zero_is_x({'x', length_symbol(5), kEndOfData});
    BitWriter w;
    zero_is_x.write_header(w);
    zero_is_x.write_symbol(w, 'x');
    zero_is_x.write_symbol(w, length_symbol(5));
    std::vector<std::uint8_t> p = w.bytes();  // distance bits all missing
    cases.push_back({"StandInZerosOnlyCompleteTheDistance", p, "xxxxxx"});
  }
  {
    BitWriter w;
    t.write_header(w);
    t.write_symbol(w, 'a');
    t.write_symbol(w, 'b');
    std::vector<std::uint8_t> p = w.bytes();
    cases.push_back({"CutShortBetweenSymbolsEndsQuietly", p, "ab"});
  }
  return cases;
}

TEST(Method11Decode, HandMadeStreams) {
  for (const StreamCase& c : stream_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> block(kStateSize);
    INIT11(block.data());
    std::vector<std::uint8_t> out(4096);
    auto in_count = static_cast<std::uint16_t>(c.packed.size());
    std::uint16_t out_count = 4096;
    const int result = DECODE11(c.packed.data(), &in_count, out.data(), &out_count, block.data(), 1);
    std::string produced(out.begin(), out.begin() + out_count);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(produced, c.output);
    if (c.consumed != 0) {
      EXPECT_EQ(in_count, c.consumed);
    }
  }
}

// A stream of literals and matches of every kind, for the split tests; with
// a comb tree, codes run from 1 to 96 bits, most of them longer than the
// look-up table reaches; with short distances, half the matches repeat the
// last 1 to 40 bytes, overlapping themselves.
std::vector<std::uint8_t> rich_stream(std::uint32_t seed, std::size_t symbols, std::size_t* size,
                                     bool comb = false, bool short_distances = false) {
  std::mt19937 rng(seed);
  std::vector<int> leaves;
  for (int s = 0; s < 256; s += 3) leaves.push_back(s);
  leaves.push_back(kEndOfData);
  for (int len : {3, 4, 5, 8, 17, 60, 100, 254, 255}) leaves.push_back(length_symbol(len));
  std::shuffle(leaves.begin(), leaves.end(), rng);
  const Tree tree(leaves, comb);
  BitWriter w;
  tree.write_header(w);
  std::size_t produced = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    const int symbol = leaves[rng() % leaves.size()];
    if (symbol == kEndOfData) continue;
    tree.write_symbol(w, symbol);
    if (symbol < 256) {
      ++produced;
      continue;
    }
    const auto position = static_cast<std::uint32_t>(std::min<std::size_t>(0xFFFF, 60 + produced));
    const int reach = short_distances && rng() % 2 == 0 ? std::min(40, max_distance(position)) : max_distance(position);
    const int distance = 1 + static_cast<int>(rng() % static_cast<unsigned>(reach));
    testing::write_distance(w, distance, position);
    produced += static_cast<std::size_t>(match_length(symbol));
  }
  tree.write_symbol(w, kEndOfData);
  *size = produced;
  return w.bytes();
}

Decoded decode_by_model(const std::vector<std::uint8_t>& packed) {
  reference::Decoder model;
  return testing::drive(
      [&model](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
               std::uint16_t* out_count, bool last) { return model.decode(in, in_count, out, out_count, last); },
      packed, [](int) { return std::size_t{65024}; }, [](int) { return std::uint16_t{4096}; });
}

struct Split {
  const char* name;
  std::function<std::size_t(int)> in;
  std::function<std::uint16_t(int)> room;
};

std::vector<Split> splits() {
  auto rng = std::make_shared<std::mt19937>(7);
  return {
      {"ExtractionLoop", [](int) { return std::size_t{65024}; }, [](int) { return std::uint16_t{4096}; }},
      {"OneInputBytePerCall", [](int) { return std::size_t{1}; }, [](int) { return std::uint16_t{4096}; }},
      {"Room256", [](int) { return std::size_t{65024}; }, [](int) { return std::uint16_t{256}; }},
      {"OneByteAndRoom256", [](int) { return std::size_t{1}; }, [](int) { return std::uint16_t{256}; }},
      {"RandomSplits", [rng](int) { return std::size_t{1} + (*rng)() % 40; },
       [rng](int) { return static_cast<std::uint16_t>(256 + (*rng)() % 4000); }},
  };
}

// Distances reach 8,192 back across many calls or repeat the last few bytes,
// lengths reach 255, codes outgrow the look-up table, and every split gives
// the bytes the model gives in one piece, no call writing past its room
// (guard bytes behind it are checked).
TEST(Method11Decode, EverySplitGivesTheModelsOutput) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    std::size_t size = 0;
    const bool comb = seed == 4;
    const std::vector<std::uint8_t> packed = rich_stream(seed, comb ? 5000 : 20000, &size, comb, seed == 5);
    const Decoded expected = decode_by_model(packed);
    ASSERT_EQ(expected.result, 1);
    ASSERT_EQ(expected.output.size(), size);
    for (const Split& split : splits()) {
      SCOPED_TRACE(std::string(split.name) + " seed " + std::to_string(seed));
      std::vector<std::uint8_t> block;
      const Decoded got = testing::drive(testing::real_decoder(block), packed, split.in, split.room);
      EXPECT_EQ(got.result, 1);
      EXPECT_TRUE(got.within_offers);
      EXPECT_TRUE(got.output == expected.output);
    }
  }
}

// Damaged members: cut anywhere, or with arbitrary codes behind a sound
// header, they end as the model ends them, with its output, at every split.
TEST(Method11Decode, DamagedStreamsEndAsTheModelEndsThem) {
  std::mt19937 rng(11);
  std::size_t size = 0;
  const std::vector<std::uint8_t> sound = rich_stream(5, 600, &size);
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<std::uint8_t> packed = sound;
    if (trial % 2 == 0) {
      packed.resize(rng() % packed.size());
    } else {
      for (std::size_t i = 60 + rng() % 200; i < packed.size(); ++i) packed[i] = static_cast<std::uint8_t>(rng());
    }
    const Decoded expected = decode_by_model(packed);
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(expected.result, 1);
    for (const Split& split : splits()) {
      std::vector<std::uint8_t> block;
      const Decoded got = testing::drive(testing::real_decoder(block), packed, split.in, split.room, 1 << 20);
      EXPECT_EQ(got.result, 1) << split.name;
      EXPECT_TRUE(got.within_offers) << split.name;
      EXPECT_TRUE(got.output == expected.output) << split.name;
    }
  }
}

// A match exactly as long as the room left waits for the next call and is
// copied there in full; a literal that fills the room stops the call.
TEST(Method11Decode, RoomEdges) {
  const Tree tree({'a', length_symbol(4), kEndOfData});
  BitWriter w;
  tree.write_header(w);
  for (int i = 0; i < 252; ++i) tree.write_symbol(w, 'a');
  tree.write_symbol(w, length_symbol(4));
  testing::write_distance(w, 1, 60 + 252);
  tree.write_symbol(w, 'a');
  tree.write_symbol(w, kEndOfData);
  std::vector<std::uint8_t> block;
  const Decoded got = testing::drive(testing::real_decoder(block), w.bytes(),
                                     [](int) { return std::size_t{65024}; },
                                     [](int) { return std::uint16_t{256}; });
  EXPECT_EQ(got.result, 1);
  ASSERT_EQ(got.produced.size(), 2u);
  EXPECT_EQ(got.produced[0], 252);
  EXPECT_EQ(got.produced[1], 5);
  EXPECT_EQ(got.output, std::vector<std::uint8_t>(257, 'a'));

  const Decoded filled = testing::drive(testing::real_decoder(block), w.bytes(),
                                        [](int) { return std::size_t{65024}; },
                                        [](int) { return std::uint16_t{100}; }, 10);
  EXPECT_EQ(filled.result, 1);
  ASSERT_EQ(filled.produced.size(), 3u);
  EXPECT_EQ(filled.produced[0], 100);
  EXPECT_EQ(filled.produced[1], 100);
  EXPECT_EQ(filled.produced[2], 57);
}

// Matches at the edge of the room once P is past 4,096, in the second call,
// where the fast loop runs: a match as long as the room left, or longer,
// waits for the next call; one byte shorter or more, it is copied in this
// one.  Its source lies in the previous call's output, in this call's, or
// one byte back.  The calls produce what the model's produce.
TEST(Method11Decode, RoomEdgesPastTheFirstBlock) {
  std::vector<int> leaves = {kEndOfData};
  for (int s = 'a'; s <= 'p'; ++s) leaves.push_back(s);
  const std::vector<int> lengths = {3, 4, 31, 32, 33, 34, 35, 100, 255};
  for (int length : lengths) leaves.push_back(length_symbol(length));
  const Tree tree(leaves);
  std::mt19937 rng(3);
  for (int length : lengths) {
    for (int extra : {-1, 0, 1, 2, 3}) {
      for (int distance : {1, 200, 6000}) {
        const int room_left = length + extra;
        const int before = 4096 + (4096 - room_left);  // bytes before the match
        BitWriter w;
        tree.write_header(w);
        for (int i = 0; i < before; ++i) tree.write_symbol(w, 'a' + static_cast<int>(rng() % 16));
        tree.write_symbol(w, length_symbol(length));
        testing::write_distance(w, distance, static_cast<std::uint32_t>(60 + before));
        for (int i = 0; i < 50; ++i) tree.write_symbol(w, 'a' + static_cast<int>(rng() % 16));
        tree.write_symbol(w, kEndOfData);
        SCOPED_TRACE("length " + std::to_string(length) + " room left " + std::to_string(room_left) +
                     " distance " + std::to_string(distance));

        const auto whole = [](int) { return std::size_t{65024}; };
        const auto room = [](int) { return std::uint16_t{4096}; };
        reference::Decoder model;
        const Decoded want = testing::drive(
            [&model](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
                     std::uint16_t* out_count, bool last) {
              return model.decode(in, in_count, out, out_count, last);
            },
            w.bytes(), whole, room);
        std::vector<std::uint8_t> block;
        const Decoded got = testing::drive(testing::real_decoder(block), w.bytes(), whole, room);
        EXPECT_EQ(got.result, 1);
        EXPECT_TRUE(got.within_offers);
        ASSERT_EQ(got.output.size(), static_cast<std::size_t>(before + length + 50));
        EXPECT_TRUE(got.output == want.output);
        EXPECT_EQ(got.produced, want.produced);
        ASSERT_GE(got.produced.size(), 2u);
        EXPECT_EQ(got.produced[1], extra <= 0 ? 4096 - room_left : 4096);
      }
    }
  }
}

TEST(Method11Decode, NeverConsumesMoreThanOffered) {
  std::size_t size = 0;
  const std::vector<std::uint8_t> packed = rich_stream(9, 2000, &size);
  std::vector<std::uint8_t> block;
  std::size_t consumed_total = 0;
  auto decode = testing::real_decoder(block);
  const Decoded got = testing::drive(
      [&](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out, std::uint16_t* out_count, bool last) {
        const std::uint16_t offered = *in_count;
        const int r = decode(in, in_count, out, out_count, last);
        EXPECT_LE(*in_count, offered);
        consumed_total += *in_count;
        return r;
      },
      packed, [](int) { return std::size_t{700}; }, [](int) { return std::uint16_t{4096}; });
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.output.size(), size);
  EXPECT_LE(consumed_total, packed.size());
}

}  // namespace
}  // namespace decoders::method11
