// Method 10: the run-length stage, through which every decoded string goes
// out.  90h n stands for 90h itself when n is 0, and otherwise for the last
// byte repeated until it stands n times in a row: n - 1 more copies.  The
// last byte is the last ordinary byte written; neither the 90h of 90h 00h
// nor a copy changes it.
//
// The stage can stop at any byte of the output and resume: a 90h taken
// before its count, and copies still due, travel in the scalar state.  Both
// paths of the decoder run it, the careful one on Scalars in STATEBLOCK,
// the fast loops on their registers; F is either, with the fields
// repeat_pending, repeat_left and last_byte.
#pragma once

#include <cstdint>
#include <cstring>

#include "expander/decoders/method10_copy.h"
#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// Writes the n bytes of a string at from through the stage to out, while
// the room up to out_end lasts; gives the number of string bytes taken.  All
// n are taken and no copies are due (repeat_left 0) exactly when the whole
// string has gone out.  The bytes from may be read up to 15 past the n, and
// the room past the bytes written may be stored into (copy_ordinary).
template <class F>
int write_runs(const std::uint8_t* from, int n, std::uint8_t*& out, std::uint8_t* out_end, F& v) {
  int taken = 0;
  for (;;) {
    if (v.repeat_left > 0) {
      const int room = static_cast<int>(out_end - out);
      const int copies = v.repeat_left < room ? static_cast<int>(v.repeat_left) : room;
      std::memset(out, static_cast<int>(v.last_byte), static_cast<std::size_t>(copies));
      out += copies;
      v.repeat_left -= copies;
      if (v.repeat_left > 0) return taken;
    }
    if (taken == n || out == out_end) return taken;
    const std::uint8_t b = from[taken];
    if (v.repeat_pending) {
      // The byte after 90h is its count.
      v.repeat_pending = 0;
      ++taken;
      if (b == 0) {
        *out++ = kRepeatMark;
      } else {
        v.repeat_left = b - 1;
      }
    } else if (b == kRepeatMark) {
      v.repeat_pending = 1;
      ++taken;
    } else {
      // Ordinary bytes go straight out, up to the next 90h.
      const int room = static_cast<int>(out_end - out);
      const int k = n - taken < room ? n - taken : room;
      const int i = copy_ordinary(from + taken, out, k, room);
      v.last_byte = from[taken + i - 1];
      out += i;
      taken += i;
    }
  }
}

}  // namespace decoders::method10
