// The near-optimal parse of the method-11 encoder's higher levels: the
// cheapest path through every literal and match at each position, priced by
// the code lengths the member's own symbols give, refined pass by pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packer/encoders/method11_parse.h"
#include "packer/encoders/progress.h"

namespace encoders::method11 {

// Tokens for data that cost the fewest bits found with the effort of level
// (2 to kMaxLevel11): the more, the smaller and the slower.  meter, when
// given, is told of each position of each pass gone through.
std::vector<Token> parse_optimal(std::span<const std::uint8_t> data, int level, Meter* meter = nullptr);

// The units of work parse_optimal tells meter of for data of size bytes.
std::uint64_t optimal_parse_work(std::uint64_t size, int level);

}  // namespace encoders::method11
