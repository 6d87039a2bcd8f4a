// Text-mode video memory: 80 × 25 cells, each a character byte (code page
// 437) followed by an attribute byte, row by row.  The cell in zero-based
// column x, row y lies at byte offset y * 160 + x * 2.  Attribute bits 0-3
// are the foreground colour, bits 4-6 the background, bit 7 blinking.
//
// The buffer lives at the segment that the BIOS equipment word selects:
// B000h when its bits 4 and 5 are both set (monochrome adapter), B800h
// otherwise.  Only that segment holds video memory; the program finds it the
// way a PC program does, by reading the equipment word and asking for the
// bytes at that segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace video {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kRowBytes = kColumns * 2;          // 160
inline constexpr std::size_t kScreenBytes = kRows * kRowBytes;  // 4,000
// The adapter's page 0 spans 4 KB; the bytes behind the visible screen exist
// but are never shown.
inline constexpr std::size_t kPageBytes = 4096;

inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr std::uint16_t kMonochromeSegment = 0xB000;

// The segment the equipment word selects now (B800h or B000h).
std::uint16_t active_segment();

// The video memory at `segment`:0000 (kPageBytes bytes), or nullptr when
// `segment` is not the active video segment.
std::uint8_t* memory(std::uint16_t segment);

// The video memory at the active segment.
std::uint8_t* screen();

// Byte offset of a zero-based cell.
constexpr std::size_t offset(int column, int row) {
  return static_cast<std::size_t>(row * kRowBytes + column * 2);
}

}  // namespace video
