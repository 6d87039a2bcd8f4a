// Every useful match at each position, for the near-optimal parse: a binary
// tree of the window's suffixes, walked and rebuilt at each position.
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

 private:
  std::uint32_t hash(std::uint32_t p) const;

  std::span<const std::uint8_t> buffer_;
  std::uint32_t nice_;
  std::uint32_t end_;  // where the data end in buffer
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> left_;   // by position in the window: the smaller suffixes
  std::vector<std::uint32_t> right_;  // and the greater ones
  std::vector<Match> found_;          // candidates of the current walk
};

}  // namespace encoders::method11
