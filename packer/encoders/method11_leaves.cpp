/*
 * Counts the symbols a parse uses and, when they outnumber the leaves of one tree, rewrites the
 * tokens so that they fit. fit_leaves leaves tokens and counts alone if they already fit;
 * otherwise it asks kept_lengths which lengths stay, works out a first piece for each length, cuts
 * the matches and counts again. Literals and the end code are never dropped, so match lengths
 * alone give way.
 */
#include "packer/encoders/method11_leaves.h"

#include <algorithm>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11_tree.h"

namespace encoders::method11 {

namespace fmt = decoders::method11;

std::vector<std::uint64_t> count_symbols(const std::vector<Token>& tokens) {
  std::vector<std::uint64_t> counts(kSymbols, 0);
  for (const Token& t : tokens) ++counts[t.length == 0 ? t.value : static_cast<std::size_t>(fmt::length_symbol(t.length))];
  counts[fmt::kEndOfData] = 1;
  return counts;
}

std::array<bool, 256> kept_lengths(const std::vector<std::uint64_t>& counts, const std::vector<std::uint64_t>* held) {
  const auto literals_and_end = std::count_if(counts.begin(), counts.begin() + fmt::kFirstLength,
                                              [](std::uint64_t c) { return c > 0; });
  // With all 256 literals and the end in use, 315 - 257 leaves 58: lengths 3, 4 and 5, then 55
  // from the sorted list.
  const auto room = static_cast<std::size_t>(kMaxLeaves - literals_and_end);  // at least 58
  std::vector<int> lengths;
  for (int len = 6; len <= fmt::kMaxMatch; ++len) lengths.push_back(len);
  auto is_held = [&](int len) {
    return held != nullptr && (*held)[static_cast<std::size_t>(fmt::length_symbol(len))] > 0;
  };
  auto carried = [&](int len) {
    return counts[static_cast<std::size_t>(fmt::length_symbol(len))] * static_cast<std::uint64_t>(len);
  };
  // The sort is stable over an ascending list, so lengths that tie, unused ones among them, stay
  // shortest first.
  std::stable_sort(lengths.begin(), lengths.end(), [&](int a, int b) {
    if (is_held(a) != is_held(b)) return is_held(a);
    return carried(a) > carried(b);
  });
  std::array<bool, 256> kept{};
  kept[3] = kept[4] = kept[5] = true;
  for (std::size_t i = 0; i < lengths.size() && i + 3 < room; ++i) kept[static_cast<std::size_t>(lengths[i])] = true;
  return kept;
}

void fit_leaves(std::vector<Token>& tokens, std::vector<std::uint64_t>& counts) {
  const auto used = std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c > 0; });
  if (used <= kMaxLeaves) return;
  const std::array<bool, 256> kept = kept_lengths(counts);
  // The longest kept length not above each length, leaving 0 or at least 3.
  std::array<std::uint16_t, 256> piece{};
  for (int len = 3; len <= fmt::kMaxMatch; ++len) {
    // With 6 kept but not 7, length 7 passes over 6 (leaves 1) and 5 (leaves 2) and settles on 4,
    // leaving 3. The search ends at 3 at the latest, since from 6 up that leaves at least 3.
    int p = len;
    while (!kept[static_cast<std::size_t>(p)] || (len - p != 0 && len - p < 3)) --p;
    piece[static_cast<std::size_t>(len)] = static_cast<std::uint16_t>(p);
  }
  std::vector<Token> out;
  out.reserve(tokens.size() + tokens.size() / 8);
  for (const Token& t : tokens) {
    int left = t.length;
    if (left == 0 || kept[static_cast<std::size_t>(left)]) {
      out.push_back(t);
      continue;
    }
    // The same distance goes on copying the same bytes; the position only
    // grows, so the distance stays within reach.
    while (left > 0) {
      // What is left is 0 or at least 3 after each cut, so piece has a nonzero entry for it and
      // the loop ends.
      const std::uint16_t p = piece[static_cast<std::size_t>(left)];
      out.push_back({p, t.value});
      left -= p;
    }
  }
  tokens = std::move(out);
  counts = count_symbols(tokens);
}

}  // namespace encoders::method11
