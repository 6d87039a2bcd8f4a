#include "packer/progress.h"

#include <unistd.h>

#include <cstdio>

namespace packer {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::string verb, std::size_t items, std::uint64_t bytes)
    : verb_(std::move(verb)), items_(items), bytes_(bytes), terminal_(isatty(STDERR_FILENO) == 1),
      start_(Clock::now()) {}

Progress::~Progress() { clear(); }

void Progress::advance(std::uint64_t bytes) {
  ++items_done_;
  bytes_done_ += bytes;
  tick();
}

void Progress::tick() {
  if (!terminal_) return;
  const auto now = Clock::now();
  if (now - start_ < kFirstDraw || (shown_ && now - drawn_ < kRedraw)) return;
  if (shown_ && items_done_ == drawn_items_) return;  // nothing new to show
  const unsigned percent =
      bytes_ == 0 ? 100u : static_cast<unsigned>(bytes_done_ * 100 / bytes_ > 100 ? 100 : bytes_done_ * 100 / bytes_);
  std::fprintf(stderr, "\r%s %zu of %zu files, %.1f of %.1f MiB (%u%%)\x1b[K", verb_.c_str(), items_done_, items_,
               static_cast<double>(bytes_done_) / 1048576.0, static_cast<double>(bytes_) / 1048576.0, percent);
  std::fflush(stderr);
  shown_ = true;
  drawn_ = now;
  drawn_items_ = items_done_;
}

void Progress::clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  shown_ = false;
  start_ = Clock::now();  // and wait again before the next drawing
}

}  // namespace packer
