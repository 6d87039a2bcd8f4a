// The LZ77 stage of the method-11 encoder: hash chains over the 8 KiB
// window and lazy matching, each choice weighed by what it costs to code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packer/encoders/progress.h"

namespace encoders::method11 {

// A literal (length 0, value the byte) or a match (length 3 to 255, value
// the distance).
struct Token {
  std::uint16_t length;
  std::uint16_t value;
};

// Estimated code lengths, in 1/16 bits, that the parse weighs its choices by.
struct Costs {
  std::uint32_t literal[256];
  std::uint32_t length[256];  // by match length, 3 to 255
};

// Costs guessed from the byte frequencies of the data, before any parse.
Costs initial_costs(std::span<const std::uint8_t> data);

// Splits data into literals and matches.  Matches never reach further back
// than the output position allows; those reaching before the first byte
// copy the spaces the decoder's window starts with.
// meter, when given, is told of each position gone through.
std::vector<Token> parse(std::span<const std::uint8_t> data, const Costs& costs, Meter* meter = nullptr);

}  // namespace encoders::method11
