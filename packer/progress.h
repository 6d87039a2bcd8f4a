// A one-line progress display on standard error, for work that takes a
// while: shown only when standard error is a terminal, first drawn after
// half a second, redrawn at most ten times a second, and wiped at the end.
// It counts bytes as well as items and shows the rate, so that it moves
// while a few large items are being worked on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace packer {

class Progress {
 public:
  // verb ("packing", "testing", ...) for items holding bytes in all.
  Progress(std::string verb, std::size_t items, std::uint64_t bytes);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // bytes of work done, from any thread, before their item is done.
  void add_bytes(std::uint64_t bytes) { bytes_done_.fetch_add(bytes, std::memory_order_relaxed); }
  // One more item done, with the bytes not yet counted through add_bytes.
  void advance(std::uint64_t bytes);
  void tick();  // redraw if due (on the thread that owns the display)
  // Wipes the line (before other output goes to the terminal).
  void clear();

 private:
  std::string verb_;
  std::size_t items_;
  std::uint64_t bytes_;
  std::size_t items_done_ = 0;
  std::atomic<std::uint64_t> bytes_done_{0};
  bool terminal_;
  bool shown_ = false;
  std::size_t drawn_items_ = 0;
  std::uint64_t drawn_bytes_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point wait_from_;
  std::chrono::steady_clock::time_point drawn_;
};

}  // namespace packer
