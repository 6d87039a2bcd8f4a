#include "expander/archive/crc16.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

namespace archive {
namespace {

using Table = std::array<std::uint16_t, 256>;
using Slices = std::array<Table, 8>;

// slice[0] is the classic table; slice[k][b] is the effect of byte b
// followed by k zero bytes.
constexpr void derive_slices(Slices& slice) {
  for (unsigned b = 0; b < 256; ++b) {
    unsigned crc = b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    slice[0][b] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint16_t prev = slice[k - 1][b];
      slice[k][b] = static_cast<std::uint16_t>((prev >> 8) ^ slice[0][prev & 0xFF]);
    }
  }
}

// The derivation, checked by the compiler against the check value of the
// nine digits.
constexpr bool derivation_holds() {
  Slices slice{};
  derive_slices(slice);
  std::uint16_t crc = 0;
  for (char digit : {'1', '2', '3', '4', '5', '6', '7', '8', '9'}) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ slice[0][(crc ^ static_cast<unsigned>(digit)) & 0xFF]);
  }
  return crc == 0xBB3D;
}
static_assert(derivation_holds());

// The 4 KiB of tables are derived on first use into zeroed memory rather
// than carried in every program's file (the stub's above all), by one
// small out-of-line call.
struct DerivedSlices {
  Slices slice;
  [[gnu::cold, gnu::noinline]] DerivedSlices() { derive_slices(slice); }
};

const Slices& slices() {
  static const DerivedSlices derived;
  return derived.slice;
}

}  // namespace

std::uint16_t crc16_bytewise(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count) {
  const Slices& slice = slices();
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ slice[0][(crc ^ buffer[i]) & 0xFF]);
  }
  return crc;
}

std::uint16_t crc16_sliced(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count) {
  const Slices& slice = slices();
  std::uint32_t c = crc;
  while (count >= 8) {
    std::uint32_t lo;
    std::uint32_t hi;
    std::memcpy(&lo, buffer, 4);
    std::memcpy(&hi, buffer + 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      lo = __builtin_bswap32(lo);
      hi = __builtin_bswap32(hi);
    }
    lo ^= c;
    c = static_cast<std::uint32_t>(slice[7][lo & 0xFF] ^ slice[6][(lo >> 8) & 0xFF] ^
                                   slice[5][(lo >> 16) & 0xFF] ^ slice[4][lo >> 24] ^
                                   slice[3][hi & 0xFF] ^ slice[2][(hi >> 8) & 0xFF] ^
                                   slice[1][(hi >> 16) & 0xFF] ^ slice[0][hi >> 24]);
    buffer += 8;
    count -= 8;
  }
  return crc16_bytewise(static_cast<std::uint16_t>(c), buffer, count);
}

namespace {

using Form = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::size_t);

std::uint16_t choose_and_run(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count);

// The form every call takes; the first call puts the processor's best one
// here.  Threads that race on it all store the same value.
std::atomic<Form> chosen{choose_and_run};

std::uint16_t choose_and_run(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count) {
  Form form = crc16_sliced;
#if defined(__x86_64__)
  if (crc16_folded_runs()) form = crc16_folded;
#endif
  chosen.store(form, std::memory_order_relaxed);
  return form(crc, buffer, count);
}

}  // namespace

std::uint16_t UPDATECRC(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count) {
  return chosen.load(std::memory_order_relaxed)(crc, buffer, count);
}

}  // namespace archive
