// Method 10: the dictionary update, made once a code's string has gone out
// in full, unless the code was the member's first.
//
//   - The history: one flag for this code, 1 for a string, 0 for a literal,
//     over the oldest of the last 500.
//   - The mode: 0 once 375 or more of the 500 were strings, 1 otherwise; a
//     switch moves the width limit, not the width.
//   - The new entry: the next one while the dictionary grows, with the
//     width growing once h reaches the limit; the one the replacement scan
//     picks once it is full.  It joins the previous code to the first byte
//     of this string, with the age of a new entry and a guess at its
//     string's length, one more than the previous string's.
//
// Then this code becomes the previous one.  Both paths of the decoder run
// it: the careful one on Scalars in STATEBLOCK, the fast loops on their
// registers; F is either, with the fields width, limit, mode, highest,
// previous_code, scan_position, history_count and history_position.  kFull says
// the caller knows the dictionary is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expander/decoders/method10_scan.h"
#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// code: the code number whose string went out; first_byte its first byte;
// length its length, 0 if not known; previous_length that of the previous
// code's string, which becomes length.
// Inlined into the loops, which keep F in registers.
template <bool kFull = false, class F>
[[gnu::always_inline]] inline void learn(State& s, F& v, ReplacementScanner& scanner, int code, std::uint8_t first_byte,
           std::ptrdiff_t length, std::ptrdiff_t& previous_length) {
  if (v.previous_code != 0) {
    const int is_string = code > 0 ? 1 : 0;
    std::uint8_t& flag = s.history[v.history_position];
    v.history_count += is_string - flag;
    flag = static_cast<std::uint8_t>(is_string);
    ++v.history_position;
    if (v.history_position == kHistorySize) v.history_position = 0;

    const int mode = v.history_count < kModeZeroAt ? 1 : 0;
    if (mode != v.mode) {
      v.mode = mode;
      v.limit = width_limit(kFull ? kMaxWidth : static_cast<int>(v.width), mode);
    }

    std::ptrdiff_t entry;
    if (!kFull && v.highest < kMaxEntry) {
      ++v.highest;
      entry = v.highest;
      if (v.highest >= v.limit) {
        ++v.width;
        v.limit = width_limit(static_cast<int>(v.width), mode);
      }
      set_age(s.age, scanner.rounds(), static_cast<int>(v.scan_position), static_cast<int>(entry),
             kAgeNew);
    } else {
      std::ptrdiff_t position = v.scan_position;
      entry = scanner.next(position, s.age);  // sets the age too
      v.scan_position = static_cast<int>(position);
    }
    s.prefix[entry] = static_cast<std::int16_t>(v.previous_code);
    s.suffix[entry] = first_byte;
    lengths(s)[entry] = guess(previous_length + 1);
  }
  v.previous_code = code;
  previous_length = length;
}

}  // namespace decoders::method10
