// How an encoder tells its caller how far it has got: in bytes of its
// input, the calls adding up to the input's size by the time it returns.
#pragma once

#include <cstdint>
#include <functional>

namespace encoders {

// Told of each further share of the input gone through.
using Progress = std::function<void(std::uint64_t bytes)>;

// Turns an encoder's own units of work (positions of a stage, passes over
// blocks) into shares of the input's size.
class Meter {
 public:
  // work: the units the whole encoding takes; size: the input's size.
  Meter(const Progress& progress, std::uint64_t size, std::uint64_t work)
      : progress_(progress), size_(size), work_(work == 0 ? 1 : work) {}
  ~Meter() { tell(size_); }
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  void add(std::uint64_t units) {
    done_ += units;
    tell(done_ >= work_ ? size_ : size_ * done_ / work_);
  }

 private:
  void tell(std::uint64_t up_to) {
    if (up_to <= told_) return;
    if (progress_) progress_(up_to - told_);
    told_ = up_to;
  }

  const Progress& progress_;
  std::uint64_t size_;
  std::uint64_t work_;
  std::uint64_t done_ = 0;
  std::uint64_t told_ = 0;
};

// The encoders tell their progress every so many units of work.
inline constexpr std::uint64_t kProgressStep = 64 * 1024;

}  // namespace encoders
