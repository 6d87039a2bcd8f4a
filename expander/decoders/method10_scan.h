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
// rounds the scan has finished, plus one for an entry at or before the scan
// position.  Lowering an age is then moving the scan position past it, and
// the scan only searches: for the first entry whose stored byte is the
// rounds count plus 1.  The decoder keeps the rounds count in suffix[0],
// since entry 0 is never made.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// How often the scan has handled entry e, modulo 256.
inline std::uint8_t handled(std::uint8_t rounds, int scan_position, int e) {
  return static_cast<std::uint8_t>(rounds + (e <= scan_position ? 1 : 0));
}

inline std::uint8_t age_of(const std::uint8_t* age, std::uint8_t rounds, int scan_position, int e) {
  return static_cast<std::uint8_t>(age[e] - handled(rounds, scan_position, e));
}

inline void set_age(std::uint8_t* age, std::uint8_t rounds, int scan_position, int e,
                   std::uint8_t value) {
  age[e] = static_cast<std::uint8_t>(value + handled(rounds, scan_position, e));
}

// One entry at a time; handles every case, a full round among them.
inline int replacement_scan_by_entry(std::uint8_t* age, std::uint8_t& rounds, int& scan_position) {
  const int start = scan_position;
  // The ages of entries not yet handled in this round are their bytes less
  // rounds.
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
  scan_position = e;
  set_age(age, rounds, e, choice, kAgeNew);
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
inline int replacement_scan_by_16(std::uint8_t* age, std::uint8_t& rounds, int& scan_position) {
  if (scan_position == kMaxEntry) return replacement_scan_by_entry(age, rounds, scan_position);
  const __m128i one = _mm_set1_epi8(static_cast<char>(rounds + 1));
  const __m128i zero = _mm_set1_epi8(static_cast<char>(rounds));
  for (int first = scan_position + 1; first <= kMaxEntry; first += 16) {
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
      scan_position = first + end;
      age[chosen] = static_cast<std::uint8_t>(rounds + 1 + kAgeNew);
      return chosen;
    }
    if (zeros != 0) break;
  }
  return replacement_scan_by_entry(age, rounds, scan_position);
}
#endif

// The usual scan, one that ends within the 16 entries after the scan
// position, short of the end of the array, with no entry of age 0 before
// its end: one load and two compares.  Gives the choice, or 0 for any other
// scan, having changed nothing.  ones and zeros hold the rounds count plus 1
// and the rounds count in every lane, as the decoder keeps them at hand.
#if defined(__SSE2__)
inline std::ptrdiff_t replacement_scan_near(std::uint8_t* age, std::ptrdiff_t& scan_position,
                                          __m128i ones, __m128i zeros) {
  if (scan_position > kMaxEntry - 16) return 0;
  const std::ptrdiff_t first = scan_position + 1;
  const __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age + first));
  const auto one = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, ones)));
  const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, zeros)));
  const unsigned either = one | zero;
  if (either == 0) return 0;
  const unsigned end = static_cast<unsigned>(__builtin_ctz(either));
  if ((one >> end & 1) == 0) return 0;
  const std::ptrdiff_t chosen = first + end;
  scan_position = chosen;
  // Age 1 before the pass, kAgeNew after it: the byte, which the compare
  // found to be the rounds count plus 1, gets kAgeNew more.
  age[chosen] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(ones) + kAgeNew);
  return chosen;
}
#endif

// The scan as DECODE10 runs it.
inline int replacement_scan(std::uint8_t* age, std::uint8_t& rounds, int& scan_position) {
#if defined(__SSE2__)
  return replacement_scan_by_16(age, rounds, scan_position);
#else
  return replacement_scan_by_entry(age, rounds, scan_position);
#endif
}

// The scan for a run of codes with the rounds count kept at hand, as the
// decoder's fast path runs it.  The count changes only when a scan wraps.
class ReplacementScanner {
 public:
  explicit ReplacementScanner(std::uint8_t rounds) : rounds_(rounds) {
    reload();
  }

  std::uint8_t rounds() const { return rounds_; }

  std::ptrdiff_t next(std::ptrdiff_t& scan_position, std::uint8_t* age) {
#if defined(__SSE2__)
    const std::ptrdiff_t near = replacement_scan_near(age, scan_position, ones_, zeros_);
    if (near != 0) return near;
#endif
    const Far far = far_scan(age, rounds_, static_cast<int>(scan_position));
    scan_position = far.position;
    rounds_ = far.rounds;
    reload();
    return far.choice;
  }

 private:
  // Any other scan, out of line.  It takes and gives the scan position by
  // value, so that the decoder's loop can keep it in a register.
  struct Far {
    int choice;
    int position;
    std::uint8_t rounds;
  };
  [[gnu::noinline]] static Far far_scan(std::uint8_t* age, std::uint8_t rounds, int position) {
    const int choice = replacement_scan(age, rounds, position);
    return {choice, position, rounds};
  }

  void reload() {
#if defined(__SSE2__)
    ones_ = _mm_set1_epi8(static_cast<char>(rounds_ + 1));
    zeros_ = _mm_set1_epi8(static_cast<char>(rounds_));
#endif
  }

  std::uint8_t rounds_;
#if defined(__SSE2__)
  __m128i ones_, zeros_;
#endif
};

}  // namespace decoders::method10
