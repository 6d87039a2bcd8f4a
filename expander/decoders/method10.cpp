// DECODE10: the resumable decoder of method 10, step by step.
//
// Each code of the bit stream is a literal byte, a dictionary string or the
// end of data.  A string is unwound from its prefix chain onto the output
// stack, and the stack is written out through the run-length stage
// (method10_runs.h).  Only when the whole string has gone out is the
// dictionary updated (method10_learn.h).
//
// A call can stop in the middle of a code (no input left) or of a string or
// a repeat (no room left); the phase in STATEBLOCK says where, and the
// scalar state beside it holds what that place needs:
//
//   0  between codes                 1  before a code's flag bit
//   2  before a code's first bits    5  before a whole middle byte
//   6  before a code's last bits     3  bytes of a string still on the stack
//   4  copies of a repeat still due
//
// A byte of input counts as consumed only once all 8 of its bits are used,
// so a partly used byte is offered again by the next call.
//
// These steps can stop anywhere and take every code that needs care: the
// member's first, those near the end of the input or the room, those whose
// strings are long or hold a 90h.  The rest go through the fast loops
// (method10_fast.cpp), which the steps call between codes.
#include <cstddef>
#include <cstdint>

#include "expander/decoders/contract.h"
#include "expander/decoders/method10_code.h"
#include "expander/decoders/method10_fast.h"
#include "expander/decoders/method10_learn.h"
#include "expander/decoders/method10_runs.h"
#include "expander/decoders/method10_scan.h"
#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

namespace {

// What the decoder does after a step.
enum class Next { kGoOn, kStop, kDone };

class Decoder {
 public:
  Decoder(const std::uint8_t* input, std::uint16_t in_count, std::uint8_t* output,
          std::uint16_t out_count, State& state, bool last, FullLoop loop,
          std::uint64_t* kernel_codes)
      : c_{state, state.scalars, input, input + in_count, output, output + out_count},
        in_start_(input), out_start_(output), last_(last), loop_(loop), kernel_codes_(kernel_codes) {}

  std::uint16_t run(std::uint16_t* in_count, std::uint16_t* out_count) {
    Next next = resume();
    while (next == Next::kGoOn) next = between_codes();
    if (next == Next::kStop) c_.s.scalars = c_.v;
    *in_count = static_cast<std::uint16_t>(c_.in - in_start_);
    *out_count = static_cast<std::uint16_t>(c_.out - out_start_);
    return next == Next::kDone ? 1 : 0;
  }

 private:
  // Picks up where the previous call stopped.
  Next resume() {
    switch (v().phase) {
      case kFlagBit:
      case kFirstBits:
      case kMiddleByte:
      case kLastBits:
        return read_rest();
      case kStringOut:
      case kRepeatOut:
        return write_string() ? string_done() : Next::kStop;
      default:
        return Next::kGoOn;
    }
  }

  // ---- Phase 0, between codes ---------------------------------------------

  Next between_codes() {
    Scalars& v = this->v();
    if (v.previous_code != 0 && c_.in_end - c_.in >= 8 && c_.out_end - c_.out >= 8) {
      const FastEnd end = fast_codes(c_, loop_, kernel_codes_);
      if (end.what == FastEnd::kEndOfData) return Next::kDone;
      if (end.what == FastEnd::kCode) return take_code(end.code);
    }
    if (c_.out == c_.out_end) {
      // Stop: no room for the next code's string.
      v.phase = kBetweenCodes;
      return c_.in == c_.in_end && last_ ? Next::kDone : Next::kStop;
    }
    if (c_.in_end - c_.in >= 8) {
      // The code lies in one word, as the fast loops take it.
      const Code code = code_in(load_word(c_.in) >> v.bit_offset, v.mode, v.width);
      v.bit_offset += code.bits;
      c_.in += v.bit_offset >> 3;
      v.bit_offset = v.bit_offset & 7;
      return take_code(static_cast<int>(code.number));
    }
    v.bits = v.width;
    v.phase = v.mode == 0 ? kFirstBits : kFlagBit;
    return read_rest();
  }

  // ---- Reading a code in pieces, phases 1, 2, 5 and 6 -----------------------

  // Goes on with the code that the phase says is half read.  Wherever the
  // input runs out the call stops in that phase, or with the last input
  // offered ends the member.
  Next read_rest() {
    int code;
    if (!read_in_pieces(code)) return last_ ? Next::kDone : Next::kStop;
    return take_code(code);
  }

  // While a code is read in pieces, current_code holds the value gathered,
  // bits the number of its bits and bit_offset the bits still wanted.
  bool read_in_pieces(int& code) {
    Scalars& v = this->v();
    const std::uint8_t*& in = c_.in;
    switch (v.phase) {
      case kFlagBit:
        // Stop: no byte for the flag bit.
        if (in == c_.in_end) return false;
        v.flag_bit = (*in >> v.bit_offset) & 1;
        if (!v.flag_bit) v.bits = 8;
        ++v.bit_offset;
        if (v.bit_offset == 8) {
          v.bit_offset = 0;
          ++in;
        }
        v.phase = kFirstBits;
        [[fallthrough]];
      case kFirstBits: {
        // Stop: no byte for the first bits.
        if (in == c_.in_end) return false;
        const int unused = 8 - v.bit_offset;
        if (unused > v.bits) {
          // The whole value lies in this byte, which stays offered.
          const std::uint32_t value = (std::uint32_t{*in} >> v.bit_offset) & low_bits(v.bits);
          v.bit_offset += v.bits;
          v.phase = kBetweenCodes;
          code = code_number(value, v.mode, v.flag_bit != 0);
          return true;
        }
        v.current_code = *in >> v.bit_offset;
        ++in;
        v.bit_offset = v.bits - unused;
        v.bits = unused;
        v.phase = kMiddleByte;
        [[fallthrough]];
      }
      case kMiddleByte:
        if (v.bit_offset >= 8) {
          // Stop: no byte for the middle 8 bits.
          if (in == c_.in_end) return false;
          v.current_code = v.current_code | *in << v.bits;
          ++in;
          v.bits += 8;
          v.bit_offset -= 8;
        }
        v.phase = kLastBits;
        [[fallthrough]];
      case kLastBits:
        if (v.bit_offset > 0) {
          // Stop: no byte for the last bits.
          if (in == c_.in_end) return false;
          // The byte stays offered: bit_offset, the bits wanted, are the bits
          // of it now used.
          v.current_code = v.current_code | static_cast<int>(*in & low_bits(v.bit_offset)) << v.bits;
        }
        v.phase = kBetweenCodes;
        code = code_number(static_cast<std::uint16_t>(v.current_code), v.mode, v.flag_bit != 0);
        return true;
      default:
        return false;  // not reached: called only in the phases above
    }
  }

  // ---- A whole code --------------------------------------------------------

  Next take_code(int code) {
    if (code == 0) {
      c_.in = c_.in_end;  // the end of data takes the rest of the offered input
      return Next::kDone;
    }
    if (!push_string(code)) {
      // A chain that does not end within the stack leads back to itself: an
      // entry was replaced by a string made from its own.  Well-formed data
      // never send it; the member ends here like at the end of data.
      c_.in = c_.in_end;
      return Next::kDone;
    }
    return write_string() ? string_done() : Next::kStop;
  }

  // Unwinds the code's chain onto the stack, marking its entries as used.
  // A string code above h reads as the literal FFh.  False when the chain
  // does not end within the stack.
  bool push_string(int code) {
    Scalars& v = this->v();
    State& s = c_.s;
    if (code > v.highest) code = literal_code(0xFF);
    v.current_code = code;
    std::uint8_t* const floor = s.stack + 1;
    std::uint8_t* top = s.stack + kStackSize;
    int c = code;
    while (c > 0) {
      if (top == floor) return false;
      set_age(s.age, rounds(s), v.scan_position, c, kAgeUsed);
      *--top = s.suffix[c];
      c = s.prefix[c];
    }
    *--top = literal_byte(c);
    v.first_byte = *top;
    v.stack_depth = static_cast<int>(s.stack + kStackSize - top);
    c_.current_length = v.stack_depth;
    return true;
  }

  // Writes the stack through the run-length stage.  False when the room
  // ran out first; the phase then says whether a string or a repeat was
  // cut short.
  bool write_string() {
    Scalars& v = this->v();
    const int depth = v.stack_depth;
    const int taken = write_runs(c_.s.stack + (kStackSize - depth), depth, c_.out, c_.out_end, v);
    v.stack_depth = depth - taken;
    if (v.repeat_left > 0) {
      // Stop: copies of a repeat still due.
      v.phase = kRepeatOut;
      return false;
    }
    if (v.stack_depth > 0) {
      // Stop: bytes of the string still on the stack.
      v.phase = kStringOut;
      return false;
    }
    return true;
  }

  // The whole string has gone out: put its length guess right and update
  // the dictionary.  Then between codes again.
  Next string_done() {
    Scalars& v = this->v();
    State& s = c_.s;
    const int code = v.current_code;
    if (code > 0 && c_.current_length > 0) lengths(s)[code] = guess(c_.current_length);
    ReplacementScanner scanner(rounds(s));
    learn(s, v, scanner, code, static_cast<std::uint8_t>(v.first_byte), c_.current_length,
          c_.previous_length);
    rounds(s) = scanner.rounds();
    v.phase = kBetweenCodes;
    return Next::kGoOn;
  }

  Scalars& v() { return c_.v; }

  Call c_;
  const std::uint8_t* const in_start_;
  std::uint8_t* const out_start_;
  const bool last_;
  const FullLoop loop_;
  std::uint64_t* const kernel_codes_;
};

}  // namespace

std::uint16_t decode10(const std::uint8_t* input, std::uint16_t* in_count, std::uint8_t* output,
                       std::uint16_t* out_count, std::uint8_t* state, std::uint16_t last,
                       FullLoop loop, std::uint64_t* kernel_codes) {
  Decoder decoder(input, *in_count, output, *out_count, state_of(state), (last & 0xFF) != 0, loop,
                  kernel_codes);
  return decoder.run(in_count, out_count);
}

}  // namespace decoders::method10

namespace decoders {

using namespace method10;

void INIT10(std::uint8_t* state) {
  State& s = state_of(state);
  Scalars& v = s.scalars;
  v.width = 1;
  v.limit = width_limit(1, 1);
  v.mode = 1;
  v.highest = 0;
  v.previous_code = 0;
  v.scan_position = 1;
  v.stack_depth = 0;
  v.history_count = 0;
  v.history_position = 0;
  v.repeat_pending = 0;
  v.repeat_left = 0;
  v.bit_offset = 0;
  // A repeat before the member's first ordinary byte copies 00h.
  v.last_byte = 0;
  v.phase = kBetweenCodes;
  for (std::uint8_t& flag : s.history) flag = 0;
}

std::uint16_t DECODE10(const std::uint8_t* input, std::uint16_t* in_count,
                       std::uint8_t* output, std::uint16_t* out_count,
                       std::uint8_t* state, std::uint16_t last) {
  return decode10(input, in_count, output, out_count, state, last,
                  kernel_built() ? FullLoop::kKernel : FullLoop::kPortable);
}

}  // namespace decoders
