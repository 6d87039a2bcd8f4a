// DECODE11 on arbitrary bytes in arbitrary splits, against the plain model.
//
// The first bytes of the fuzzer's input choose the split (input piece sizes
// and output room per call); the rest is the packed member.  Under
// AddressSanitizer the decoder must stay inside the offered buffers and
// STATEBLOCK (the offered room is exact, the state block its own allocation),
// end every member, and give the model's output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testing/decoders/method11_reference.h"
#include "testing/decoders/method11_streams.h"

namespace m11 = decoders::method11;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t piece = 1 + data[0] % 64;            // input bytes per block
  const std::uint16_t room = static_cast<std::uint16_t>(256 + (data[1] | data[2] << 8) % 3841);
  const bool varyRoom = (data[3] & 1) != 0;
  const std::vector<std::uint8_t> packed(data + 4, data + size);

  auto roomOf = [&](int call) {
    return varyRoom ? static_cast<std::uint16_t>(256 + (room * (call + 1)) % 3841) : room;
  };
  std::vector<std::uint8_t> block;
  const m11::testing::Decoded got =
      m11::testing::drive(m11::testing::realDecoder(block), packed, [&](int) { return piece; }, roomOf);

  m11::reference::Decoder model;
  const m11::testing::Decoded want = m11::testing::drive(
      [&model](const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out, std::uint16_t* outCount,
               bool last) { return model.decode(in, inCount, out, outCount, last); },
      packed, [](int) { return std::size_t{65024}; }, [](int) { return std::uint16_t{4096}; });

  if (got.result != 1 || want.result != 1 || got.output != want.output) std::abort();
  return 0;
}
