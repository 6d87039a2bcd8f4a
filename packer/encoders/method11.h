// The method-11 encoder: LZ77 matches over the 8 KiB window, then one
// Huffman tree per member for literals, lengths and the end of data, with
// each match's distance in the fixed code DECODE11 reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace encoders {

// Packs data with method 11; the result ends with the end-of-data code and
// is padded to a whole byte.
std::vector<std::uint8_t> encode11(std::span<const std::uint8_t> data);

}  // namespace encoders
