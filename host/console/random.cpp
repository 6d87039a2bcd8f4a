#include "host/console/random.h"

namespace rng {

// A linear congruential step modulo 2^32 (full period for these constants);
// the range is taken from the high bits, which are the well-mixed ones.
std::uint32_t Generator::next_below(std::uint32_t range) {
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * range) >> 32);
}

Generator& shared() {
  static Generator generator;
  return generator;
}

}  // namespace rng
