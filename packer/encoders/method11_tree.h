// The Huffman tree of a method-11 member: code lengths from the symbol
// counts, the codes, and the tree table the decoder walks.
#pragma once

#include <cstdint>
#include <vector>

namespace encoders::method11 {

inline constexpr int kSymbols = 510;     // literals, the end, lengths 3 to 255
inline constexpr int kMaxCodeLength = 16;

struct HuffmanCode {
  std::uint32_t bits = 0;  // the code, its first bit in bit 0
  int length = 0;          // 0 for a symbol that does not occur
};

struct TreeTable {
  std::vector<std::uint16_t> entries;  // pairs from the end, the root last
  int width = 0;                       // bits per entry
  std::vector<HuffmanCode> codes;      // by symbol
};

// Code lengths of at most kMaxCodeLength bits for the symbols with a count
// above 0; at least two of them must be above 0.
std::vector<int> code_lengths(const std::vector<std::uint64_t>& counts);

// The tree table for the given code lengths (a complete prefix code).
TreeTable build_tree_table(const std::vector<int>& lengths);

}  // namespace encoders::method11
