// The pseudo-random generator of the run-time: a 32-bit state, reseedable,
// and a draw of an integer in a range.  The sequence for a seed is fixed for
// good: scrambled texts made with it must keep decoding.
#pragma once

#include <cstdint>

namespace rng {

class Generator {
 public:
  explicit Generator(std::uint32_t seed = 0) : state_(seed) {}

  void reseed(std::uint32_t seed) { state_ = seed; }
  std::uint32_t state() const { return state_; }

  // Advances the state and gives an integer from 0 to range - 1 (0 when
  // range is 0).
  std::uint32_t next_below(std::uint32_t range);

 private:
  std::uint32_t state_;
};

// The program's one generator.
Generator& shared();

}  // namespace rng
