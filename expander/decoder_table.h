// The decoders this stub carries, looked up by method.
#pragma once

#include <cstdint>

namespace expander {

struct DECODER {
  void (*init)(std::uint8_t* state);
  std::uint16_t (*decode)(const std::uint8_t* input, std::uint16_t* inCount, std::uint8_t* output,
                          std::uint16_t* outCount, std::uint8_t* state, std::uint16_t last);
};

// The decoder of method 10 or 11, or nullptr when this build has none for it
// (the member is then refused as an unsupported method).
const DECODER* DECODERFOR(std::uint8_t method);

}  // namespace expander
