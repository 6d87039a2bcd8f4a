// A plain model of DECODE10 for tests and fuzzing: one bit at a time from
// the input, the string of each code built in a vector from its chain, the
// run-length stage one byte at a time, and the dictionary kept by the
// encoder's own mirror of it (encoders::method10::Model), with plain ages
// and a plain replacement scan.  It follows the call contract as DECODE10
// does, input accounting included (a byte is consumed once all 8 of its
// bits are used), so the real decoder must give the same result, consumed
// and written counts and output on every call, whatever the split.
//
// Like the real decoder it reads a string code above h as the literal FFh,
// and ends the member, taking all offered input, at a chain that leads back
// to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expander/decoders/method10_state.h"
#include "packer/encoders/method10_model.h"

namespace decoders::method10::reference {

class Decoder {
 public:
  // Same arguments and result as DECODE10.
  int decode(const std::uint8_t* in, std::uint16_t* inCount, std::uint8_t* out,
             std::uint16_t* outCount, bool last) {
    in_ = in;
    inEnd_ = in + *inCount;
    out_ = out;
    outEnd_ = out + *outCount;
    last_ = last;
    const bool done = run();
    *inCount = static_cast<std::uint16_t>(in_ - in);
    *outCount = static_cast<std::uint16_t>(out_ - out);
    return done ? 1 : 0;
  }

 private:
  // True when the member has ended, false when the call stops.
  bool run() {
    for (;;) {
      if (writing_) {
        if (!writeString()) return false;
        writing_ = false;
        model_.learn(code_, string_[0]);
      }
      if (!reading_) {
        if (out_ == outEnd_) return in_ == inEnd_ && last_;
        reading_ = true;
        flagWanted_ = model_.mode() == 1;
        flag_ = false;
        wanted_ = model_.width();
        value_ = 0;
        got_ = 0;
      }
      int bit;
      if (flagWanted_) {
        if (!takeBit(bit)) return last_;
        flagWanted_ = false;
        flag_ = bit != 0;
        if (!flag_) wanted_ = 8;
      }
      while (got_ < wanted_) {
        if (!takeBit(bit)) return last_;
        value_ |= bit << got_++;
      }
      reading_ = false;
      int code;
      if (model_.mode() == 0) {
        code = value_ - 256;
      } else {
        code = flag_ ? value_ : literalCode(static_cast<std::uint8_t>(value_));
      }
      if (code == 0 || !unwind(code)) {
        in_ = inEnd_;
        return true;
      }
      writing_ = true;
    }
  }

  bool takeBit(int& bit) {
    if (in_ == inEnd_) return false;
    bit = (*in_ >> bitOffset_) & 1;
    if (++bitOffset_ == 8) {
      bitOffset_ = 0;
      ++in_;
    }
    return true;
  }

  // The string of code into string_; false for a chain that leads back to
  // itself, which no chain of more entries than the dictionary holds avoids.
  bool unwind(int code) {
    if (code > model_.highest()) code = literalCode(0xFF);
    code_ = code;
    std::vector<std::uint8_t> reversed;
    int c = code;
    while (c > 0) {
      if (reversed.size() == static_cast<std::size_t>(kMaxEntry)) return false;
      reversed.push_back(model_.suffix(c));
      c = model_.prefix(c);
    }
    reversed.push_back(literalByte(c));
    model_.markUsed(code);
    string_.assign(reversed.rbegin(), reversed.rend());
    next_ = 0;
    return true;
  }

  // The run-length stage; false when the room runs out first.
  bool writeString() {
    for (;;) {
      if (repeatLeft_ > 0) {
        if (out_ == outEnd_) return false;
        *out_++ = lastByte_;
        --repeatLeft_;
        continue;
      }
      if (next_ == string_.size()) return true;
      if (out_ == outEnd_) return false;
      const std::uint8_t b = string_[next_++];
      if (repeatPending_) {
        repeatPending_ = false;
        if (b == 0) {
          *out_++ = kRepeatMark;
        } else {
          repeatLeft_ = b - 1;
        }
      } else if (b == kRepeatMark) {
        repeatPending_ = true;
      } else {
        *out_++ = b;
        lastByte_ = b;
      }
    }
  }

  encoders::method10::Model model_;
  // The code being read.
  bool reading_ = false, flagWanted_ = false, flag_ = false;
  int wanted_ = 0, got_ = 0, value_ = 0;
  int bitOffset_ = 0;
  // The string being written, and the run-length stage.
  bool writing_ = false;
  int code_ = 0;
  std::vector<std::uint8_t> string_;
  std::size_t next_ = 0;
  bool repeatPending_ = false;
  int repeatLeft_ = 0;
  std::uint8_t lastByte_ = 0;  // a repeat before any ordinary byte copies 00h

  const std::uint8_t* in_ = nullptr;
  const std::uint8_t* inEnd_ = nullptr;
  std::uint8_t* out_ = nullptr;
  std::uint8_t* outEnd_ = nullptr;
  bool last_ = false;
};

}  // namespace decoders::method10::reference
