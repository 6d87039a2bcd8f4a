// Method 11: the fast loop of DECODE11 and the match copies it shares with
// the careful steps.
//
// The fast loop decodes symbols while at least 8 input bytes and kFastRoom
// bytes of room are left, and leaves what it cannot finish (a code far
// longer than the look-up table, a match longer than the room left, the last
// bytes of input and room) to the careful steps, which give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expander/decoders/method11_state.h"

namespace decoders::method11 {

// Room the fast loop needs before each entry: an entry of literals writes
// 32 bytes behind its two, and a match as long as the room left waits.
inline constexpr std::ptrdiff_t kFastRoom = kShortMatch + 2;

// Where the fast loop is and what it may use.  The bit count lives in the
// low 6 bits of `count`.
struct FastCursor {
  std::uint64_t bits;
  std::uint32_t count;
  const std::uint8_t* in;
  std::uint8_t* out;
};

struct FastBounds {
  const std::uint8_t* in_end;
  std::uint8_t* out_start;  // this call's output
  std::uint8_t* out_end;
  const std::uint8_t* window;  // the 8,192 bytes before out_start
  const METHOD11FAST* fast;  // the look-up tables
  const std::uint16_t* tree;  // the converted tree
};

enum class FastStop {
  kLimit,      // too little input or room left, at the root: the careful
               // steps go on
  kMemberEnds, // the member ends
  kLongCode,   // inside a long code: `value` is the pair reached
  kMatchRoom,  // a match of length `value`, not shorter than the room left:
               // its length's code taken, its distance field still to be read
};

// Runs the fast loop from the root once P has reached 4,096 (every distance
// has 7 low bits); the caller makes sure that 8 input bytes and kFastRoom
// bytes of room are left.
FastStop fast_loop(FastCursor& cursor, const FastBounds& bounds, std::uint16_t& value);

// Copies a match of `length` bytes at `distance` to out, writing nothing
// beyond it; bytes before out_start come from the window.
void copy_exactly(std::uint8_t* out, std::uint32_t distance, std::uint32_t length,
                 const FastBounds& bounds);

}  // namespace decoders::method11
