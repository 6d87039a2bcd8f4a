// DECODE10 on arbitrary input against the plain model: at the split that
// the input chooses, the same result, counts and output on every call; it
// must stay inside its buffers and always come to an end.  Where the build
// has the x86-64 kernel, the kernel and the portable loop must also agree,
// STATEBLOCK included, after every call.  The first byte picks what the
// rest is:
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
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "expander/decoders/contract.h"
#include "expander/decoders/method10_fast.h"
#include "testing/decoders/method10_drive.h"
#include "testing/decoders/method10_lockstep.h"
#include "testing/decoders/method10_reference.h"
#include "packer/encoders/method10.h"

namespace {

namespace m10 = decoders::method10;
using Bytes = std::vector<std::uint8_t>;

m10::testing::Decode through(Bytes& block, m10::FullLoop loop) {
  return [&block, loop](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
                        std::uint16_t* out_count, bool last) {
    return m10::decode10(in, in_count, out, out_count, block.data(), last ? 1 : 0, loop);
  };
}

void compare(const Bytes& stream, const m10::testing::Split& split) {
  // STATEBLOCK in allocations of its own size, so that AddressSanitizer
  // sees any access past it.
  Bytes block = m10::testing::fresh_state_block();
  decoders::INIT10(block.data());
  auto model = std::make_unique<m10::reference::Decoder>();
  const m10::testing::Decode plain = [&model](const std::uint8_t* in, std::uint16_t* in_count,
                                               std::uint8_t* out, std::uint16_t* out_count, bool last) {
    return model->decode(in, in_count, out, out_count, last);
  };
  const m10::FullLoop normal = m10::kernel_built() ? m10::FullLoop::kKernel : m10::FullLoop::kPortable;
  if (!m10::testing::lockstep(stream, through(block, normal), plain, split).difference.empty()) std::abort();
  if (!m10::kernel_built()) return;
  Bytes kernel = m10::testing::fresh_state_block(), portable = m10::testing::fresh_state_block();
  decoders::INIT10(kernel.data());
  decoders::INIT10(portable.data());
  const auto same_state = [&] { return std::memcmp(kernel.data(), portable.data(), kernel.size()) == 0; };
  if (!m10::testing::lockstep(stream, through(kernel, m10::FullLoop::kKernel),
                              through(portable, m10::FullLoop::kPortable), split, same_state)
           .difference.empty()) {
    std::abort();
  }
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
  // Small pieces and rooms for a short stream, blocks for a long one.
  const std::size_t piece = 1 + data[1] % 16;
  const std::size_t room = 1 + (data[1] >> 4) * 97;
  const auto split = [&](std::size_t scale) {
    return m10::testing::random_split(data[1], piece * scale, room);
  };
  switch (data[0] % 3) {
    case 0:
      compare(Bytes(rest.begin(), rest.end()), split(1));
      break;
    case 1: {
      const Bytes plain = expand(rest);
      const Bytes packed = encoders::encode10(plain);
      if (m10::testing::decode_in_pieces(packed, piece * 512, 4096).output != plain) std::abort();
      compare(packed, split(512));
      break;
    }
    default: {
      Bytes packed = encoders::encode10(expand(rest));
      for (std::size_t i = 0; i + 1 < rest.size() && i < 16; i += 2) {
        const std::size_t bit = (rest[i] | std::size_t{rest[i + 1]} << 8) * 37 % (packed.size() * 8);
        packed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      }
      compare(packed, split(64));
      break;
    }
  }
  return 0;
}
