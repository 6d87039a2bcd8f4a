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
namespace scan16 {

// n leading lanes of FFh, the rest 0, for n from 0 to 16.
inline __m128i leading(int n) {
  alignas(16) static constexpr std::uint8_t kLeading[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeading + 16 - n));
}

inline unsigned lanesEqual(__m128i ages, int value) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(ages, _mm_set1_epi8(static_cast<char>(value)))));
}

// Stores the block of ages at base with the lanes in passed lowered by one
// and the chosen lane (or none, -1) set to the age of a new entry.
inline void pass(std::uint8_t* age, int base, __m128i ages, unsigned passed, int chosen) {
  alignas(16) static constexpr std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                         1, 2, 4, 8, 16, 32, 64, 128};
  // The 16 bits of passed spread to one lane each, as -1.
  const __m128i bits = _mm_load_si128(reinterpret_cast<const __m128i*>(kBits));
  const __m128i spread = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(passed & 0xFF)),
                                            _mm_set1_epi8(static_cast<char>(passed >> 8)));
  ages = _mm_add_epi8(ages, _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits));
  if (chosen >= 0) {
    const __m128i lane = _mm_andnot_si128(leading(chosen), leading(chosen + 1));
    ages = _mm_or_si128(_mm_andnot_si128(lane, ages),
                        _mm_and_si128(lane, _mm_set1_epi8(static_cast<char>(kAgeNew))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(age + base), ages);
}

}  // namespace scan16

// The scan sixteen entries at a time, in the fixed blocks of sixteen entry
// numbers that start at multiples of 16, for the common case: a scan that
// ends within the block where it starts or the next one.  Any other goes
// entry by entry.
//
// A scan ends at the first entry of age 1 it meets.  An entry of age 0
// before that is lower still, and the first of them is the choice;
// otherwise every entry before it is older than 1 and the entry of age 1 is
// the choice.  So the choice needs no comparison of ages, only masks of the
// lanes of age 0 and 1.  Each block is loaded once and stored once, whole,
// at the same address: the next scan, which usually starts in the same
// block, gets it forwarded from that store.
inline int replacementScanBy16(std::uint8_t* age, int& scanPosition) {
  using namespace scan16;
  const int first = scanPosition == kMaxEntry ? 1 : scanPosition + 1;
  const int base = first & ~15;
  const __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age + base));
  const unsigned from = 0xFFFFu << (first - base) & 0xFFFFu;
  const unsigned ones = lanesEqual(ages, 1) & from;
  if (ones != 0) {
    const int end = __builtin_ctz(ones);
    const unsigned passed = ((2u << end) - 1) & from;
    const unsigned zeros = lanesEqual(ages, 0) & passed;
    const int chosen = zeros ? __builtin_ctz(zeros) : end;
    pass(age, base, ages, passed, chosen);
    scanPosition = base + end;
    return base + chosen;
  }
  const int next = base + 16;
  if (next > kMaxEntry) return replacementScanByEntry(age, scanPosition);
  const __m128i nextAges = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age + next));
  const unsigned nextOnes = lanesEqual(nextAges, 1);
  if (nextOnes == 0) return replacementScanByEntry(age, scanPosition);
  const int end = __builtin_ctz(nextOnes);
  const unsigned passed = (2u << end) - 1;
  const unsigned firstZeros = lanesEqual(ages, 0) & from;
  const unsigned zeros = lanesEqual(nextAges, 0) & passed;
  const int chosenFirst = firstZeros ? __builtin_ctz(firstZeros) : -1;
  const int chosenNext = firstZeros ? -1 : __builtin_ctz(zeros ? zeros : nextOnes);
  pass(age, base, ages, from, chosenFirst);
  pass(age, next, nextAges, passed, chosenNext);
  scanPosition = next + end;
  return chosenFirst >= 0 ? base + chosenFirst : next + chosenNext;
}
#endif

// The scan as DECODE10 runs it.
inline int replacementScan(std::uint8_t* age, int& scanPosition) {
#if defined(__SSE2__)
  return replacementScanBy16(age, scanPosition);
#else
  return replacementScanByEntry(age, scanPosition);
#endif
}

}  // namespace decoders::method10
