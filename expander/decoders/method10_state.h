// Method 10: the layout of STATEBLOCK and the constants of the format.
//
// Method 10 is a run-length stage under an adaptive dictionary coder.  The
// decoder keeps everything about a member here, so that it can stop at any
// bit of the input and any byte of the output and carry on in the next call.
// The packer's encoder keeps its own mirror of the same model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "expander/decoders/contract.h"

namespace decoders::method10 {

// Dictionary entries are numbered 1 to kMaxEntry; code number 0 is the end
// of data, so entry 0 is never made.
inline constexpr int kMaxEntry = 7935;
inline constexpr int kEntries = kMaxEntry + 1;
// The output stack holds one whole string: at most kMaxEntry suffixes and the
// byte of the literal at the root of the chain.
inline constexpr int kStackSize = 7936;
inline constexpr int kMaxWidth = 13;

// The history of the last kHistorySize codes decides the mode: mode 0 (no
// flag bit, literals cost as much as strings) once kModeZeroAt or more of
// them were string codes, mode 1 otherwise.
inline constexpr int kHistorySize = 500;
inline constexpr int kModeZeroAt = 375;

// Ages: a new entry starts at kAgeNew, every entry a decoded string passes
// through is set to kAgeUsed, and the replacement scan lowers them.
inline constexpr std::uint8_t kAgeNew = 2;
inline constexpr std::uint8_t kAgeUsed = 4;

// The byte that introduces a repeat count in the run-length stage.
inline constexpr std::uint8_t kRepeatMark = 0x90;

// Code numbers: a string is its entry number, 0 the end of data, the literal
// byte b is ~b, that is -(b + 1).
inline constexpr std::int16_t literal_code(std::uint8_t b) {
  return static_cast<std::int16_t>(~static_cast<int>(b));
}
inline constexpr std::uint8_t literal_byte(int code) {
  return static_cast<std::uint8_t>(~code);
}

// The width limit: the width grows once h reaches it.  In mode 0 the values
// in the stream must cover h + 256, hence the 256 less.
inline constexpr std::uint16_t width_limit(int width, int mode) {
  return static_cast<std::uint16_t>((1 << width) - (mode == 0 ? 256 : 0));
}

// Where DECODE10 stopped.
enum Phase : std::uint16_t {
  kBetweenCodes = 0,  // at a code boundary
  kFlagBit = 1,       // before the flag bit of a code, no input byte
  kFirstBits = 2,     // before the first value bits of a code
  kStringOut = 3,     // bytes of the current string still on the stack
  kRepeatOut = 4,     // copies of a repeat still due
  kMiddleByte = 5,    // before a whole middle byte of a code
  kLastBits = 6,      // before the last bits of a code
};

// A field of the scalar state as it lies in STATEBLOCK, unaligned, read and
// written as an int: the careful steps work on the fields in place, and
// the fast loops, which copy them into registers, take them as numbers.
#pragma pack(push, 1)
template <class T>
struct Field {
  T raw;
  constexpr operator int() const { return raw; }
  constexpr Field& operator=(int v) {
    raw = static_cast<T>(v);
    return *this;
  }
  constexpr Field& operator+=(int d) { return *this = raw + d; }
  constexpr Field& operator-=(int d) { return *this = raw - d; }
  constexpr Field& operator++() { return *this += 1; }
  constexpr Field& operator--() { return *this -= 1; }
};

// The scalar state and the phase, in the order and widths of STATEBLOCK:
// 32 bytes of fields and the phase behind them.  DECODE10 copies it into a
// local at the start of a call and back whenever it stops.
struct Scalars {
  Field<std::uint8_t> width;          // w, the code width
  Field<std::uint16_t> limit;         // the width limit
  Field<std::uint8_t> mode;           // 1 or 0
  Field<std::uint16_t> highest;       // h, the highest entry made so far
  Field<std::uint16_t> first_byte;     // first byte of the current string (low byte)
  Field<std::int16_t> previous_code;   // code number before the current one; 0 first
  Field<std::int16_t> current_code;    // the code being handled; while one is read
                                      // in pieces, the value gathered so far
  Field<std::uint16_t> scan_position;  // where the last replacement scan stopped
  Field<std::uint16_t> stack_depth;    // bytes on the output stack
  Field<std::uint16_t> history_count;  // flags set in the history
  Field<std::uint16_t> history_position;  // next history flag to overwrite
  Field<std::uint16_t> repeat_pending;    // a 90h was taken, its count not yet
  Field<std::uint16_t> repeat_left;       // copies still due of a repeat cut short
  Field<std::uint16_t> last_byte;         // the byte a repeat copies (low byte)
  Field<std::uint16_t> bit_offset;  // bits of the current input byte used (0 to 7);
                                   // while a code is read in pieces, bits still wanted
  Field<std::uint16_t> flag_bit;    // flag bit of the code being read (non-zero: 1)
  Field<std::uint16_t> bits;       // bits wanted for the code being read; while it
                                   // is read in pieces, bits already gathered
  Field<std::uint16_t> phase;      // where the decoder stopped (Phase)
};
#pragma pack(pop)
static_assert(sizeof(Scalars) == 34 && offsetof(Scalars, phase) == 32);

// STATEBLOCK as method 10 uses it, all of it.  The stack grows downwards
// from its end: the last byte of a string is pushed first and lies at the
// bottom, stack[kStackSize - 1], and the string's first byte on top, so the
// string stands in reading order at the top stack_depth bytes; between
// codes, when it is empty, DECODE10 keeps a guess at each entry's string
// length in it.  The age array keeps the ages in the form the replacement
// scan searches, with the count of the scan's rounds in suffix[0]
// (method10_scan.h).
struct State {
  Scalars scalars;
  std::uint8_t stack[kStackSize];
  std::int16_t prefix[kEntries];
  std::uint8_t suffix[kEntries];
  std::uint8_t age[kEntries];
  std::uint8_t history[kHistorySize];
};
static_assert(offsetof(State, prefix) % alignof(std::int16_t) == 0);
static_assert(sizeof(State) == kStateSize, "method 10 fills STATEBLOCK");

// The rounds count of the replacement scan, which goes with the ages
// (method10_scan.h), in the suffix of entry 0, which is never made.
inline std::uint8_t& rounds(State& s) { return s.suffix[0]; }

// The guessed string lengths, one byte per entry, in the stack while it is
// empty; 0 when unknown or above 255.  Whatever is there is checked before
// it is used, so the bytes that a string on the stack leaves behind do no
// harm.
inline std::uint8_t* lengths(State& s) { return s.stack; }
inline std::uint8_t guess(std::ptrdiff_t n) { return static_cast<std::uint8_t>(n > 255 ? 0 : n); }

// STATEBLOCK is allocated as bytes; the caller keeps it 2-byte aligned, as
// any heap allocation is.
inline State& state_of(std::uint8_t* block) {
  return *reinterpret_cast<State*>(block);
}

}  // namespace decoders::method10
