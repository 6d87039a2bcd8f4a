// The member is parsed in blocks of 256 KiB.  A block's matches are found
// once (every match that no nearer one beats, from the match tree); each
// pass then finds the cheapest parse of the block by dynamic programming
// over its positions, with the distances priced exactly (their code depends
// only on the output position) and literals and lengths priced by symbol
// counts: the blocks already settled and this block's previous pass.  A
// block's first pass has no previous pass: the symbols of its longest
// matches, taken one after the other, stand in for it.  The first block,
// with nothing settled before it, gets one more pass ahead of the others,
// with every length allowed, whose symbols then price the next pass and
// choose the lengths that get a leaf.  Of a block's passes the one whose
// member so far codes in the fewest bits under its own Huffman code is
// kept, so that more passes never settle a worse block.
//
// The higher levels then go over the member again, block by block, once or
// more: the blocks still to come are now counted by the run before, so that
// each block is priced by the whole member's symbols, as its one tree will
// code them.  The run before's tokens of the block stand beside the new
// passes, and what is weighed is the whole member as it would then be, the
// blocks settled in this run, the block and the run before's blocks still
// to come: block by block the member gets no larger, so a run never packs
// it larger than the run before.
//
// A match of the nice length or more is taken as it is and the positions
// inside it are only put in the tree: long repeats cost little whichever
// way they are cut, and this keeps the work linear in them.
#include "packer/encoders/method11_optimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11.h"
#include "packer/encoders/method11_leaves.h"
#include "packer/encoders/method11_match_tree.h"
#include "packer/encoders/method11_tree.h"

namespace encoders::method11 {

namespace fmt = decoders::method11;

namespace {

constexpr std::uint32_t kBlockSize = 256 * 1024;
constexpr int kSearchDepth = 256;  // tree nodes looked at per position
constexpr int kInsideDepth = 8;    // and inside a long match taken

// What each level does: the nice length (the longer, the more exact and
// the slower), the passes over each block in the first run over the
// member, and the passes of each run after it (0 ends them).  From level 4
// on each level runs what level 4 does first, then more runs; a run keeps
// a block's tokens of the run before unless its own come out smaller by
// member_bits, so by that count no level packs larger than level 4.
struct Effort {
  std::uint32_t nice;
  int passes;
  std::array<int, 4> passes_again;
};
constexpr Effort kEfforts[] = {
    {128, 1, {}},       {255, 2, {}},       {255, 2, {1}},      {255, 2, {1, 1}},
    {255, 2, {1, 2}},   {255, 2, {1, 3}},   {255, 2, {1, 2, 3}}, {255, 2, {1, 3, 4}},
};
static_assert(std::size(kEfforts) == kMaxLevel11 - 1);

const Effort& effort_of(int level) {
  return kEfforts[static_cast<std::size_t>(std::clamp(level, 2, kMaxLevel11) - 2)];
}

// Marks the distance of a long match taken as a whole.
constexpr std::uint16_t kTakenWhole = 0x8000;

using Counts = std::array<std::uint64_t, kSymbols>;
using Kept = std::array<bool, 256>;

// P, the output position of the data's byte at offset.
std::uint32_t position(std::uint32_t offset) { return std::min<std::uint32_t>(0xFFFF, fmt::kFirstPosition + offset); }

std::size_t symbol_of(const Token& t) {
  return t.length == 0 ? t.value : static_cast<std::size_t>(fmt::length_symbol(t.length));
}

Counts counts_of(std::span<const Token> tokens) {
  Counts counts{};
  for (const Token& t : tokens) ++counts[symbol_of(t)];
  return counts;
}

Counts sum(const Counts& a, const Counts& b) {
  Counts s;
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = a[i] + b[i];
  return s;
}

// Prices are in 1/32 bits, whole numbers, so that the sums over a block stay
// exact: a block's 2^18 positions at less than 2^10 each fit 32 bits.  A
// length without a leaf is priced out of reach; the parse never adds it.
using Price = std::uint32_t;
constexpr double kPriceUnit = 32;
constexpr Price kNoPrice = 1u << 30;
static_assert(std::uint64_t{kBlockSize} * 1024 < (std::uint64_t{1} << 32));

// Each symbol's price for the counts: its information content, with symbols
// not yet seen priced as if seen half a time.
struct Prices {
  Price literal[256];
  Price length[256];
};

Prices prices_for(const Counts& counts, const Kept& kept) {
  double total = 1;  // the end of data
  for (std::uint64_t c : counts) total += static_cast<double>(c);
  Prices p{};
  auto bits = [&](std::uint64_t c) {
    return static_cast<Price>(std::lround(kPriceUnit * std::log2(total / std::max(0.5, static_cast<double>(c)))));
  };
  for (int b = 0; b < 256; ++b) p.literal[b] = bits(counts[static_cast<std::size_t>(b)]);
  for (int len = fmt::kMinMatch; len <= fmt::kMaxMatch; ++len) {
    p.length[len] =
        kept[static_cast<std::size_t>(len)] ? bits(counts[static_cast<std::size_t>(fmt::length_symbol(len))]) : kNoPrice;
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
  OptimalParser(std::span<const std::uint8_t> data, std::uint32_t nice) : data_(data), nice_(nice) {
    buffer_.assign(fmt::kWindowSize, fmt::kWindowFill);
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    buffer_.resize(buffer_.size() + 8, 0);
  }

  // Starts a run over the member with an empty tree.
  void start() {
    tree_.emplace(std::span<const std::uint8_t>(buffer_), nice_);
    // The window's last spaces, for a run of them at the start.
    for (std::uint32_t p = fmt::kWindowSize - 256; p < fmt::kWindowSize; ++p) tree_->insert(p, kInsideDepth);
  }

  // Finds the matches of the data from offset begin to offset end.
  void find_matches(std::uint32_t begin, std::uint32_t end, BlockMatches& block) {
    block.first.clear();
    block.matches.clear();
    Match taken{0, 0};  // the long match the positions up to taken_end lie in
    std::uint32_t taken_end = begin;
    for (std::uint32_t offset = begin; offset < end; ++offset) {
      block.first.push_back(static_cast<std::uint32_t>(block.matches.size()));
      const std::uint32_t p = fmt::kWindowSize + offset;
      if (offset < taken_end) {
        tree_->insert(p, kInsideDepth);
        // The rest of the long match, so that it can be cut where lengths allow.
        if (taken_end - offset >= static_cast<std::uint32_t>(fmt::kMinMatch)) {
          block.matches.push_back({static_cast<std::uint16_t>(taken_end - offset), taken.distance});
        }
        continue;
      }
      const std::uint32_t limit = std::min<std::uint32_t>(fmt::kMaxMatch, end - offset);
      const auto reach = static_cast<std::uint32_t>(fmt::max_distance(position(offset)));
      const std::size_t from = block.matches.size();
      tree_->find_and_insert(p, limit, reach, kSearchDepth, block.matches);
      if (block.matches.size() > from && block.matches.back().length >= nice_) {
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

  // The symbols of the block's longest matches, one after the other, and
  // its literals between them.
  Counts longest_counts(std::uint32_t begin, const BlockMatches& block) const {
    Counts counts{};
    const auto n = static_cast<std::uint32_t>(block.first.size() - 1);
    for (std::uint32_t i = 0; i < n;) {
      if (block.first[i] == block.first[i + 1]) {
        ++counts[data_[begin + i]];
        ++i;
        continue;
      }
      const std::uint32_t length = block.matches[block.first[i + 1] - 1].length;
      ++counts[static_cast<std::size_t>(fmt::length_symbol(static_cast<int>(length)))];
      i += length;
    }
    return counts;
  }

  // The cheapest tokens for the block under prices.
  std::vector<Token> cheapest(std::uint32_t begin, const BlockMatches& block, const Prices& prices, const Kept& kept) {
    for (std::uint32_t len = 0, last = 0; len < 256; ++len) {
      if (kept[len]) last = len;
      longest_kept_[len] = static_cast<std::uint16_t>(last);
    }
    // The kept lengths in order, ended by one beyond every match, and for
    // each length the place of the first kept one from it on: the loop over
    // a match's lengths then steps through the list, each step independent
    // of the load before.
    std::uint16_t kept_count = 0;
    for (std::uint32_t len = 0; len < 256; ++len) {
      first_kept_from_[len] = kept_count;
      if (kept[len]) kept_list_[kept_count++] = static_cast<std::uint16_t>(len);
    }
    first_kept_from_[256] = kept_count;
    kept_list_[kept_count] = 256;
    const auto n = static_cast<std::uint32_t>(block.first.size() - 1);
    steps_.assign(n + 1, Step{std::numeric_limits<std::uint32_t>::max(), Token{0, 0}});
    steps_[0].cost = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t here = steps_[i].cost;
      const std::uint8_t byte = data_[begin + i];
      const std::uint32_t literal = here + prices.literal[byte];
      if (literal < steps_[i + 1].cost) steps_[i + 1] = {literal, {0, byte}};
      const std::uint32_t first = block.first[i], last = block.first[i + 1];
      if (first == last) continue;
      const int low = fmt::low_bits(position(begin + i));
      const auto& distance_bits = distance_.by_upper[static_cast<std::size_t>(low)];
      std::uint32_t shorter = fmt::kMinMatch - 1;
      for (std::uint32_t m = first; m < last; ++m) {
        const Match match = block.matches[m];
        const std::uint16_t distance = match.distance & ~kTakenWhole;
        const std::uint32_t base = here + distance_bits[static_cast<std::size_t>((distance - 1u) >> low)];
        // A long match is taken as far as a length with a leaf reaches; its
        // rest is a match of the positions inside.
        if (match.distance & kTakenWhole) shorter = longest_kept_[match.length] - 1u;
        Step* const to = &steps_[i];
        for (std::uint32_t k = first_kept_from_[shorter + 1], len = kept_list_[k]; len <= match.length;
             len = kept_list_[++k]) {
          const std::uint32_t c = base + prices.length[len];
          if (c < to[len].cost) to[len] = {c, {static_cast<std::uint16_t>(len), distance}};
        }
        shorter = match.length;
      }
    }
    std::vector<Token> tokens;
    for (std::uint32_t i = n; i > 0;) {
      const Token t = steps_[i].choice;
      tokens.push_back(t);
      i -= t.length == 0 ? 1 : t.length;
    }
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
  }

 private:
  std::uint32_t end() const { return static_cast<std::uint32_t>(fmt::kWindowSize + data_.size()); }

  // The cheapest way to a position, in 1/32 bits, and the token that ends it.
  struct Step {
    std::uint32_t cost;
    Token choice;
  };

  std::span<const std::uint8_t> data_;
  std::uint32_t nice_;
  std::vector<std::uint8_t> buffer_;
  std::optional<MatchTree> tree_;
  DistanceCodeBits distance_;
  std::vector<Step> steps_;
  std::array<std::uint16_t, 256> longest_kept_{};  // the longest kept length up to each
  std::array<std::uint16_t, 257> kept_list_{};     // the kept lengths, then 256
  std::array<std::uint16_t, 257> first_kept_from_{};  // by length, its place in kept_list_
};

// What the member costs under its own Huffman code: the symbols in counts
// (the end of data added) by their code lengths, and the tree table; and
// whether its symbols fit one tree.  The encoder writes it in these bits,
// its distances aside.
struct MemberBits {
  bool over_leaves = false;
  double bits = 0;
  bool operator<(const MemberBits& o) const { return over_leaves != o.over_leaves ? !over_leaves : bits < o.bits; }
};

MemberBits member_bits(const Counts& counts) {
  std::vector<std::uint64_t> c(counts.begin(), counts.end());
  c[fmt::kEndOfData] = 1;
  const std::vector<int> lengths = code_lengths(c);
  MemberBits m;
  int leaves = 0, largest_symbol = 0;
  for (std::size_t s = 0; s < c.size(); ++s) {
    if (c[s] == 0) continue;
    m.bits += static_cast<double>(c[s]) * lengths[s];
    ++leaves;
    largest_symbol = static_cast<int>(s);
  }
  const int count = 2 * (leaves - 1);
  m.bits += count * std::bit_width(static_cast<unsigned>(count + largest_symbol));
  m.over_leaves = leaves > kMaxLeaves;
  return m;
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

// The lengths that get a leaf in a block: those that held_counts (the
// other blocks as the member now stands) use first, so that the member's
// symbols stay within one tree, then those counts carry most.  Every byte
// value of the member is counted as a literal in use: the first of each
// must be one (bar the window's space).
Kept kept_for(const Counts& held_counts, const Counts& counts, const std::array<bool, 256>& bytes_present) {
  std::vector<std::uint64_t> c(counts.begin(), counts.end());
  for (int b = 0; b < 256; ++b) c[static_cast<std::size_t>(b)] |= bytes_present[static_cast<std::size_t>(b)] ? 1 : 0;
  c[fmt::kEndOfData] = 1;
  const std::vector<std::uint64_t> held(held_counts.begin(), held_counts.end());
  return kept_lengths(c, &held);
}

// Each block's tokens.
using BlockTokens = std::vector<std::vector<Token>>;

// One run over the member.  earlier, when given, is the run before: its
// tokens of the blocks still to come price them, and its tokens of each
// block stand beside this run's passes.
BlockTokens parse_run(OptimalParser& parser, std::span<const std::uint8_t> data, int passes,
                      const BlockTokens* earlier, Meter* meter) {
  parser.start();
  std::array<bool, 256> present{};
  for (std::uint8_t byte : data) present[byte] = true;
  Counts settled{};  // the symbols of the blocks settled in this run
  Counts to_come{};  // and of those still to come, from the run before
  std::vector<Counts> earlier_counts;
  if (earlier != nullptr) {
    for (const std::vector<Token>& t : *earlier) {
      earlier_counts.push_back(counts_of(t));
      to_come = sum(to_come, earlier_counts.back());
    }
  }
  BlockTokens blocks;
  BlockMatches block;
  const auto size = static_cast<std::uint32_t>(data.size());
  for (std::uint32_t begin = 0, b = 0; begin < size; begin += kBlockSize, ++b) {
    const std::uint32_t end = std::min(size, begin + kBlockSize);
    if (earlier != nullptr) {
      for (std::size_t i = 0; i < to_come.size(); ++i) to_come[i] -= earlier_counts[b][i];
    }
    const Counts around = sum(settled, to_come);
    parser.find_matches(begin, end, block);
    std::vector<Token> best;
    MemberBits best_bits;
    const auto consider = [&](std::vector<Token>&& next, const Counts& next_counts) {
      MemberBits bits = member_bits(sum(around, next_counts));
      bits.bits += distance_bits(next, begin);
      if (best.empty() || bits < best_bits) {
        best_bits = bits;
        best = std::move(next);
      }
    };
    Counts previous;
    if (earlier != nullptr) {
      previous = earlier_counts[b];
      consider(std::vector<Token>((*earlier)[b]), previous);
    } else {
      previous = parser.longest_counts(begin, block);
    }
    if (begin == 0 && earlier == nullptr) {
      Kept every_length{};
      std::fill(every_length.begin() + fmt::kMinMatch, every_length.end(), true);
      std::vector<Token> next = parser.cheapest(begin, block, prices_for(previous, every_length), every_length);
      previous = counts_of(next);
      consider(std::move(next), previous);
      if (meter != nullptr) meter->add(end - begin);
    }
    const Kept kept = kept_for(around, sum(around, previous), present);
    for (int pass = 0; pass < passes; ++pass) {
      std::vector<Token> next = parser.cheapest(begin, block, prices_for(sum(around, previous), kept), kept);
      previous = counts_of(next);
      consider(std::move(next), previous);
      if (meter != nullptr) meter->add(end - begin);
    }
    settled = sum(settled, counts_of(best));
    blocks.push_back(std::move(best));
  }
  return blocks;
}

}  // namespace

std::uint64_t optimal_parse_work(std::uint64_t size, int level) {
  const Effort& e = effort_of(level);
  int passes = e.passes;
  for (int p : e.passes_again) passes += p;
  return size * static_cast<std::uint64_t>(passes) + std::min<std::uint64_t>(size, kBlockSize);
}

std::vector<Token> parse_optimal(std::span<const std::uint8_t> data, int level, Meter* meter) {
  const Effort& e = effort_of(level);
  OptimalParser parser(data, e.nice);
  BlockTokens blocks = parse_run(parser, data, e.passes, nullptr, meter);
  for (int passes : e.passes_again) {
    if (passes == 0) break;
    const BlockTokens earlier = std::move(blocks);
    blocks = parse_run(parser, data, passes, &earlier, meter);
  }
  // Each block's tokens let go as soon as they are moved on.
  std::size_t count = 0;
  for (const std::vector<Token>& t : blocks) count += t.size();
  std::vector<Token> tokens;
  tokens.reserve(count);
  for (std::vector<Token>& t : blocks) {
    tokens.insert(tokens.end(), t.begin(), t.end());
    std::vector<Token>().swap(t);
  }
  return tokens;
}

}  // namespace encoders::method11
