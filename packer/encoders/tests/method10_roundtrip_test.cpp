// encode10 against DECODE10: every kind of data comes back byte for byte,
// whatever the split of input and output, and the data meant to reach the
// mode switches, the full dictionary and width 13 really get there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "expander/decoders/method10_state.h"
#include "packer/encoders/method10.h"
#include "packer/encoders/method10_runs.h"
#include "testing/decoders/method10_drive.h"

namespace encoders {
namespace {

namespace m10 = decoders::method10;
using Bytes = std::vector<std::uint8_t>;

// Text of made-up words with a skewed choice among them, in lines and
// sentences, so that strings keep turning up new and old.
Bytes varied_text(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  static const char* const kSyllables[] = {
      "ka", "ne", "vo", "li", "tra", "sen", "mo", "ru", "fel", "qua", "dis", "ter",
      "an", "po", "zil", "ex", "or", "gri", "shu", "ben", "ta", "lo", "mi", "ver"};
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    const int n = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < n; ++k) w += kSyllables[random() % std::size(kSyllables)];
    words.push_back(w);
  }
  Bytes out;
  std::size_t column = 0;
  bool capital = true;
  while (out.size() < size) {
    // Squaring a uniform draw favours the first words, as text does.
    const double u = std::generate_canonical<double, 32>(random);
    std::string w = words[static_cast<std::size_t>(u * u * static_cast<double>(words.size()))];
    if (capital) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    capital = random() % 9 == 0;
    if (capital) w += random() % 3 == 0 ? "," : ".";
    out.insert(out.end(), w.begin(), w.end());
    column += w.size() + 1;
    out.push_back(column > 70 ? '\n' : ' ');
    if (column > 70) column = 0;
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

// Text with runs and 90h bytes all through it, long enough to fill the
// dictionary: strings that hold 90h, counts that a string leaves to the
// next one, and repeats near the end of the room, with the dictionary full.
Bytes text_with_marks(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  const Bytes text = varied_text(size, seed);
  Bytes out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (random() % 97 == 0) out.insert(out.end(), 3 + random() % 60, random() % 2 ? ' ' : '-');
    if (random() % 211 == 0) out.insert(out.end(), 1 + random() % 3, 0x90);
  }
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs of every length that matters to the run-length stage, of ordinary
// bytes and of 90h, with 90h next to runs.
Bytes runs() {
  Bytes out;
  for (std::size_t n : {1, 2, 3, 4, 5, 254, 255, 256, 257, 258, 509, 510, 511, 1000}) {
    out.insert(out.end(), n, static_cast<std::uint8_t>('a' + n % 26));
    out.insert(out.end(), n % 7, 0x90);
    out.insert(out.end(), n, 0x00);
    out.push_back(0x90);
    out.insert(out.end(), n, 0x91);
  }
  return out;
}

struct Reach {
  bool mode_zero = false;      // switched to mode 0
  bool mode_one_again = false;  // and back to mode 1
  bool full_dictionary = false;
  bool width13 = false;
};

struct Case {
  std::string name;
  Bytes data;
  Reach wanted;
};

std::vector<Case> cases() {
  Bytes all_bytes(256);
  for (int i = 0; i < 256; ++i) all_bytes[i] = static_cast<std::uint8_t>(i);
  return {
      {"Empty", {}, {}},
      {"OneByte", {'x'}, {}},
      {"OneMark", {0x90}, {}},
      {"FourEqualBytes", {'A', 'A', 'A', 'A'}, {}},
      {"AllByteValues", all_bytes, {}},
      {"Runs", runs(), {}},
      {"ShortText", varied_text(3000, 1), {.mode_zero = true}},
      {"RandomBytesStayInModeOne", random_bytes(40000, 2), {.width13 = true}},
      // Several hundred KiB: the dictionary fills within the first tens of
      // KiB and the replacement scan runs for the rest.
      {"LongTextFillsAndReplaces", varied_text(600000, 3),
       {.mode_zero = true, .full_dictionary = true, .width13 = true}},
      {"TextThenNoiseThenText",
       concat({varied_text(60000, 4), random_bytes(30000, 5), varied_text(60000, 6)}),
       {.mode_zero = true, .mode_one_again = true, .full_dictionary = true, .width13 = true}},
      {"TextWithRunsAndMarks", concat({varied_text(20000, 7), runs(), varied_text(20000, 8)}),
       {.mode_zero = true, .width13 = true}},
      {"LongTextWithRunsAndMarks", text_with_marks(400000, 9),
       {.mode_zero = true, .full_dictionary = true, .width13 = true}},
  };
}

TEST(Encode10, RoundTripsAtEverySplit) {
  struct Split {
    std::size_t in_step, out_room;
  };
  const Split splits[] = {{1u << 15, 4096}, {1, 4096}, {1u << 15, 1}, {5, 3}, {1000, 65535}};
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Bytes packed = encode10(c.data);
    for (const Split& split : splits) {
      SCOPED_TRACE("in " + std::to_string(split.in_step) + " room " +
                   std::to_string(split.out_room));
      const auto decoded = m10::testing::decode_in_pieces(packed, split.in_step, split.out_room);
      EXPECT_TRUE(decoded.done);
      EXPECT_EQ(decoded.consumed, packed.size());
      ASSERT_EQ(decoded.output.size(), c.data.size());
      EXPECT_TRUE(decoded.output == c.data);
    }
  }
}

// What the encoder tells of its progress adds up to the input, in steps.
TEST(Encode10, ProgressAddsUpToTheInput) {
  const Bytes data = concat({varied_text(300000, 4), runs()});
  std::uint64_t told = 0;
  int calls = 0;
  encode10(data, [&](std::uint64_t bytes) {
    told += bytes;
    ++calls;
  });
  EXPECT_EQ(told, data.size());
  EXPECT_GE(calls, 3);
}

TEST(Encode10, DataReachTheStatesTheyAreMeantFor) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Bytes packed = encode10(c.data);
    Reach reached;
    int previous_mode = 1;
    int scan_moves = 0;
    int previous_scan = 1;
    auto block = m10::testing::fresh_state_block();
    // One byte of room per call shows the state after nearly every code.
    m10::testing::decode_in_pieces(packed, packed.size(), 1, block, [&](const m10::State& s) {
      const int mode = s.scalars.mode;
      reached.mode_zero |= mode == 0;
      reached.mode_one_again |= previous_mode == 0 && mode == 1;
      previous_mode = mode;
      reached.width13 |= s.scalars.width == 13;
      if (s.scalars.highest == m10::kMaxEntry && s.scalars.scan_position != previous_scan) {
        ++scan_moves;
        previous_scan = s.scalars.scan_position;
      }
      EXPECT_LE(s.scalars.width, 13);
    });
    // Far more new strings than the dictionary holds.
    reached.full_dictionary = scan_moves > 5 * m10::kMaxEntry;
    EXPECT_EQ(reached.mode_zero, c.wanted.mode_zero);
    EXPECT_EQ(reached.mode_one_again, c.wanted.mode_one_again);
    EXPECT_EQ(reached.full_dictionary, c.wanted.full_dictionary);
    EXPECT_EQ(reached.width13, c.wanted.width13);
  }
}

TEST(Encode10, RunLengthStage) {
  struct RunCase {
    std::string name;
    Bytes data, coded;
  };
  const std::vector<RunCase> table = {
      {"MarkIsDoubled", {0x90}, {0x90, 0x00}},
      {"ThreeEqualBytesStayAsTheyAre", {7, 7, 7}, {7, 7, 7}},
      {"FourEqualBytesBecomeARepeat", {7, 7, 7, 7}, {7, 0x90, 4}},
      {"RunOfMarksIsNotRepeated", {0x90, 0x90, 0x90, 0x90}, {0x90, 0, 0x90, 0, 0x90, 0, 0x90, 0}},
      {"LongRunGoesOnRepeatingTheSameByte", Bytes(300, 'z'), {'z', 0x90, 255, 0x90, 46}},
      {"ShortTailOfALongRunIsWrittenOut", Bytes(257, 'z'), {'z', 0x90, 255, 'z', 'z'}},
  };
  for (const RunCase& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(method10::run_length_code(c.data), c.coded);
    const auto decoded = m10::testing::decode_in_pieces(encode10(c.data), 64, 2);
    EXPECT_EQ(decoded.output, c.data);
  }
}

}  // namespace
}  // namespace encoders
