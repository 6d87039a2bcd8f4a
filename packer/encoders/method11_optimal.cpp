// The member is parsed in blocks of 1 MiB.  A block's matches are found
// once (every match that no nearer one beats, from the match tree); each
// pass then finds the cheapest parse of the block by dynamic programming
// over its positions, with the distances priced exactly (their code depends
// only on the output position) and literals and lengths priced by the
// symbol counts of the whole member as the parse has them so far: the
// blocks already settled, this block's previous pass and the starting parse
// of the blocks still to come.  The pass whose tokens cost least under
// those counts is kept.
//
// A match of kForcedLength bytes or more is taken as it is and the
// positions inside it are only put in the tree: long repeats cost little
// whichever way they are cut, and this keeps the work linear in them.
#include "packer/encoders/method11_optimal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11_leaves.h"
#include "packer/encoders/method11_match_tree.h"
#include "packer/encoders/method11_tree.h"

namespace encoders::method11 {

namespace fmt = decoders::method11;

namespace {

constexpr std::uint32_t kBlockSize = 1u << 20;
constexpr std::uint32_t kForcedLength = 128;
constexpr int kSearchDepth = 256;  // tree nodes looked at per position
constexpr int kInsideDepth = 8;    // and inside a long match taken

// Marks the distance of a long match taken as a whole.
constexpr std::uint16_t kTakenWhole = 0x8000;

using Counts = std::array<std::uint64_t, kSymbols>;

// P, the output position of the data's byte at offset.
std::uint32_t position(std::uint32_t offset) { return std::min<std::uint32_t>(0xFFFF, fmt::kFirstPosition + offset); }

std::size_t symbol_of(const Token& t) {
  return t.length == 0 ? t.value : static_cast<std::size_t>(fmt::length_symbol(t.length));
}

void add_counts(Counts& counts, std::span<const Token> tokens, std::int64_t sign) {
  for (const Token& t : tokens) counts[symbol_of(t)] += static_cast<std::uint64_t>(sign);
}

// Prices are in 1/32 bits, whole numbers, so that the sums over a block stay
// exact.  A length without a leaf is priced out of reach.
using Price = std::uint32_t;
constexpr double kPriceUnit = 32;
constexpr Price kNoPrice = 1u << 30;

// Each symbol's price for the counts: its information content, with symbols
// not yet seen priced as if seen half a time.
struct Prices {
  Price literal[256];
  Price length[256];
};

Prices prices_for(const Counts& counts, const std::array<bool, 256>& kept) {
  double total = 0;
  for (std::uint64_t c : counts) total += static_cast<double>(c);
  total += 1;  // the end of data
  Prices p{};
  auto bits = [&](std::uint64_t c) {
    return static_cast<Price>(std::lround(kPriceUnit * std::log2(total / std::max(0.5, static_cast<double>(c)))));
  };
  for (int b = 0; b < 256; ++b) p.literal[b] = bits(counts[static_cast<std::size_t>(b)]);
  for (int len = fmt::kMinMatch; len <= fmt::kMaxMatch; ++len) {
    p.length[len] = kept[static_cast<std::size_t>(len)] ? bits(counts[static_cast<std::size_t>(fmt::length_symbol(len))])
                                                         : kNoPrice;
  }
  return p;
}

// The bits of each distance's code by the number of low bits n: the code of
// H = (distance - 1) >> n, then n plain bits.
struct DistanceCodeBits {
  std::array<std::array<Price, 64>, 8> by_upper;
  DistanceCodeBits() {
    for (int n = 0; n < 8; ++n) {
      for (int h = 0; h < 64; ++h) {
        by_upper[static_cast<std::size_t>(n)][static_cast<std::size_t>(h)] =
            static_cast<Price>(kPriceUnit) * static_cast<Price>(fmt::kUpperCode[static_cast<std::size_t>(h)].length + n);
      }
    }
  }
};

// The matches of each position of a block.
struct BlockMatches {
  std::vector<std::uint32_t> first;  // by position, its first match; one more at the end
  std::vector<Match> matches;
};

class OptimalParser {
 public:
  explicit OptimalParser(std::span<const std::uint8_t> data) : data_(data) {
    buffer_.assign(fmt::kWindowSize, fmt::kWindowFill);
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    buffer_.resize(buffer_.size() + 8, 0);
    tree_.emplace(std::span<const std::uint8_t>(buffer_), kForcedLength);
    // The window's last spaces, for a run of them at the start.
    std::vector<Match> ignored;
    for (std::uint32_t p = fmt::kWindowSize - 256; p < fmt::kWindowSize; ++p) {
      ignored.clear();
      tree_->find_and_insert(p, std::min<std::uint32_t>(fmt::kMaxMatch, end() - p), fmt::kWindowSize, kInsideDepth, ignored);
    }
  }

  // Finds the matches of the data from offset begin to offset end.
  void find_matches(std::uint32_t begin, std::uint32_t end, BlockMatches& block) {
    block.first.clear();
    block.matches.clear();
    std::vector<Match> ignored;
    Match taken{0, 0};  // the long match the positions up to taken_end lie in
    std::uint32_t taken_end = begin;
    for (std::uint32_t offset = begin; offset < end; ++offset) {
      block.first.push_back(static_cast<std::uint32_t>(block.matches.size()));
      const std::uint32_t p = fmt::kWindowSize + offset;
      const std::uint32_t limit = std::min<std::uint32_t>(fmt::kMaxMatch, end - offset);
      const auto reach = static_cast<std::uint32_t>(fmt::max_distance(position(offset)));
      if (offset < taken_end) {
        ignored.clear();
        tree_->find_and_insert(p, limit, reach, kInsideDepth, ignored);
        // The rest of the long match, so that it can be cut where lengths allow.
        if (taken_end - offset >= static_cast<std::uint32_t>(fmt::kMinMatch)) {
          block.matches.push_back({static_cast<std::uint16_t>(taken_end - offset), taken.distance});
        }
        continue;
      }
      const std::size_t from = block.matches.size();
      tree_->find_and_insert(p, limit, reach, kSearchDepth, block.matches);
      if (block.matches.size() > from && block.matches.back().length >= kForcedLength) {
        // Only the longest stays.
        taken = block.matches.back();
        taken.distance |= kTakenWhole;
        block.matches[from] = taken;
        block.matches.resize(from + 1);
        taken_end = offset + taken.length;
      }
    }
    block.first.push_back(static_cast<std::uint32_t>(block.matches.size()));
  }

  // The cheapest tokens for the block under prices.
  std::vector<Token> cheapest(std::uint32_t begin, std::uint32_t end, const BlockMatches& block, const Prices& prices,
                              const std::array<bool, 256>& kept) {
    for (std::uint32_t len = 0, last = 0; len < 256; ++len) {
      if (kept[len]) last = len;
      longest_kept_[len] = static_cast<std::uint16_t>(last);
    }
    next_kept_[256] = 256;
    for (std::uint32_t len = 256; len-- > 0;) next_kept_[len] = kept[len] ? static_cast<std::uint16_t>(len) : next_kept_[len + 1];
    const std::uint32_t n = end - begin;
    cost_.assign(n + 1, std::numeric_limits<std::uint64_t>::max());
    choice_.assign(n + 1, Token{0, 0});
    cost_[0] = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint64_t here = cost_[i];
      const std::uint64_t literal = here + prices.literal[data_[begin + i]];
      if (literal < cost_[i + 1]) {
        cost_[i + 1] = literal;
        choice_[i + 1] = {0, data_[begin + i]};
      }
      const int low = fmt::low_bits(position(begin + i));
      const auto& distance_bits = distance_.by_upper[static_cast<std::size_t>(low)];
      std::uint32_t shorter = fmt::kMinMatch - 1;
      for (std::uint32_t m = block.first[i]; m < block.first[i + 1]; ++m) {
        const Match match = block.matches[m];
        const std::uint16_t distance = match.distance & ~kTakenWhole;
        const std::uint64_t base = here + distance_bits[static_cast<std::size_t>((distance - 1u) >> low)];
        // A long match is taken as far as a length with a leaf reaches; its
        // rest is a match of the positions inside.
        if (match.distance & kTakenWhole) shorter = longest_kept_[match.length] - 1u;
        for (std::uint32_t len = next_kept_[shorter + 1]; len <= match.length; len = next_kept_[len + 1]) {
          const std::uint64_t c = base + prices.length[len];
          if (c < cost_[i + len]) {
            cost_[i + len] = c;
            choice_[i + len] = {static_cast<std::uint16_t>(len), distance};
          }
        }
        shorter = match.length;
      }
    }
    std::vector<Token> tokens;
    for (std::uint32_t i = n; i > 0;) {
      const Token t = choice_[i];
      tokens.push_back(t);
      i -= t.length == 0 ? 1 : t.length;
    }
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
  }

 private:
  std::uint32_t end() const { return static_cast<std::uint32_t>(fmt::kWindowSize + data_.size()); }

  std::span<const std::uint8_t> data_;
  std::vector<std::uint8_t> buffer_;
  std::optional<MatchTree> tree_;
  DistanceCodeBits distance_;
  std::vector<std::uint64_t> cost_;  // the cheapest way to each position, in 1/32 bits
  std::vector<Token> choice_;
  std::array<std::uint16_t, 256> longest_kept_{};  // the longest kept length up to each
  std::array<std::uint16_t, 257> next_kept_{};     // the shortest kept length from each on
};

// The bits the member's literals and lengths take under counts, as their
// information content.
double symbol_bits(const Counts& counts) {
  double total = 1, bits = 0;
  for (std::uint64_t c : counts) total += static_cast<double>(c);
  for (std::uint64_t c : counts) {
    if (c > 0) bits += static_cast<double>(c) * std::log2(total / static_cast<double>(c));
  }
  return bits;
}

// The bits of the distances of tokens that start at offset.
double distance_bits(std::span<const Token> tokens, std::uint32_t offset) {
  double bits = 0;
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++offset;
      continue;
    }
    const int n = fmt::low_bits(position(offset));
    bits += fmt::kUpperCode[static_cast<std::size_t>((t.value - 1u) >> n)].length + n;
    offset += t.length;
  }
  return bits;
}

}  // namespace

std::vector<Token> parse_optimal(std::span<const std::uint8_t> data, const std::vector<Token>& start, int passes,
                                Meter* meter) {
  OptimalParser parser(data);
  // The starting parse's counts of the blocks not yet settled.
  Counts counts{};
  add_counts(counts, start, 1);
  // The starting parse's tokens by the block they begin in.
  std::vector<std::span<const Token>> start_by_block;
  for (std::size_t i = 0, from = 0, offset = 0; i <= start.size(); ++i) {
    if (i == start.size() || offset >= kBlockSize * (start_by_block.size() + 1)) {
      start_by_block.push_back(std::span<const Token>(start).subspan(from, i - from));
      from = i;
    }
    if (i < start.size()) offset += start[i].length == 0 ? 1 : start[i].length;
  }
  // The lengths that get a leaf, fixed for the member so that all its blocks
  // fit one tree.
  const std::array<bool, 256> kept = kept_lengths(std::vector<std::uint64_t>(counts.begin(), counts.end()));
  std::vector<Token> tokens;
  BlockMatches block;
  const auto size = static_cast<std::uint32_t>(data.size());
  for (std::uint32_t begin = 0, b = 0; begin < size; begin += kBlockSize, ++b) {
    const std::uint32_t end = std::min(size, begin + kBlockSize);
    parser.find_matches(begin, end, block);
    // The starting parse's tokens of this block are counted until the first
    // pass replaces them.
    std::vector<Token> best;
    std::vector<Token> previous;
    if (b < start_by_block.size()) previous.assign(start_by_block[b].begin(), start_by_block[b].end());
    double best_bits = std::numeric_limits<double>::infinity();
    for (int pass = 0; pass < passes; ++pass) {
      std::vector<Token> next = parser.cheapest(begin, end, block, prices_for(counts, kept), kept);
      add_counts(counts, previous, -1);
      add_counts(counts, next, 1);
      const double bits = symbol_bits(counts) + distance_bits(next, begin);
      if (bits < best_bits) {
        best_bits = bits;
        best = next;
      }
      previous = std::move(next);
      if (meter != nullptr) meter->add(end - begin);
    }
    add_counts(counts, previous, -1);
    add_counts(counts, best, 1);
    tokens.insert(tokens.end(), best.begin(), best.end());
  }
  return tokens;
}

}  // namespace encoders::method11
