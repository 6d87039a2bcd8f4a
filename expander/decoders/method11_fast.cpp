// The fast loop of DECODE11: symbols through the look-up table, one or two
// literals or a short match an entry, all taking the same steps, a 64-bit
// bit buffer refilled without a branch after every two entries, each entry
// looked up before the refill, and longer matches copied 16 or 8 bytes at a
// time.
//
// Everything the loop needs is in locals: its stores go through byte
// pointers, which may alias anything, and members would be read again after
// each of them.
#include "expander/decoders/method11_fast.h"

#include <cstring>

namespace decoders::method11 {
namespace {

// Room a match's wide copy needs behind the match: with less, it is copied
// exactly.
constexpr std::ptrdiff_t kCopySlack = 32;

// Adds whole input bytes above the bits held until 56 or more are held,
// reading 8 bytes at once: the bits read past the last whole byte are those
// of the next byte, read again with it.  Needs 8 input bytes.
inline void refill(std::uint64_t& bits, std::uint32_t& count, const std::uint8_t*& in) {
  const std::uint32_t held = count & 0x3F;
  std::uint64_t word;
  std::memcpy(&word, in, sizeof word);
  bits |= word << held;
  in += (63 - held) >> 3;
  count = held | 56;
}

inline void copy8(std::uint8_t* to, const std::uint8_t* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  std::memcpy(to, &word, sizeof word);
}

// Sixteen bytes as one value, which stays in a vector register: copied
// through a byte array, they would be stored on the stack as well.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

inline Bytes16 load16(const std::uint8_t* from) {
  Bytes16 bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  return bytes;
}

inline void store16(std::uint8_t* to, Bytes16 bytes) { std::memcpy(to, &bytes, sizeof bytes); }

inline void copy16(std::uint8_t* to, const std::uint8_t* from) { store16(to, load16(from)); }

// Copies a match from `from`, `distance` bytes before `to`, with kCopySlack
// bytes of room behind it: at least 32 bytes, 16 or 8 at a time, or for a
// short repeat byte by byte until its pattern repeats 8 bytes back.  The
// first 32 bytes are read before any is written unless the match overlaps
// itself within them: a read that overlapped a write just made would have to
// wait for it.
inline void copy_wide(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length,
                     std::uint32_t distance) {
  if (length <= distance || distance >= 32) [[likely]] {
    const Bytes16 first = load16(from);
    const Bytes16 second = load16(from + 16);
    store16(to, first);
    store16(to + 16, second);
    for (std::uint32_t i = 32; i < length; i += 16) copy16(to + i, from + i);
  } else if (distance >= 16) {
    for (std::uint32_t i = 0; i < length; i += 16) copy16(to + i, from + i);
  } else if (distance >= 8) {
    for (std::uint32_t i = 0; i < length; i += 8) copy8(to + i, from + i);
  } else {
    // The pattern also repeats at the first multiple of the distance of at
    // least 8, which word copies can use.
    const std::uint32_t period = distance * ((8 + distance - 1) / distance);
    for (std::uint32_t i = 0; i < 8; ++i) to[i] = from[i];
    for (std::uint32_t i = 8; i < length; i += 8) copy8(to + i, to + i - period);
  }
}

// Copies a match with more room than its length.  Where it leaves
// kCopySlack bytes of room behind it, a match that lies wholly in this
// call's output or wholly in the window is copied wide and may write up to
// 31 bytes past its end, bytes the next output overwrites.  Its source is
// chosen without a branch, as a third of the matches start in the window;
// reading from there may run up to 29 bytes past the window's end, into the
// tree behind it in STATEBLOCK.
inline void copy_match(std::uint8_t* out, std::uint32_t distance, std::uint32_t length,
                      const std::uint8_t* out_start, const std::uint8_t* out_end,
                      std::uintptr_t to_window, const FastBounds& bounds) {
  const std::ptrdiff_t produced = out - out_start;
  const std::ptrdiff_t back = static_cast<std::ptrdiff_t>(distance) - produced;  // > 0: in the window
  const bool crossing = static_cast<std::size_t>(back - 1) < length - 1;
  const bool wide = out_end - out >= static_cast<std::ptrdiff_t>(length) + kCopySlack;
  if (!crossing && wide) [[likely]] {
    // A match wholly in the window has a distance of at least its length:
    // copy_wide takes it as one that does not overlap itself.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(out) - distance +
                                (to_window & (std::uintptr_t{0} - static_cast<std::uintptr_t>(back > 0)));
    copy_wide(out, reinterpret_cast<const std::uint8_t*>(from), length, distance);
    return;
  }
  copy_exactly(out, distance, length, bounds);
}

// A short match that overlaps itself, copied with room for its wide copy,
// or that runs from the window into the output, copied exactly.
[[gnu::noinline]] void copy_apart(std::uint8_t* out, std::uint32_t distance, std::uint32_t length,
                                  const FastBounds& bounds) {
  if (distance > static_cast<std::uint32_t>(out - bounds.out_start)) {
    copy_exactly(out, distance, length, bounds);
  } else {
    copy_wide(out, out - distance, length, distance);
  }
}

}  // namespace

void copy_exactly(std::uint8_t* out, std::uint32_t distance, std::uint32_t length,
                 const FastBounds& bounds) {
  const auto produced = static_cast<std::uint32_t>(out - bounds.out_start);
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t at = produced + i;  // the byte's place in this call's output
    out[i] = distance > at ? bounds.window[kWindowSize - (distance - at)] : bounds.out_start[at - distance];
  }
}

FastStop fast_loop(FastCursor& cursor, const FastBounds& bounds, std::uint16_t& value) {
  constexpr std::uint32_t kMask = (1u << kLookupBits) - 1;
  std::uint64_t bits = cursor.bits;
  std::uint32_t count = cursor.count;
  const std::uint8_t* in = cursor.in;
  std::uint8_t* out = cursor.out;
  const std::uint8_t* const in_limit = bounds.in_end - 8;
  const std::uint8_t* const out_start = bounds.out_start;
  const std::uint8_t* const out_end = bounds.out_end;
  const std::uint8_t* const out_limit = out_end - kFastRoom;
  const std::uint32_t* const lookup = bounds.fast->lookup;
  const std::uint16_t* const upper_start = bounds.fast->upper_start;
  const std::uint16_t* const tree = bounds.tree;
  const std::uintptr_t to_window = reinterpret_cast<std::uintptr_t>(bounds.window + kWindowSize) -
                                  reinterpret_cast<std::uintptr_t>(bounds.out_start);
  const auto out_start_at = reinterpret_cast<std::uintptr_t>(out_start);
  FastStop stop = FastStop::kLimit;

  // Literals and short matches take the same steps, so that which of them
  // comes next costs no branch: the literal pair is stored, then 32 bytes
  // are copied from where the distance field points, for a match over the
  // pair, for literals into the room behind it, which later output
  // overwrites.  In an entry of literals the fields of a distance hold parts
  // of the literals and of the bits behind them, which still give a distance
  // of 1 to 8,192: a place that can be read, in this call's output or in the
  // window, whose last bytes may be followed by up to 31 bytes of the tree
  // behind it in STATEBLOCK.  Gives the next entry, looked up before any
  // refill, which only adds bits above those held.
  const auto take = [&](std::uint32_t entry) __attribute__((always_inline)) {
    const std::uint64_t held = bits;
    bits >>= entry & kTakesMask;
    count -= entry;
    const std::uint32_t next = lookup[bits & kMask];
    const auto pair = static_cast<std::uint16_t>(entry >> kValueShift);
    std::memcpy(out, &pair, sizeof pair);
    const std::uint32_t advance = (entry >> kAdvanceShift) & 0xFF;
    const auto low = static_cast<std::uint32_t>(held >> ((entry >> kCodesShift) & 0x3F)) & 0x7F;
    const std::uint32_t distance = upper_start[(held >> (entry >> kLengthCodeShift)) & 0xFF] + low;
    const auto out_at = reinterpret_cast<std::uintptr_t>(out);
    const std::uintptr_t from = out_at - distance;
    // All ones when the source starts in the window; chosen by masks, as a
    // branch on it would be mispredicted often.
    const std::uintptr_t in_window = 0 - static_cast<std::uintptr_t>(from < out_start_at);
    // The source must end before the output (or, from the window, before
    // this call's output): a match that overlaps itself or runs from the
    // window into the output is copied apart.
    const std::uintptr_t source_end = out_at - ((out_at - out_start_at) & in_window);
    if (from + advance > source_end) [[unlikely]] {
      if ((entry & kLiteral) == 0) copy_apart(out, distance, advance, bounds);
    } else {
      const std::uintptr_t source = from + (to_window & in_window);
      std::uint8_t* const target = out + ((entry & kLiteral) >> 5);  // literals: behind the pair
      const Bytes16 first = load16(reinterpret_cast<const std::uint8_t*>(source));
      const Bytes16 second = load16(reinterpret_cast<const std::uint8_t*>(source) + 16);
      store16(target, first);
      store16(target + 16, second);
    }
    out += advance;
    return next;
  };

  static_assert(kLiteral >> 5 == 2 && kFastRoom >= 2 + 32);
  // A refill leaves at least 56 bits, and two entries of literals or short
  // matches take at most 2 x kShortMatchBits of them, leaving enough for the
  // look-up of a third.
  refill(bits, count, in);
  std::uint32_t e = lookup[bits & kMask];
  for (;;) {
    if ((e & kSlow) == 0) [[likely]] {
      e = take(e);
      if (out > out_limit) break;
      if ((e & kSlow) == 0) [[likely]] {
        e = take(e);
        if (in > in_limit || out > out_limit) break;
        refill(bits, count, in);
        continue;
      }
    }
    // The other entries start with 56 bits or more.
    if (in > in_limit) break;
    refill(bits, count, in);

    std::uint32_t length;
    if ((e & kSlowMatch) != 0) {
      // A match longer than kShortMatch, or whose distance field its entry
      // could not take.
      length = (e >> kValueShift) & 0xFF;
      bits >>= e & kTakesMask;
      count -= e;
    } else if ((e & kEnd) != 0) {
      stop = FastStop::kMemberEnds;
      break;
    } else {
      // A code longer than the table: the walk goes on bit by bit from the
      // pair reached, while 16 bits are left for a distance field behind it.
      bits >>= kLookupBits;
      count -= kLookupBits;
      auto pair = static_cast<std::uint16_t>(e >> kValueShift);
      std::uint16_t leaf = 0;
      for (;;) {
        if ((count & 0x3F) < 16) break;
        leaf = tree[pair + (bits & 1)];
        bits >>= 1;
        count -= 1;
        if ((leaf & kLeaf) != 0) break;
        pair = leaf;
      }
      if ((count & 0x3F) < 16 && (leaf & kLeaf) == 0) {
        value = pair;
        stop = FastStop::kLongCode;
        break;
      }
      const int symbol = leaf & 0x1FF;
      if (symbol == kEndOfData || symbol > kLastSymbol) {
        stop = FastStop::kMemberEnds;
        break;
      }
      if (symbol < 256) {
        *out++ = static_cast<std::uint8_t>(symbol);
        if (in > in_limit || out > out_limit) break;
        refill(bits, count, in);
        e = lookup[bits & kMask];
        continue;
      }
      length = static_cast<std::uint32_t>(match_length(symbol));
    }
    // The match waits for more room with its length taken.
    if (out_end - out <= static_cast<std::ptrdiff_t>(length)) {
      value = static_cast<std::uint16_t>(length);
      stop = FastStop::kMatchRoom;
      break;
    }
    const UpperCode upper = kUpperLookup[bits & 0xFF];
    bits >>= upper.length;
    const std::uint32_t distance =
        (static_cast<std::uint32_t>(upper.bits) << 7) + static_cast<std::uint32_t>(bits & 0x7F) + 1;
    bits >>= 7;
    count -= upper.length + 7u;
    copy_match(out, distance, length, out_start, out_end, to_window, bounds);
    out += length;
    if (in > in_limit || out > out_limit) break;
    refill(bits, count, in);
    e = lookup[bits & kMask];
  }
  cursor.bits = bits;
  cursor.count = count & 0x3F;
  cursor.in = in;
  cursor.out = out;
  return stop;
}

}  // namespace decoders::method11
