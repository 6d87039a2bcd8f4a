// The x86-64 kernel of the method-10 decoder: its loop for a full
// dictionary in mode 0, in assembly (method10_kernel_x86_64.S).  The build
// defines NEV_METHOD10_KERNEL where it assembles that file.
//
// The assembler reads this header too, so outside the C++ part it holds
// only preprocessor definitions: the offsets in STATEBLOCK and in the
// kernel's run record, which the C++ part checks against the real layouts.
#pragma once

// The constants of the format that the kernel relies on.
#define M10_MAX_ENTRY 7935
#define M10_WIDTH 13            // the code width with the dictionary full
#define M10_LITERALS 256        // mode 0 sends the literals below the strings
#define M10_HISTORY_SIZE 500
#define M10_MODE_ZERO_AT 375
#define M10_REPEAT_MARK 0x90

// Where the arrays of the method-10 STATEBLOCK begin.
#define M10_LENGTHS 34      // the stack, holding length guesses between codes
#define M10_PREFIX 7970
#define M10_SUFFIX 23842
#define M10_AGE 31778
#define M10_HISTORY 39714

// The run record, eight bytes a field.
#define M10_RUN_BASE 0
#define M10_RUN_BITS 8
#define M10_RUN_BITS_LIMIT 16
#define M10_RUN_OUT 24
#define M10_RUN_OUT_LIMIT 32
#define M10_RUN_SCAN_POSITION 40
#define M10_RUN_HISTORY_POSITION 48
#define M10_RUN_HISTORY_COUNT 56
#define M10_RUN_PREVIOUS 64
#define M10_RUN_NEXT_LENGTH 72
#define M10_RUN_AGE_USED 80
#define M10_RUN_LAST_BYTE 88
#define M10_RUN_SIZE 96

#if !defined(__ASSEMBLER__)
#include <cstddef>
#include <cstdint>

#include "expander/decoders/method10_state.h"

namespace decoders::method10 {

// The state the kernel works on: the loop's locals, handed over and back.
struct KernelRun {
  std::uint8_t* base;             // STATEBLOCK
  std::uint64_t bits;             // input position: byte address * 8 + bit
  std::uint64_t bits_limit;        // the last position a code may start at
  std::uint8_t* out;              // output position
  std::uint8_t* out_limit;         // the last output position a code may start at
  std::int64_t scan_position;      // as in STATEBLOCK
  std::int64_t history_position;   // 0 to 499
  std::int64_t history_count;      // at least kModeZeroAt: mode 0
  std::int64_t previous;          // the previous code number
  std::uint64_t next_length;       // length guess for the next entry made
  std::uint64_t age_used;          // the stored age of a used entry that the
                                  // scan has not passed: rounds + kAgeUsed
  std::uint64_t last_byte;         // the byte a repeat copies, at out; past
                                  // it, the byte before the output position
};

static_assert(offsetof(State, stack) == M10_LENGTHS);
static_assert(offsetof(State, prefix) == M10_PREFIX);
static_assert(offsetof(State, suffix) == M10_SUFFIX);
static_assert(offsetof(State, age) == M10_AGE);
static_assert(offsetof(State, history) == M10_HISTORY);
static_assert(offsetof(KernelRun, bits) == M10_RUN_BITS);
static_assert(offsetof(KernelRun, bits_limit) == M10_RUN_BITS_LIMIT);
static_assert(offsetof(KernelRun, out) == M10_RUN_OUT);
static_assert(offsetof(KernelRun, out_limit) == M10_RUN_OUT_LIMIT);
static_assert(offsetof(KernelRun, scan_position) == M10_RUN_SCAN_POSITION);
static_assert(offsetof(KernelRun, history_position) == M10_RUN_HISTORY_POSITION);
static_assert(offsetof(KernelRun, history_count) == M10_RUN_HISTORY_COUNT);
static_assert(offsetof(KernelRun, previous) == M10_RUN_PREVIOUS);
static_assert(offsetof(KernelRun, next_length) == M10_RUN_NEXT_LENGTH);
static_assert(offsetof(KernelRun, age_used) == M10_RUN_AGE_USED);
static_assert(offsetof(KernelRun, last_byte) == M10_RUN_LAST_BYTE);
static_assert(sizeof(KernelRun) == M10_RUN_SIZE);
static_assert(kMaxEntry == M10_MAX_ENTRY && kMaxWidth == M10_WIDTH);
static_assert(kHistorySize == M10_HISTORY_SIZE && kModeZeroAt == M10_MODE_ZERO_AT);
static_assert(kRepeatMark == M10_REPEAT_MARK);
// A new entry's stored age is taken as that of a used one less 1.
static_assert(kAgeNew + 1 == kAgeUsed - 1);

}  // namespace decoders::method10

#if defined(NEV_METHOD10_KERNEL)
// Decodes code after code while each is ordinary; returns at the start of
// the first code that is not, with run brought up to date.
extern "C" void m10_full_mode0(decoders::method10::KernelRun* run);
#endif
#endif
