/*
 * Maps a method number to its initialiser and decoder; the pairs are static, so the returned
 * pointer stays valid after the call.
 */
#include "expander/decoder_table.h"

#include "expander/archive/header.h"
#include "expander/decoders/contract.h"

namespace expander {

const DECODER* DECODERFOR(std::uint8_t method) {
  static constexpr DECODER kMethod10{decoders::INIT10, decoders::DECODE10};
  if (method == archive::kMethod10) return &kMethod10;
  static constexpr DECODER kMethod11{decoders::INIT11, decoders::DECODE11};
  if (method == archive::kMethod11) return &kMethod11;
  return nullptr;
}

}  // namespace expander
