// INIT11 and DECODE11: the resumable decoder of method 11.
//
// The header (count, width, tree table) is read byte by byte; once it is
// complete the tree is converted, the window is filled with spaces and the
// look-up table is built.  The code loop then reads symbols through the
// table, a 64-bit bit buffer feeding it, and copies matches straight into the
// offered output, from the window for the bytes before this call's output.
//
// A call stops when the input runs out inside a symbol's code or before a
// match's distance field, or when the room left is too small for the next
// literal or match; it then saves the phase and brings the window up to date.
// Every byte moved into the bit buffer counts as consumed; its unused bits
// travel in the state.
//
// Only real input bits decode symbols.  With the last block in hand, missing
// bits read as zeros while a distance field is completed, so a cut-short
// match is still copied; the code loop never decodes those stand-in bits as
// a further symbol, and ends the member once it needs a bit that is not there.
#include <algorithm>
#include <array>
#include <cstring>

#include "expander/decoders/contract.h"
#include "expander/decoders/method11_fast.h"
#include "expander/decoders/method11_state.h"

namespace decoders {

using namespace method11;

namespace {

constexpr int kMaxBits = 63;  // the bit buffer never holds a 64th bit

class Decoder {
 public:
  Decoder(const std::uint8_t* input, std::uint16_t in_count, std::uint8_t* output,
          std::uint16_t out_count, std::uint8_t* block, bool last)
      : s_(state_of(block)), fast_(fast_of(block)), in_(input), in_end_(input + in_count),
        in_start_(input), out_(output), out_end_(output + out_count), out_start_(output),
        last_(last) {
    bits_ = s_.bit_buffer | static_cast<std::uint64_t>(fast_.bit_buffer_high[0]) << 16 |
            static_cast<std::uint64_t>(fast_.bit_buffer_high[1]) << 32 |
            static_cast<std::uint64_t>(fast_.bit_buffer_high[2]) << 48;
    count_ = std::clamp<int>(s_.bit_count, 0, kMaxBits);
  }

  std::uint16_t run(std::uint16_t* in_count, std::uint16_t* out_count) {
    const bool done = decode();
    const auto produced = static_cast<std::uint16_t>(out_ - out_start_);
    if (!done) save();
    s_.position = static_cast<std::uint16_t>(std::min<unsigned>(0xFFFF, s_.position + produced));
    *in_count = static_cast<std::uint16_t>(in_ - in_start_);
    *out_count = produced;
    return done ? 1 : 0;
  }

 private:
  // Runs until the member ends (true) or the call must stop (false).
  bool decode() {
    switch (s_.phase) {
      case kCountLow:
        if (in_ == in_end_) return last_;
        s_.count = *in_++;
        s_.phase = kCountHigh;
        [[fallthrough]];
      case kCountHigh:
        if (in_ == in_end_) return last_;
        s_.count = static_cast<std::uint16_t>(s_.count | *in_++ << 8);
        // Too many entries, or too few for a root pair, end the member.
        if (s_.count > kMaxCount || s_.count < 2) return true;
        s_.phase = kWidth;
        [[fallthrough]];
      case kWidth: {
        if (in_ == in_end_) return last_;
        const std::uint8_t width = *in_++;
        if (width == 0 || width > kMaxWidth) return true;
        s_.step_value = static_cast<std::uint16_t>(width << 8);
        s_.step_value2 = 0;
        bits_ = 0;
        count_ = 0;
        s_.phase = kTable;
      }
        [[fallthrough]];
      case kTable:
        if (!read_table()) return last_;
        complete_header();
        s_.phase = kCode;
        s_.step_value = root();
        [[fallthrough]];
      case kCode:
      case kDistance:
        return code_loop();
      default:
        return true;  // a phase no call leaves behind: nothing to go on with
    }
  }

  std::uint16_t root() const { return static_cast<std::uint16_t>(s_.count - 2); }

  // --- The bit buffer ---------------------------------------------------

  // Moves one input byte above the bits held; false when none is left.
  bool refill_byte() {
    if (in_ == in_end_) return false;
    bits_ |= static_cast<std::uint64_t>(*in_++) << count_;
    count_ += 8;
    return true;
  }
  void refill_bytes() {
    while (count_ <= kMaxBits - 8 && refill_byte()) {
    }
  }
  // Drops n bits; bits that were never there are the stand-in zeros of a
  // distance field with the last block in hand.
  void drop(int n) {
    if (n >= count_) {
      bits_ = 0;
      count_ = 0;
    } else {
      bits_ >>= n;
      count_ -= n;
    }
  }

  // --- The header -------------------------------------------------------

  // Reads the entries still due; false when the input runs out first.
  [[gnu::cold]] bool read_table() {
    const int width = s_.step_value >> 8;
    const auto mask = static_cast<std::uint32_t>((1u << width) - 1);
    while (s_.step_value2 < s_.count) {
      while (count_ < width) {
        if (!refill_byte()) return false;
      }
      s_.tree[s_.step_value2++] = static_cast<std::uint16_t>(bits_ & mask);
      drop(width);
    }
    return true;
  }

  // Turns the raw entries into pairs and leaves, fills the window with spaces
  // and builds the look-up table.
  [[gnu::cold]] void complete_header() {
    const std::uint16_t count = s_.count;
    for (int i = 0; i < count; ++i) {
      const std::uint16_t v = s_.tree[i];
      if (v < count) {
        // A pair must lie inside the table; one that does not ends the member
        // when it is reached, like a symbol of no meaning.
        s_.tree[i] = v + 1 < count ? v : static_cast<std::uint16_t>(kLeaf | kBadSymbol);
      } else {
        const int symbol = v - count;
        s_.tree[i] = static_cast<std::uint16_t>(kLeaf | (symbol <= kLastSymbol ? symbol : kBadSymbol));
      }
    }
    std::memset(s_.window, kWindowFill, sizeof s_.window);
    s_.step_value2 = root();
    build_lookup(s_, fast_);
  }

  // --- The code loop ----------------------------------------------------

  enum class Symbol { kTaken, kEnd, kStop };

  bool code_loop() {
    for (;;) {
      if (s_.phase == kDistance) {
        const Symbol r = match(s_.step_value);
        if (r != Symbol::kTaken) return r == Symbol::kEnd;
        s_.phase = kCode;
        s_.step_value = root();
      }
      // Until P reaches 4,096, which takes the first 4,036 bytes, the careful
      // steps work out each distance's number of low bits.
      if (s_.step_value == root() && position() >= 4096 && in_end_ - in_ >= 8 &&
          out_end_ - out_ >= kFastRoom) {
        // Where it stops, at least one careful step follows: the one it
        // could not take.
        if (run_fast_loop()) return true;
        if (s_.phase == kDistance) continue;
      }
      if (out_ == out_end_) return false;
      int symbol;
      // Out of input inside a code: with the last block in hand the member
      // ends here, also when stand-in zeros have just completed a distance
      // field (they are never left in the buffer to decode as symbols).
      if (next_symbol(symbol) == Symbol::kStop) return last_;
      if (symbol < 256) {
        *out_++ = static_cast<std::uint8_t>(symbol);
        s_.step_value = root();
      } else if (symbol == kEndOfData || symbol > kLastSymbol) {
        return true;
      } else {
        s_.phase = kDistance;
        s_.step_value = static_cast<std::uint16_t>(match_length(symbol));
      }
    }
  }

  // Decodes one symbol from pair step_value on, bit by bit where the table
  // cannot help; kStop (the pair reached kept) when the input runs out.
  Symbol next_symbol(int& symbol) {
    std::uint16_t pair = s_.step_value;
    refill_bytes();
    // At the root the table gives the symbol, or the pair that a long code
    // reaches, whenever the bits it takes are held; of two literals both
    // are taken if there is room for them, the first written here.
    if (pair == root()) {
      const std::uint32_t e = fast_.lookup[bits_ & ((1u << kLookupBits) - 1)];
      const auto takes = static_cast<int>(e & kTakesMask);
      const std::uint32_t advance = (e >> kAdvanceShift) & 0xFF;
      if ((e & kLiteral) != 0) {
        if (takes <= count_ && (advance == 1 || out_end_ - out_ >= 2)) {
          drop(takes);
          symbol = static_cast<int>((e >> kValueShift) & 0xFF);
          if (advance == 2) {
            *out_++ = static_cast<std::uint8_t>(symbol);
            symbol = static_cast<int>(e >> (kValueShift + 8));
          }
          return Symbol::kTaken;
        }
      } else if ((e & kSlow) == 0) {
        const auto code = static_cast<int>(e >> kLengthCodeShift);  // a short match's own code
        if (code <= count_) {
          drop(code);
          symbol = length_symbol(static_cast<int>(advance));
          return Symbol::kTaken;
        }
      } else if (takes <= count_) {
        drop(takes);
        if ((e & kSlowMatch) != 0) {
          symbol = length_symbol(static_cast<int>((e >> kValueShift) & 0xFF));
          return Symbol::kTaken;
        }
        if ((e & kEnd) != 0) {
          symbol = kEndOfData;
          return Symbol::kTaken;
        }
        pair = static_cast<std::uint16_t>(e >> kValueShift);
      }
    }
    for (;;) {
      if (count_ == 0 && !refill_byte()) {
        s_.step_value = pair;
        return Symbol::kStop;
      }
      const std::uint16_t next = s_.tree[pair + (bits_ & 1)];
      drop(1);
      if ((next & kLeaf) != 0) {
        symbol = next & 0x1FF;
        return Symbol::kTaken;
      }
      pair = next;
    }
  }

  // The output position P of the next byte.
  std::uint32_t position() const {
    return std::min<std::uint32_t>(0xFFFF, s_.position + static_cast<std::uint32_t>(out_ - out_start_));
  }

  // Reads a match's distance field and copies the match, the careful way.
  // It needs 8 bits of look-ahead for H and then the low bits, or the last
  // block in hand (zeros stand in), and more room than the match is long.
  [[gnu::cold]] Symbol match(int length) {
    refill_bytes();
    const int n = low_bits(position());
    if (!last_) {
      if (count_ < 8) return Symbol::kStop;
      if (count_ < kUpperLookup[bits_ & 0xFF].length + n) return Symbol::kStop;
    }
    if (out_end_ - out_ <= length) return Symbol::kStop;
    const UpperCode upper = kUpperLookup[bits_ & 0xFF];
    drop(upper.length);
    const auto low = static_cast<int>(bits_ & ((1u << n) - 1));
    drop(n);
    const auto distance = static_cast<std::uint32_t>((upper.bits << n) + low + 1);
    copy_exactly(out_, distance, static_cast<std::uint32_t>(length), bounds());
    out_ += length;
    return Symbol::kTaken;
  }



  FastBounds bounds() const {
    return {in_end_, out_start_, out_end_, s_.window, &fast_, s_.tree};
  }

  // Runs the fast loop from the root; true when the member ends.
  bool run_fast_loop() {
    FastCursor cursor{bits_, static_cast<std::uint32_t>(count_), in_, out_};
    std::uint16_t value = 0;
    const FastBounds b = bounds();
    const FastStop stop = fast_loop(cursor, b, value);
    bits_ = cursor.bits;
    count_ = static_cast<int>(cursor.count);
    in_ = cursor.in;
    out_ = cursor.out;
    switch (stop) {
      case FastStop::kMemberEnds:
        return true;
      case FastStop::kLongCode:
        s_.step_value = value;
        break;
      case FastStop::kMatchRoom:
        s_.phase = kDistance;
        s_.step_value = value;
        break;
      case FastStop::kLimit:
        break;
    }
    return false;
  }

  // --- Stopping -------------------------------------------------------

  // Saves the bit buffer and brings the window up to date with this call's
  // output: the window is always the 8,192 bytes before the next call's.
  void save() {
    bits_ &= count_ == 0 ? 0 : ~std::uint64_t{0} >> (64 - count_);
    s_.bit_buffer = static_cast<std::uint16_t>(bits_);
    fast_.bit_buffer_high[0] = static_cast<std::uint16_t>(bits_ >> 16);
    fast_.bit_buffer_high[1] = static_cast<std::uint16_t>(bits_ >> 32);
    fast_.bit_buffer_high[2] = static_cast<std::uint16_t>(bits_ >> 48);
    s_.bit_count = static_cast<std::int8_t>(count_);
    const std::size_t m = static_cast<std::size_t>(out_ - out_start_);
    if (m >= kWindowSize) {
      std::memcpy(s_.window, out_ - kWindowSize, kWindowSize);
    } else if (m > 0) {
      std::memmove(s_.window, s_.window + m, kWindowSize - m);
      std::memcpy(s_.window + kWindowSize - m, out_start_, m);
    }
  }

  METHOD11STATE& s_;
  METHOD11FAST& fast_;
  const std::uint8_t* in_;
  const std::uint8_t* const in_end_;
  const std::uint8_t* const in_start_;
  std::uint8_t* out_;
  std::uint8_t* const out_end_;
  std::uint8_t* const out_start_;
  const bool last_;
  std::uint64_t bits_;
  int count_;
};

}  // namespace

void INIT11(std::uint8_t* state) {
  METHOD11STATE& s = state_of(state);
  s.phase = kCountLow;
  s.bit_count = 0;
  s.bit_buffer = 0;
  s.step_value2 = 0;
  s.count = 0;
  s.position = kFirstPosition;
  for (std::uint16_t& high : fast_of(state).bit_buffer_high) high = 0;
}

std::uint16_t DECODE11(const std::uint8_t* input, std::uint16_t* in_count, std::uint8_t* output,
                       std::uint16_t* out_count, std::uint8_t* state, std::uint16_t last) {
  Decoder decoder(input, *in_count, output, *out_count, state, (last & 0xFF) == 1);
  return decoder.run(in_count, out_count);
}

}  // namespace decoders
