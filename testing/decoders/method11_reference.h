// A plain model of DECODE11 for tests and fuzzing: the format's algorithm
// step by step, with a 16-bit bit buffer refilled the narrow way, one bit
// per step through the tree, byte-by-byte match copies and the window moved
// after every call.  The real decoder must give the same output at every
// split of input and output; only its input accounting may run ahead, as its
// bit buffer is wider.
//
// Like the real decoder it ends the member on a count below 2 or above 629,
// a width of 0 or above 16, a pair outside the table and a symbol above 509;
// and the zero bits that stand in for missing input with the last block in
// hand only complete the distance field in hand.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "expander/decoders/method11_format.h"

namespace decoders::method11::reference {

class Decoder {
 public:
  // Same arguments and result as DECODE11.
  int decode(const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
             std::uint16_t* out_count, bool last) {
    in_ = in;
    in_end_ = in + *in_count;
    in_start_ = in;
    out_ = out;
    out_start_ = out;
    out_end_ = out + *out_count;
    last_ = last;
    const bool done = run();
    const auto m = static_cast<std::size_t>(out_ - out_start_);
    if (!done) {
      std::array<std::uint8_t, kWindowSize> moved{};
      for (std::size_t i = 0; i < kWindowSize; ++i) {
        const std::size_t from = i + m;  // index in window followed by output
        moved[i] = from < kWindowSize ? window_[from] : out_start_[from - kWindowSize];
      }
      window_ = moved;
    }
    position_ = static_cast<std::uint16_t>(std::min<std::size_t>(0xFFFF, position_ + m));
    *in_count = static_cast<std::uint16_t>(in_ - in_start_);
    *out_count = static_cast<std::uint16_t>(m);
    return done ? 1 : 0;
  }

 private:
  bool more() const { return in_ != in_end_; }

  bool run() {
    switch (phase_) {
      case 0:
        if (!more()) return last_;
        count_ = *in_++;
        phase_ = 1;
        [[fallthrough]];
      case 1:
        if (!more()) return last_;
        count_ = static_cast<std::uint16_t>(count_ | *in_++ << 8);
        if (count_ > kMaxCount || count_ < 2) return true;
        phase_ = 2;
        [[fallthrough]];
      case 2:
        if (!more()) return last_;
        width_ = *in_++;
        if (width_ == 0 || width_ > kMaxWidth) return true;
        entries_ = 0;
        offset_ = 0;
        kept_ = 0;
        phase_ = 3;
        [[fallthrough]];
      case 3:
        if (!table()) return last_;
        pair_ = count_ - 2;
        phase_ = 4;
        [[fallthrough]];
      default:
        return codes();
    }
  }

  bool table() {
    while (entries_ < count_) {
      while (kept_ * 8 - offset_ < width_ && more()) keep_[kept_++] = *in_++;
      if (kept_ * 8 - offset_ < width_) return false;
      const std::uint32_t all = keep_[0] | keep_[1] << 8 | keep_[2] << 16;
      tree_[entries_++] = static_cast<std::uint16_t>((all >> offset_) & ((1u << width_) - 1));
      offset_ += width_;
      const int whole = offset_ / 8;
      for (int i = 0; i + whole < 3; ++i) keep_[i] = keep_[i + whole];
      kept_ -= whole;
      offset_ %= 8;
    }
    for (int i = 0; i < count_; ++i) {
      const int v = tree_[i];
      if (v < count_) {
        tree_[i] = static_cast<std::uint16_t>(v + 1 < count_ ? v : 0x8000 | 511);
      } else {
        tree_[i] = static_cast<std::uint16_t>(0x8000 | std::min(v - count_, 511));
      }
    }
    window_.fill(kWindowFill);
    buf_ = 0;
    bits_ = 0;
    zeros_ = 0;
    if (offset_ != 0) {
      buf_ = keep_[0] >> offset_;
      bits_ = 8 - offset_;
    } else if (more()) {
      buf_ = *in_++;
      bits_ = 8;
    }
    return true;
  }

  void drop(int n) {
    buf_ >>= n;
    bits_ -= n;
    zeros_ = std::min(zeros_, bits_);
  }
  // Places the next input byte above the bits held, or 8 zero bits with the
  // last block in hand; false when the call must stop.
  bool byte_or_zeros() {
    if (more()) {
      buf_ |= static_cast<std::uint32_t>(*in_++) << bits_;
    } else if (last_) {
      zeros_ += 8;
    } else {
      return false;
    }
    bits_ += 8;
    return true;
  }

  // The code loop, phases 4 to 8.
  bool codes() {
    for (;;) {
      if (phase_ == 4 || phase_ == 5) {
        if (out_ == out_end_) return false;
        phase_ = 4;
        int symbol = -1;
        while (symbol < 0) {
          if (bits_ == 0) {
            if (in_end_ - in_ >= 2) {
              buf_ = static_cast<std::uint32_t>(in_[0] | in_[1] << 8);
              in_ += 2;
              bits_ = 16;
            } else if (more()) {
              buf_ = *in_++;
              bits_ = 8;
            } else {
              return last_;
            }
          }
          if (bits_ == zeros_) return true;  // only stand-in bits are left
          const std::uint16_t e = tree_[pair_ + (buf_ & 1)];
          drop(1);
          if (e & 0x8000) {
            symbol = e & 0x1FF;
          } else {
            pair_ = e;
          }
        }
        pair_ = count_ - 2;
        if (symbol < 256) {
          *out_++ = static_cast<std::uint8_t>(symbol);
          if (out_ == out_end_) {
            phase_ = 5;
            return false;
          }
          continue;
        }
        if (symbol == kEndOfData || symbol > kLastSymbol) return true;
        length_ = match_length(symbol);
        phase_ = 7;
      }
      if (phase_ == 7) {
        if (bits_ < 8 && !byte_or_zeros()) return false;
        phase_ = 6;
      }
      if (phase_ == 6) {
        if (out_end_ - out_ <= length_) return false;
        const UpperCode u = kUpperLookup[buf_ & 0xFF];
        upper_ = u.bits;
        drop(u.length);
        phase_ = 8;
      }
      // phase 8
      const std::uint32_t p = std::min<std::uint32_t>(0xFFFF, position_ + static_cast<std::uint32_t>(out_ - out_start_));
      const int n = low_bits(p);
      if (bits_ < n && !byte_or_zeros()) return false;
      const int low = static_cast<int>(buf_ & ((1u << n) - 1));
      drop(n);
      const int distance = (upper_ << n) + low + 1;
      for (int i = 0; i < length_; ++i, ++out_) {
        const std::ptrdiff_t from = (out_ - out_start_) - distance;
        *out_ = from >= 0 ? out_start_[from] : window_[static_cast<std::size_t>(kWindowSize + from)];
      }
      phase_ = 4;
    }
  }

  std::array<std::uint8_t, kWindowSize> window_{};
  std::array<std::uint16_t, kMaxCount> tree_{};
  std::uint16_t count_ = 0;
  std::uint16_t position_ = kFirstPosition;
  int phase_ = 0;
  int width_ = 0, entries_ = 0, offset_ = 0, kept_ = 0;
  std::array<std::uint8_t, 3> keep_{};
  std::uint32_t buf_ = 0;
  int bits_ = 0;
  int zeros_ = 0;  // stand-in zero bits at the top of the buffer
  int pair_ = 0, length_ = 0, upper_ = 0;
  const std::uint8_t* in_ = nullptr;
  const std::uint8_t* in_end_ = nullptr;
  const std::uint8_t* in_start_ = nullptr;
  std::uint8_t* out_ = nullptr;
  std::uint8_t* out_start_ = nullptr;
  std::uint8_t* out_end_ = nullptr;
  bool last_ = false;
};

}  // namespace decoders::method11::reference
