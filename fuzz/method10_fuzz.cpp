// DECODE10 on arbitrary input: it must stay inside its buffers, always come
// to an end, and give the same output whatever the split of input and
// output room.  The first byte picks what the rest is:
//   0  a packed stream as it stands;
//   1  the seed of a long text-like file (tens to hundreds of KiB, enough to
//      fill the dictionary), which encode10 packs and DECODE10 must give
//      back unchanged;
//   2  the same, with bits of the packed stream flipped, to reach damaged
//      data deep inside a full dictionary.
//
//   fuzz_method10 -max_total_time=60
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "expander/decoders/contract.h"
#include "packer/encoders/method10.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Decoding stops here: a few input bytes can stand for far more output.
constexpr std::size_t kOutputCap = 1 << 20;

Bytes decode(std::span<const std::uint8_t> stream, std::size_t inStep, std::size_t outRoom) {
  Bytes state(decoders::kStateSize);
  Bytes room(outRoom);
  Bytes out;
  decoders::INIT10(state.data());
  std::size_t offset = 0;
  for (;;) {
    const std::size_t offered = std::min({inStep, stream.size() - offset, std::size_t{0xFFFF}});
    auto inCount = static_cast<std::uint16_t>(offered);
    auto outCount = static_cast<std::uint16_t>(outRoom);
    const std::uint16_t last = offset + offered == stream.size() ? 1 : 0;
    const std::uint16_t done = decoders::DECODE10(stream.data() + offset, &inCount, room.data(),
                                                  &outCount, state.data(), last);
    if (inCount > offered || outCount > outRoom) std::abort();
    // A call that stops with room to spare has run out of input: it must
    // have taken all of it.
    if (done != 1 && outCount < outRoom && inCount != offered) std::abort();
    // Offered nothing more, with room, it must end.
    if (done != 1 && last == 1 && offered == 0 && outCount < outRoom) std::abort();
    offset += inCount;
    out.insert(out.end(), room.begin(), room.begin() + outCount);
    if (done == 1 || out.size() >= kOutputCap) break;
  }
  if (out.size() > kOutputCap) out.resize(kOutputCap);
  return out;
}

// Whole and in pieces, the same bytes (up to the cap).
void decodeBothWays(std::span<const std::uint8_t> stream, std::size_t inStep, std::size_t outRoom) {
  const Bytes whole = decode(stream, 0xFFFF, 4096);
  const Bytes pieces = decode(stream, inStep, outRoom);
  const std::size_t common = std::min(whole.size(), pieces.size());
  if (!std::equal(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(common), pieces.begin()))
    std::abort();
  if (whole.size() < kOutputCap && pieces.size() < kOutputCap && whole.size() != pieces.size())
    std::abort();
}

// A file made of slices of the seed, so that strings repeat and vary.
Bytes expand(std::span<const std::uint8_t> seed) {
  const std::size_t size = 16000 + seed[0] * 600;
  Bytes out;
  out.reserve(size + 64);
  std::uint32_t x = 2463534242u ^ static_cast<std::uint32_t>(seed.size());
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const std::size_t from = x % seed.size();
    const std::size_t n = std::min<std::size_t>(1 + (x >> 8) % 48, seed.size() - from);
    out.insert(out.end(), seed.begin() + static_cast<std::ptrdiff_t>(from),
               seed.begin() + static_cast<std::ptrdiff_t>(from + n));
    if ((x >> 20) % 16 == 0) out.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  const std::size_t inStep = 1 + data[1] % 16;
  const std::size_t outRoom = 1 + (data[1] >> 4) * 97;
  switch (data[0] % 3) {
    case 0:
      decodeBothWays(rest, inStep, outRoom);
      break;
    case 1: {
      const Bytes plain = expand(rest);
      const Bytes back = decode(encoders::encode10(plain), inStep * 512, 4096);
      if (back != plain) std::abort();
      break;
    }
    default: {
      Bytes packed = encoders::encode10(expand(rest));
      for (std::size_t i = 0; i + 1 < rest.size() && i < 16; i += 2) {
        const std::size_t bit = (rest[i] | std::size_t{rest[i + 1]} << 8) * 37 % (packed.size() * 8);
        packed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      }
      decodeBothWays(packed, inStep * 64, outRoom);
      break;
    }
  }
  return 0;
}
