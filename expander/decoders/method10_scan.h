// The ages of method 10 and the replacement scan over them.
//
// From the entry after the scan position on, round from kMaxEntry to 1, the
// scan picks the first entry of the lowest age met and lowers the age of
// every entry it passes (0 wraps to 255).  It ends at the first entry whose
// age falls to 0, that is one met with age 1, or once it has handled the
// entry at the scan position itself.  The scan position becomes the entry
// where it ended.  The chosen entry is about to be made anew, so the scan
// also gives it the age of a new entry.
//
// DECODE10 runs the scan once per code when the dictionary is full.  To keep
// it from storing into every entry it passes, the age array does not hold
// the ages themselves but the ages plus the number of times the scan has
// handled each entry, modulo 256.  That number is the same for all entries
// up to the scan position and one less for those after it: the count of
// rounds the scan has finished, kept in age[0] (entry 0 is never made), plus
// one for an entry at or before the scan position.  Lowering an age is then
// moving the scan position past it, and the scan only searches: for the
// first entry whose stored byte is the rounds count plus 1.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// How often the scan has handled entry e, modulo 256.
inline std::uint8_t handled(const std::uint8_t* age, int scanPosition, int e) {
  return static_cast<std::uint8_t>(age[0] + (e <= scanPosition ? 1 : 0));
}

inline std::uint8_t ageOf(const std::uint8_t* age, int scanPosition, int e) {
  return static_cast<std::uint8_t>(age[e] - handled(age, scanPosition, e));
}

inline void setAge(std::uint8_t* age, int scanPosition, int e, std::uint8_t value) {
  age[e] = static_cast<std::uint8_t>(value + handled(age, scanPosition, e));
}

// One entry at a time; handles every case, a full round among them.
inline int replacementScanByEntry(std::uint8_t* age, int& scanPosition) {
  const int start = scanPosition;
  // The ages of entries not yet handled in this round are their bytes less
  // rounds.
  std::uint8_t rounds = age[0];
  int e = start;
  int choice = 0;
  int lowest = 256;
  for (;;) {
    if (e == kMaxEntry) {
      e = 1;
      ++rounds;
    } else {
      ++e;
    }
    const int a = static_cast<std::uint8_t>(age[e] - rounds);
    if (a < lowest) {
      lowest = a;
      choice = e;
    }
    if (a == 1 || e == start) break;
  }
  scanPosition = e;
  age[0] = rounds;
  setAge(age, e, choice, kAgeNew);
  return choice;
}

#if defined(__SSE2__)
// Sixteen entries at a time from the entry after the scan position up to
// the end of the array, for the common case, a scan that ends there: any
// other goes entry by entry.
//
// A scan ends at the first entry of age 1 it meets.  An entry of age 0
// before that is lower still, and the first of them is the choice;
// otherwise every entry before it is older than 1 and the entry of age 1 is
// the choice.  So the choice needs no comparison of ages, only masks of the
// lanes of age 0 and 1.  Loads may reach up to 15 bytes past the age array,
// into the history, still inside STATEBLOCK; those lanes are left out.
inline int replacementScanBy16(std::uint8_t* age, int& scanPosition) {
  if (scanPosition == kMaxEntry) return replacementScanByEntry(age, scanPosition);
  const std::uint8_t rounds = age[0];
  const __m128i one = _mm_set1_epi8(static_cast<char>(rounds + 1));
  const __m128i zero = _mm_set1_epi8(static_cast<char>(rounds));
  for (int first = scanPosition + 1; first <= kMaxEntry; first += 16) {
    const __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age + first));
    const int lanes = kMaxEntry + 1 - first;
    const unsigned inside = lanes >= 16 ? 0xFFFFu : (1u << lanes) - 1;
    const unsigned ones =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, one))) & inside;
    const unsigned zeros =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, zero))) & inside;
    if (ones != 0) {
      const int end = __builtin_ctz(ones);
      const unsigned before = zeros & ((1u << end) - 1);
      // An entry of age 0 in an earlier block would have left the loop.
      const int chosen = first + (before != 0 ? __builtin_ctz(before) : end);
      scanPosition = first + end;
      age[chosen] = static_cast<std::uint8_t>(rounds + 1 + kAgeNew);
      return chosen;
    }
    if (zeros != 0) break;
  }
  return replacementScanByEntry(age, scanPosition);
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
