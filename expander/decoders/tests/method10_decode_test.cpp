// DECODE10 on hand-made streams: the run-length stage, the end of data, the
// codes that well-formed data never send, and resuming at every split.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "expander/decoders/contract.h"
#include "expander/decoders/method10_state.h"
#include "testing/decoders/method10_drive.h"

namespace decoders::method10 {
namespace {

using testing::decode_in_pieces;
using Bytes = std::vector<std::uint8_t>;

// Writes mode-1 codes the way a member starts: width 1 and an empty
// dictionary that gains one entry with every code after the first, so that
// the width is the smallest with 2^w above h.
class Mode1Stream {
 public:
  Mode1Stream& literal(std::uint8_t b) {
    put(0, 1);
    put(b, 8);
    return advance();
  }
  Mode1Stream& string(int code) {
    put(1, 1);
    put(static_cast<std::uint32_t>(code), width());
    return advance();
  }
  Mode1Stream& literals(const Bytes& bytes) {
    for (std::uint8_t b : bytes) literal(b);
    return *this;
  }
  Bytes end() {
    put(1, 1);
    put(0, width());
    Bytes out = bytes_;
    if (held_ > 0) out.push_back(static_cast<std::uint8_t>(buffer_));
    return out;
  }

 private:
  int width() const { return std::bit_width(static_cast<unsigned>(highest_)) > 0
                                 ? static_cast<int>(std::bit_width(static_cast<unsigned>(highest_)))
                                 : 1; }
  Mode1Stream& advance() {
    if (codes_++ > 0) ++highest_;
    return *this;
  }
  void put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      buffer_ |= ((value >> i) & 1u) << held_;
      if (++held_ == 8) {
        bytes_.push_back(static_cast<std::uint8_t>(buffer_));
        buffer_ = 0;
        held_ = 0;
      }
    }
  }
  Bytes bytes_;
  std::uint32_t buffer_ = 0;
  int held_ = 0;
  int codes_ = 0;
  int highest_ = 0;
};

struct StreamCase {
  std::string name;
  Bytes stream;
  Bytes expected;
};

Bytes repeated(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<StreamCase> stream_cases() {
  return {
      {"TwoBitsOneZeroIsAnEmptyMember", {0x01}, {}},
      {"Literals", Mode1Stream().literals({'N', 'E', 'V'}).end(), {'N', 'E', 'V'}},
      {"RepeatCountFiveGivesFiveBytes", Mode1Stream().literals({0x41, 0x90, 0x05}).end(),
       repeated(0x41, 5)},
      {"MarkWithCountZeroIsTheMarkItself", Mode1Stream().literals({0x90, 0x00}).end(), {0x90}},
      {"LiteralMarkLeavesTheRepeatedByteAlone",
       Mode1Stream().literals({0x41, 0x90, 0x00, 0x90, 0x04}).end(),
       {0x41, 0x90, 0x41, 0x41, 0x41}},
      {"CountOfOneAddsNothing", Mode1Stream().literals({0x41, 0x90, 0x01, 0x42}).end(),
       {0x41, 0x42}},
      {"RepeatBeforeAnyOrdinaryByteCopiesZero", Mode1Stream().literals({0x90, 0x03}).end(),
       {0x00, 0x00}},
      // Entry 1 is A 90h, made after the second code; sent as the fourth
      // code it ends with the mark, whose count is the next code's byte.
      {"MarkEndingAStringTakesItsCountFromTheNext",
       Mode1Stream().literals({0x41, 0x90, 0x00}).string(1).literal(0x03).end(),
       {0x41, 0x90, 0x41, 0x41, 0x41}},
      {"RepeatLongerThanAnyRoom", Mode1Stream().literals({0x5A, 0x90, 0xFF, 0x2E}).end(),
       concat({repeated(0x5A, 255), {0x2E}})},
      // Entries: 1 = "ab" after the second code, 2 = "ba" after the third,
      // 3 = "ab"+"b"... each decoded through its chain.
      {"StringsThroughTheirChains",
       Mode1Stream().literals({'a', 'b'}).string(1).string(2).string(3).end(),
       {'a', 'b', 'a', 'b', 'b', 'a', 'a', 'b', 'b'}},
      // With h = 0 the code 1 names no entry: it reads as FFh, which is also
      // the first byte of the entry made next (1 = A FFh).
      {"StringAboveHighestReadsAsFF", Mode1Stream().literal('A').string(1).string(1).end(),
       {'A', 0xFF, 'A', 0xFF}},
  };
}

TEST(Decode10, HandMadeStreamsAtEverySplit) {
  struct Split {
    std::size_t in_step, out_room;
  };
  const Split splits[] = {{1u << 15, 4096}, {1, 4096}, {1u << 15, 1}, {1, 1}, {2, 3}, {3, 7}};
  for (const StreamCase& c : stream_cases()) {
    for (const Split& split : splits) {
      SCOPED_TRACE(c.name + " in " + std::to_string(split.in_step) + " room " +
                   std::to_string(split.out_room));
      const auto decoded = decode_in_pieces(c.stream, split.in_step, split.out_room);
      EXPECT_TRUE(decoded.done);
      EXPECT_EQ(decoded.output, c.expected);
      EXPECT_EQ(decoded.consumed, c.stream.size());
    }
  }
}

TEST(Decode10, EndOfDataTakesAllOfferedInput) {
  const Bytes stream = concat({Mode1Stream().literal('x').end(), {0xDE, 0xAD, 0xBE, 0xEF}});
  auto block = testing::fresh_state_block();
  INIT10(block.data());
  std::uint8_t out[16];
  std::uint16_t in_count = static_cast<std::uint16_t>(stream.size());
  std::uint16_t out_count = sizeof out;
  EXPECT_EQ(DECODE10(stream.data(), &in_count, out, &out_count, block.data(), 0), 1);
  EXPECT_EQ(in_count, stream.size());
  ASSERT_EQ(out_count, 1);
  EXPECT_EQ(out[0], 'x');
}

TEST(Decode10, PartlyUsedByteIsOfferedAgain) {
  // The first literal takes 9 bits: one byte whole, one bit of the second.
  const Bytes stream = Mode1Stream().literals({'p', 'q'}).end();
  auto block = testing::fresh_state_block();
  INIT10(block.data());
  std::uint8_t out[1];
  std::uint16_t in_count = static_cast<std::uint16_t>(stream.size());
  std::uint16_t out_count = 1;
  EXPECT_EQ(DECODE10(stream.data(), &in_count, out, &out_count, block.data(), 0), 0);
  EXPECT_EQ(in_count, 1);
  EXPECT_EQ(out_count, 1);
}

TEST(Decode10, InputEndingInsideACodeWithLastEndsTheMember) {
  const Bytes whole = Mode1Stream().literals({'a', 'b', 'c'}).end();
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Bytes truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto decoded = decode_in_pieces(truncated, 1, 1);
    EXPECT_TRUE(decoded.done);
    EXPECT_EQ(decoded.consumed, cut);
    EXPECT_LE(decoded.output.size(), 3u);
  }
}

// A chain that leads back to itself can only come from a replaced entry;
// such a state is set up directly here.  The member must end, with nothing
// of the string written.
TEST(Decode10, CyclicChainEndsTheMember) {
  auto block = testing::fresh_state_block();
  INIT10(block.data());
  State& s = state_of(block.data());
  s.scalars.width = 2;
  s.scalars.limit = 4;
  s.scalars.highest = 2;
  s.scalars.previous_code = literal_code('z');
  s.prefix[1] = 2;
  s.suffix[1] = 'a';
  s.prefix[2] = 1;
  s.suffix[2] = 'b';
  // Flag 1, code 1 (2 bits), then literals that must never be reached: few
  // enough for the careful path, or enough for the fast one.
  const std::vector<std::uint8_t> block_copy = block;
  for (const std::size_t size : {5, 64}) {
    SCOPED_TRACE(size);
    block = block_copy;
    Bytes stream(size, 0x00);
    stream[0] = 0x03;
    std::uint8_t out[64];
    std::uint16_t in_count = static_cast<std::uint16_t>(stream.size());
    std::uint16_t out_count = sizeof out;
    EXPECT_EQ(DECODE10(stream.data(), &in_count, out, &out_count, block.data(), 0), 1);
    EXPECT_EQ(out_count, 0);
    EXPECT_EQ(in_count, stream.size());
  }
}

}  // namespace
}  // namespace decoders::method10
