/*
 * Keeps one progress line on stderr, redrawn in place, and only when stderr is a terminal. advance
 * counts a finished item and calls tick, which decides whether a drawing is due; clear wipes the
 * line and restarts the initial wait. No lock is taken here; only the byte count is read
 * atomically.
 */
#include "packer/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace packer {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::string verb, std::size_t items, std::uint64_t bytes)
    : verb_(std::move(verb)), items_(items), bytes_(bytes), terminal_(isatty(STDERR_FILENO) == 1),
      start_(Clock::now()), wait_from_(start_) {}

Progress::~Progress() { clear(); }

void Progress::advance(std::uint64_t bytes) {
  ++items_done_;
  add_bytes(bytes);
  tick();
}

void Progress::tick() {
  if (!terminal_) return;
  const auto now = Clock::now();
  if (now - wait_from_ < kFirstDraw || (shown_ && now - drawn_ < kRedraw)) return;
  // Capped at the total, so the percentage cannot pass 100.
  const std::uint64_t done = std::min(bytes_done_.load(std::memory_order_relaxed), bytes_);
  if (shown_ && items_done_ == drawn_items_ && done == drawn_bytes_) return;  // nothing new to show
  const unsigned percent = bytes_ == 0 ? 100u : static_cast<unsigned>(done * 100 / bytes_);
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // The closing escape erases what a longer earlier line left behind.
  std::fprintf(stderr, "\r%s %zu of %zu files, %.1f of %.1f MiB (%u%%), %.1f MB/s\x1b[K", verb_.c_str(),
               items_done_, items_, static_cast<double>(done) / 1048576.0, static_cast<double>(bytes_) / 1048576.0,
               percent, seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0);
  std::fflush(stderr);
  shown_ = true;
  drawn_ = now;
  drawn_items_ = items_done_;
  drawn_bytes_ = done;
}

void Progress::clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  shown_ = false;
  // start_ is left alone, so the speed still covers the whole run.
  wait_from_ = Clock::now();  // and wait again before the next drawing
}

}  // namespace packer
