// The look-up table of DECODE11, built once per member from the tree.
//
// Walking the tree from the root along every value of the next kLookupBits
// bits (the first bit in bit 0) gives either a leaf within those bits, whose
// entry then covers every value sharing its code as low bits, or the pair
// reached after all of them.  The walk follows the tree as it stands, so a
// table whose pairs point back at earlier pairs still gives a finite table.
#include "expander/decoders/method11_state.h"

namespace decoders::method11 {
namespace {

void fill(const METHOD11STATE& s, METHOD11FAST& fast, std::uint16_t entry, int depth,
          unsigned prefix) {
  if ((entry & kLeaf) != 0) {
    const auto value = static_cast<std::uint16_t>(kLookupLeaf | (depth << kLookupLengthShift) |
                                                  (entry & 0x1FF));
    for (unsigned rest = prefix; rest < (1u << kLookupBits); rest += 1u << depth) {
      fast.lookup[rest] = value;
    }
    return;
  }
  if (depth == kLookupBits) {
    fast.lookup[prefix] = entry;
    return;
  }
  fill(s, fast, s.tree[entry], depth + 1, prefix);
  fill(s, fast, s.tree[entry + 1], depth + 1, prefix | (1u << depth));
}

}  // namespace

void buildLookup(const METHOD11STATE& s, METHOD11FAST& fast) {
  fill(s, fast, static_cast<std::uint16_t>(s.count - 2), 0, 0);
}

}  // namespace decoders::method11
