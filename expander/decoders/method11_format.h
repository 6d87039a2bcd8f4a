// Method 11: the constants of the packed format, shared by DECODE11 and the
// packer's encoder.
//
// A member is a Huffman tree table followed by codes: 256 literal bytes, the
// end of data and match lengths 3 to 255.  A match's distance (1 to 8,192) is
// an upper part H in a fixed prefix code and n plain low bits, where n grows
// with the output position P.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace decoders::method11 {

inline constexpr int kWindowSize = 8192;
inline constexpr int kMaxCount = 629;  // tree entries: 2 x (315 leaves - 1)
inline constexpr int kMaxWidth = 16;
inline constexpr std::uint16_t kFirstPosition = 60;  // P before the first byte
inline constexpr std::uint16_t kEndOfData = 256;
inline constexpr std::uint16_t kFirstLength = 257;  // symbol of length 3
inline constexpr std::uint16_t kLastSymbol = 509;   // length 255
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 255;
inline constexpr std::uint8_t kWindowFill = 0x20;  // the window starts as spaces

inline constexpr int match_length(int symbol) { return symbol - 254; }
inline constexpr int length_symbol(int length) { return length + 254; }

// n, the number of low bits of a distance at output position P: the binary
// digits of P / 32 less one, kept within 0 to 7.
inline constexpr int low_bits(std::uint32_t position) {
  if (position >= 4096) return 7;
  int n = -1;
  for (std::uint32_t v = position >> 5; v != 0; v >>= 1) ++n;
  return n < 0 ? 0 : n;
}

// The largest distance that can be coded at output position P.
inline constexpr int max_distance(std::uint32_t position) { return 64 << low_bits(position); }

// The prefix code of H, each code as its bits in stream order.
inline constexpr std::array<std::string_view, 64> kUpperCodeText = {
    "000",      "0100",     "0010",     "0011",     "10000",    "01100",    "01010",    "01110",
    "10001",    "01101",    "01011",    "01111",    "101000",   "100100",   "101100",   "101010",
    "100110",   "101110",   "101001",   "100101",   "101101",   "101011",   "100111",   "101111",
    "1100000",  "1110000",  "1101000",  "1100100",  "1110100",  "1101100",  "1100010",  "1110010",
    "1101010",  "1100110",  "1110110",  "1101110",  "1100001",  "1110001",  "1101001",  "1100101",
    "1110101",  "1101101",  "1100011",  "1110011",  "1101011",  "1100111",  "1110111",  "1101111",
    "11110000", "11111000", "11110100", "11111100", "11110010", "11111010", "11110110", "11111110",
    "11110001", "11111001", "11110101", "11111101", "11110011", "11111011", "11110111", "11111111",
};

struct UpperCode {
  std::uint8_t bits;    // the code, its first bit in bit 0
  std::uint8_t length;  // 3 to 8
};

inline constexpr std::array<UpperCode, 64> kUpperCode = [] {
  std::array<UpperCode, 64> codes{};
  for (std::size_t h = 0; h < codes.size(); ++h) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < kUpperCodeText[h].size(); ++i) {
      if (kUpperCodeText[h][i] == '1') bits |= 1u << i;
    }
    codes[h] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(kUpperCodeText[h].size())};
  }
  return codes;
}();

// H by the next 8 bits of the stream, the first of them in bit 0: every index
// whose low L bits form the code of H (of length L) gives H.  An index that
// no code or two codes reach is left with length 0, which the check below
// refuses when compiling (without an exception, so that the stub's copy of
// the decoders builds without them).
inline constexpr std::array<UpperCode, 256> kUpperLookup = [] {
  std::array<UpperCode, 256> table{};
  std::array<int, 256> hits{};
  for (unsigned h = 0; h < 64; ++h) {
    const unsigned length = kUpperCode[h].length;
    for (unsigned rest = 0; rest < (256u >> length); ++rest) {
      const unsigned index = kUpperCode[h].bits | (rest << length);
      table[index] = {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(length)};
      ++hits[index];
    }
  }
  for (std::size_t index = 0; index < table.size(); ++index) {
    if (hits[index] != 1) table[index] = {};
  }
  return table;
}();

static_assert(
    [] {
      for (const UpperCode& code : kUpperLookup) {
        if (code.length == 0) return false;
      }
      return true;
    }(),
    "the code of H is not a complete prefix code");

}  // namespace decoders::method11
