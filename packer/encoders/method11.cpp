// encode11: parse, fit the symbols to one tree of at most 315 leaves, write.
//
// The parse weighs its choices by what they cost to code: for a member of
// some size, by the code lengths that a trial parse of its first 64 KiB
// gives, otherwise by costs guessed from its byte counts.  A member's tree has room for 315 leaves; when the literals, the end and the
// lengths used would need more, the rarer lengths are dropped and their
// matches cut into lengths that stay (3, 4 and 5 always do, so any match can
// be cut).
#include "packer/encoders/method11.h"

#include <algorithm>
#include <array>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11_leaves.h"
#include "packer/encoders/method11_optimal.h"
#include "packer/encoders/method11_parse.h"
#include "packer/encoders/method11_tree.h"

namespace encoders {

using namespace method11;
namespace fmt = decoders::method11;

namespace {

constexpr std::size_t kSampleFrom = 32 * 1024;  // members this large are sampled
constexpr std::size_t kSampleSize = 64 * 1024;  // at most this much of them

// Bits in stream order, the first in bit 0 of the first byte; whole 32-bit
// groups go out at once.  A field is at most 32 bits.
class BitWriter {
 public:
  // Room for expected bytes is set aside, not filled: only what is written
  // takes memory.
  explicit BitWriter(std::size_t expected) { bytes_.reserve(expected); }

  void put(std::uint32_t bits, int length) {
    acc_ |= static_cast<std::uint64_t>(bits) << used_;
    used_ += length;
    if (used_ >= 32) {
      for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(acc_ >> (8 * i)));
      acc_ >>= 32;
      used_ -= 32;
    }
  }
  std::vector<std::uint8_t> finish() {
    for (; used_ > 0; used_ -= 8, acc_ >>= 8) bytes_.push_back(static_cast<std::uint8_t>(acc_));
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t acc_ = 0;
  int used_ = 0;
};

// Costs from the code lengths of a tree; symbols without a code are costed
// as the longest code.
Costs costs_from(const std::vector<int>& lengths) {
  Costs c{};
  for (int b = 0; b < 256; ++b) {
    const int len = lengths[static_cast<std::size_t>(b)];
    c.literal[b] = 16u * static_cast<std::uint32_t>(len > 0 ? len : kMaxCodeLength);
  }
  for (int len = fmt::kMinMatch; len <= fmt::kMaxMatch; ++len) {
    const int l = lengths[static_cast<std::size_t>(fmt::length_symbol(len))];
    c.length[len] = 16u * static_cast<std::uint32_t>(l > 0 ? l : kMaxCodeLength);
  }
  return c;
}

// Code lengths for the counts; an empty member still needs two leaves.
std::vector<int> lengths_for(std::vector<std::uint64_t> counts) {
  if (std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c > 0; }) < 2) counts[0] = 1;
  return code_lengths(counts);
}

// The lazy parse of the default level.
std::vector<Token> lazy_parse(std::span<const std::uint8_t> data, Meter& meter) {
  Costs costs = initial_costs(data);
  if (data.size() >= kSampleFrom) {
    // The code lengths of a trial parse of the first bytes price the real one.
    const std::size_t sample = std::min(data.size() / 4, kSampleSize);
    costs = costs_from(lengths_for(count_symbols(parse(data.first(sample), costs))));
  }
  return parse(data, costs, &meter);
}

}  // namespace

std::vector<std::uint8_t> encode11(std::span<const std::uint8_t> data) { return encode11_at_level(data, 1); }

std::vector<std::uint8_t> encode11_at_level(std::span<const std::uint8_t> data, int level, const Progress& progress) {
  // The work: the lazy parse over every position, or each pass of the
  // near-optimal one over its blocks.
  std::vector<Token> tokens;
  if (level <= 1) {
    Meter meter(progress, data.size(), data.size());
    tokens = lazy_parse(data, meter);
  } else {
    Meter meter(progress, data.size(), optimal_parse_work(data.size(), level));
    tokens = parse_optimal(data, level, &meter);
  }
  std::vector<std::uint64_t> counts = count_symbols(tokens);
  fit_leaves(tokens, counts);
  const TreeTable tree = build_tree_table(lengths_for(counts));

  BitWriter w(data.size() / 2 + 1024);
  const auto count = static_cast<std::uint32_t>(tree.entries.size());
  w.put(count, 16);
  w.put(static_cast<std::uint32_t>(tree.width), 8);
  for (std::uint16_t e : tree.entries) w.put(e, tree.width);
  std::uint32_t produced = 0;
  for (const Token& t : tokens) {
    if (t.length == 0) {
      const HuffmanCode& c = tree.codes[t.value];
      w.put(c.bits, c.length);
      ++produced;
      continue;
    }
    const HuffmanCode& c = tree.codes[static_cast<std::size_t>(fmt::length_symbol(t.length))];
    w.put(c.bits, c.length);
    const int n = fmt::low_bits(std::min<std::uint32_t>(0xFFFF, fmt::kFirstPosition + produced));
    const std::uint32_t d = t.value - 1u;
    const fmt::UpperCode& h = fmt::kUpperCode[d >> n];
    w.put(h.bits, h.length);
    w.put(d & ((1u << n) - 1), n);
    produced += t.length;
  }
  const HuffmanCode& end = tree.codes[fmt::kEndOfData];
  w.put(end.bits, end.length);
  return w.finish();
}

}  // namespace encoders
