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
  int decode(const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
             std::uint16_t* out_count, bool last) {
    in_ = in;
    in_end_ = in + *in_count;
    out_ = out;
    out_end_ = out + *out_count;
    last_ = last;
    const bool done = run();
    *in_count = static_cast<std::uint16_t>(in_ - in);
    *out_count = static_cast<std::uint16_t>(out_ - out);
    return done ? 1 : 0;
  }

 private:
  // True when the member has ended, false when the call stops.
  bool run() {
    for (;;) {
      if (writing_) {
        if (!write_string()) return false;
        writing_ = false;
        model_.learn(code_, string_[0]);
      }
      if (!reading_) {
        if (out_ == out_end_) return in_ == in_end_ && last_;
        reading_ = true;
        flag_wanted_ = model_.mode() == 1;
        flag_ = false;
        wanted_ = model_.width();
        value_ = 0;
        got_ = 0;
      }
      int bit;
      if (flag_wanted_) {
        if (!take_bit(bit)) return last_;
        flag_wanted_ = false;
        flag_ = bit != 0;
        if (!flag_) wanted_ = 8;
      }
      while (got_ < wanted_) {
        if (!take_bit(bit)) return last_;
        value_ |= bit << got_++;
      }
      reading_ = false;
      int code;
      if (model_.mode() == 0) {
        code = value_ - 256;
      } else {
        code = flag_ ? value_ : literal_code(static_cast<std::uint8_t>(value_));
      }
      if (code == 0 || !unwind(code)) {
        in_ = in_end_;
        return true;
      }
      writing_ = true;
    }
  }

  bool take_bit(int& bit) {
    if (in_ == in_end_) return false;
    bit = (*in_ >> bit_offset_) & 1;
    if (++bit_offset_ == 8) {
      bit_offset_ = 0;
      ++in_;
    }
    return true;
  }

  // The string of code into string_; false for a chain that leads back to
  // itself, which no chain of more entries than the dictionary holds avoids.
  bool unwind(int code) {
    if (code > model_.highest()) code = literal_code(0xFF);
    code_ = code;
    std::vector<std::uint8_t> reversed;
    int c = code;
    while (c > 0) {
      if (reversed.size() == static_cast<std::size_t>(kMaxEntry)) return false;
      reversed.push_back(model_.suffix(c));
      c = model_.prefix(c);
    }
    reversed.push_back(literal_byte(c));
    model_.mark_used(code);
    string_.assign(reversed.rbegin(), reversed.rend());
    next_ = 0;
    return true;
  }

  // The run-length stage; false when the room runs out first.
  bool write_string() {
    for (;;) {
      if (repeat_left_ > 0) {
        if (out_ == out_end_) return false;
        *out_++ = last_byte_;
        --repeat_left_;
        continue;
      }
      if (next_ == string_.size()) return true;
      if (out_ == out_end_) return false;
      const std::uint8_t b = string_[next_++];
      if (repeat_pending_) {
        repeat_pending_ = false;
        if (b == 0) {
          *out_++ = kRepeatMark;
        } else {
          repeat_left_ = b - 1;
        }
      } else if (b == kRepeatMark) {
        repeat_pending_ = true;
      } else {
        *out_++ = b;
        last_byte_ = b;
      }
    }
  }

  encoders::method10::Model model_;
  // The code being read.
  bool reading_ = false, flag_wanted_ = false, flag_ = false;
  int wanted_ = 0, got_ = 0, value_ = 0;
  int bit_offset_ = 0;
  // The string being written, and the run-length stage.
  bool writing_ = false;
  int code_ = 0;
  std::vector<std::uint8_t> string_;
  std::size_t next_ = 0;
  bool repeat_pending_ = false;
  int repeat_left_ = 0;
  std::uint8_t last_byte_ = 0;  // a repeat before any ordinary byte copies 00h

  const std::uint8_t* in_ = nullptr;
  const std::uint8_t* in_end_ = nullptr;
  std::uint8_t* out_ = nullptr;
  std::uint8_t* out_end_ = nullptr;
  bool last_ = false;
};

}  // namespace decoders::method10::reference
