/*
 * Keeps the accounts of the emulated memory in chain_, apart from the bytes themselves:
 * allocating, resizing and releasing change the chain and leave the contents alone. A block starts
 * one control paragraph after the end of the one before, so a split uses up a paragraph and a
 * merge gives it back. release() and a shrinking resize() merge what they free, so no two free
 * blocks stay side by side, and growing need look at one neighbour.
 */
#include "host/dos/memory_arena.h"

#include <algorithm>

namespace dos {

MemoryArena::MemoryArena(std::uint16_t program_paragraphs)
    : bytes_(std::size_t{kTop} * 16) {
  const auto size = std::clamp(program_paragraphs, kMinProgramParagraphs, kMaxProgramParagraphs);
  // The default 38400 paragraphs (9600h) put the program at segment 0A00h.
  program_segment_ = static_cast<Segment>(kTop - size);
  const Block program{program_segment_, size, false};
  chain_.push_back(program);
}

std::uint16_t MemoryArena::largest_free() const {
  std::uint16_t largest = 0;
  for (const auto& block : chain_) {
    if (block.free) largest = std::max(largest, block.paragraphs);
  }
  return largest;
}

std::size_t MemoryArena::find(Segment segment) const {
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    // Free blocks do not match, so releasing a block twice gives kInvalidBlock.
    if (chain_[i].segment == segment && !chain_[i].free) return i;
  }
  return chain_.size();
}

void MemoryArena::merge_free(std::size_t index) {
  while (index + 1 < chain_.size() && chain_[index].free && chain_[index + 1].free) {
    // The added 1 is the second block's control paragraph: 10 and 20 free paragraphs become 31.
    chain_[index].paragraphs = static_cast<std::uint16_t>(chain_[index].paragraphs + 1 +
                                                          chain_[index + 1].paragraphs);
    chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
  }
}

Result<Segment> MemoryArena::allocate(std::uint16_t paragraphs) {
  // First fit, as DOS does by default.
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    Block& block = chain_[i];
    if (!block.free || block.paragraphs < paragraphs) continue;
    if (block.paragraphs > paragraphs) {
      // The rest keeps a control block of its own.
      const Block rest{static_cast<Segment>(block.segment + paragraphs + 1),
                       static_cast<std::uint16_t>(block.paragraphs - paragraphs - 1), true};
      // The insert below may move the chain's storage, so block must not be used after it. Taking
      // 30 of 100 paragraphs at 2000h leaves 69 at 201Fh; taking 99 leaves a free block of 0.
      block.paragraphs = paragraphs;
      chain_.insert(chain_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
    }
    chain_[i].free = false;
    return {chain_[i].segment, kOk};
  }
  return {largest_free(), kInsufficientMemory};
}

std::uint16_t MemoryArena::resize(Segment segment, std::uint16_t paragraphs) {
  const std::size_t i = find(segment);
  if (i == chain_.size()) return kInvalidBlock;
  if (paragraphs > chain_[i].paragraphs) {
    // Growing takes from a free block right behind this one.
    const bool next_free = i + 1 < chain_.size() && chain_[i + 1].free;
    const std::uint32_t room =
        chain_[i].paragraphs + (next_free ? 1u + chain_[i + 1].paragraphs : 0u);
    if (room < paragraphs) return kInsufficientMemory;
    // Takes in the whole neighbour first; the shrinking step below returns the surplus. Growing 50
    // to 60 with 30 free behind gives 81, then 60 and a free 20.
    chain_[i].paragraphs = static_cast<std::uint16_t>(room);
    if (next_free) chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  if (paragraphs < chain_[i].paragraphs) {
    const Block rest{static_cast<Segment>(segment + paragraphs + 1),
                     static_cast<std::uint16_t>(chain_[i].paragraphs - paragraphs - 1), true};
    chain_[i].paragraphs = paragraphs;
    chain_.insert(chain_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
    merge_free(i + 1);
  }
  return kOk;
}

std::uint16_t MemoryArena::release(Segment segment) {
  const std::size_t i = find(segment);
  if (i == chain_.size()) return kInvalidBlock;
  chain_[i].free = true;
  merge_free(i);
  // The block has already taken in what follows it, so the one before gets the whole run.
  if (i > 0 && chain_[i - 1].free) merge_free(i - 1);
  return kOk;
}

std::uint8_t* MemoryArena::memory(Segment segment) {
  const std::size_t offset = std::size_t{segment} * 16;
  return offset < bytes_.size() ? bytes_.data() + offset : nullptr;
}

}  // namespace dos
