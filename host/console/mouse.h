// The mouse driver, interrupt 33h, in 80 × 25 text mode.  Positions are in
// the driver's virtual units: 8 per cell, so x runs 0..632 and y 0..192.
//
// The driver keeps a visibility counter: reset sets it to -1 (hidden), each
// hide lowers it, each show raises it unless it is 0 already; the pointer is
// visible when the counter is 0.  While visible, the pointer is drawn as the
// driver draws it in text mode, into video memory: the cell under it is
// saved and replaced by (cell AND screen mask) XOR cursor mask, with the
// character in the low byte and the attribute in the high byte (the masks
// FFFFh and 7700h invert the cell's colours).  When the pointer moves or is
// hidden, the saved cell is written back, over whatever the program wrote
// into that cell meanwhile; this is why the library hides the pointer around
// its screen writes.  The pointer moves only when the program polls (the
// driver's "interrupt" is the back end delivering a mouse report).
#pragma once

#include <cstdint>

namespace mouse {

inline constexpr int kUnitsPerCell = 8;

// Function 0: reset and detect.  AX = FFFFh with a driver (the back end has a
// pointing device), 0 without.  Resets the counter to -1 (hiding the
// pointer), the position to the screen centre (320, 96) and the masks.
struct ResetResult {
  std::uint16_t ax = 0;
  std::uint16_t buttons = 0;  // BX: number of buttons
};
ResetResult reset();

// Functions 1 and 2.  Without a driver (no reset answered), nothing.
void show();
void hide();

// Function 3: BX the button mask (bit 0 left, bit 1 right, bit 2 middle),
// CX and DX the position in virtual units.
struct State {
  std::uint16_t buttons = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};
State position();

// The visibility counter (0: pointer shown), for tests.
int visibility_counter();

}  // namespace mouse
