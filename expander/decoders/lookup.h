// The block decoders by method: the one lookup that the expander and the
// packer use.
#pragma once

#include <cstdint>

namespace decoders {

struct DECODER {
  void (*init)(std::uint8_t* state);
  std::uint16_t (*decode)(const std::uint8_t* input, std::uint16_t* in_count, std::uint8_t* output,
                          std::uint16_t* out_count, std::uint8_t* state, std::uint16_t last);
};

// The decoder of method 10 or 11, or nullptr for any other method (stored
// data need none; the rest are not expanded).
const DECODER* DECODERFOR(std::uint8_t method);

}  // namespace decoders
