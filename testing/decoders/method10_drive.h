// Test driver for DECODE10: feeds a stream in pieces of a given size with a
// given output room per call (at most 65,535 of each, the counts being 16
// bits), as the contract allows, and gathers the output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "expander/decoders/contract.h"
#include "expander/decoders/method10_state.h"

namespace decoders::method10::testing {

struct Decoded {
  std::vector<std::uint8_t> output;
  bool done = false;          // a call gave 1
  std::size_t consumed = 0;   // input bytes reported consumed in all
};

// A fresh STATEBLOCK, as the expander allocates it (contents undefined;
// filled with a pattern so that nothing relies on zeroed memory).
inline std::vector<std::uint8_t> freshStateBlock() {
  return std::vector<std::uint8_t>(kStateSize, 0xA5);
}

// Decodes stream, offering at most inStep bytes and outRoom bytes of room per
// call; observe, if given, sees the state after every call.
inline Decoded decodeInPieces(std::span<const std::uint8_t> stream, std::size_t inStep,
                              std::size_t outRoom, std::vector<std::uint8_t>& block,
                              const std::function<void(const State&)>& observe = {}) {
  Decoded result;
  INIT10(block.data());
  std::vector<std::uint8_t> room(outRoom);
  std::size_t offset = 0;
  // Every call either consumes input, writes output or ends the member, so
  // this bound only stops a decoder that has stopped making progress.
  const std::size_t maxCalls = 64 * (stream.size() + 16) + 8 * (1u << 20);
  for (std::size_t calls = 0; calls < maxCalls; ++calls) {
    const std::size_t offered = std::min({inStep, stream.size() - offset, std::size_t{0xFFFF}});
    std::uint16_t inCount = static_cast<std::uint16_t>(offered);
    std::uint16_t outCount = static_cast<std::uint16_t>(outRoom);
    const std::uint16_t last = offset + offered == stream.size() ? 1 : 0;
    const std::uint16_t done =
        DECODE10(stream.data() + offset, &inCount, room.data(), &outCount, block.data(), last);
    if (inCount > offered || outCount > outRoom) return result;  // caller sees the mismatch
    offset += inCount;
    result.consumed += inCount;
    result.output.insert(result.output.end(), room.begin(), room.begin() + outCount);
    if (observe) observe(stateOf(block.data()));
    if (done == 1) {
      result.done = true;
      return result;
    }
  }
  return result;
}

inline Decoded decodeInPieces(std::span<const std::uint8_t> stream, std::size_t inStep,
                              std::size_t outRoom) {
  auto block = freshStateBlock();
  return decodeInPieces(stream, inStep, outRoom, block);
}

}  // namespace decoders::method10::testing
