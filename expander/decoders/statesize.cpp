/*
 * Hands out the constant kStateSize through a call without arguments.
 */
#include "expander/decoders/contract.h"

namespace decoders {

std::uint16_t STATESIZE() { return kStateSize; }

}  // namespace decoders
