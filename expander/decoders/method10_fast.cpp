// Method 10: the fast loops, and the glue to the x86-64 kernel.
//
// From the member's second code on, while at least 8 input bytes and 8
// bytes of room are left, which is nearly always, these loops take over
// from the careful steps: one loop for a growing dictionary in either mode,
// and one for a full dictionary in each mode, each with the state in
// registers, reading each code from one 64-bit load.  Between codes the
// stack is free, and it holds a guess at the length of each entry's string
// (lengths()).  With the length known, the walk down the prefix chain is a
// counted loop, whose end the processor sees long before the chain of
// loads is done; strings of up to 8 bytes are gathered in a register and
// written in one store.  The guess is checked on the way: the chain must
// hold exactly that many entries before its literal.  The replacement
// scan, once the dictionary is full, searches the ages without lowering
// them one by one (method10_scan.h).
//
// A wrong guess, a string too long for the room, a run-length expansion
// that does not fit and the like go back to the careful steps with the code
// read, having changed nothing they do not do again the same way.  On
// x86-64 the loop for a full dictionary in mode 0 is in assembly
// (method10_kernel_x86_64.S), and the C++ loop takes only the codes it
// leaves.  A build that defines NEV_METHOD10_KERNEL_ONLY as well, the
// stub's, has no C++ loop of its own for that case: the loop for a growing
// dictionary runs the kernel there and takes the codes it leaves.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "expander/decoders/method10_code.h"
#include "expander/decoders/method10_copy.h"
#include "expander/decoders/method10_fast.h"
#include "expander/decoders/method10_kernel.h"
#include "expander/decoders/method10_learn.h"
#include "expander/decoders/method10_runs.h"
#include "expander/decoders/method10_scan.h"

namespace decoders::method10 {

bool kernel_built() {
#if defined(NEV_METHOD10_KERNEL)
  return true;
#else
  return false;
#endif
}

namespace {

#if defined(NEV_METHOD10_KERNEL) && defined(NEV_METHOD10_KERNEL_ONLY)
constexpr bool kKernelOnly = true;
#else
constexpr bool kKernelOnly = false;
#endif

// The scalar state that learn() works on, widened to registers, named as
// in Scalars.
struct Dictionary {
  std::ptrdiff_t width, limit, mode, highest, previous_code, scan_position;
  std::ptrdiff_t history_count, history_position;
};

// The run-length stage's fields, as write_runs() takes them.  The loops keep
// them in memory, not in registers: they are needed only for the rare
// string that holds a 90h.  The last byte holds while the output stands at
// last_byte_at; after any other write it is out[-1], which the loops need not
// track.
struct Runs {
  int repeat_pending, repeat_left;
  std::uint8_t last_byte;
  const std::uint8_t* last_byte_at;

  std::uint8_t last_written(const std::uint8_t* out) const {
    return out == last_byte_at ? last_byte : out[-1];
  }
};

// The dictionary's arrays, reached from the start of STATEBLOCK with the
// entry as index, which keeps one base register for all of them.
inline std::ptrdiff_t prefix_of(const std::uint8_t* base, std::ptrdiff_t e) {
  std::int16_t v;
  std::memcpy(&v, base + offsetof(State, prefix) + 2 * e, sizeof v);
  return v;
}
inline std::uint8_t suffix_of(const std::uint8_t* base, std::ptrdiff_t e) {
  return base[offsetof(State, suffix) + e];
}
inline std::uint8_t& age_of(std::uint8_t* base, std::ptrdiff_t e) {
  return base[offsetof(State, age) + e];
}

// The run-length stage for the whole string of n bytes just written at
// out, out of the loop, so that the loop's registers stay registers.  Gives
// the new end of the output, or nullptr, having changed nothing but bytes
// past the output, when the string does not fit the room.
[[gnu::noinline]] std::uint8_t* expand_whole(std::uint8_t* out, int n, std::uint8_t* out_end,
                                            Runs& runs) {
  // The stage reads a copy, and may read 15 bytes past it.
  std::uint8_t string[256 + 16];
  std::memcpy(string, out, static_cast<std::size_t>(n));
  Runs after = runs;
  after.last_byte = runs.last_written(out);
  if (write_runs(string, n, out, out_end, after) < n || after.repeat_left > 0) return nullptr;
  after.last_byte_at = out;
  runs = after;
  return out;
}

#if defined(NEV_METHOD10_KERNEL)
// Hands the codes to the assembly loop, which decodes while they are
// ordinary and returns at the start of the first that is not, and takes
// its registers back.
[[gnu::always_inline]] inline void run_kernel(std::uint8_t* base, const std::uint8_t*& in,
                                             std::ptrdiff_t& bit_offset, std::uint8_t*& out,
                                             Dictionary& d, std::ptrdiff_t& previous_length,
                                             const std::uint8_t* in_last, std::uint8_t* out_last,
                                             std::uint8_t rounds, std::uint8_t last_byte,
                                             std::uint64_t* kernel_codes) {
  const std::uint64_t bits =
      reinterpret_cast<std::uintptr_t>(in) * 8 + static_cast<std::uint64_t>(bit_offset);
  KernelRun run{base,
                bits,
                reinterpret_cast<std::uintptr_t>(in_last) * 8 + 7,
                out,
                out_last,
                d.scan_position,
                d.history_position,
                d.history_count,
                d.previous_code,
                guess(previous_length + 1),
                static_cast<std::uint8_t>(rounds + kAgeUsed),
                last_byte};
  m10_full_mode0(&run);
  if (kernel_codes != nullptr) *kernel_codes += (run.bits - bits) / kMaxWidth;
  in = reinterpret_cast<const std::uint8_t*>(run.bits >> 3);
  bit_offset = static_cast<std::ptrdiff_t>(run.bits & 7);
  out = run.out;
  d.scan_position = run.scan_position;
  d.history_position = run.history_position;
  d.history_count = run.history_count;
  d.previous_code = run.previous;
  // A guess of 0, unknown, stands for a length past 255.
  previous_length = run.next_length == 0 ? 255 : static_cast<std::ptrdiff_t>(run.next_length) - 1;
}
#endif

// What a loop is made for: a growing dictionary, in either mode, or a
// full one (h = kMaxEntry, width 13), nearly all of a large member, in
// mode 1 or mode 0.
enum class Loop { kGrowing, kFullMode1, kFullMode0 };

inline bool full(const Dictionary& d) { return d.highest == kMaxEntry && d.width == kMaxWidth; }

// Code after code for the dictionary as it stands.  The loop leaves when
// the input or the room runs short; the growing loop when the dictionary
// fills, unless it serves a full one in mode 0 too (kKernelOnly); a full
// loop when the mode switches.  Its speed depends on where its branches
// fall, so the function starts a 64-byte line, the same in every program.
template <Loop kLoop>
[[gnu::noinline, gnu::aligned(64)]] FastEnd codes(Call& c, FullLoop loop,
                                                   std::uint64_t* kernel_codes) {
  constexpr bool kFull = kLoop != Loop::kGrowing;
  State& s = c.s;
  std::uint8_t* const base = reinterpret_cast<std::uint8_t*>(&s);
  // The call's ends in locals: stores through the output and the state
  // could otherwise change them, as far as the compiler knows.
  const std::uint8_t* const in_end = c.in_end;
  std::uint8_t* const out_end = c.out_end;
  const std::uint8_t* const in_last = in_end - 8;
  std::uint8_t* const out_last = out_end - 8;
  // The scalar state in registers, the run-length stage's in memory.
  const Scalars& v = c.v;
  const std::uint8_t* in = c.in;
  std::uint8_t* out = c.out;
  std::ptrdiff_t bit_offset = v.bit_offset;
  Dictionary d{v.width,        v.limit,        v.mode,           v.highest,
               v.previous_code, v.scan_position, v.history_count, v.history_position};
  std::ptrdiff_t previous_length = d.previous_code > 0 ? lengths(s)[d.previous_code] : 1;
  Runs runs{v.repeat_pending, 0, static_cast<std::uint8_t>(v.last_byte), out};
  ReplacementScanner scanner(rounds(s));
  const MarkFinder marks;
  FastEnd end{FastEnd::kBoundary, 0};
  // Codes that surely fit what is left: each takes less than 2 input
  // bytes, and each but a long or expanded string, after which this is
  // worked out again, at most 8 bytes of room.
  std::ptrdiff_t sure = 0;
  for (;;) {
#if defined(NEV_METHOD10_KERNEL)
    // The loop for a full dictionary in mode 0, or the growing loop in its
    // stead, hands runs of codes to the kernel, which leaves a pending
    // repeat's count to the steps below.
    if constexpr (kLoop == Loop::kFullMode0 || (kLoop == Loop::kGrowing && kKernelOnly)) {
      if (loop == FullLoop::kKernel && !runs.repeat_pending &&
          (kLoop == Loop::kFullMode0 || (full(d) && d.mode == 0))) {
        run_kernel(base, in, bit_offset, out, d, previous_length, in_last, out_last, scanner.rounds(),
                   runs.last_written(out), kernel_codes);
        sure = 0;
      }
    }
#else
    (void)loop;
    (void)kernel_codes;
#endif
    if (sure == 0) {
      if (in > in_last || out > out_last) break;
      sure = std::min((in_last - in) / 2 + 1, (out_last - out) / 8 + 1);
    }
    --sure;
    // The code: at most 1 + 13 bits from bit offset 7 lie in 8 bytes.
    const int mode = kLoop == Loop::kGrowing ? static_cast<int>(d.mode)
                     : kLoop == Loop::kFullMode1 ? 1
                                                 : 0;
    const Code read =
        code_in(load_word(in) >> bit_offset, mode, kFull ? kMaxWidth : static_cast<int>(d.width));
    std::ptrdiff_t code = read.number;
    bit_offset += read.bits;
    in += bit_offset >> 3;
    bit_offset &= 7;
    if (code == 0) {
      in = in_end;  // the end of data takes the rest of the offered input
      end.what = FastEnd::kEndOfData;
      break;
    }
    // In mode 0 with the width at 13 no code can lie above h.
    if (kLoop != Loop::kFullMode0 && code > d.highest) code = literal_code(0xFF);

    // The string, written at out.  Its guessed length n says how far the
    // walk down the prefix chain goes; the walk checks that the chain holds
    // exactly that many entries before its literal.  A wrong guess, or a
    // long string that does not fit the room, goes to the careful steps.
    std::ptrdiff_t n = 1;
    std::uint8_t first;
    bool marked;  // the string holds a 90h
    if (code < 0) {
      first = literal_byte(static_cast<int>(code));
      *out = first;
      marked = first == kRepeatMark;
    } else {
      n = lengths(s)[code];
      // The stored age of a used entry, one more if the scan has passed it.
      const auto used = static_cast<std::uint8_t>(scanner.rounds() + kAgeUsed);
      const auto passed = static_cast<std::uint8_t>(used + 1);
      std::ptrdiff_t e = code;
      std::ptrdiff_t i = n - 1;
      if (static_cast<std::size_t>(i - 1) < 7) {
        // 2 to 8 bytes, gathered in a register and written in one store.
        std::uint64_t bytes = 0;
        do {
          if (e <= 0) break;
          bytes = (bytes << 8) | suffix_of(base, e);
          age_of(base, e) = e <= d.scan_position ? passed : used;
          e = prefix_of(base, e);
        } while (--i > 0);
        first = literal_byte(static_cast<int>(e));
        bytes = (bytes << 8) | first;
        store_word(out, bytes);
        marked = marks.in(bytes);
      } else {
        // Longer, written byte by byte from its end.
        if (n == 0 || n > out_end - out) {
          end = {FastEnd::kCode, static_cast<int>(code)};
          break;
        }
        unsigned found = 0;
        for (; i > 0; --i) {
          if (e <= 0) break;
          const std::uint8_t b = suffix_of(base, e);
          out[i] = b;
          found |= b == kRepeatMark ? 1u : 0u;
          age_of(base, e) = e <= d.scan_position ? passed : used;
          e = prefix_of(base, e);
        }
        first = literal_byte(static_cast<int>(e));
        out[0] = first;
        marked = (found | (first == kRepeatMark ? 1u : 0u)) != 0;
        sure = 0;
      }
      // The guess was wrong: the chain ended early, or goes on.
      if (i != 0 || e >= 0) {
        end = {FastEnd::kCode, static_cast<int>(code)};
        break;
      }
    }
    if (marked | (runs.repeat_pending != 0)) {
      // The run-length stage; if the room runs out first, the careful
      // steps take the code again.
      std::uint8_t* const expanded = expand_whole(out, static_cast<int>(n), out_end, runs);
      if (expanded == nullptr) {
        end = {FastEnd::kCode, static_cast<int>(code)};
        break;
      }
      out = expanded;
      sure = 0;
    } else {
      out += n;
    }

    // The dictionary's filling ends the growing loop after this code, and
    // a switch of mode a full loop.
    learn<kFull>(s, d, scanner, static_cast<int>(code), first, n, previous_length);
    if constexpr (kLoop == Loop::kGrowing) {
      if (d.highest == kMaxEntry && !(kKernelOnly && d.mode == 0)) break;
    } else {
      if (d.mode != mode) break;
    }
  }

  // Back into the call's copy of the scalar state.
  Scalars& w = c.v;
  c.in = in;
  c.out = out;
  w.bit_offset = static_cast<int>(bit_offset);
  w.width = static_cast<int>(d.width);
  w.limit = static_cast<int>(d.limit);
  w.mode = static_cast<int>(d.mode);
  w.highest = static_cast<int>(d.highest);
  w.previous_code = static_cast<int>(d.previous_code);
  w.current_code = static_cast<int>(d.previous_code);
  w.scan_position = static_cast<int>(d.scan_position);
  w.history_count = static_cast<int>(d.history_count);
  w.history_position = static_cast<int>(d.history_position);
  w.repeat_pending = runs.repeat_pending;
  w.last_byte = runs.last_written(out);
  rounds(s) = scanner.rounds();
  c.previous_length = previous_length;
  return end;
}

}  // namespace

FastEnd fast_codes(Call& c, FullLoop loop, std::uint64_t* kernel_codes) {
  if (c.v.highest != kMaxEntry || c.v.width != kMaxWidth) {
    return codes<Loop::kGrowing>(c, loop, kernel_codes);
  }
  if (c.v.mode == 1) return codes<Loop::kFullMode1>(c, loop, kernel_codes);
#if defined(NEV_METHOD10_KERNEL) && defined(NEV_METHOD10_KERNEL_ONLY)
  return codes<Loop::kGrowing>(c, loop, kernel_codes);
#else
  return codes<Loop::kFullMode0>(c, loop, kernel_codes);
#endif
}

}  // namespace decoders::method10
