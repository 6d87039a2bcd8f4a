// Method 10: the fast loops, and the glue to the x86-64 kernel.
//
// From the member's second code on, while at least 8 input bytes and 8
// bytes of room are left, which is nearly always, these loops take over
// from the careful steps: a loop for each mode and for a growing or a full
// dictionary, each with the state in registers, reading each code from one
// 64-bit load.  Between codes the stack is free, and it holds a guess at
// the length of each entry's string (lengths()).  With the length known,
// the walk down the prefix chain is a counted loop, whose end the processor
// sees long before the chain of loads is done; strings of up to 8 bytes are
// gathered in a register and written in one store.  The guess is checked
// on the way: the chain must hold exactly that many entries before its
// literal.  The replacement scan, once the dictionary is full, searches the
// ages without lowering them one by one (method10_scan.h).
//
// A wrong guess, a string too long for the room, a run-length expansion
// that does not fit and the like go back to the careful steps with the code
// read, having changed nothing they do not do again the same way.  On
// x86-64 the loop for a full dictionary in mode 0 is in assembly
// (method10_kernel_x86_64.S), and the C++ loop takes only the codes it
// leaves.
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

bool kernelBuilt() {
#if defined(NEV_METHOD10_KERNEL)
  return true;
#else
  return false;
#endif
}

namespace {

// The scalar state that learn() works on, widened to registers, named as
// in Scalars.
struct Dictionary {
  std::ptrdiff_t width, limit, mode, highest, previousCode, scanPosition;
  std::ptrdiff_t historyCount, historyPosition;
};

// The run-length stage's fields, as writeRuns() takes them.  The loops keep
// them in memory, not in registers: they are needed only for the rare
// string that holds a 90h.  The last byte holds while the output stands at
// lastByteAt; after any other write it is out[-1], which the loops need not
// track.
struct Runs {
  int repeatPending, repeatLeft;
  std::uint8_t lastByte;
  const std::uint8_t* lastByteAt;

  std::uint8_t lastWritten(const std::uint8_t* out) const {
    return out == lastByteAt ? lastByte : out[-1];
  }
};

// The dictionary's arrays, reached from the start of STATEBLOCK with the
// entry as index, which keeps one base register for all of them.
inline std::ptrdiff_t prefixOf(const std::uint8_t* base, std::ptrdiff_t e) {
  std::int16_t v;
  std::memcpy(&v, base + offsetof(State, prefix) + 2 * e, sizeof v);
  return v;
}
inline std::uint8_t suffixOf(const std::uint8_t* base, std::ptrdiff_t e) {
  return base[offsetof(State, suffix) + e];
}
inline std::uint8_t& ageOf(std::uint8_t* base, std::ptrdiff_t e) {
  return base[offsetof(State, age) + e];
}

// The run-length stage for the whole string of n bytes just written at
// out, out of the loop, so that the loop's registers stay registers.  Gives
// the new end of the output, or nullptr, having changed nothing but bytes
// past the output, when the string does not fit the room.
[[gnu::noinline]] std::uint8_t* expandWhole(std::uint8_t* out, int n, std::uint8_t* outEnd,
                                            Runs& runs) {
  // The stage reads a copy, and may read 15 bytes past it.
  std::uint8_t string[256 + 16];
  std::memcpy(string, out, static_cast<std::size_t>(n));
  Runs after = runs;
  after.lastByte = runs.lastWritten(out);
  if (writeRuns(string, n, out, outEnd, after) < n || after.repeatLeft > 0) return nullptr;
  after.lastByteAt = out;
  runs = after;
  return out;
}

#if defined(NEV_METHOD10_KERNEL)
// Hands the codes to the assembly loop, which decodes while they are
// ordinary and returns at the start of the first that is not, and takes
// its registers back.
[[gnu::always_inline]] inline void runKernel(std::uint8_t* base, const std::uint8_t*& in,
                                             std::ptrdiff_t& bitOffset, std::uint8_t*& out,
                                             Dictionary& d, std::ptrdiff_t& previousLength,
                                             const std::uint8_t* inLast, std::uint8_t* outLast,
                                             std::uint8_t rounds, std::uint64_t* kernelCodes) {
  const std::uint64_t bits =
      reinterpret_cast<std::uintptr_t>(in) * 8 + static_cast<std::uint64_t>(bitOffset);
  KernelRun run{base,
                bits,
                reinterpret_cast<std::uintptr_t>(inLast) * 8 + 7,
                out,
                outLast,
                d.scanPosition,
                d.historyPosition,
                d.historyCount,
                d.previousCode,
                guess(previousLength + 1),
                static_cast<std::uint8_t>(rounds + kAgeUsed)};
  m10_full_mode0(&run);
  if (kernelCodes != nullptr) *kernelCodes += (run.bits - bits) / kMaxWidth;
  in = reinterpret_cast<const std::uint8_t*>(run.bits >> 3);
  bitOffset = static_cast<std::ptrdiff_t>(run.bits & 7);
  out = run.out;
  d.scanPosition = run.scanPosition;
  d.historyPosition = run.historyPosition;
  d.historyCount = run.historyCount;
  d.previousCode = run.previous;
  // A guess of 0, unknown, stands for a length past 255.
  previousLength = run.nextLength == 0 ? 255 : static_cast<std::ptrdiff_t>(run.nextLength) - 1;
}
#endif

// Code after code for the dictionary as it stands and the mode as it is:
// kFull once the dictionary is full (h = kMaxEntry, width 13), nearly all
// of a large member, else while it grows; kMode the mode.  The loop leaves
// when the mode switches, when the dictionary fills, and when the input or
// the room runs short.  Its speed depends on where its branches fall, so
// the function starts a 64-byte line, the same in every program.
template <bool kFull, int kMode>
[[gnu::noinline, gnu::aligned(64)]] FastEnd codes(Call& c, FullLoop loop,
                                                   std::uint64_t* kernelCodes) {
  State& s = c.s;
  std::uint8_t* const base = reinterpret_cast<std::uint8_t*>(&s);
  // The call's ends in locals: stores through the output and the state
  // could otherwise change them, as far as the compiler knows.
  const std::uint8_t* const inEnd = c.inEnd;
  std::uint8_t* const outEnd = c.outEnd;
  const std::uint8_t* const inLast = inEnd - 8;
  std::uint8_t* const outLast = outEnd - 8;
  // The scalar state in registers, the run-length stage's in memory.
  const Scalars& v = c.v;
  const std::uint8_t* in = c.in;
  std::uint8_t* out = c.out;
  std::ptrdiff_t bitOffset = v.bitOffset;
  Dictionary d{v.width,        v.limit,        v.mode,           v.highest,
               v.previousCode, v.scanPosition, v.historyCount, v.historyPosition};
  std::ptrdiff_t previousLength = d.previousCode > 0 ? lengths(s)[d.previousCode] : 1;
  Runs runs{v.repeatPending, 0, static_cast<std::uint8_t>(v.lastByte), out};
  ReplacementScanner scanner(rounds(s));
  const MarkFinder marks;
  FastEnd end{FastEnd::kBoundary, 0};
  // Codes that surely fit what is left: each takes less than 2 input
  // bytes, and each but a long or expanded string, after which this is
  // worked out again, at most 8 bytes of room.
  std::ptrdiff_t sure = 0;
  for (;;) {
#if defined(NEV_METHOD10_KERNEL)
    // The kernel leaves a pending repeat's count to the steps below.
    if constexpr (kFull && kMode == 0) {
      if (loop == FullLoop::kKernel && !runs.repeatPending) {
        runKernel(base, in, bitOffset, out, d, previousLength, inLast, outLast, scanner.rounds(),
                  kernelCodes);
        sure = 0;
      }
    }
#else
    (void)loop;
    (void)kernelCodes;
#endif
    if (sure == 0) {
      if (in > inLast || out > outLast) break;
      sure = std::min((inLast - in) / 2 + 1, (outLast - out) / 8 + 1);
    }
    --sure;
    // The code: at most 1 + 13 bits from bit offset 7 lie in 8 bytes.
    const Code read =
        codeIn(loadWord(in) >> bitOffset, kMode, kFull ? kMaxWidth : static_cast<int>(d.width));
    std::ptrdiff_t code = read.number;
    bitOffset += read.bits;
    in += bitOffset >> 3;
    bitOffset &= 7;
    if (code == 0) {
      in = inEnd;  // the end of data takes the rest of the offered input
      end.what = FastEnd::kEndOfData;
      break;
    }
    // In mode 0 with the width at 13 no code can lie above h.
    if (!(kFull && kMode == 0) && code > d.highest) code = literalCode(0xFF);

    // The string, written at out.  Its guessed length n says how far the
    // walk down the prefix chain goes; the walk checks that the chain holds
    // exactly that many entries before its literal.  A wrong guess, or a
    // long string that does not fit the room, goes to the careful steps.
    std::ptrdiff_t n = 1;
    std::uint8_t first;
    bool marked;  // the string holds a 90h
    if (code < 0) {
      first = literalByte(static_cast<int>(code));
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
          bytes = (bytes << 8) | suffixOf(base, e);
          ageOf(base, e) = e <= d.scanPosition ? passed : used;
          e = prefixOf(base, e);
        } while (--i > 0);
        first = literalByte(static_cast<int>(e));
        bytes = (bytes << 8) | first;
        storeWord(out, bytes);
        marked = marks.in(bytes);
      } else {
        // Longer, written byte by byte from its end.
        if (n == 0 || n > outEnd - out) {
          end = {FastEnd::kCode, static_cast<int>(code)};
          break;
        }
        unsigned found = 0;
        for (; i > 0; --i) {
          if (e <= 0) break;
          const std::uint8_t b = suffixOf(base, e);
          out[i] = b;
          found |= b == kRepeatMark ? 1u : 0u;
          ageOf(base, e) = e <= d.scanPosition ? passed : used;
          e = prefixOf(base, e);
        }
        first = literalByte(static_cast<int>(e));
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
    if (marked | (runs.repeatPending != 0)) {
      // The run-length stage; if the room runs out first, the careful
      // steps take the code again.
      std::uint8_t* const expanded = expandWhole(out, static_cast<int>(n), outEnd, runs);
      if (expanded == nullptr) {
        end = {FastEnd::kCode, static_cast<int>(code)};
        break;
      }
      out = expanded;
      sure = 0;
    } else {
      out += n;
    }

    // A switch of mode ends the loop after this code, and so does the
    // dictionary's filling.
    learn<kFull>(s, d, scanner, static_cast<int>(code), first, n, previousLength);
    if (d.mode != kMode || (!kFull && d.highest == kMaxEntry)) break;
  }

  // Back into the call's copy of the scalar state.
  Scalars& w = c.v;
  c.in = in;
  c.out = out;
  w.bitOffset = static_cast<int>(bitOffset);
  w.width = static_cast<int>(d.width);
  w.limit = static_cast<int>(d.limit);
  w.mode = static_cast<int>(d.mode);
  w.highest = static_cast<int>(d.highest);
  w.previousCode = static_cast<int>(d.previousCode);
  w.currentCode = static_cast<int>(d.previousCode);
  w.scanPosition = static_cast<int>(d.scanPosition);
  w.historyCount = static_cast<int>(d.historyCount);
  w.historyPosition = static_cast<int>(d.historyPosition);
  w.repeatPending = runs.repeatPending;
  w.lastByte = runs.lastWritten(out);
  rounds(s) = scanner.rounds();
  c.previousLength = previousLength;
  return end;
}

}  // namespace

FastEnd fastCodes(Call& c, FullLoop loop, std::uint64_t* kernelCodes) {
  const bool full = c.v.highest == kMaxEntry && c.v.width == kMaxWidth;
  if (c.v.mode == 0) {
    return full ? codes<true, 0>(c, loop, kernelCodes) : codes<false, 0>(c, loop, kernelCodes);
  }
  return full ? codes<true, 1>(c, loop, kernelCodes) : codes<false, 1>(c, loop, kernelCodes);
}

}  // namespace decoders::method10
