// Decoded string bytes on their way out: a copy that stops at the first
// 90h, and a test for a 90h in a word of them.  The run-length stage must
// see every 90h.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// Copies up to n bytes from the stack to the output, stopping before the
// first 90h; gives the number copied.  With SSE2 it moves 16 bytes at a
// time while the room allows: it may read up to 15 bytes past the stack,
// still inside STATEBLOCK, and store into the offered room past the bytes
// it reports, which later output overwrites.
inline int copy_ordinary(const std::uint8_t* from, std::uint8_t* to, int n, int room) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kRepeatMark));
  while (i < n && room - i >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
    const int take = n - i < 16 ? n - i : 16;
    const unsigned marks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, mark))) &
        ((1u << take) - 1);
    if (marks != 0) return i + __builtin_ctz(marks);
    i += take;
  }
#endif
  while (i < n && from[i] != kRepeatMark) {
    to[i] = from[i];
    ++i;
  }
  return i;
}

// Non-zero when a word of string bytes holds a 90h.  Bytes of 00h never
// count, so the unused high bytes of a word that is not full may be 0 (or
// bytes already looked at).
inline std::uint64_t mark_bytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t x = word ^ (kOnes * kRepeatMark);
  // Non-zero exactly when x has a zero byte.
  return (x - kOnes) & ~x & (kOnes << 7);
}

// The same test as a decoder's loop runs it, word after word.  With SSE2
// the 90h bytes wait in a vector register, which leaves the general
// registers to the loop.
class MarkFinder {
 public:
  bool in(std::uint64_t word) const {
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, marks_)) != 0;
#else
    return mark_bytes(word) != 0;
#endif
  }

 private:
#if defined(__SSE2__) && defined(__x86_64__)
  __m128i marks_ = _mm_set1_epi8(static_cast<char>(kRepeatMark));
#endif
};

}  // namespace decoders::method10
