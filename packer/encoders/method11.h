// The method-11 encoder: LZ77 matches over the 8 KiB window, then one
// Huffman tree per member for literals, lengths and the end of data, with
// each match's distance in the fixed code DECODE11 reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packer/encoders/progress.h"

namespace encoders {

// Packs data with method 11; the result ends with the end-of-data code and
// is padded to a whole byte.
std::vector<std::uint8_t> encode11(std::span<const std::uint8_t> data);

// The levels of effort: 1 (the default) parses lazily; 2 to kMaxLevel11
// parse near-optimally with more passes and runs over the member, each
// slower; each from level 4 on starts with level 4's work and keeps only
// what its own count finds smaller.  progress is told how far the encoding
// has got.
inline constexpr int kMaxLevel11 = 9;
std::vector<std::uint8_t> encode11_at_level(std::span<const std::uint8_t> data, int level,
                                          const Progress& progress = {});

}  // namespace encoders
