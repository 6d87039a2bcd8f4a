// The near-optimal parse of the method-11 encoder's higher levels: the
// cheapest path through every literal and match at each position, priced by
// the code lengths the member's own symbols give, refined pass by pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packer/encoders/method11_parse.h"

namespace encoders::method11 {

// Tokens for data that cost the fewest bits found in `passes` rounds
// (at least 1); start is a parse of the same data whose symbol counts price
// the first round.  meter, when given, is told of each position of each
// pass gone through.
std::vector<Token> parse_optimal(std::span<const std::uint8_t> data, const std::vector<Token>& start, int passes,
                                Meter* meter = nullptr);

}  // namespace encoders::method11
