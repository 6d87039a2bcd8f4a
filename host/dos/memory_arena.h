// Emulated conventional memory: 640 KB addressed by 16-bit segments, handed
// out in paragraph blocks with the accounting of the DOS memory-control-block
// chain.  Every block is preceded by a one-paragraph control block, so
// splitting a block costs a paragraph, and adjacent free blocks are merged.
#pragma once

#include <cstdint>
#include <vector>

#include "host/dos/dos.h"

namespace dos {

class MemoryArena {
 public:
  static constexpr std::uint32_t kTop = 0xA000;  // segment of the 640 KB line
  // What DOS leaves a program on a 640 KB machine: 600 KB in its block.
  static constexpr std::uint16_t kDefaultProgramParagraphs = 38400;
  // The largest program block: everything above the interrupt vectors, the
  // BIOS data and a minimal DOS.
  static constexpr std::uint16_t kMaxProgramParagraphs = kTop - 0x100 - 1;
  static constexpr std::uint16_t kMinProgramParagraphs = 16;  // the PSP

  // The program owns one block of `program_paragraphs` (clamped to the
  // limits above) that reaches up to the 640 KB line; no memory is free.
  explicit MemoryArena(std::uint16_t program_paragraphs = kDefaultProgramParagraphs);

  Segment program_segment() const { return program_segment_; }

  Result<Segment> allocate(std::uint16_t paragraphs);  // value = largest free on failure
  std::uint16_t resize(Segment block, std::uint16_t paragraphs);
  std::uint16_t release(Segment block);
  std::uint16_t largest_free() const;

  // The bytes at segment:0000, or nullptr outside the arena.
  std::uint8_t* memory(Segment segment);

 private:
  struct Block {
    Segment segment;  // first paragraph of the block; its control block is one below
    std::uint16_t paragraphs;
    bool free;
  };
  std::size_t find(Segment segment) const;  // index of the allocated block, or size()
  void merge_free(std::size_t index);        // with the free blocks after it

  std::vector<std::uint8_t> bytes_;
  std::vector<Block> chain_;  // in address order, contiguous up to kTop
  Segment program_segment_;
};

}  // namespace dos
