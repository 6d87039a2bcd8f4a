// The suffixes of the last 8 KiB form one binary search tree per 3-byte
// hash.  Looking up position p walks the tree from the root, comparing p's
// suffix with each node's; the walk is at once the insertion, as p becomes
// the new root and the nodes passed hang to its left (smaller suffixes) or
// right (greater ones).  A bytes-in-common count kept for each side saves
// comparing the prefix that every node below already shares with p.
#include "packer/encoders/method11_match_tree.h"

#include <algorithm>
#include <cstring>

#include "expander/decoders/method11_format.h"

namespace encoders::method11 {

namespace fmt = decoders::method11;

namespace {

constexpr int kHashBits = 16;
// Twice the window, so that a node at the greatest distance does not share
// its slot with the position being put in.
constexpr std::uint32_t kSlots = 2 * fmt::kWindowSize;
constexpr std::uint32_t kWindowMask = kSlots - 1;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

}  // namespace

MatchTree::MatchTree(std::span<const std::uint8_t> buffer, std::uint32_t nice)
    : buffer_(buffer),
      nice_(nice),
      end_(static_cast<std::uint32_t>(buffer.size() - 8)),
      head_(std::size_t{1} << kHashBits, kNone),
      left_(kSlots, kNone),
      right_(kSlots, kNone) {
}

std::uint32_t MatchTree::hash(std::uint32_t p) const {
  const std::uint32_t v = buffer_[p] | (buffer_[p + 1] << 8) | (static_cast<std::uint32_t>(buffer_[p + 2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchTree::find_and_insert(std::uint32_t p, std::uint32_t limit, std::uint32_t max_distance, int max_depth,
                              std::vector<Match>& out) {
  // The tree is ordered by the first nice bytes of each suffix, whatever
  // limit says (the end of a block), so that its order holds for every walk.
  const std::uint32_t tree_limit = std::min(nice_, end_ - p);
  if (tree_limit < static_cast<std::uint32_t>(fmt::kMinMatch)) return;
  const std::uint8_t* const data = buffer_.data();
  std::uint32_t& root = head_[hash(p)];
  std::uint32_t node = root;
  root = p;
  std::uint32_t* left_slot = &left_[p & kWindowMask];    // where the next smaller node hangs
  std::uint32_t* right_slot = &right_[p & kWindowMask];  // where the next greater one does
  std::uint32_t left_common = 0, right_common = 0;
  found_.clear();
  for (int depth = 0;; ++depth) {
    if (node == kNone || p - node > max_distance || depth == max_depth) {
      *left_slot = *right_slot = kNone;
      break;
    }
    std::uint32_t length = std::min(left_common, right_common);
    while (length + 8 <= tree_limit) {
      std::uint64_t a, b;
      std::memcpy(&a, data + node + length, 8);
      std::memcpy(&b, data + p + length, 8);
      if (a != b) {
        length += static_cast<std::uint32_t>(__builtin_ctzll(a ^ b) >> 3);
        goto compared;
      }
      length += 8;
    }
    while (length < tree_limit && data[node + length] == data[p + length]) ++length;
  compared:
    if (length == nice_) {
      // Beyond what the tree orders by, the bytes are compared one by one.
      const std::uint32_t most = std::min<std::uint32_t>(fmt::kMaxMatch, end_ - p);
      while (length < most && data[node + length] == data[p + length]) ++length;
    }
    if (std::min(length, limit) >= static_cast<std::uint32_t>(fmt::kMinMatch)) {
      found_.push_back({static_cast<std::uint16_t>(std::min(length, limit)), static_cast<std::uint16_t>(p - node)});
    }
    if (length >= tree_limit) {
      // The node's suffix equals p's as far as matches go: p takes its place.
      *left_slot = left_[node & kWindowMask];
      *right_slot = right_[node & kWindowMask];
      break;
    }
    if (data[node + length] < data[p + length]) {
      *left_slot = node;
      left_slot = &right_[node & kWindowMask];
      node = *left_slot;
      left_common = length;
    } else {
      *right_slot = node;
      right_slot = &left_[node & kWindowMask];
      node = *right_slot;
      right_common = length;
    }
  }
  // Keep the matches that are longer than every nearer one.
  std::sort(found_.begin(), found_.end(), [](Match a, Match b) { return a.distance < b.distance; });
  std::uint16_t longest = 0;
  for (const Match m : found_) {
    if (m.length > longest) {
      out.push_back(m);
      longest = m.length;
    }
  }
}

}  // namespace encoders::method11
