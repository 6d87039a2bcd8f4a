/*
 * Carves blocks off one shared heap by advancing an offset.
 */
#include "cimenus/heap.h"

namespace cimenus {

std::uint8_t* Heap::reserve(std::size_t bytes) {
  // Keeps used_ within size_, so max_avail() cannot wrap.
  if (bytes > max_avail()) return nullptr;
  std::uint8_t* block = base_ + used_;
  used_ += bytes;
  return block;
}

Heap& program_heap() {
  static Heap heap;
  return heap;
}

}  // namespace cimenus
