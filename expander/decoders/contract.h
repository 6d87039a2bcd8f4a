// The call contract shared by the two block decoders.
//
// The extraction loop hands a decoder whatever packed input it holds and
// whatever output room it has; the decoder goes as far as both allow, keeps
// everything it needs in STATEBLOCK and resumes there on the next call.
//
//   input     first input byte not yet consumed (unchanged on return)
//   in_count   in: bytes available at input;  out: bytes consumed from input
//   output    where this call's output goes (unchanged on return)
//   out_count  in: room at output;            out: bytes written from output on
//   state     the member's STATEBLOCK
//   last      1 when no input of this member follows the bytes offered now
//
// The result is 1 when the member is finished, 0 when the decoder is to be
// called again.  Before a member's first call the caller runs the method's
// initialiser.  The caller offers at least one byte of room (method 10) or at
// least 256 bytes (method 11), offers at least one input byte unless last is
// 1, and after offering the member's last byte keeps calling, with no input
// if need be, until the result is 1.  Neither decoder reads earlier output
// from the caller's memory, so the output buffer may be reused between calls.
// The decoders use no system services and touch only the memory their
// arguments point to, STATEBLOCK and their own constant tables.
#pragma once

#include <cstdint>

namespace decoders {

// Size of STATEBLOCK in bytes: what method 10 needs, the larger of the two.
inline constexpr std::uint16_t kStateSize = 40214;

std::uint16_t STATESIZE();

void INIT11(std::uint8_t* state);
std::uint16_t DECODE11(const std::uint8_t* input, std::uint16_t* in_count,
                       std::uint8_t* output, std::uint16_t* out_count,
                       std::uint8_t* state, std::uint16_t last);

void INIT10(std::uint8_t* state);
std::uint16_t DECODE10(const std::uint8_t* input, std::uint16_t* in_count,
                       std::uint8_t* output, std::uint16_t* out_count,
                       std::uint8_t* state, std::uint16_t last);

}  // namespace decoders
