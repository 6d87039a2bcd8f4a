// Hash chains over 4-byte prefixes, the last position of each 3-byte
// prefix, and one step of lazy matching.
//
// The data are searched behind a prefix of 8,192 spaces, the decoder's window
// before the first byte, so that a match may reach back into it.  Each
// candidate is scored by the bits it saves against coding its bytes as
// literals, with the distance's exact cost at the current output position;
// a match is taken only when it saves bits, and put off by one byte when the
// match starting at the next byte saves more.
#include "packer/encoders/method11_parse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11_keys.h"

namespace encoders::method11 {

namespace fmt = decoders::method11;

namespace {

constexpr int kHashBits = 16;
constexpr int kHash3Bits = 15;
constexpr std::uint32_t kWindowMask = fmt::kWindowSize - 1;
constexpr int kMaxChain = 16;       // candidates looked at per position
constexpr int kGoodEnough = 32;     // a match this long ends the search
constexpr int kLazyLimit = 16;      // no lazy look beyond a match this long
constexpr int kLazyGood = 8;        // a shorter lazy look beyond a match this long
constexpr std::uint32_t kNoPosition = 0xFFFFFFFF;
// The prefix positions put in the chains: enough for the spaces a run at the
// start can use.
constexpr std::uint32_t kPrefixInserted = 256;

// The distance's cost in 1/16 bits: the code of H and n low bits.
std::uint32_t distance_cost(std::uint32_t distance, int n) {
  const std::uint32_t h = (distance - 1) >> n;
  return 16u * (fmt::kUpperCode[h].length + static_cast<std::uint32_t>(n));
}

class MatchFinder {
 public:
  MatchFinder(std::span<const std::uint8_t> data, const Costs& costs)
      : costs_(costs),
        head_(std::size_t{1} << kHashBits, kNoPosition),
        prev_(fmt::kWindowSize, kNoPosition),
        last3_(std::size_t{1} << kHash3Bits, kNoPosition) {
    buffer_.assign(fmt::kWindowSize, fmt::kWindowFill);
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    end_ = static_cast<std::uint32_t>(buffer_.size());
    buffer_.resize(buffer_.size() + 8, 0);  // word reads past the end
    for (std::uint32_t p = fmt::kWindowSize - kPrefixInserted; p < fmt::kWindowSize; ++p) insert(p);
  }

  std::uint32_t begin() const { return fmt::kWindowSize; }
  std::uint32_t end() const { return end_; }
  std::uint8_t at(std::uint32_t p) const { return buffer_[p]; }

  void insert(std::uint32_t p) {
    if (p + 3 > end_) return;
    const std::uint32_t h = hash4(p);
    prev_[p & kWindowMask] = head_[h];
    head_[h] = p;
    last3_[hash3(key3(p))] = p;
  }

  struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
    std::int64_t saving = 0;  // 1/16 bits saved against literals
  };

  // The best match at p, not yet inserted, among at most `chain_limit`
  // candidates.
  Match find(std::uint32_t p, int chain_limit = kMaxChain) const {
    Match best;
    if (p + fmt::kMinMatch > end_) return best;
    const std::uint32_t offset = p - begin();
    const std::uint32_t position = std::min<std::uint32_t>(0xFFFF, fmt::kFirstPosition + offset);
    const int n = fmt::low_bits(position);
    const auto max_distance = static_cast<std::uint32_t>(fmt::max_distance(position));
    const std::uint32_t limit = std::min<std::uint32_t>(fmt::kMaxMatch, end_ - p);
    std::uint32_t best_length = fmt::kMinMatch - 1;
    auto consider = [&](std::uint32_t candidate) {
      const std::uint32_t distance = p - candidate;
      if (buffer_[candidate + best_length] != buffer_[p + best_length]) return false;
      const std::uint32_t length = match_length(candidate, p, limit);
      if (length < static_cast<std::uint32_t>(fmt::kMinMatch)) return false;
      const std::int64_t saving =
          literal_cost(offset, length) - (costs_.length[length] + distance_cost(distance, n));
      if (saving <= best.saving) return false;
      best = {length, distance, saving};
      best_length = std::max(best_length, length);
      return length >= kGoodEnough || length == limit;
    };
    // The nearest 3-byte match first: it is the one the chains of 4 bytes
    // miss, and the cheapest to reach.
    const std::uint32_t near = last3_[hash3(key3(p))];
    if (near != kNoPosition && near < p && p - near <= max_distance && key3(near) == key3(p) && consider(near)) {
      return best;
    }
    std::uint32_t candidate = head_[hash4(p)];
    for (int chain = 0; chain < chain_limit && candidate != kNoPosition && candidate < p; ++chain) {
      const std::uint32_t distance = p - candidate;
      if (distance > max_distance) break;
      if (consider(candidate)) break;
      const std::uint32_t next = prev_[candidate & kWindowMask];
      if (next >= candidate) break;  // the slot was reused by a newer position
      candidate = next;
    }
    return best;
  }

 private:
  std::uint32_t key3(std::uint32_t p) const { return method11::key3(&buffer_[p]); }
  std::uint32_t hash3(std::uint32_t key) const { return slot_of<kHash3Bits>(key); }
  std::uint32_t hash4(std::uint32_t p) const { return slot_of<kHashBits>(key4(&buffer_[p])); }
  std::uint32_t match_length(std::uint32_t a, std::uint32_t b, std::uint32_t limit) const {
    return common_length(&buffer_[a], &buffer_[b], 0, limit);
  }

  // The cost of coding the bytes from offset on as literals: a difference of
  // running sums, kept for the stretch of data the parse can still ask about
  // (the sums wrap; only their differences count).
  std::int64_t literal_cost(std::uint32_t offset, std::uint32_t length) const {
    while (summed_to_ < offset + length) {
      const std::uint32_t next = sums_[summed_to_ & kSumMask] + costs_.literal[buffer_[begin() + summed_to_]];
      ++summed_to_;
      sums_[summed_to_ & kSumMask] = next;
    }
    return static_cast<std::uint32_t>(sums_[(offset + length) & kSumMask] - sums_[offset & kSumMask]);
  }

  const Costs& costs_;
  std::vector<std::uint8_t> buffer_;
  std::uint32_t end_ = 0;
  static constexpr std::uint32_t kSumMask = 1023;  // more than a match and a lazy step
  mutable std::uint32_t sums_[kSumMask + 1] = {};
  mutable std::uint32_t summed_to_ = 0;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> prev_;
  std::vector<std::uint32_t> last3_;  // by 3-byte key: the newest position
};

}  // namespace

Costs initial_costs(std::span<const std::uint8_t> data) {
  Costs c{};
  std::vector<std::uint64_t> freq(256, 0);
  for (std::uint8_t b : data) ++freq[b];
  const double total = static_cast<double>(data.size()) + 256.0;
  for (int b = 0; b < 256; ++b) {
    const double bits = -std::log2((static_cast<double>(freq[static_cast<std::size_t>(b)]) + 1.0) / total);
    c.literal[b] = static_cast<std::uint32_t>(std::lround(16.0 * std::clamp(bits, 1.0, 16.0)));
  }
  // Short matches are the common ones.
  for (int len = 0; len < 256; ++len) {
    const double bits = 3.0 + 1.5 * std::log2(std::max(1, len - 1));
    c.length[len] = static_cast<std::uint32_t>(std::lround(16.0 * bits));
  }
  return c;
}

std::vector<Token> parse(std::span<const std::uint8_t> data, const Costs& costs, Meter* meter) {
  MatchFinder f(data, costs);
  std::vector<Token> tokens;
  tokens.reserve(data.size() / 3 + 16);
  std::uint32_t p = f.begin();
  MatchFinder::Match current = f.find(p);
  std::uint32_t told = p;
  while (p < f.end()) {
    if (meter != nullptr && p - told >= kProgressStep) {
      meter->add(p - told);
      told = p;
    }
    if (current.length == 0) {
      tokens.push_back({0, f.at(p)});
      f.insert(p);
      ++p;
      current = f.find(p);
      continue;
    }
    f.insert(p);
    if (current.length < kLazyLimit) {
      // A good match is put off only for a much better one: look less far.
      const MatchFinder::Match next = f.find(p + 1, current.length >= kLazyGood ? kMaxChain / 4 : kMaxChain);
      if (next.saving > current.saving) {
        tokens.push_back({0, f.at(p)});
        ++p;
        current = next;
        continue;
      }
    }
    tokens.push_back({static_cast<std::uint16_t>(current.length), static_cast<std::uint16_t>(current.distance)});
    for (std::uint32_t i = 1; i < current.length; ++i) f.insert(p + i);
    p += current.length;
    current = f.find(p);
  }
  if (meter != nullptr) meter->add(p - told);
  return tokens;
}

}  // namespace encoders::method11
