// CRC-16/IBM by folding: eight 16-byte lanes advance 128 bytes a step, each
// lane multiplied forward (carry-less) past the data that follows it, so
// the work per byte is two multiplications per 16 bytes and no table.
//
// The algebra, with P(x) = x^16 + x^15 + x^2 + 1 (A001h reflected): the CRC
// of a message M with start value c is (c(x) x^|M| + M(x) x^16) mod P, and
// c can be added into the first 16 bits of M instead.  A reflected CRC takes
// the bits of each byte from the lowest, so a 16-byte lane loaded little
// endian holds, in bit j, the coefficient of x^(127-j) of its own 128-bit
// polynomial: its low quadword is H(x) x^64, its high quadword L(x).  A
// lane D bits before another counts as A(x) x^D = H x^(D+64) + L x^D.
// Modulo P this is H (x^(D+63) mod P) x + L (x^(D-1) mod P) x, and the
// carry-less product of two reflected 64-bit operands comes out with bit k
// holding x^(126-k), that is x^(127-k) of the product times x: so
// multiplying the quadwords by the reflected constants x^(D+63) mod P and
// x^(D-1) mod P gives the folded lane in the other lane's own layout, of
// degree below 128.  XORed into that lane it leaves the CRC unchanged.
//
// At the end one lane is left whose CRC with start value 0 is the CRC of
// everything folded into it; the sliced tables take it and the tail.
#include <cpuid.h>
#include <immintrin.h>

#include <array>
#include <cstring>

#include "expander/archive/crc16.h"

namespace archive {
namespace {

constexpr std::uint32_t kPolynomial = 0x18005;  // x^16 + x^15 + x^2 + 1, bit e for x^e

// x^n mod P, bit e for x^e.
constexpr std::uint64_t x_power(unsigned n) {
  std::uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= kPolynomial;
  }
  return r;
}

// A remainder in the reflected quadword layout: x^e in bit 63 - e.
constexpr std::uint64_t reflected(std::uint64_t remainder) {
  std::uint64_t r = 0;
  for (unsigned e = 0; e < 16; ++e) {
    if (remainder >> e & 1) r |= std::uint64_t{1} << (63 - e);
  }
  return r;
}

// The pair that folds a lane forward by bits: the low quadword's
// multiplier, then the high one's.
struct Fold {
  std::uint64_t low;
  std::uint64_t high;
};

constexpr Fold fold_by(unsigned bits) { return {reflected(x_power(bits + 63)), reflected(x_power(bits - 1))}; }

constexpr unsigned kLanes = 8;
constexpr std::size_t kStep = kLanes * 16;  // bytes a step of the main loop

// Lane i of the last step is folded into the last lane by 128 * (7 - i)
// bits; the main loop folds every lane by a whole step.
constexpr std::array<Fold, kLanes> kFolds = [] {
  std::array<Fold, kLanes> folds{};
  for (unsigned i = 0; i + 1 < kLanes; ++i) folds[i] = fold_by(128 * (kLanes - 1 - i));
  folds[kLanes - 1] = fold_by(128 * kLanes);
  return folds;
}();

#define NEV_CLMUL __attribute__((target("pclmul")))

NEV_CLMUL inline __m128i constants(const Fold& f) {
  return _mm_set_epi64x(static_cast<long long>(f.high), static_cast<long long>(f.low));
}

NEV_CLMUL inline __m128i fold(__m128i lane, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

NEV_CLMUL inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

NEV_CLMUL std::uint16_t crc16_folded(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count) {
  if (count < kStep) return crc16_sliced(crc, buffer, count);
  __m128i lane[kLanes];
  for (unsigned i = 0; i < kLanes; ++i) lane[i] = load(buffer + 16 * i);
  lane[0] = _mm_xor_si128(lane[0], _mm_cvtsi32_si128(crc));
  buffer += kStep;
  count -= kStep;

  const __m128i step = constants(kFolds[kLanes - 1]);
  while (count >= kStep) {
    for (unsigned i = 0; i < kLanes; ++i) lane[i] = _mm_xor_si128(fold(lane[i], step), load(buffer + 16 * i));
    buffer += kStep;
    count -= kStep;
  }

  __m128i rest = lane[kLanes - 1];
  for (unsigned i = 0; i + 1 < kLanes; ++i) rest = _mm_xor_si128(rest, fold(lane[i], constants(kFolds[i])));
  const __m128i one_lane = constants(kFolds[kLanes - 2]);
  while (count >= 16) {
    rest = _mm_xor_si128(fold(rest, one_lane), load(buffer));
    buffer += 16;
    count -= 16;
  }

  std::uint8_t bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), rest);
  return crc16_sliced(crc16_sliced(0, bytes, sizeof bytes), buffer, count);
}

bool crc16_folded_runs() {
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) != 0;
}

}  // namespace archive
