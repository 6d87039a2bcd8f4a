// The look-up table of DECODE11, built once per member from the tree.
//
// Walking the tree from the root along every value of the next kLookupBits
// bits (the first bit in bit 0) gives either a leaf within those bits, whose
// entry then covers every value sharing its code as low bits, or the pair
// reached after all of them.  The walk follows the tree as it stands, so a
// table whose pairs point back at earlier pairs still gives a finite table.
// A literal whose code leaves room for a second literal's whole code within
// the table's bits then takes both; a short match whose code leaves room for
// the code of its distance's upper part takes that and the low part too.
#include "expander/decoders/method11_state.h"

namespace decoders::method11 {
namespace {

constexpr unsigned kEntries = 1u << kLookupBits;

std::uint32_t leaf_entry(int symbol, int depth) {
  const auto takes = static_cast<std::uint32_t>(depth);
  const auto s = static_cast<std::uint32_t>(symbol);
  if (s < 256) return takes | 1u << kAdvanceShift | s << kValueShift;
  if (s == kEndOfData || s > kLastSymbol) return takes | kSlow | kEnd;
  return takes | kSlow | kMatch | static_cast<std::uint32_t>(match_length(symbol)) << kValueShift;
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
// bits, and each match of up to kShortMatch bytes with the upper part of its
// distance.  Going down from the top, the entry for the bits after the first
// code (a smaller index) is still a single symbol's.
void join_codes(METHOD11FAST& fast) {
  for (unsigned i = kEntries; i-- > 0;) {
    const std::uint32_t first = fast.lookup[i];
    const std::uint32_t takes = first & kTakesMask;
    if ((first & (kSlow | kMatch)) == 0) {
      const std::uint32_t second = fast.lookup[i >> takes];
      if ((second & (kSlow | kMatch)) != 0 || takes + (second & kTakesMask) > kLookupBits) continue;
      fast.lookup[i] = (takes + (second & kTakesMask)) | 2u << kAdvanceShift | (first & 0xFF0000) |
                       (second & 0xFF0000) << 8;
    } else if ((first & kMatch) != 0) {
      const std::uint32_t length = (first >> kValueShift) & 0xFF;
      const UpperCode upper = kUpperLookup[(i >> takes) & 0xFF];
      const std::uint32_t codes = takes + upper.length;
      if (length > kShortMatch || codes > kLookupBits) continue;
      fast.lookup[i] = (codes + 7) | length << kAdvanceShift | kMatch | codes << kCodesShift |
                       static_cast<std::uint32_t>(upper.bits) << kUpperShift | takes << kLengthCodeShift;
    }
  }
}

}  // namespace

void build_lookup(const METHOD11STATE& s, METHOD11FAST& fast) {
  fill(s, fast, static_cast<std::uint16_t>(s.count - 2), 0, 0);
  join_codes(fast);
}

}  // namespace decoders::method11
