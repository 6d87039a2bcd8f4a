/*
 * Picks the initialiser and decoder for a method from two constants with static storage, so
 * callers have nothing to free.
 */
#include "expander/decoders/lookup.h"

#include "expander/archive/header.h"
#include "expander/decoders/contract.h"

namespace decoders {
namespace {

constexpr DECODER kDecoder10{INIT10, DECODE10};
constexpr DECODER kDecoder11{INIT11, DECODE11};

}  // namespace

const DECODER* DECODERFOR(std::uint8_t method) {
  if (method == archive::kMethod10) return &kDecoder10;
  if (method == archive::kMethod11) return &kDecoder11;
  return nullptr;
}

}  // namespace decoders
