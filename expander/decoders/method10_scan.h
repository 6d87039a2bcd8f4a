// The replacement scan of method 10.  DECODE10 runs it once per code when
// the dictionary is full, so it has a fast form beside the plain one.
//
// From the entry after the scan position on, round from kMaxEntry to 1, the
// scan picks the first entry of the lowest age met and lowers the age of
// every entry it passes (0 wraps to 255).  It ends at the first entry whose
// age falls to 0, that is one met with age 1, or once it has handled the
// entry at the scan position itself.  The scan position becomes the entry
// where it ended.  The chosen entry is about to be made anew, so the scan
// also gives it the age of a new entry.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// One entry at a time.
inline int replacementScanByEntry(std::uint8_t* age, int& scanPosition) {
  const int start = scanPosition;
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
  scanPosition = e;
  age[choice] = kAgeNew;
  return choice;
}

#if defined(__SSE2__)
// The scan in the common case, where it ends within the block of sixteen
// entry numbers (starting at a multiple of 16) in which it starts.  The
// ages stay in STATEBLOCK; beside them the window keeps, for the block in
// hand, which entries ahead of the scan have age 1 and which age 0.  A scan
// changes no age ahead of where it ends but its choice's, so these masks
// stay right from one scan to the next, and each scan is a few bit
// operations and one update of the block's ages.  Whoever else writes an
// age in the block (a string marking its chain) must call forget().
class ScanWindow {
 public:
  bool holds(int entry) const { return static_cast<unsigned>(entry - base_) < 16; }
  void forget() { base_ = kNone; }

  int scan(std::uint8_t* age, int& scanPosition) {
    const int first = scanPosition == kMaxEntry ? 1 : scanPosition + 1;
    const int base = first & ~15;
    if (base != base_) takeUp(age, base);
    const unsigned from = ~0u << (first - base);
    unsigned ones = ones_ & from;
    if (ones != 0) {
      // The scan ends in this block, at the first entry of age 1.  An entry
      // of age 0 before it is lower, and the first of them the choice;
      // otherwise all before it are older than 1 and it is the choice.
      const unsigned passed = ((2u << __builtin_ctz(ones)) - 1) & from;
      const unsigned zeros = zeros_ & passed;
      const int chosen = __builtin_ctz(zeros ? zeros : ones);
      pass(age, base, passed, chosen);
      scanPosition = base + __builtin_ctz(ones);
      return base + chosen;
    }
    // It goes on into the next block, unless that means the wrap.
    const int next = base + 16;
    if (next > kMaxEntry) return byEntry(age, scanPosition);
    const unsigned firstZeros = zeros_ & from & 0xFFFF;
    takeUp(age, next);
    ones = ones_;
    if (ones == 0) return byEntry(age, scanPosition);
    const unsigned passed = (2u << __builtin_ctz(ones)) - 1;
    const unsigned zeros = zeros_ & passed;
    // Entries of this block before its end that the choice can be: an age
    // 0 in the first block comes before all of them.
    const int chosen = firstZeros ? -1 : __builtin_ctz(zeros ? zeros : ones);
    pass(age, base, from & 0xFFFF, firstZeros ? __builtin_ctz(firstZeros) : -1);
    pass(age, next, passed, chosen);
    scanPosition = next + __builtin_ctz(ones);
    return chosen >= 0 ? next + chosen : base + __builtin_ctz(firstZeros);
  }

 private:
  static constexpr int kNone = -64;

  // n leading lanes of FFh, the rest 0, for n from 0 to 16.
  static __m128i leading(int n) {
    alignas(16) static constexpr std::uint8_t kLeading[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeading + 16 - n));
  }

  // The scan passes the entries of the block at base marked in passed: their
  // ages go down by one, and the chosen one's (a lane, or -1 for none in
  // this block) becomes that of a new entry.  The masks of the block the
  // window holds follow the choice.
  void pass(std::uint8_t* age, int base, unsigned passed, int chosen) {
    alignas(16) static constexpr std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                           1, 2, 4, 8, 16, 32, 64, 128};
    // The 16 bits of passed spread to one lane each.
    const __m128i bits = _mm_load_si128(reinterpret_cast<const __m128i*>(kBits));
    const __m128i spread = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(passed & 0xFF)),
                                              _mm_set1_epi8(static_cast<char>(passed >> 8)));
    const __m128i lanes = _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
    __m128i* const block = reinterpret_cast<__m128i*>(age + base);
    __m128i ages = _mm_add_epi8(_mm_loadu_si128(block), lanes);  // lanes are -1
    if (chosen >= 0) {
      const __m128i lane = _mm_andnot_si128(leading(chosen), leading(chosen + 1));
      ages = _mm_or_si128(_mm_andnot_si128(lane, ages),
                          _mm_and_si128(lane, _mm_set1_epi8(static_cast<char>(kAgeNew))));
      if (base == base_) {
        ones_ &= ~(1u << chosen);
        zeros_ &= ~(1u << chosen);
      }
    }
    _mm_storeu_si128(block, ages);
  }

  int byEntry(std::uint8_t* age, int& scanPosition) {
    forget();
    return replacementScanByEntry(age, scanPosition);
  }

  void takeUp(const std::uint8_t* age, int base) {
    base_ = base;
    const __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age + base));
    ones_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, _mm_set1_epi8(1))));
    zeros_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, _mm_setzero_si128())));
  }

  int base_ = kNone;
  unsigned ones_ = 0;
  unsigned zeros_ = 0;
};
#else
// Without SSE2 the window holds nothing and scans entry by entry.
class ScanWindow {
 public:
  bool holds(int) const { return false; }
  void forget() {}
  int scan(std::uint8_t* age, int& scanPosition) { return replacementScanByEntry(age, scanPosition); }
};
#endif

}  // namespace decoders::method10
