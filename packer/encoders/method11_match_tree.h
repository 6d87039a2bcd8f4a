// Every useful match at each position, for the near-optimal parse: a binary
// tree of the window's suffixes per 4-byte key, walked and rebuilt at each
// position, and beside it a chain per 3-byte key for the nearest match of
// three bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace encoders::method11 {

// A match as the parse weighs it: the nearest distance that reaches length.
struct Match {
  std::uint16_t length;
  std::uint16_t distance;
};

class MatchTree {
 public:
  // The farthest the tree reaches: one less than the window, as each
  // window position has one slot and a node at the full distance shares
  // the slot of the position being put in.  The 3-byte chain reaches the
  // whole window.
  static constexpr std::uint32_t kTreeReach = 8191;

  // buffer holds the window's spaces, then the data, then 8 bytes of any
  // value; positions count from the buffer's start.  A match of nice bytes
  // ends a walk: it is the one the parse takes.
  MatchTree(std::span<const std::uint8_t> buffer, std::uint32_t nice);

  // Puts position p in the tree and appends to out the matches at p that no
  // other match beats: ordered by length, each longer and farther than the
  // one before, none farther than max_distance nor longer than limit.  At
  // most depth nodes are looked at.
  void find_and_insert(std::uint32_t p, std::uint32_t limit, std::uint32_t max_distance, int depth,
                       std::vector<Match>& out);

  // Only puts position p in the tree and the chain, looking at most at
  // depth nodes: for the positions inside a match already taken.
  void insert(std::uint32_t p, int depth);

 private:
  // The walk that puts p in its tree; found, when given, collects the
  // matches of 3 bytes or more, nearest first (every node lies farther
  // than the one above it), each longer than the one before.  Returns how
  // many it collected.
  template <bool kCollect>
  std::uint32_t walk(std::uint32_t p, std::uint32_t limit, std::uint32_t max_distance, int depth, Match* found);

  // The nearest position before p within max_distance whose first 3 bytes
  // are p's; 0 if none is found.  Then puts p at the head of its chain.
  std::uint32_t nearest3_and_link(std::uint32_t p, std::uint32_t max_distance);
  void link3(std::uint32_t p);

  std::span<const std::uint8_t> buffer_;
  std::uint32_t nice_;
  std::uint32_t end_;                 // where the data end in buffer
  std::vector<std::uint32_t> root_;   // by 4-byte key: the newest position, the root of its tree
  std::vector<std::uint32_t> child_;  // by window slot, two each: the smaller suffixes, then the greater
  std::vector<std::uint32_t> head3_;  // by 3-byte key: the newest position
  std::vector<std::uint32_t> next3_;  // by window slot: the next older position of the same key
  std::vector<Match> found_;          // matches of the current walk
};

}  // namespace encoders::method11
