// What the method-11 match finders key positions by and how they measure a
// match: the next 4 or 3 bytes as one number, hashed by multiplication,
// and the length two places agree, 8 bytes a step.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace encoders::method11 {

inline std::uint32_t load32(const std::uint8_t* at) {
  std::uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

inline std::uint32_t key4(const std::uint8_t* at) { return load32(at); }
inline std::uint32_t key3(const std::uint8_t* at) { return load32(at) & 0xFFFFFF; }

// A key's slot in a table of 2^Bits.
template <int Bits>
inline std::uint32_t slot_of(std::uint32_t key) {
  return (key * 2654435761u) >> (32 - Bits);
}

// How far a and b agree, from `from` on, up to limit.
[[gnu::always_inline]] inline std::uint32_t common_length(const std::uint8_t* a, const std::uint8_t* b,
                                                          std::uint32_t from, std::uint32_t limit) {
  std::uint32_t n = from;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<std::uint32_t>(std::countr_zero(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace encoders::method11
