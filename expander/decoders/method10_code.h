// Method 10: what a code in the stream stands for, and taking one whole.
//
// In mode 1 a code is a flag bit and 8 bits of a literal byte (flag 0) or
// w bits of a string code (flag 1); in mode 0 it is w bits v, v - 256 being
// the code number.  Where at least 8 input bytes are at hand a code, at
// most 1 + 13 bits from any bit offset, lies in one 64-bit word; the
// careful steps take it in pieces otherwise (method10.cpp), and the
// assembly kernel has the same rule for its mode (method10_kernel_x86_64.S).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

inline constexpr std::uint32_t low_bits(int n) { return (std::uint32_t{1} << n) - 1; }

// The code number of a value read in full: in mode 0 the value less 256,
// in mode 1 the string code itself or, after a flag bit 0, the literal.
inline int code_number(std::uint32_t value, int mode, bool flag_bit) {
  if (mode == 0) return static_cast<int>(value) - 256;
  return flag_bit ? static_cast<int>(value) : literal_code(static_cast<std::uint8_t>(value));
}

// Eight bytes of input or output as one word, the first byte in the low byte.
inline std::uint64_t load_word(const std::uint8_t* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
inline void store_word(std::uint8_t* to, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(to, &word, sizeof word);
}

struct Code {
  std::ptrdiff_t number;  // the code number
  int bits;               // the bits it took from the stream
};

// The code that starts at bit 0 of word (the input word shifted right by
// the bit offset).
inline Code code_in(std::uint64_t word, int mode, int width) {
  const auto mask = static_cast<std::uint64_t>(low_bits(width));
  if (mode == 0) return {static_cast<std::ptrdiff_t>(word & mask) - 256, width};
  if ((word & 1) == 0) return {literal_code(static_cast<std::uint8_t>(word >> 1)), 9};
  return {static_cast<std::ptrdiff_t>((word >> 1) & mask), 1 + width};
}

}  // namespace decoders::method10
