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
// repeatPending, repeatLeft and lastByte.
#pragma once

#include <cstdint>
#include <cstring>

#include "expander/decoders/method10_copy.h"
#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// Writes the n bytes of a string at from through the stage to out, while
// the room up to outEnd lasts; gives the number of string bytes taken.  All
// n are taken and no copies are due (repeatLeft 0) exactly when the whole
// string has gone out.  The bytes from may be read up to 15 past the n, and
// the room past the bytes written may be stored into (copyOrdinary).
template <class F>
int writeRuns(const std::uint8_t* from, int n, std::uint8_t*& out, std::uint8_t* outEnd, F& v) {
  int taken = 0;
  for (;;) {
    if (v.repeatLeft > 0) {
      const int room = static_cast<int>(outEnd - out);
      const int copies = v.repeatLeft < room ? static_cast<int>(v.repeatLeft) : room;
      std::memset(out, static_cast<int>(v.lastByte), static_cast<std::size_t>(copies));
      out += copies;
      v.repeatLeft -= copies;
      if (v.repeatLeft > 0) return taken;
    }
    if (taken == n || out == outEnd) return taken;
    const std::uint8_t b = from[taken];
    if (v.repeatPending) {
      // The byte after 90h is its count.
      v.repeatPending = 0;
      ++taken;
      if (b == 0) {
        *out++ = kRepeatMark;
      } else {
        v.repeatLeft = b - 1;
      }
    } else if (b == kRepeatMark) {
      v.repeatPending = 1;
      ++taken;
    } else {
      // Ordinary bytes go straight out, up to the next 90h.
      const int room = static_cast<int>(outEnd - out);
      const int k = n - taken < room ? n - taken : room;
      const int i = copyOrdinary(from + taken, out, k, room);
      v.lastByte = from[taken + i - 1];
      out += i;
      taken += i;
    }
  }
}

}  // namespace decoders::method10
