// DECODE10: the resumable decoder of method 10.
//
// Each code of the bit stream is a literal byte, a dictionary string or the
// end of data.  A string is unwound from its prefix chain onto the output
// stack, and the stack is written out through the run-length stage (90h n).
// Only when the whole string has gone out is the dictionary updated: the
// history of the last 500 codes and the mode, the next entry or the one the
// replacement scan picks, and the width.
//
// A call can stop in the middle of a code (no input left) or of a string or
// a repeat (no output room left); everything needed to go on travels in
// STATEBLOCK.  A byte of input counts as consumed only once all 8 of its bits
// are used, so a partly used byte is offered again by the next call.
//
// Two paths give the same bytes.  The careful one follows the steps above one
// at a time and can stop anywhere.  The fast one (fastCodes, a loop for each
// mode and for a growing or a full dictionary) takes over from the member's
// second code on, while at least 8 input bytes and 8 bytes of room are left,
// which is nearly always; it keeps the state in locals and reads each code
// from one 64-bit load.  Between codes the stack is free, and it holds a
// guess at the length of each entry's string (lengths()).  With the length
// known, the walk down the prefix chain is a counted loop, whose end the
// processor sees long before the chain of loads is done; strings of up to 8
// bytes are gathered in a register and written in one store.  The guess is
// checked on the way: the chain must hold exactly that many entries before
// its literal.  The replacement scan, once the dictionary is full, searches
// the ages without lowering them one by one: the age array holds them in a
// form in which that is moving the scan position (method10_scan.h).  A wrong
// guess, a string too long for the room and the like go back to the careful
// path mid-code, which puts the guess right.  On x86-64 the loop for a full
// dictionary in mode 0 is in assembly (method10_kernel_x86_64.S), and the
// C++ loop takes only the codes it leaves.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "expander/decoders/contract.h"
#include "expander/decoders/method10_copy.h"
#include "expander/decoders/method10_kernel.h"
#include "expander/decoders/method10_scan.h"
#include "expander/decoders/method10_state.h"

namespace decoders {

using namespace method10;

namespace {

// What the decoder does after a code has been taken in.
enum class Next { kGoOn, kStop, kDone };

class Decoder {
 public:
  Decoder(const std::uint8_t* input, std::uint16_t inCount, std::uint8_t* output,
          std::uint16_t outCount, State& state, bool last)
      : s_(state), in_(input), inEnd_(input + inCount), inStart_(input),
        out_(output), outEnd_(output + outCount), outStart_(output), last_(last) {
    load();
  }

  std::uint16_t run(std::uint16_t* inCount, std::uint16_t* outCount) {
    Next next = resume();
    while (next == Next::kGoOn) {
      // Between codes.
      if (inEnd_ - in_ >= 8 && outEnd_ - out_ >= 8 && previousCode_ != 0) {
        next = fastCodes();
        if (next != Next::kGoOn) break;
      }
      if (out_ == outEnd_) {
        phase_ = kBetweenCodes;
        next = (in_ == inEnd_ && last_) ? Next::kDone : Next::kStop;
        break;
      }
      int code;
      if (!readCode(code)) {
        next = outOfInput();
        break;
      }
      next = takeCode(code);
    }
    if (next == Next::kStop) save();
    *inCount = static_cast<std::uint16_t>(in_ - inStart_);
    *outCount = static_cast<std::uint16_t>(out_ - outStart_);
    return next == Next::kDone ? 1 : 0;
  }

 private:
  // Picks up where the previous call stopped.
  Next resume() {
    switch (phase_) {
      case kRepeatOut:
        if (!writeRepeat()) return Next::kStop;
        [[fallthrough]];
      case kStringOut:
        if (!writeString()) return Next::kStop;
        update();
        return Next::kGoOn;
      case kFlagBit:
      case kFirstBits:
      case kMiddleByte:
      case kLastBits: {
        int code;
        if (!readCodeInPieces(code)) return outOfInput();
        return takeCode(code);
      }
      default:
        return Next::kGoOn;
    }
  }

  // The run-length stage on the fast path, for a string that holds a 90h or
  // takes the count of one: from the string at from to out.  Gives the new
  // end of the output, or nullptr if the room runs out first, having then
  // changed nothing.
  struct Runs {
    bool pending;                      // a 90h is waiting for its count
    std::uint8_t lastKnown;            // the last byte while the output is
    const std::uint8_t* lastKnownAt;   // at lastKnownAt; else out[-1]
  };
  [[gnu::noinline]] static std::uint8_t* expandRuns(const std::uint8_t* from, int n,
                                                     std::uint8_t* out,
                                                     const std::uint8_t* outEnd, Runs& runs) {
    std::uint8_t last = out == runs.lastKnownAt ? runs.lastKnown : out[-1];
    bool pending = runs.pending;
    for (int k = 0; k < n; ++k) {
      const std::uint8_t b = from[k];
      if (pending) {
        pending = false;
        const int copies = b == 0 ? 1 : b - 1;
        if (outEnd - out < copies) return nullptr;
        if (b == 0) {
          *out++ = kRepeatMark;
        } else {
          std::memset(out, last, static_cast<std::size_t>(copies));
          out += copies;
        }
      } else if (b == kRepeatMark) {
        pending = true;
      } else {
        if (out == outEnd) return nullptr;
        *out++ = b;
        last = b;
      }
    }
    runs = {pending, last, out};
    return out;
  }

  // The fast loop for the dictionary as it stands and the mode as it is:
  // the loop leaves when the mode switches, and when the dictionary fills.
  Next fastCodes() {
    const bool full = highest_ == kMaxEntry && width_ == kMaxWidth;
    if (mode_ == 0) return full ? fastCodes<true, 0>() : fastCodes<false, 0>();
    return full ? fastCodes<true, 1>() : fastCodes<false, 1>();
  }

  // Code after code with the state in locals, while at least 8 input bytes
  // and 8 bytes of room are left, and from the member's second code on:
  // kFull once the dictionary is full (h = kMaxEntry, width 13), nearly all
  // of a large member, else while it grows; kMode the mode.  Gives kGoOn
  // when it leaves the rest to the careful steps or to another of these
  // loops, which take the same state from the members.
  template <bool kFull, int kMode>
  [[gnu::noinline]] Next fastCodes() {
    std::uint8_t* const base = reinterpret_cast<std::uint8_t*>(&s_);
    constexpr std::size_t kPrefix = offsetof(State, prefix), kSuffix = offsetof(State, suffix),
                          kAge = offsetof(State, age), kLength = offsetof(State, stack);
    const auto prefix = [base](std::ptrdiff_t c) {
      std::int16_t v;
      std::memcpy(&v, base + kPrefix + 2 * c, sizeof v);
      return static_cast<std::ptrdiff_t>(v);
    };
    const std::uint8_t* in = in_;
    std::uint8_t* out = out_;
    const std::uint8_t* const inLast = inEnd_ - 8;
    std::uint8_t* const outLast = outEnd_ - 8;
    std::ptrdiff_t bitOffset = bitOffset_;
    int width = kFull ? kMaxWidth : width_, mode = kMode;
    std::ptrdiff_t highest = kFull ? kMaxEntry : highest_;
    std::uint64_t mask = lowBits(width);
    std::ptrdiff_t previous = previousCode_;
    std::ptrdiff_t scanPosition = scanPosition_;
    std::ptrdiff_t previousLength = previous > 0 ? lengths()[previous] : 1;
    std::ptrdiff_t historyPosition = historyPosition_;
    std::ptrdiff_t historyCount = historyCount_;
    ReplacementScanner scanner(rounds());
    Runs runs{repeatPending_ != 0, lastByte_, out};
    const MarkFinder marks;
    Next next = Next::kGoOn;
    std::ptrdiff_t code = 0;
    bool careful = false;
    // Codes that surely fit what is left: each takes less than 2 input
    // bytes, and each but a long or expanded string, after which this is
    // worked out again, at most 8 bytes of room; and the history position
    // does not wrap before they are done.
    std::ptrdiff_t sure = 0;
#if defined(NEV_METHOD10_KERNEL)
    // With the dictionary full in mode 0 the assembly loop takes the codes,
    // and the steps below take each one it leaves, then hand back.
    const auto runKernel = [&] {
      if (historyPosition == kHistorySize) historyPosition = 0;
      KernelRun run{base,
                    reinterpret_cast<std::uintptr_t>(in) * 8 + static_cast<std::uint64_t>(bitOffset),
                    reinterpret_cast<std::uintptr_t>(inLast) * 8 + 7,
                    out,
                    outLast,
                    scanPosition,
                    historyPosition,
                    historyCount,
                    previous,
                    static_cast<std::uint8_t>(previousLength + 1),
                    static_cast<std::uint8_t>(scanner.rounds() + kAgeUsed)};
      m10_full_mode0(&run);
      in = reinterpret_cast<const std::uint8_t*>(run.bits >> 3);
      bitOffset = static_cast<std::ptrdiff_t>(run.bits & 7);
      out = run.out;
      scanPosition = run.scanPosition;
      historyPosition = run.historyPosition;
      historyCount = run.historyCount;
      previous = run.previous;
      // A guess of 0, unknown, stands for a length past 255.
      previousLength = run.nextLength == 0 ? 255 : static_cast<std::ptrdiff_t>(run.nextLength) - 1;
      sure = 0;
    };
#endif
    for (;;) {
#if defined(NEV_METHOD10_KERNEL)
      // The kernel leaves a pending repeat's count to the steps below.
      if constexpr (kFull && kMode == 0) {
        if (!runs.pending) runKernel();
      }
#endif
      if (sure == 0) {
        if (in > inLast || out > outLast) break;
        if (historyPosition == kHistorySize) historyPosition = 0;
        sure = std::min({(inLast - in) / 2 + 1, (outLast - out) / 8 + 1,
                         static_cast<std::ptrdiff_t>(kHistorySize) - historyPosition});
      }
      --sure;
      // The code: at most 1 + 13 bits from bit offset 7 lie in 8 bytes.
      const std::uint64_t word = loadWord(in) >> bitOffset;
      if constexpr (kMode == 0) {
        code = static_cast<std::ptrdiff_t>(word & mask) - 256;
        bitOffset += width;
      } else if ((word & 1) == 0) {
        code = literalCode(static_cast<std::uint8_t>(word >> 1));
        bitOffset += 9;
      } else {
        code = static_cast<std::ptrdiff_t>((word >> 1) & mask);
        bitOffset += 1 + width;
      }
      in += bitOffset >> 3;
      bitOffset &= 7;
      if (code == 0) {
        in = inEnd_;
        next = Next::kDone;
        break;
      }
      // In mode 0 with the width at 13 no code can lie above h.
      if (!(kFull && kMode == 0) && code > highest) code = literalCode(0xFF);

      std::ptrdiff_t n = 1;
      std::uint8_t first;
      bool marked;  // the string holds a 90h
      if (code < 0) {
        first = literalByte(static_cast<int>(code));
        *out = first;
        marked = first == kRepeatMark;
      } else {
        n = base[kLength + code];
        const std::uint8_t after = static_cast<std::uint8_t>(scanner.rounds() + kAgeUsed);
        const std::uint8_t before = static_cast<std::uint8_t>(after + 1);
        std::ptrdiff_t c = code;
        std::ptrdiff_t i = n - 1;
        if (static_cast<unsigned>(i - 1) < 7) {
          // 2 to 8 bytes, gathered in a register and written in one store.
          std::uint64_t bytes = 0;
          do {
            if (c <= 0) break;
            bytes = (bytes << 8) | base[kSuffix + c];
            base[kAge + c] = c <= scanPosition ? before : after;
            c = prefix(c);
          } while (--i > 0);
          first = literalByte(static_cast<int>(c));
          bytes = (bytes << 8) | first;
          storeWord(out, bytes);
          marked = marks.in(bytes);
        } else {
          if (n == 0 || n > outEnd_ - out) {
            careful = true;
            break;
          }
          unsigned found = 0;
          for (; i > 0; --i) {
            if (c <= 0) break;
            const std::uint8_t b = base[kSuffix + c];
            out[i] = b;
            found |= b == kRepeatMark ? 1u : 0u;
            base[kAge + c] = c <= scanPosition ? before : after;
            c = prefix(c);
          }
          first = literalByte(static_cast<int>(c));
          out[0] = first;
          marked = (found | (first == kRepeatMark ? 1u : 0u)) != 0;
          sure = 0;
        }
        // The guess was wrong: the chain ended early, or goes on.
        if (i != 0 || c >= 0) {
          careful = true;
          break;
        }
      }
      if (marked | runs.pending) {
        // The run-length stage, from a copy of the string.
        std::uint8_t* const copy = string_;
        std::memcpy(copy, out, static_cast<std::size_t>(n));
        std::uint8_t* const end = expandRuns(copy, static_cast<int>(n), out, outEnd_, runs);
        if (end == nullptr) {
          careful = true;
          break;
        }
        out = end;
        sure = 0;
      } else {
        out += n;
      }

      // The update, as in update().
      const std::ptrdiff_t isString = code > 0 ? 1 : 0;
      historyCount += isString - s_.history[historyPosition];
      s_.history[historyPosition] = static_cast<std::uint8_t>(isString);
      ++historyPosition;
      // A switch of mode ends the loop after this code.
      mode = historyCount < kModeZeroAt ? 1 : 0;
      std::ptrdiff_t entry;
      if constexpr (kFull) {
        entry = scanner.next(scanPosition, base + kAge);  // sets the age too
      } else {
        entry = ++highest;
        if (highest >= widthLimit(width, mode)) {
          ++width;
          mask = lowBits(width);
        }
        setAge(s_.age, scanner.rounds(), static_cast<int>(scanPosition), static_cast<int>(entry),
               kAgeNew);
      }
      const auto up = static_cast<std::int16_t>(previous);
      std::memcpy(base + kPrefix + 2 * entry, &up, sizeof up);
      base[kSuffix + entry] = first;
      base[kLength + entry] = guess(previousLength + 1);
      previous = code;
      previousLength = n;
      if (mode != kMode || (!kFull && highest == kMaxEntry)) break;
    }
    in_ = in;
    out_ = out;
    lastByte_ = out == runs.lastKnownAt ? runs.lastKnown : out[-1];
    repeatPending_ = runs.pending ? 1 : 0;
    bitOffset_ = static_cast<int>(bitOffset);
    width_ = width;
    mode_ = mode;
    limit_ = widthLimit(width, mode);
    highest_ = static_cast<int>(highest);
    previousCode_ = static_cast<int>(previous);
    previousLength_ = static_cast<int>(previousLength);
    scanPosition_ = static_cast<int>(scanPosition);
    rounds() = scanner.rounds();
    historyCount_ = static_cast<int>(historyCount);
    historyPosition_ = historyPosition == kHistorySize ? 0 : static_cast<int>(historyPosition);
    if (careful) return takeCode(static_cast<int>(code));
    currentCode_ = previousCode_;
    return next;
  }

  // Words of the input and of the stack, the first byte in the low byte.
  static std::uint64_t loadWord(const std::uint8_t* from) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }
  static void storeWord(std::uint8_t* to, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(to, &word, sizeof word);
  }

  Next outOfInput() const { return last_ ? Next::kDone : Next::kStop; }

  // A whole code has been read: end the member, or decode, write and learn.
  Next takeCode(int code) {
    if (code == 0) {
      in_ = inEnd_;  // the end of data takes the rest of the offered input
      return Next::kDone;
    }
    if (!pushString(code)) {
      // A chain that does not end within the stack leads back to itself: an
      // entry was replaced by a string made from its own.  Well-formed data
      // never send it; the member ends here like at the end of data.
      in_ = inEnd_;
      return Next::kDone;
    }
    if (!writeString()) return Next::kStop;
    update();
    return Next::kGoOn;
  }

  // ---- Reading a code ---------------------------------------------------

  static std::uint32_t lowBits(int n) { return (std::uint32_t{1} << n) - 1; }

  int codeNumber(std::uint32_t value) const {
    if (mode_ == 0) return static_cast<int>(value) - 256;
    return flagBit_ ? static_cast<int>(value) : literalCode(static_cast<std::uint8_t>(value));
  }

  // Reads the next code.  While at least four input bytes are left, a whole
  // code (at most 1 + 13 bits from any bit offset) is read from one word;
  // near the end of the input the code is taken in pieces.
  bool readCode(int& code) {
    if (inEnd_ - in_ >= 4) {
      std::uint32_t word;
      std::memcpy(&word, in_, sizeof word);
      word = littleEndian(word) >> bitOffset_;
      int used;
      if (mode_ == 0) {
        code = static_cast<int>(word & lowBits(width_)) - 256;
        used = width_;
      } else if ((word & 1) == 0) {
        code = literalCode(static_cast<std::uint8_t>(word >> 1));
        used = 9;
      } else {
        code = static_cast<int>((word >> 1) & lowBits(width_));
        used = 1 + width_;
      }
      bitOffset_ += used;
      in_ += bitOffset_ >> 3;
      bitOffset_ &= 7;
      return true;
    }
    phase_ = mode_ == 0 ? kFirstBits : kFlagBit;
    bits_ = width_;
    return readCodeInPieces(code);
  }

  static std::uint32_t littleEndian(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(word);
    return word;
  }

  // The careful way, byte by byte, which can stop before any byte of the
  // code.  While the code is read in pieces, currentCode holds the value
  // gathered, bits the number of its bits and bitOffset the bits still wanted.
  bool readCodeInPieces(int& code) {
    switch (phase_) {
      case kFlagBit:
        if (in_ == inEnd_) return false;
        flagBit_ = (*in_ >> bitOffset_) & 1;
        if (!flagBit_) bits_ = 8;
        if (++bitOffset_ == 8) {
          bitOffset_ = 0;
          ++in_;
        }
        phase_ = kFirstBits;
        [[fallthrough]];
      case kFirstBits: {
        if (in_ == inEnd_) return false;
        const int unused = 8 - bitOffset_;
        if (unused > bits_) {
          const std::uint32_t value = (std::uint32_t{*in_} >> bitOffset_) & lowBits(bits_);
          bitOffset_ += bits_;
          phase_ = kBetweenCodes;
          code = codeNumber(value);
          return true;
        }
        currentCode_ = *in_ >> bitOffset_;
        ++in_;
        bitOffset_ = bits_ - unused;
        bits_ = unused;
        phase_ = kMiddleByte;
        [[fallthrough]];
      }
      case kMiddleByte:
        if (bitOffset_ >= 8) {
          if (in_ == inEnd_) return false;
          currentCode_ |= *in_ << bits_;
          ++in_;
          bits_ += 8;
          bitOffset_ -= 8;
        }
        phase_ = kLastBits;
        [[fallthrough]];
      case kLastBits:
        if (bitOffset_ > 0) {
          if (in_ == inEnd_) return false;
          // The byte stays offered: bitOffset, the bits wanted, are the bits
          // of it now used.
          currentCode_ |= static_cast<int>(*in_ & lowBits(bitOffset_)) << bits_;
        }
        phase_ = kBetweenCodes;
        code = codeNumber(static_cast<std::uint32_t>(currentCode_));
        return true;
      default:
        return false;  // not reached: called only in the phases above
    }
  }

  // ---- Decoding a string --------------------------------------------------

  // Unwinds the code's chain onto the stack, marking its entries as used.
  // False when the chain does not end within the stack.
  bool pushString(int code) {
    if (code > highest_) code = literalCode(0xFF);
    currentCode_ = code;
    const std::int16_t* const prefix = s_.prefix;
    const std::uint8_t* const suffix = s_.suffix;
    std::uint8_t* const age = s_.age;
    std::uint8_t* const floor = s_.stack + 1;
    std::uint8_t* top = s_.stack + kStackSize;
    int c = code;
    while (c > 0) {
      if (top == floor) return false;
      const int next = prefix[c];
      setAge(age, rounds(), scanPosition_, c, kAgeUsed);
      *--top = suffix[c];
      c = next;
    }
    *--top = literalByte(c);
    firstByte_ = *top;
    depth_ = static_cast<int>(s_.stack + kStackSize - top);
    currentLength_ = depth_;
    return true;
  }

  // Writes the stack through the run-length stage.  False when the output
  // room ran out first; the phase then says whether a string or a repeat
  // was cut short.
  bool writeString() {
    const std::uint8_t* const stack = s_.stack;
    for (;;) {
      if (depth_ == 0) return true;
      if (out_ == outEnd_) {
        phase_ = kStringOut;
        return false;
      }
      const std::uint8_t* from = stack + (kStackSize - depth_);
      if (repeatPending_) {
        // The byte after 90h is its count.
        repeatPending_ = 0;
        --depth_;
        if (*from == 0) {
          *out_++ = kRepeatMark;
        } else {
          repeatLeft_ = *from - 1;
          if (!writeRepeat()) return false;
        }
        continue;
      }
      // Ordinary bytes go straight out, up to the next 90h.
      const int room = static_cast<int>(outEnd_ - out_);
      const int n = depth_ < room ? depth_ : room;
      const int i = copyOrdinary(from, out_, n, room);
      if (i > 0) {
        lastByte_ = from[i - 1];
        out_ += i;
        depth_ -= i;
      }
      if (i < n) {
        repeatPending_ = 1;
        --depth_;
      }
    }
  }

  // Writes the copies of a repeat that fit; false when some are still due.
  bool writeRepeat() {
    const int room = static_cast<int>(outEnd_ - out_);
    const int n = repeatLeft_ < room ? repeatLeft_ : room;
    std::memset(out_, lastByte_, static_cast<std::size_t>(n));
    out_ += n;
    repeatLeft_ -= n;
    if (repeatLeft_ == 0) return true;
    phase_ = kRepeatOut;
    return false;
  }

  // ---- Updating the dictionary ---------------------------------------------

  void update() {
    // The stack is empty again: the guessed lengths may be put right.
    if (currentCode_ > 0 && currentLength_ > 0) lengths()[currentCode_] = guess(currentLength_);
    if (previousCode_ != 0) {
      const bool isString = currentCode_ > 0;
      std::uint8_t& flag = s_.history[historyPosition_];
      historyCount_ += static_cast<int>(isString) - flag;
      flag = isString;
      if (++historyPosition_ == kHistorySize) historyPosition_ = 0;

      const int wanted = historyCount_ < kModeZeroAt ? 1 : 0;
      if (wanted != mode_) {
        mode_ = wanted;
        limit_ = widthLimit(width_, mode_);
      }

      int entry;
      if (highest_ < kMaxEntry) {
        entry = ++highest_;
        if (highest_ >= limit_) {
          ++width_;
          limit_ = widthLimit(width_, mode_);
        }
        setAge(s_.age, rounds(), scanPosition_, entry, kAgeNew);
      } else {
        entry = replacementScan(s_.age, rounds(), scanPosition_);  // sets the age too
      }
      s_.prefix[entry] = static_cast<std::int16_t>(previousCode_);
      s_.suffix[entry] = static_cast<std::uint8_t>(firstByte_);
      lengths()[entry] = guess(previousLength_ + 1);
    }
    previousCode_ = currentCode_;
    previousLength_ = currentLength_;
  }

  // ---- The scalar state -------------------------------------------------

  // The rounds count of the replacement scan, which goes with the ages
  // (method10_scan.h), in the suffix of entry 0, which is never made.
  std::uint8_t& rounds() { return s_.suffix[0]; }

  // The guessed string lengths, one byte per entry, in the stack while it
  // is empty; 0 when unknown or above 255.  Whatever is there is checked
  // before it is used, so the bytes that a string on the stack leaves
  // behind do no harm.
  std::uint8_t* lengths() { return s_.stack; }
  static std::uint8_t guess(std::ptrdiff_t n) { return static_cast<std::uint8_t>(n > 255 ? 0 : n); }

  void load() {
    Scalars v;
    std::memcpy(&v, &s_.scalars, sizeof v);
    width_ = v.width;
    limit_ = v.limit;
    mode_ = v.mode;
    highest_ = v.highest;
    firstByte_ = v.firstByte;
    previousCode_ = v.previousCode;
    currentCode_ = v.currentCode;
    scanPosition_ = v.scanPosition;
    depth_ = v.stackDepth;
    historyCount_ = v.historyCount;
    historyPosition_ = v.historyPosition;
    repeatPending_ = v.repeatPending;
    repeatLeft_ = v.repeatLeft;
    lastByte_ = static_cast<std::uint8_t>(v.lastByte);
    bitOffset_ = v.bitOffset;
    flagBit_ = v.flagBit;
    bits_ = v.bits;
    phase_ = s_.phase;
  }

  void save() {
    Scalars v;
    v.width = static_cast<std::uint8_t>(width_);
    v.limit = static_cast<std::uint16_t>(limit_);
    v.mode = static_cast<std::uint8_t>(mode_);
    v.highest = static_cast<std::uint16_t>(highest_);
    v.firstByte = static_cast<std::uint16_t>(firstByte_);
    v.previousCode = static_cast<std::int16_t>(previousCode_);
    v.currentCode = static_cast<std::int16_t>(currentCode_);
    v.scanPosition = static_cast<std::uint16_t>(scanPosition_);
    v.stackDepth = static_cast<std::uint16_t>(depth_);
    v.historyCount = static_cast<std::uint16_t>(historyCount_);
    v.historyPosition = static_cast<std::uint16_t>(historyPosition_);
    v.repeatPending = static_cast<std::uint16_t>(repeatPending_);
    v.repeatLeft = static_cast<std::uint16_t>(repeatLeft_);
    v.lastByte = lastByte_;
    v.bitOffset = static_cast<std::uint16_t>(bitOffset_);
    v.flagBit = static_cast<std::uint16_t>(flagBit_);
    v.bits = static_cast<std::uint16_t>(bits_);
    std::memcpy(&s_.scalars, &v, sizeof v);
    s_.phase = static_cast<std::uint16_t>(phase_);
  }

  State& s_;
  const std::uint8_t* in_;
  const std::uint8_t* const inEnd_;
  const std::uint8_t* const inStart_;
  std::uint8_t* out_;
  std::uint8_t* const outEnd_;
  std::uint8_t* const outStart_;
  const bool last_;

  int width_ = 0, limit_ = 0, mode_ = 0, highest_ = 0;
  int firstByte_ = 0, previousCode_ = 0, currentCode_ = 0;
  int scanPosition_ = 0, depth_ = 0, historyCount_ = 0, historyPosition_ = 0;
  int repeatPending_ = 0, repeatLeft_ = 0;
  std::uint8_t lastByte_ = 0;
  int bitOffset_ = 0, flagBit_ = 0, bits_ = 0, phase_ = 0;
  // String lengths of the previous and the current code, 0 when unknown;
  // not kept between calls.
  int previousLength_ = 0, currentLength_ = 0;
  // Room for the copy that the run-length stage of the fast path reads.
  std::uint8_t string_[256];
};

}  // namespace

void INIT10(std::uint8_t* state) {
  State& s = stateOf(state);
  Scalars v;
  std::memcpy(&v, &s.scalars, sizeof v);
  v.width = 1;
  v.limit = widthLimit(1, 1);
  v.mode = 1;
  v.highest = 0;
  v.previousCode = 0;
  v.scanPosition = 1;
  v.stackDepth = 0;
  v.historyCount = 0;
  v.historyPosition = 0;
  v.repeatPending = 0;
  v.bitOffset = 0;
  // A repeat before the member's first ordinary byte copies 00h.
  v.lastByte = 0;
  std::memcpy(&s.scalars, &v, sizeof v);
  s.phase = kBetweenCodes;
  std::memset(s.history, 0, sizeof s.history);
}

std::uint16_t DECODE10(const std::uint8_t* input, std::uint16_t* inCount,
                       std::uint8_t* output, std::uint16_t* outCount,
                       std::uint8_t* state, std::uint16_t last) {
  Decoder decoder(input, *inCount, output, *outCount, stateOf(state),
                  (last & 0xFF) != 0);
  return decoder.run(inCount, outCount);
}

}  // namespace decoders
