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
  Decoder(const std::uint8_t* input, std::uint16_t inCount, std::uint8_t* output,
          std::uint16_t outCount, State& state, bool last, FullLoop loop,
          std::uint64_t* kernelCodes)
      : c_{state, state.scalars, input, input + inCount, output, output + outCount},
        inStart_(input), outStart_(output), last_(last), loop_(loop), kernelCodes_(kernelCodes) {}

  std::uint16_t run(std::uint16_t* inCount, std::uint16_t* outCount) {
    Next next = resume();
    while (next == Next::kGoOn) next = betweenCodes();
    if (next == Next::kStop) c_.s.scalars = c_.v;
    *inCount = static_cast<std::uint16_t>(c_.in - inStart_);
    *outCount = static_cast<std::uint16_t>(c_.out - outStart_);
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
        return readRest();
      case kStringOut:
      case kRepeatOut:
        return writeString() ? stringDone() : Next::kStop;
      default:
        return Next::kGoOn;
    }
  }

  // ---- Phase 0, between codes ---------------------------------------------

  Next betweenCodes() {
    Scalars& v = this->v();
    if (v.previousCode != 0 && c_.inEnd - c_.in >= 8 && c_.outEnd - c_.out >= 8) {
      const FastEnd end = fastCodes(c_, loop_, kernelCodes_);
      if (end.what == FastEnd::kEndOfData) return Next::kDone;
      if (end.what == FastEnd::kCode) return takeCode(end.code);
    }
    if (c_.out == c_.outEnd) {
      // Stop: no room for the next code's string.
      v.phase = kBetweenCodes;
      return c_.in == c_.inEnd && last_ ? Next::kDone : Next::kStop;
    }
    if (c_.inEnd - c_.in >= 8) {
      // The code lies in one word, as the fast loops take it.
      const Code code = codeIn(loadWord(c_.in) >> v.bitOffset, v.mode, v.width);
      v.bitOffset += code.bits;
      c_.in += v.bitOffset >> 3;
      v.bitOffset = v.bitOffset & 7;
      return takeCode(static_cast<int>(code.number));
    }
    v.bits = v.width;
    v.phase = v.mode == 0 ? kFirstBits : kFlagBit;
    return readRest();
  }

  // ---- Reading a code in pieces, phases 1, 2, 5 and 6 -----------------------

  // Goes on with the code that the phase says is half read.  Wherever the
  // input runs out the call stops in that phase, or with the last input
  // offered ends the member.
  Next readRest() {
    int code;
    if (!readInPieces(code)) return last_ ? Next::kDone : Next::kStop;
    return takeCode(code);
  }

  // While a code is read in pieces, currentCode holds the value gathered,
  // bits the number of its bits and bitOffset the bits still wanted.
  bool readInPieces(int& code) {
    Scalars& v = this->v();
    const std::uint8_t*& in = c_.in;
    switch (v.phase) {
      case kFlagBit:
        // Stop: no byte for the flag bit.
        if (in == c_.inEnd) return false;
        v.flagBit = (*in >> v.bitOffset) & 1;
        if (!v.flagBit) v.bits = 8;
        ++v.bitOffset;
        if (v.bitOffset == 8) {
          v.bitOffset = 0;
          ++in;
        }
        v.phase = kFirstBits;
        [[fallthrough]];
      case kFirstBits: {
        // Stop: no byte for the first bits.
        if (in == c_.inEnd) return false;
        const int unused = 8 - v.bitOffset;
        if (unused > v.bits) {
          // The whole value lies in this byte, which stays offered.
          const std::uint32_t value = (std::uint32_t{*in} >> v.bitOffset) & lowBits(v.bits);
          v.bitOffset += v.bits;
          v.phase = kBetweenCodes;
          code = codeNumber(value, v.mode, v.flagBit != 0);
          return true;
        }
        v.currentCode = *in >> v.bitOffset;
        ++in;
        v.bitOffset = v.bits - unused;
        v.bits = unused;
        v.phase = kMiddleByte;
        [[fallthrough]];
      }
      case kMiddleByte:
        if (v.bitOffset >= 8) {
          // Stop: no byte for the middle 8 bits.
          if (in == c_.inEnd) return false;
          v.currentCode = v.currentCode | *in << v.bits;
          ++in;
          v.bits += 8;
          v.bitOffset -= 8;
        }
        v.phase = kLastBits;
        [[fallthrough]];
      case kLastBits:
        if (v.bitOffset > 0) {
          // Stop: no byte for the last bits.
          if (in == c_.inEnd) return false;
          // The byte stays offered: bitOffset, the bits wanted, are the bits
          // of it now used.
          v.currentCode = v.currentCode | static_cast<int>(*in & lowBits(v.bitOffset)) << v.bits;
        }
        v.phase = kBetweenCodes;
        code = codeNumber(static_cast<std::uint16_t>(v.currentCode), v.mode, v.flagBit != 0);
        return true;
      default:
        return false;  // not reached: called only in the phases above
    }
  }

  // ---- A whole code --------------------------------------------------------

  Next takeCode(int code) {
    if (code == 0) {
      c_.in = c_.inEnd;  // the end of data takes the rest of the offered input
      return Next::kDone;
    }
    if (!pushString(code)) {
      // A chain that does not end within the stack leads back to itself: an
      // entry was replaced by a string made from its own.  Well-formed data
      // never send it; the member ends here like at the end of data.
      c_.in = c_.inEnd;
      return Next::kDone;
    }
    return writeString() ? stringDone() : Next::kStop;
  }

  // Unwinds the code's chain onto the stack, marking its entries as used.
  // A string code above h reads as the literal FFh.  False when the chain
  // does not end within the stack.
  bool pushString(int code) {
    Scalars& v = this->v();
    State& s = c_.s;
    if (code > v.highest) code = literalCode(0xFF);
    v.currentCode = code;
    std::uint8_t* const floor = s.stack + 1;
    std::uint8_t* top = s.stack + kStackSize;
    int c = code;
    while (c > 0) {
      if (top == floor) return false;
      setAge(s.age, rounds(s), v.scanPosition, c, kAgeUsed);
      *--top = s.suffix[c];
      c = s.prefix[c];
    }
    *--top = literalByte(c);
    v.firstByte = *top;
    v.stackDepth = static_cast<int>(s.stack + kStackSize - top);
    c_.currentLength = v.stackDepth;
    return true;
  }

  // Writes the stack through the run-length stage.  False when the room
  // ran out first; the phase then says whether a string or a repeat was
  // cut short.
  bool writeString() {
    Scalars& v = this->v();
    const int depth = v.stackDepth;
    const int taken = writeRuns(c_.s.stack + (kStackSize - depth), depth, c_.out, c_.outEnd, v);
    v.stackDepth = depth - taken;
    if (v.repeatLeft > 0) {
      // Stop: copies of a repeat still due.
      v.phase = kRepeatOut;
      return false;
    }
    if (v.stackDepth > 0) {
      // Stop: bytes of the string still on the stack.
      v.phase = kStringOut;
      return false;
    }
    return true;
  }

  // The whole string has gone out: put its length guess right and update
  // the dictionary.  Then between codes again.
  Next stringDone() {
    Scalars& v = this->v();
    State& s = c_.s;
    const int code = v.currentCode;
    if (code > 0 && c_.currentLength > 0) lengths(s)[code] = guess(c_.currentLength);
    ReplacementScanner scanner(rounds(s));
    learn(s, v, scanner, code, static_cast<std::uint8_t>(v.firstByte), c_.currentLength,
          c_.previousLength);
    rounds(s) = scanner.rounds();
    v.phase = kBetweenCodes;
    return Next::kGoOn;
  }

  Scalars& v() { return c_.v; }

  Call c_;
  const std::uint8_t* const inStart_;
  std::uint8_t* const outStart_;
  const bool last_;
  const FullLoop loop_;
  std::uint64_t* const kernelCodes_;
};

}  // namespace

std::uint16_t decode10(const std::uint8_t* input, std::uint16_t* inCount, std::uint8_t* output,
                       std::uint16_t* outCount, std::uint8_t* state, std::uint16_t last,
                       FullLoop loop, std::uint64_t* kernelCodes) {
  Decoder decoder(input, *inCount, output, *outCount, stateOf(state), (last & 0xFF) != 0, loop,
                  kernelCodes);
  return decoder.run(inCount, outCount);
}

}  // namespace decoders::method10

namespace decoders {

using namespace method10;

void INIT10(std::uint8_t* state) {
  State& s = stateOf(state);
  Scalars& v = s.scalars;
  v.width = 1;
  v.limit = widthLimit(1, 1);
  v.mode = 1;
  v.highest = 0;
  v.previousCode = 0;
  v.scanPosition = 1;
  v.stackDepth = 0;
  v.historyCount = 0;
  v.historyPosition = 0;
  v.repeatPending = 0;
  v.repeatLeft = 0;
  v.bitOffset = 0;
  // A repeat before the member's first ordinary byte copies 00h.
  v.lastByte = 0;
  v.phase = kBetweenCodes;
  for (std::uint8_t& flag : s.history) flag = 0;
}

std::uint16_t DECODE10(const std::uint8_t* input, std::uint16_t* inCount,
                       std::uint8_t* output, std::uint16_t* outCount,
                       std::uint8_t* state, std::uint16_t last) {
  return decode10(input, inCount, output, outCount, state, last,
                  kernelBuilt() ? FullLoop::kKernel : FullLoop::kPortable);
}

}  // namespace decoders
