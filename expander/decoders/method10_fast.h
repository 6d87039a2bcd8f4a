// Method 10: what the careful steps (method10.cpp) and the fast loops
// (method10_fast.cpp) share about one call, and DECODE10 with the loop for
// a full dictionary in mode 0 chosen, so that a test can run the assembly
// kernel and the portable loop side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// One call of DECODE10: the offered input and room, and the member's state.
struct Call {
  State& s;
  Scalars v;  // copied in whole at the start, back whenever the call stops
  const std::uint8_t* in;
  const std::uint8_t* const in_end;
  std::uint8_t* out;
  std::uint8_t* const out_end;
  // String lengths of the previous and the current code, 0 when unknown;
  // they feed the length guesses and are not kept between calls.
  std::ptrdiff_t previous_length = 0, current_length = 0;
};

// Which loop decodes a full dictionary in mode 0.  DECODE10 takes the
// kernel where the build has it; the portable loop is there in every build,
// in the stub's (NEV_METHOD10_KERNEL_ONLY) as the loop for a growing
// dictionary, which does the same codes.
enum class FullLoop { kPortable, kKernel };
bool kernel_built();

// Where the fast loops left the call.
struct FastEnd {
  enum What {
    kBoundary,   // at a code boundary, with too little input or room left
    kCode,       // code has been read; the careful steps take it
    kEndOfData,  // the end-of-data code, all offered input consumed
  } what;
  int code;
};

// Decodes code after code while at least 8 input bytes and 8 bytes of room
// are left; called between codes from the member's second code on.
// kernel_codes, if given, counts the codes the kernel decoded.
FastEnd fast_codes(Call& c, FullLoop loop, std::uint64_t* kernel_codes);

// DECODE10 with the loop chosen.
std::uint16_t decode10(const std::uint8_t* input, std::uint16_t* in_count, std::uint8_t* output,
                       std::uint16_t* out_count, std::uint8_t* state, std::uint16_t last,
                       FullLoop loop, std::uint64_t* kernel_codes = nullptr);

}  // namespace decoders::method10
