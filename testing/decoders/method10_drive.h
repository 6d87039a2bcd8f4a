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
inline std::vector<std::uint8_t> fresh_state_block() {
  return std::vector<std::uint8_t>(kStateSize, 0xA5);
}

// Decodes stream, offering at most in_step bytes and out_room bytes of room per
// call; observe, if given, sees the state after every call.
inline Decoded decode_in_pieces(std::span<const std::uint8_t> stream, std::size_t in_step,
                              std::size_t out_room, std::vector<std::uint8_t>& block,
                              const std::function<void(const State&)>& observe = {}) {
  Decoded result;
  INIT10(block.data());
  std::vector<std::uint8_t> room(out_room);
  std::size_t offset = 0;
  // Every call either consumes input, writes output or ends the member, so
  // this bound only stops a decoder that has stopped making progress.
  const std::size_t max_calls = 64 * (stream.size() + 16) + 8 * (1u << 20);
  for (std::size_t calls = 0; calls < max_calls; ++calls) {
    const std::size_t offered = std::min({in_step, stream.size() - offset, std::size_t{0xFFFF}});
    std::uint16_t in_count = static_cast<std::uint16_t>(offered);
    std::uint16_t out_count = static_cast<std::uint16_t>(out_room);
    const std::uint16_t last = offset + offered == stream.size() ? 1 : 0;
    const std::uint16_t done =
        DECODE10(stream.data() + offset, &in_count, room.data(), &out_count, block.data(), last);
    if (in_count > offered || out_count > out_room) return result;  // caller sees the mismatch
    offset += in_count;
    result.consumed += in_count;
    result.output.insert(result.output.end(), room.begin(), room.begin() + out_count);
    if (observe) observe(state_of(block.data()));
    if (done == 1) {
      result.done = true;
      return result;
    }
  }
  return result;
}

inline Decoded decode_in_pieces(std::span<const std::uint8_t> stream, std::size_t in_step,
                              std::size_t out_room) {
  auto block = fresh_state_block();
  return decode_in_pieces(stream, in_step, out_room, block);
}

}  // namespace decoders::method10::testing
