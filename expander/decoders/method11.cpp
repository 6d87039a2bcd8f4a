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
#include "expander/decoders/method11_state.h"

namespace decoders {

using namespace method11;

namespace {

constexpr int kMaxBits = 63;  // the bit buffer never holds a 64th bit

// Room a match's wide copy needs behind the match: with less, it is copied
// exactly.
constexpr std::uint32_t kCopySlack = 32;

// Room the fast loop keeps for a run of literals: three entries of one or two
// literals each, every entry written as two bytes.
constexpr std::ptrdiff_t kLiteralSlack = 6;

// The distance field with 7 low bits, by the next 8 bits: the bits it takes
// (H's code and the low part) in bits 0-5, H's code length in bits 8-11 and
// H x 128 + 1 in bits 16-31.
constexpr std::array<std::uint32_t, 256> kFullDistance = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const UpperCode upper = kUpperLookup[i];
    table[i] = static_cast<std::uint32_t>(upper.length + 7) | static_cast<std::uint32_t>(upper.length) << 8 |
               (static_cast<std::uint32_t>(upper.bits) * 128 + 1) << kValueShift;
  }
  return table;
}();

class Decoder {
 public:
  Decoder(const std::uint8_t* input, std::uint16_t inCount, std::uint8_t* output,
          std::uint16_t outCount, std::uint8_t* block, bool last)
      : s_(stateOf(block)), fast_(fastOf(block)), in_(input), inEnd_(input + inCount),
        inStart_(input), out_(output), outEnd_(output + outCount), outStart_(output),
        last_(last) {
    bits_ = s_.bitBuffer | static_cast<std::uint64_t>(fast_.bitBufferHigh[0]) << 16 |
            static_cast<std::uint64_t>(fast_.bitBufferHigh[1]) << 32 |
            static_cast<std::uint64_t>(fast_.bitBufferHigh[2]) << 48;
    count_ = std::clamp<int>(s_.bitCount, 0, kMaxBits);
  }

  std::uint16_t run(std::uint16_t* inCount, std::uint16_t* outCount) {
    const bool done = decode();
    const auto produced = static_cast<std::uint16_t>(out_ - outStart_);
    if (!done) save();
    s_.position = static_cast<std::uint16_t>(std::min<unsigned>(0xFFFF, s_.position + produced));
    *inCount = static_cast<std::uint16_t>(in_ - inStart_);
    *outCount = produced;
    return done ? 1 : 0;
  }

 private:
  // Runs until the member ends (true) or the call must stop (false).
  bool decode() {
    switch (s_.phase) {
      case kCountLow:
        if (in_ == inEnd_) return last_;
        s_.count = *in_++;
        s_.phase = kCountHigh;
        [[fallthrough]];
      case kCountHigh:
        if (in_ == inEnd_) return last_;
        s_.count = static_cast<std::uint16_t>(s_.count | *in_++ << 8);
        // Too many entries, or too few for a root pair, end the member.
        if (s_.count > kMaxCount || s_.count < 2) return true;
        s_.phase = kWidth;
        [[fallthrough]];
      case kWidth: {
        if (in_ == inEnd_) return last_;
        const std::uint8_t width = *in_++;
        if (width == 0 || width > kMaxWidth) return true;
        s_.stepValue = static_cast<std::uint16_t>(width << 8);
        s_.stepValue2 = 0;
        bits_ = 0;
        count_ = 0;
        s_.phase = kTable;
      }
        [[fallthrough]];
      case kTable:
        if (!readTable()) return last_;
        completeHeader();
        s_.phase = kCode;
        s_.stepValue = root();
        [[fallthrough]];
      case kCode:
      case kDistance:
        return codeLoop();
      default:
        return true;  // a phase no call leaves behind: nothing to go on with
    }
  }

  std::uint16_t root() const { return static_cast<std::uint16_t>(s_.count - 2); }

  // --- The bit buffer ---------------------------------------------------

  // Moves one input byte above the bits held; false when none is left.
  bool refillByte() {
    if (in_ == inEnd_) return false;
    bits_ |= static_cast<std::uint64_t>(*in_++) << count_;
    count_ += 8;
    return true;
  }
  void refillBytes() {
    while (count_ <= kMaxBits - 8 && refillByte()) {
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
  bool readTable() {
    const int width = s_.stepValue >> 8;
    const auto mask = static_cast<std::uint32_t>((1u << width) - 1);
    while (s_.stepValue2 < s_.count) {
      while (count_ < width) {
        if (!refillByte()) return false;
      }
      s_.tree[s_.stepValue2++] = static_cast<std::uint16_t>(bits_ & mask);
      drop(width);
    }
    return true;
  }

  // Turns the raw entries into pairs and leaves, fills the window with spaces
  // and builds the look-up table.
  void completeHeader() {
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
    s_.stepValue2 = root();
    buildLookup(s_, fast_);
  }

  // --- The code loop ----------------------------------------------------

  enum class Symbol { kTaken, kEnd, kStop };

  bool codeLoop() {
    for (;;) {
      if (s_.phase == kDistance) {
        const Symbol r = match(s_.stepValue);
        if (r != Symbol::kTaken) return r == Symbol::kEnd;
        s_.phase = kCode;
        s_.stepValue = root();
      }
      if (s_.stepValue == root() && inEnd_ - in_ >= 8 && outEnd_ - out_ >= kLiteralSlack) {
        const Symbol r = s_.position >= 4096 ? fastLoop<true>() : fastLoop<false>();
        if (r == Symbol::kEnd) return true;
        continue;  // fastLoop left a phase for the careful steps below
      }
      if (out_ == outEnd_) return false;
      int symbol;
      // Out of input inside a code: with the last block in hand the member
      // ends here, also when stand-in zeros have just completed a distance
      // field (they are never left in the buffer to decode as symbols).
      if (nextSymbol(symbol) == Symbol::kStop) return last_;
      if (symbol < 256) {
        *out_++ = static_cast<std::uint8_t>(symbol);
        s_.stepValue = root();
      } else if (symbol == kEndOfData || symbol > kLastSymbol) {
        return true;
      } else {
        s_.phase = kDistance;
        s_.stepValue = static_cast<std::uint16_t>(matchLength(symbol));
      }
    }
  }

  // Decodes one symbol from pair stepValue on, bit by bit where the table
  // cannot help; kStop (the pair reached kept) when the input runs out.
  Symbol nextSymbol(int& symbol) {
    std::uint16_t pair = s_.stepValue;
    refillBytes();
    const std::uint32_t e = fast_.lookup[bits_ & ((1u << kLookupBits) - 1)];
    // A match entry that also holds its distance's upper part is of no use
    // here: the walk then starts at the root.
    if (pair == root() && (e & kWithUpper) == 0) {
      const int value = static_cast<int>(e >> kValueShift);
      int takes = static_cast<int>(e & kTakesMask);
      if ((e & kLiterals) != 0) {
        // Only the first of two literals; the second is looked up again.
        if ((e & kLiterals) == 2u << kLiteralCountShift) takes = (e >> kFirstTakesShift) & 0xF;
        symbol = value & 0xFF;
      } else if ((e & kMatch) != 0) {
        symbol = lengthSymbol(value & 0xFF);
      } else if ((e & kEnd) != 0) {
        symbol = kEndOfData;
      } else {
        symbol = -1;  // a longer code: the walk goes on from the pair reached
      }
      if (takes <= count_) {
        drop(takes);
        if (symbol >= 0) return Symbol::kTaken;
        pair = static_cast<std::uint16_t>(value);
      }
    }
    for (;;) {
      if (count_ == 0 && !refillByte()) {
        s_.stepValue = pair;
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
    return std::min<std::uint32_t>(0xFFFF, s_.position + static_cast<std::uint32_t>(out_ - outStart_));
  }

  // Reads a match's distance field and copies the match, the careful way.
  // It needs 8 bits of look-ahead for H and then the low bits, or the last
  // block in hand (zeros stand in), and more room than the match is long.
  Symbol match(int length) {
    refillBytes();
    const int n = lowBits(position());
    if (!last_) {
      if (count_ < 8) return Symbol::kStop;
      if (count_ < kUpperLookup[bits_ & 0xFF].length + n) return Symbol::kStop;
    }
    if (outEnd_ - out_ <= length) return Symbol::kStop;
    const UpperCode upper = kUpperLookup[bits_ & 0xFF];
    drop(upper.length);
    const auto low = static_cast<int>(bits_ & ((1u << n) - 1));
    drop(n);
    const auto distance = static_cast<std::uint32_t>((upper.bits << n) + low + 1);
    copyExact(out_, distance, static_cast<std::uint32_t>(out_ - outStart_), length);
    out_ += length;
    return Symbol::kTaken;
  }

  // Copies a match of `length` bytes at `distance` to out, writing nothing
  // beyond it.  Bytes before this call's output come from the window.
  void copyExact(std::uint8_t* out, std::uint32_t distance, std::uint32_t produced, int length) const {
    const auto len = static_cast<std::uint32_t>(length);
    if (distance <= produced) {
      const std::uint8_t* from = out - distance;
      if (distance >= len) {
        std::memcpy(out, from, len);
      } else {
        for (std::uint32_t i = 0; i < len; ++i) out[i] = from[i];
      }
      return;
    }
    const std::uint32_t back = distance - produced;
    if (back >= len) {
      std::memcpy(out, s_.window + kWindowSize - back, len);
      return;
    }
    std::memcpy(out, s_.window + kWindowSize - back, back);
    for (std::uint32_t i = back; i < len; ++i) out[i] = outStart_[i - back];
  }

  // Adds whole input bytes above the bits held until 56 or more are held,
  // reading 8 bytes at once: the bits read past the last whole byte are
  // those of the next byte, read again with it.  Needs 8 input bytes.
  static void refillWord(std::uint64_t& bits, std::uint32_t& count, const std::uint8_t*& in) {
    const std::uint32_t held = count & 0xFF;
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    bits |= word << held;
    in += (63 - held) >> 3;
    count = held | 56;
  }

  // The fast loop: symbols through the look-up table, one or two literals
  // an entry and up to three entries per refill, the next entry looked up
  // before a match is copied, matches copied 8 bytes at a time.  It runs
  // while 8 input bytes and kLiteralSlack bytes of room are left and hands
  // a code longer than the table and a match longer than the room left to
  // the careful steps.  With kFullWindow (P of 4,096 or more at the start of
  // the call) every distance has 7 low bits.
  //
  // The bit count is kept in the low byte of `count`: an entry, whose bits 6
  // and 7 are clear, is subtracted from it whole.
  template <bool kFullWindow>
  Symbol fastLoop() {
    constexpr std::uint32_t kMask = (1u << kLookupBits) - 1;
    std::uint64_t bits = bits_;
    auto count = static_cast<std::uint32_t>(count_);
    const std::uint8_t* in = in_;
    std::uint8_t* out = out_;
    const std::uint8_t* const inLimit = inEnd_ - 8;
    std::uint8_t* const outLimit = outEnd_ - kLiteralSlack;
    const std::uint32_t* const lookup = fast_.lookup;
    Symbol result = Symbol::kTaken;

    refillWord(bits, count, in);
    std::uint32_t e = lookup[bits & kMask];
    for (;;) {
      // Up to three literal entries from one refill; a match after two of
      // them still finds its 27 bits (code, H and low part) in the buffer.
      if ((e & kLiterals) != 0) {
        takeLiterals(e, bits, count, out);
        e = lookup[bits & kMask];
        if ((e & kLiterals) != 0) {
          takeLiterals(e, bits, count, out);
          e = lookup[bits & kMask];
          if ((e & kLiterals) != 0) {
            takeLiterals(e, bits, count, out);
            if (in > inLimit || out > outLimit) break;
            refillWord(bits, count, in);
            e = lookup[bits & kMask];
            continue;
          }
        }
      }
      if ((e & kMatch) == 0) {
        if ((e & kEnd) != 0) {
          result = Symbol::kEnd;
        } else {
          bits >>= kLookupBits;  // a long code: the careful walk goes on
          count -= kLookupBits;
          s_.stepValue = static_cast<std::uint16_t>(e >> kValueShift);
        }
        break;
      }
      const auto length = static_cast<std::uint32_t>((e >> kValueShift) & 0xFF);
      if (outEnd_ - out <= static_cast<std::ptrdiff_t>(length)) {
        // Too little room: the careful step stops before the distance field.
        const std::uint32_t takes = (e & kWithUpper) != 0 ? e >> kCodesTakeShift & 0xF : e & kTakesMask;
        const std::uint32_t upperTakes = (e & kWithUpper) != 0 ? kUpperCode[e >> kUpperShift & 0x3F].length : 0;
        bits >>= takes - upperTakes;
        count -= takes - upperTakes;
        s_.phase = kDistance;
        s_.stepValue = static_cast<std::uint16_t>(length);
        break;
      }
      std::uint32_t distance;
      if constexpr (kFullWindow) {
        if ((e & kWithUpper) != 0) {
          // The entry took H's code and the 7 low bits as well.
          const auto low = static_cast<std::uint32_t>((bits >> ((e >> kCodesTakeShift) & 0xF)) & 0x7F);
          distance = ((e >> kUpperShift & 0x3F) << 7) + low + 1;
          bits >>= e & kTakesMask;
          count -= e;
        } else {
          bits >>= e & kTakesMask;
          count -= e;
          const std::uint32_t d = kFullDistance[bits & 0xFF];
          distance = (d >> kValueShift) + static_cast<std::uint32_t>((bits >> ((d >> 8) & 0xF)) & 0x7F);
          bits >>= d & kTakesMask;
          count -= d;
        }
      } else {
        const auto produced = static_cast<std::uint32_t>(out - outStart_);
        const int n = lowBits(std::min<std::uint32_t>(0xFFFF, s_.position + produced));
        UpperCode upper;
        if ((e & kWithUpper) != 0) {
          const auto codes = static_cast<int>((e >> kCodesTakeShift) & 0xF);
          bits >>= codes;
          count -= static_cast<std::uint32_t>(codes);
          upper.bits = static_cast<std::uint8_t>(e >> kUpperShift & 0x3F);
        } else {
          bits >>= e & kTakesMask;
          count -= e;
          upper = kUpperLookup[bits & 0xFF];
          bits >>= upper.length;
          count -= upper.length;
        }
        const auto low = static_cast<std::uint32_t>(bits & ((1u << n) - 1));
        bits >>= n;
        count -= static_cast<std::uint32_t>(n);
        distance = (static_cast<std::uint32_t>(upper.bits) << n) + low + 1;
      }
      const bool more = in <= inLimit;
      if (more) refillWord(bits, count, in);
      e = lookup[bits & kMask];
      copyMatch(out, distance, length);
      out += length;
      if (!more || out > outLimit) break;
    }
    bits_ = bits;
    count_ = static_cast<int>(count & 0xFF);
    in_ = in;
    out_ = out;
    return result;
  }

  static void takeLiterals(std::uint32_t e, std::uint64_t& bits, std::uint32_t& count,
                           std::uint8_t*& out) {
    const auto pair = static_cast<std::uint16_t>(e >> kValueShift);
    std::memcpy(out, &pair, sizeof pair);  // the second byte is a spare one for one literal
    out += (e >> kLiteralCountShift) & 3;
    bits >>= e & kTakesMask;
    count -= e;
  }

  // Copies a match of `length` bytes at `distance` to out, with more room
  // than `length`.  Where any match would leave kCopySlack bytes of room
  // behind it, a match that lies wholly in this call's output or wholly in
  // the window, at a distance of 8 or more, goes 8 bytes at a time and may
  // write up to 31 bytes past its end, bytes the next output overwrites; the
  // source is chosen without a branch, as half the matches start in the
  // window.
  void copyMatch(std::uint8_t* out, std::uint32_t distance, std::uint32_t length) const {
    const std::ptrdiff_t produced = out - outStart_;
    const std::ptrdiff_t back = static_cast<std::ptrdiff_t>(distance) - produced;  // > 0: in the window
    const bool crossing = static_cast<std::size_t>(back - 1) < length - 1;
    const bool wide = outEnd_ - out >= kMaxMatch + static_cast<std::ptrdiff_t>(kCopySlack);
    if (!crossing && distance >= 8 && wide) [[likely]] {
      // From the window, the reads may run up to 29 bytes past its end, into
      // the tree behind it in STATEBLOCK, for bytes beyond the match.
      const std::uintptr_t toWindow = reinterpret_cast<std::uintptr_t>(s_.window + kWindowSize) -
                                      reinterpret_cast<std::uintptr_t>(outStart_);
      const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(out) - distance +
                                  (toWindow & (std::uintptr_t{0} - static_cast<std::uintptr_t>(back > 0)));
      copyWords(out, reinterpret_cast<const std::uint8_t*>(from), length, distance);
      return;
    }
    if (back <= 0 && wide) {
      const std::uint8_t* from = out - distance;
      if (distance == 1) {
        const std::uint64_t word = from[0] * 0x0101010101010101ull;
        for (std::uint32_t i = 0; i < length; i += 8) std::memcpy(out + i, &word, sizeof word);
      } else {
        // A short repeat: its pattern also repeats at the first multiple of
        // the distance of at least 8, which word copies can use.
        const std::uint32_t period = distance * ((8 + distance - 1) / distance);
        for (std::uint32_t i = 0; i < 8; ++i) out[i] = from[i];
        if (length > 8) copyWords(out + 8, out + 8 - period, length - 8, period);
      }
      return;
    }
    copyExact(out, distance, static_cast<std::uint32_t>(produced), static_cast<int>(length));
  }

  // At least 32 bytes, 16 at a time where the distance allows it, else 8 at
  // a time; right for overlapping copies at a distance of 8 or more (and for
  // a source that does not overlap at all).
  static void copyWords(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length,
                        std::uint32_t distance) {
    if (distance >= 16) {
      copy16(to, from);
      copy16(to + 16, from + 16);
      for (std::uint32_t i = 32; i < length; i += 16) copy16(to + i, from + i);
      return;
    }
    for (std::uint32_t i = 0; i < 32; i += 8) copy8(to + i, from + i);
    for (std::uint32_t i = 32; i < length; i += 8) copy8(to + i, from + i);
  }
  static void copy8(std::uint8_t* to, const std::uint8_t* from) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    std::memcpy(to, &word, sizeof word);
  }
  static void copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::uint8_t bytes[16];
    std::memcpy(bytes, from, sizeof bytes);
    std::memcpy(to, bytes, sizeof bytes);
  }

  // --- Stopping -------------------------------------------------------

  // Saves the bit buffer and brings the window up to date with this call's
  // output: the window is always the 8,192 bytes before the next call's.
  void save() {
    bits_ &= count_ == 0 ? 0 : ~std::uint64_t{0} >> (64 - count_);
    s_.bitBuffer = static_cast<std::uint16_t>(bits_);
    fast_.bitBufferHigh[0] = static_cast<std::uint16_t>(bits_ >> 16);
    fast_.bitBufferHigh[1] = static_cast<std::uint16_t>(bits_ >> 32);
    fast_.bitBufferHigh[2] = static_cast<std::uint16_t>(bits_ >> 48);
    s_.bitCount = static_cast<std::int8_t>(count_);
    const std::size_t m = static_cast<std::size_t>(out_ - outStart_);
    if (m >= kWindowSize) {
      std::memcpy(s_.window, out_ - kWindowSize, kWindowSize);
    } else if (m > 0) {
      std::memmove(s_.window, s_.window + m, kWindowSize - m);
      std::memcpy(s_.window + kWindowSize - m, outStart_, m);
    }
  }

  METHOD11STATE& s_;
  METHOD11FAST& fast_;
  const std::uint8_t* in_;
  const std::uint8_t* const inEnd_;
  const std::uint8_t* const inStart_;
  std::uint8_t* out_;
  std::uint8_t* const outEnd_;
  std::uint8_t* const outStart_;
  const bool last_;
  std::uint64_t bits_;
  int count_;
};

}  // namespace

void INIT11(std::uint8_t* state) {
  METHOD11STATE& s = stateOf(state);
  s.phase = kCountLow;
  s.bitCount = 0;
  s.bitBuffer = 0;
  s.stepValue2 = 0;
  s.count = 0;
  s.position = kFirstPosition;
  for (std::uint16_t& high : fastOf(state).bitBufferHigh) high = 0;
}

std::uint16_t DECODE11(const std::uint8_t* input, std::uint16_t* inCount, std::uint8_t* output,
                       std::uint16_t* outCount, std::uint8_t* state, std::uint16_t last) {
  Decoder decoder(input, *inCount, output, *outCount, state, (last & 0xFF) == 1);
  return decoder.run(inCount, outCount);
}

}  // namespace decoders
