// Method 11: the layout of STATEBLOCK.
//
// The member's state proper fills the first 9,462 bytes, in the order below.
// Behind it, in bytes method 11 has no other use for, DECODE11 keeps what it
// builds for speed: the upper bits of its widened bit buffer, a look-up
// table that decodes up to kLookupBits code bits at once, built from the
// tree when the header is complete, and a table of distances' upper parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expander/decoders/contract.h"
#include "expander/decoders/method11_format.h"

namespace decoders::method11 {

// Where DECODE11 stopped.  The header phases are those of the format; in the
// code loop the decoder only ever stops inside a symbol's code (or between
// two symbols, at the root) or before a match's distance field.
enum Phase : std::uint8_t {
  kCountLow = 0,     // nothing read
  kCountHigh = 1,    // the count's low byte taken (in count)
  kWidth = 2,        // the count taken
  kTable = 3,        // inside the tree table
  kCode = 4,         // inside a symbol's code at pair step_value (the root
                     // between two symbols)
  kDistance = 6,     // a match of length step_value decoded, its distance not
                     // yet read: too few bits for it, or too little room
};

struct METHOD11STATE {
  std::uint8_t window[kWindowSize];  // the 8,192 bytes before this call's output
  std::uint16_t tree[kMaxCount];     // raw entries while the header is read; then
                                     // a pair position or a leaf (symbol | 8000h)
  std::uint16_t count;               // entries in the tree table
  std::uint16_t position;            // P before this call, stopping at 65,535
  std::uint16_t bit_buffer;           // the next stream bits, the next one in bit 0
                                     // (the low 16 bits of the widened buffer)
  std::uint16_t step_value;           // the pair reached, or the match length; in
                                     // the table, the width in the high byte
  std::uint8_t phase;
  std::int8_t bit_count;              // valid bits in the (widened) bit buffer
  std::uint16_t step_value2;          // in the table, the entries read so far;
                                     // in the code loop, the root (count - 2)
};
static_assert(sizeof(METHOD11STATE) == 9462, "method 11 uses the first 9,462 bytes");
static_assert(offsetof(METHOD11STATE, tree) == kWindowSize);

// A leaf in the converted tree; symbols above kLastSymbol (and pairs that
// point outside the table) become kBadSymbol, which ends the member.
inline constexpr std::uint16_t kLeaf = 0x8000;
inline constexpr std::uint16_t kBadSymbol = 511;

// The look-up table: one 32-bit entry per value of the next kLookupBits
// bits.  The low 6 bits say how many bits the entry takes, so that the entry
// itself can be subtracted from a bit count kept in the low 6 bits of a
// word.  Entries the fast loop takes in one sequence of steps, without
// asking what they hold (kSlow clear), with the bytes they give in bits
// 8-15:
//   literals     kLiteral; one or two, the first in bits 16-23, the second
//                in bits 24-31, both codes within the table's bits
//   short match  a length of 3 to kShortMatch; the bits of the length's code
//                in bits 28-31 and of the two codes, with that of the
//                distance's upper part H, in bits 16-20; it takes both codes
//                and the 7 low bits of a full window, at most kShortMatchBits
//                in all, and H is read again from the bits behind the
//                length's code (the table need not hold all of H's code, only
//                enough of it to tell how long it is)
// Entries with kSlow, their kind in bits 8-15:
//   kSlowMatch   any other match: the length's code only, the length (3 to
//                255) in bits 16-23
//   kEnd         end of data, or a symbol of no meaning: the member ends
//   neither      a code longer than the table: the pair reached after all
//                kLookupBits bits in bits 16-31, the walk going on from there
inline constexpr int kLookupBits = 12;
inline constexpr std::uint32_t kTakesMask = 0x3F;
inline constexpr std::uint32_t kLiteral = 0x40;
inline constexpr std::uint32_t kSlow = 0x80;
inline constexpr int kAdvanceShift = 8;
inline constexpr std::uint32_t kSlowMatch = 0x100;
inline constexpr std::uint32_t kEnd = 0x200;
inline constexpr int kValueShift = 16;
inline constexpr int kCodesShift = 16;
inline constexpr int kLengthCodeShift = 28;
inline constexpr int kShortMatch = 32;
inline constexpr int kShortMatchBits = 22;

struct METHOD11FAST {
  std::uint16_t bit_buffer_high[3];  // bits 16 to 63 of the widened bit buffer
  std::uint16_t unused;
  std::uint32_t lookup[1 << kLookupBits];
  // H x 128 + 1 by the next 8 bits: where a distance starts before its
  // low part is added.
  std::uint16_t upper_start[256];
};

inline constexpr std::size_t kFastOffset = 9472;  // keeps the table aligned
static_assert(kFastOffset + sizeof(METHOD11FAST) <= kStateSize);

// STATEBLOCK is allocated as bytes; the caller keeps it 4-byte aligned, as
// any heap allocation and any DOS memory block is.
inline METHOD11STATE& state_of(std::uint8_t* block) {
  return *reinterpret_cast<METHOD11STATE*>(block);
}
inline METHOD11FAST& fast_of(std::uint8_t* block) {
  return *reinterpret_cast<METHOD11FAST*>(block + kFastOffset);
}

// Builds the look-up table from the converted tree, whose root is the pair
// at count - 2.
void build_lookup(const METHOD11STATE& s, METHOD11FAST& fast);

}  // namespace decoders::method11
