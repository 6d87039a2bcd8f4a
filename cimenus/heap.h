// The program's heap as the run-time keeps it: one block of conventional
// memory taken when the program is loaded, from which blocks are reserved and
// never given back.  The start-up checks of the installer and of the library
// ask it for the largest free block before they reserve theirs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cimenus {

class Heap {
 public:
  Heap() = default;  // a heap with no room at all
  Heap(std::uint8_t* base, std::size_t size) : base_(base), size_(size) {}

  // The largest block that a reservation can still get.
  std::size_t max_avail() const { return size_ - used_; }

  // Reserves `bytes` bytes and gives their address, or nullptr when they do
  // not fit.  Blocks follow each other and are never released.
  std::uint8_t* reserve(std::size_t bytes);

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
};

// The heap of the running program; its start-up puts it in place before any
// module reserves memory.
Heap& program_heap();

}  // namespace cimenus
