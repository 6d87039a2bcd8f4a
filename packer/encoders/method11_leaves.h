// A method-11 tree has room for 315 leaves, fewer than the 510 symbols:
// which match lengths get one, and how matches of the others are cut.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11_parse.h"

namespace encoders::method11 {

inline constexpr int kMaxLeaves = 315;
static_assert(kMaxLeaves == (decoders::method11::kMaxCount + 2) / 2);

// The symbols' counts in tokens, the end of data counted once.
std::vector<std::uint64_t> count_symbols(const std::vector<Token>& tokens);

// The match lengths that keep a leaf beside the literals and the end in
// use: 3, 4 and 5 always (any match can be cut into them), then those that
// held counts already use (when given), then those carrying the most bytes,
// then the shortest of the rest while room is left.
std::array<bool, 256> kept_lengths(const std::vector<std::uint64_t>& counts,
                                   const std::vector<std::uint64_t>* held = nullptr);

// Cuts the matches whose lengths have no leaf into lengths that have one,
// keeping at most kMaxLeaves symbols in use; counts are the symbols' counts,
// brought up to date.
void fit_leaves(std::vector<Token>& tokens, std::vector<std::uint64_t>& counts);

}  // namespace encoders::method11
