// Huffman code lengths, canonical codes and the tree table.
//
// The table holds one pair of entries per inner node of the tree, the root's
// pair last: an entry is the position of a child's pair, or count + symbol
// for a leaf.  The codes are canonical, so the tree grows from the shortest
// codes; the decoder reads a code's bits in the order they were written, the
// first choosing within the root's pair.
#include "packer/encoders/method11_tree.h"

#include <algorithm>
#include <numeric>
#include <queue>
#include <stdexcept>

namespace encoders::method11 {
namespace {

// Plain Huffman code lengths for the counts above 0.
std::vector<int> huffman(const std::vector<std::uint64_t>& counts) {
  struct Node {
    std::uint64_t weight;
    int parent;
  };
  std::vector<Node> nodes;
  std::vector<int> leaf_of(counts.size(), -1);
  using Item = std::pair<std::uint64_t, int>;  // weight, node
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] == 0) continue;
    leaf_of[s] = static_cast<int>(nodes.size());
    queue.push({counts[s], static_cast<int>(nodes.size())});
    nodes.push_back({counts[s], -1});
  }
  while (queue.size() > 1) {
    const Item a = queue.top();
    queue.pop();
    const Item b = queue.top();
    queue.pop();
    const int parent = static_cast<int>(nodes.size());
    nodes.push_back({a.first + b.first, -1});
    nodes[static_cast<std::size_t>(a.second)].parent = parent;
    nodes[static_cast<std::size_t>(b.second)].parent = parent;
    queue.push({a.first + b.first, parent});
  }
  std::vector<int> lengths(counts.size(), 0);
  for (std::size_t s = 0; s < counts.size(); ++s) {
    for (int n = leaf_of[s]; n >= 0 && nodes[static_cast<std::size_t>(n)].parent >= 0;
         n = nodes[static_cast<std::size_t>(n)].parent) {
      ++lengths[s];
    }
  }
  return lengths;
}

}  // namespace

std::vector<int> code_lengths(const std::vector<std::uint64_t>& counts) {
  if (std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c > 0; }) < 2) {
    throw std::logic_error("a tree needs two leaves");
  }
  // Flatten the counts until the longest code fits.
  std::vector<std::uint64_t> c = counts;
  for (;;) {
    std::vector<int> lengths = huffman(c);
    if (*std::max_element(lengths.begin(), lengths.end()) <= kMaxCodeLength) return lengths;
    for (std::uint64_t& v : c) {
      if (v > 0) v = (v + 1) / 2;
    }
  }
}

TreeTable build_tree_table(const std::vector<int>& lengths) {
  std::vector<int> symbols;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] > 0) symbols.push_back(static_cast<int>(s));
  }
  std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) {
    return lengths[static_cast<std::size_t>(a)] < lengths[static_cast<std::size_t>(b)];
  });

  // Inner nodes: children as node numbers (>= 0) or leaves (-1 - symbol).
  struct Inner {
    int child[2] = {0, 0};
    bool used[2] = {false, false};
  };
  std::vector<Inner> inner(1);
  TreeTable t;
  t.codes.assign(lengths.size(), {});
  std::uint32_t code = 0;  // canonical, first bit highest
  int length = 0;
  for (int s : symbols) {
    const int len = lengths[static_cast<std::size_t>(s)];
    code <<= (len - length);
    length = len;
    int node = 0;
    for (int i = len - 1; i >= 0; --i) {
      const int bit = static_cast<int>((code >> i) & 1);
      Inner& here = inner[static_cast<std::size_t>(node)];
      if (i == 0) {
        here.child[bit] = -1 - s;
        here.used[bit] = true;
      } else if (here.used[bit]) {
        node = here.child[bit];
      } else {
        here.child[bit] = static_cast<int>(inner.size());
        here.used[bit] = true;
        node = static_cast<int>(inner.size());
        inner.emplace_back();
      }
    }
    std::uint32_t stream_order = 0;
    for (int i = 0; i < len; ++i) stream_order |= ((code >> (len - 1 - i)) & 1) << i;
    t.codes[static_cast<std::size_t>(s)] = {stream_order, len};
    ++code;
  }

  // Lay the pairs out in breadth-first order from the end of the table.
  const int count = 2 * static_cast<int>(inner.size());
  std::vector<int> order{0};
  std::vector<int> position_of(inner.size(), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    position_of[static_cast<std::size_t>(order[i])] = count - 2 - 2 * static_cast<int>(i);
    for (int side = 0; side < 2; ++side) {
      const int c = inner[static_cast<std::size_t>(order[i])].child[side];
      if (c > 0) order.push_back(c);
    }
  }
  t.entries.assign(static_cast<std::size_t>(count), 0);
  int largest = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      if (!inner[i].used[side]) throw std::logic_error("code lengths do not make a complete code");
      const int c = inner[i].child[side];
      const int value = c < 0 ? count + (-1 - c) : position_of[static_cast<std::size_t>(c)];
      t.entries[static_cast<std::size_t>(position_of[i] + side)] = static_cast<std::uint16_t>(value);
      largest = std::max(largest, value);
    }
  }
  while ((largest >> t.width) != 0) ++t.width;
  return t;
}

}  // namespace encoders::method11
