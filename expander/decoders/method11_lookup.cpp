// The look-up table of DECODE11, built once per member from the tree.
//
// Walking the tree from the root along every value of the next kLookupBits
// bits (the first bit in bit 0) gives either a leaf within those bits, whose
// entry then covers every value sharing its code as low bits, or the pair
// reached after all of them.  The walk follows the tree as it stands, so a
// table whose pairs point back at earlier pairs still gives a finite table.
// A literal whose code leaves room for a second literal's whole code within
// the table's bits then takes both; a short match whose code leaves room for
// enough of the code of its distance's upper part to tell that code's length
// takes all of its distance field too.
#include <array>

#include "expander/decoders/method11_state.h"

namespace decoders::method11 {
namespace {

constexpr unsigned kEntries = 1u << kLookupBits;

// The length of H's code when only its first k bits (k below 8) are known,
// by (1 << k) | those bits; 0 where codes of two lengths begin with them.
constexpr std::array<std::uint8_t, 256> kUpperLengthByPrefix = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (unsigned k = 0; k < 8; ++k) {
    for (unsigned prefix = 0; prefix < (1u << k); ++prefix) {
      unsigned length = kUpperLookup[prefix].length;
      for (unsigned rest = prefix; rest < 256; rest += 1u << k) {
        if (kUpperLookup[rest].length != length) length = 0;
      }
      lengths[(1u << k) | prefix] = static_cast<std::uint8_t>(length);
    }
  }
  return lengths;
}();

std::uint32_t leaf_entry(int symbol, int depth) {
  const auto takes = static_cast<std::uint32_t>(depth);
  const auto s = static_cast<std::uint32_t>(symbol);
  if (s < 256) return takes | kLiteral | 1u << kAdvanceShift | s << kValueShift;
  if (s == kEndOfData || s > kLastSymbol) return takes | kSlow | kEnd;
  return takes | kSlow | kSlowMatch | static_cast<std::uint32_t>(match_length(symbol)) << kValueShift;
}

void fill(const METHOD11STATE& s, METHOD11FAST& fast, std::uint16_t entry, int depth,
          unsigned prefix) {
  if ((entry & kLeaf) != 0) {
    const std::uint32_t value = leaf_entry(entry & 0x1FF, depth);
    for (unsigned rest = prefix; rest < kEntries; rest += 1u << depth) fast.lookup[rest] = value;
    return;
  }
  if (depth == kLookupBits) {
    fast.lookup[prefix] = kLookupBits | kSlow | static_cast<std::uint32_t>(entry) << kValueShift;
    return;
  }
  fill(s, fast, s.tree[entry], depth + 1, prefix);
  fill(s, fast, s.tree[entry + 1], depth + 1, prefix | (1u << depth));
}

// Joins each literal with the literal that follows it within the table's
// bits, and each match of up to kShortMatch bytes with its distance field.
// Going down from the top, the entry for the bits after the first code (a
// smaller index) is still a single symbol's.
void join_codes(METHOD11FAST& fast) {
  for (unsigned i = kEntries; i-- > 0;) {
    const std::uint32_t first = fast.lookup[i];
    const std::uint32_t takes = first & kTakesMask;
    if ((first & kLiteral) != 0) {
      const std::uint32_t second = fast.lookup[i >> takes];
      if ((second & kLiteral) == 0 || takes + (second & kTakesMask) > kLookupBits) continue;
      fast.lookup[i] = (takes + (second & kTakesMask)) | kLiteral | 2u << kAdvanceShift |
                       (first & 0xFF0000) | (second & 0xFF0000) << 8;
    } else if ((first & (kSlow | kSlowMatch)) == (kSlow | kSlowMatch)) {
      const std::uint32_t length = (first >> kValueShift) & 0xFF;
      const unsigned known = kLookupBits - takes;  // bits of H's code in the index
      const unsigned upper = i >> takes;
      const std::uint32_t upper_length =
          known >= 8 ? kUpperLookup[upper & 0xFF].length : kUpperLengthByPrefix[(1u << known) | upper];
      const std::uint32_t codes = takes + upper_length;
      if (length > kShortMatch || upper_length == 0 || codes + 7 > kShortMatchBits) continue;
      fast.lookup[i] =
          (codes + 7) | length << kAdvanceShift | codes << kCodesShift | takes << kLengthCodeShift;
    }
  }
}

}  // namespace

void build_lookup(const METHOD11STATE& s, METHOD11FAST& fast) {
  fill(s, fast, static_cast<std::uint16_t>(s.count - 2), 0, 0);
  join_codes(fast);
  for (unsigned i = 0; i < 256; ++i) {
    fast.upper_start[i] = static_cast<std::uint16_t>((kUpperLookup[i].bits << 7) + 1);
  }
}

}  // namespace decoders::method11
