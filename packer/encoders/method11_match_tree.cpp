// The suffixes of the last 8 KiB form one binary search tree per hash of
// their first 4 bytes.  Looking up position p walks the tree from the root,
// comparing p's suffix with each node's; the walk is at once the insertion,
// as p becomes the new root and the nodes passed hang to its smaller or
// greater side.  A bytes-in-common count kept for each side saves comparing
// the prefix that every node below already shares with p.  Each node is
// older than the one above it, so the walk meets the nodes nearest first
// and stops at the first one out of reach.
//
// Matches of 3 bytes share no 4-byte key; the nearest of them comes from a
// short hash chain over 3-byte keys, which are compared as one number.
#include "packer/encoders/method11_match_tree.h"

#include <algorithm>
#include <cstring>

#include "expander/decoders/method11_format.h"
#include "packer/encoders/method11_keys.h"

namespace encoders::method11 {

namespace fmt = decoders::method11;

namespace {

constexpr int kHashBits = 16;
constexpr int kHash3Bits = 16;
constexpr int kChain3 = 8;  // positions of a 3-byte chain looked at
constexpr std::uint32_t kSlots = fmt::kWindowSize;
constexpr std::uint32_t kSlotMask = kSlots - 1;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
static_assert(MatchTree::kTreeReach == kSlots - 1);

std::uint32_t hash4(const std::uint8_t* at) { return slot_of<kHashBits>(key4(at)); }
std::uint32_t hash3(std::uint32_t key) { return slot_of<kHash3Bits>(key); }

}  // namespace

MatchTree::MatchTree(std::span<const std::uint8_t> buffer, std::uint32_t nice)
    : buffer_(buffer),
      nice_(nice),
      end_(static_cast<std::uint32_t>(buffer.size() - 8)),
      root_(std::size_t{1} << kHashBits, kNone),
      child_(2 * kSlots, kNone),
      head3_(std::size_t{1} << kHash3Bits, kNone),
      next3_(kSlots, kNone),
      found_(fmt::kMaxMatch + 1) {}

template <bool kCollect>
std::uint32_t MatchTree::walk(std::uint32_t p, std::uint32_t limit, std::uint32_t max_distance, int max_depth,
                              Match* found) {
  // The tree is ordered by the first nice bytes of each suffix, whatever
  // limit says (the end of a block), so that its order holds for every walk.
  const std::uint32_t tree_limit = std::min(nice_, end_ - p);
  const std::uint8_t* const data = buffer_.data();
  max_distance = std::min(max_distance, kTreeReach);
  std::uint32_t& root = root_[hash4(data + p)];
  std::uint32_t node = root;
  root = p;
  std::uint32_t* smaller_slot = &child_[2 * (p & kSlotMask)];  // where the next smaller node hangs
  std::uint32_t* greater_slot = smaller_slot + 1;              // and the next greater one
  std::uint32_t smaller_common = 0, greater_common = 0;
  std::uint32_t count = 0, longest = fmt::kMinMatch - 1;
  for (int depth = 0;; ++depth) {
    if (node == kNone || p - node > max_distance || depth == max_depth) {
      *smaller_slot = *greater_slot = kNone;
      break;
    }
    std::uint32_t* const children = &child_[2 * (node & kSlotMask)];
    std::uint32_t length = common_length(data + node, data + p, std::min(smaller_common, greater_common), tree_limit);
    if constexpr (kCollect) {
      std::uint32_t usable = std::min(length, limit);
      if (length == nice_ && limit > nice_) {
        // Beyond what the tree orders by, the bytes are compared as well.
        usable = common_length(data + node, data + p, length, std::min<std::uint32_t>(limit, end_ - p));
      }
      if (usable > longest) {
        found[count++] = {static_cast<std::uint16_t>(usable), static_cast<std::uint16_t>(p - node)};
        longest = usable;
      }
    }
    if (length >= tree_limit) {
      // The node's suffix equals p's as far as the tree orders: p takes its place.
      *smaller_slot = children[0];
      *greater_slot = children[1];
      break;
    }
    // The node hangs on the side it belongs to, and the walk goes on below
    // it on the other side; the choice is made without a branch.
    const bool node_smaller = data[node + length] < data[p + length];
    std::uint32_t* const next_slot = children + (node_smaller ? 1 : 0);
    *(node_smaller ? smaller_slot : greater_slot) = node;
    smaller_slot = node_smaller ? next_slot : smaller_slot;
    greater_slot = node_smaller ? greater_slot : next_slot;
    smaller_common = node_smaller ? length : smaller_common;
    greater_common = node_smaller ? greater_common : length;
    node = *next_slot;
  }
  return count;
}

std::uint32_t MatchTree::nearest3_and_link(std::uint32_t p, std::uint32_t max_distance) {
  const std::uint8_t* const data = buffer_.data();
  const std::uint32_t key = key3(data + p);
  std::uint32_t& head = head3_[hash3(key)];
  std::uint32_t found = 0;
  std::uint32_t candidate = head;
  for (int step = 0; step < kChain3 && candidate != kNone && p - candidate <= max_distance; ++step) {
    if (key3(data + candidate) == key) {
      found = candidate;
      break;
    }
    const std::uint32_t next = next3_[candidate & kSlotMask];
    if (next >= candidate) break;  // the slot now holds a newer position
    candidate = next;
  }
  // Read before written: a candidate at the full distance shares p's slot.
  next3_[p & kSlotMask] = head;
  head = p;
  return found;
}

void MatchTree::link3(std::uint32_t p) {
  std::uint32_t& head = head3_[hash3(key3(buffer_.data() + p))];
  next3_[p & kSlotMask] = head;
  head = p;
}

void MatchTree::find_and_insert(std::uint32_t p, std::uint32_t limit, std::uint32_t max_distance, int max_depth,
                                std::vector<Match>& out) {
  if (end_ - p < static_cast<std::uint32_t>(fmt::kMinMatch)) return;
  const std::uint8_t* const data = buffer_.data();
  // The next position's root and chain head, wanted on the next call.
  __builtin_prefetch(&root_[hash4(data + p + 1)]);
  __builtin_prefetch(&head3_[hash3(key3(data + p + 1))]);
  const std::uint32_t near = nearest3_and_link(p, max_distance);
  const std::uint32_t count = walk<true>(p, limit, max_distance, max_depth, found_.data());
  // The nearest 3-byte match goes in by its distance, where it is longer
  // than every nearer match.
  std::uint32_t near_length = 0;
  std::uint32_t near_distance = 0;
  if (near != 0 && limit >= static_cast<std::uint32_t>(fmt::kMinMatch)) {
    near_distance = p - near;
    near_length = common_length(data + near, data + p, fmt::kMinMatch, std::min(limit, end_ - p));
  }
  std::uint32_t longest = fmt::kMinMatch - 1;
  auto add = [&](std::uint32_t length, std::uint32_t distance) {
    if (length > longest) {
      out.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
      longest = length;
    }
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    if (near_length != 0 && found_[i].distance > near_distance) {
      add(near_length, near_distance);
      near_length = 0;
    }
    add(found_[i].length, found_[i].distance);
  }
  if (near_length != 0) add(near_length, near_distance);
}

void MatchTree::insert(std::uint32_t p, int max_depth) {
  if (end_ - p < static_cast<std::uint32_t>(fmt::kMinMatch)) return;
  link3(p);
  walk<false>(p, 0, kTreeReach, max_depth, nullptr);
}

}  // namespace encoders::method11
