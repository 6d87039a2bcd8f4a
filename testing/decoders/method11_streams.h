// Hand-made method-11 streams for the decoder's and encoder's tests and the
// fuzz target: a bit writer, a tree table laid out from a list of symbols,
// the distance field, and a driver that feeds a stream to a decoder in
// chosen pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "expander/decoders/contract.h"
#include "expander/decoders/method11_format.h"

namespace decoders::method11::testing {

class BitWriter {
 public:
  void put(std::uint32_t value, int length) {
    for (int i = 0; i < length; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | ((value >> i) & 1) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void byte(std::uint8_t b) { put(b, 8); }
  std::vector<std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int used_ = 0;
};

// A symbol's code, its bits in stream order.
using Code = std::vector<std::uint8_t>;

// A tree over the given leaves, laid out with its pairs from the end of the
// table, the root last.  The leaves are halved at every level, or, for a
// comb, split off one at a time, so that the k-th leaf has a code of k bits.
struct Tree {
  std::vector<std::uint16_t> entries;
  std::map<int, Code> codes;
  int width = 0;

  explicit Tree(const std::vector<int>& symbols, bool comb = false) {
    struct Node {
      int lo, hi;  // leaves lo..hi-1
      Code code;
    };
    const int count = 2 * (static_cast<int>(symbols.size()) - 1);
    entries.assign(static_cast<std::size_t>(count), 0);
    std::deque<std::pair<Node, int>> pairs;  // a pair and its position
    int next = count - 2;
    pairs.push_back({{0, static_cast<int>(symbols.size()), {}}, next});
    while (!pairs.empty()) {
      auto [node, at] = pairs.front();
      pairs.pop_front();
      const int mid = comb ? node.lo + 1 : (node.lo + node.hi) / 2;
      for (int side = 0; side < 2; ++side) {
        Node c = side == 0 ? Node{node.lo, mid, node.code} : Node{mid, node.hi, node.code};
        c.code.push_back(static_cast<std::uint8_t>(side));
        std::uint16_t value;
        if (c.hi - c.lo == 1) {
          const int symbol = symbols[static_cast<std::size_t>(c.lo)];
          value = static_cast<std::uint16_t>(count + symbol);
          codes[symbol] = c.code;
        } else {
          next -= 2;
          value = static_cast<std::uint16_t>(next);
          pairs.push_back({c, next});
        }
        entries[static_cast<std::size_t>(at + side)] = value;
      }
    }
    for (std::uint16_t e : entries) {
      while ((e >> width) != 0) ++width;
    }
  }

  // Count, width and the table.
  void write_header(BitWriter& w) const {
    w.put(static_cast<std::uint32_t>(entries.size()), 16);
    w.put(static_cast<std::uint32_t>(width), 8);
    for (std::uint16_t e : entries) w.put(e, width);
  }
  void write_symbol(BitWriter& w, int symbol) const {
    for (std::uint8_t bit : codes.at(symbol)) w.put(bit, 1);
  }
};

// The distance field of a match at output position P (60 + bytes before it).
inline void write_distance(BitWriter& w, int distance, std::uint32_t position) {
  const int n = low_bits(position);
  const auto h = static_cast<std::size_t>((distance - 1) >> n);
  w.put(kUpperCode[h].bits, kUpperCode[h].length);
  w.put(static_cast<std::uint32_t>(distance - 1) & ((1u << n) - 1), n);
}

// What a decoder gave for a whole stream.
struct Decoded {
  std::vector<std::uint8_t> output;
  int result = 0;
  int calls = 0;
  std::vector<std::uint16_t> produced;  // per call
  bool within_offers = true;  // no call reported more input or output than offered,
                              // nor wrote into the guard bytes past its room
};

// Bytes past the room offered, which must stay as they were: the fast loop
// stores up to 32 bytes ahead of its output.
inline constexpr std::size_t kRoomGuard = 64;

// The decoder under test: DECODE11's arguments, last as a flag.
using DecodeFn = std::function<int(const std::uint8_t*, std::uint16_t*, std::uint8_t*,
                                   std::uint16_t*, bool)>;

// Feeds `packed` the way the extraction loop does: pieces of input of
// in_size(call) bytes (the unconsumed rest offered again first), room(call)
// bytes of room, last set once the final byte is offered, then calls with no
// input until the result is 1.  Gives up after max_calls.  A call that
// reports more than it was offered is noted, and only what was offered
// counts; so is one that writes past its room.
inline Decoded drive(const DecodeFn& decode, const std::vector<std::uint8_t>& packed,
                     const std::function<std::size_t(int)>& in_size,
                     const std::function<std::uint16_t(int)>& room, int max_calls = 1 << 22) {
  Decoded d;
  std::size_t at = 0;      // first byte not yet consumed
  std::size_t block = 0;   // end of the block in hand
  std::vector<std::uint8_t> out;
  while (d.calls < max_calls) {
    if (at == block) block = std::min(packed.size(), at + in_size(d.calls));
    const bool last = block == packed.size();
    const auto offered = static_cast<std::uint16_t>(block - at);
    auto in_count = offered;
    const std::uint16_t out_room = room(d.calls);
    out.assign(out_room + kRoomGuard, 0xEE);
    std::uint16_t out_count = out_room;
    d.result = decode(packed.data() + at, &in_count, out.data(), &out_count, last);
    ++d.calls;
    const bool guard_kept = std::all_of(out.begin() + out_room, out.end(), [](std::uint8_t b) { return b == 0xEE; });
    if (in_count > offered || out_count > out_room || !guard_kept) {
      d.within_offers = false;
      in_count = std::min(in_count, offered);
      out_count = std::min(out_count, out_room);
    }
    at += in_count;
    d.output.insert(d.output.end(), out.begin(), out.begin() + out_count);
    d.produced.push_back(out_count);
    if (d.result == 1) break;
  }
  return d;
}

// DECODE11 on a fresh STATEBLOCK of its own.
inline DecodeFn real_decoder(std::vector<std::uint8_t>& block) {
  block.assign(kStateSize, 0xA5);
  INIT11(block.data());
  return [&block](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out,
                  std::uint16_t* out_count, bool last) {
    return DECODE11(in, in_count, out, out_count, block.data(), last ? 1 : 0);
  };
}

}  // namespace decoders::method11::testing
