// A one-line progress display on standard error, for work that takes a
// while: shown only when standard error is a terminal, first drawn after
// half a second, redrawn at most ten times a second, and wiped at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace packer {

class Progress {
 public:
  Progress(std::string verb, std::size_t items, std::uint64_t bytes);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void advance(std::uint64_t bytes);  // one more item done, with its bytes
  void tick();                        // redraw if due
  // Wipes the line (before other output goes to the terminal).
  void clear();

 private:
  std::string verb_;
  std::size_t items_;
  std::uint64_t bytes_;
  std::size_t items_done_ = 0;
  std::uint64_t bytes_done_ = 0;
  bool terminal_;
  bool shown_ = false;
  std::size_t drawn_items_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
};

}  // namespace packer
