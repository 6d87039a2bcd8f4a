// The emulated PC's state behind video.h, bios.h, console.h and mouse.h, and
// the one place where the program's polls meet the back end.  Internal to
// the console library.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "host/console/backend.h"
#include "host/console/bios.h"
#include "host/console/video.h"

namespace console::detail {

// Which poll asks: each kind keeps its own record of having found nothing.
enum class PollKind : std::uint8_t { kKeyTest, kShiftState, kMouse, kCount };

struct MouseDriver {
  bool installed = false;  // a reset found a pointing device
  int counter = -1;        // 0: visible
  std::uint16_t x = 320;
  std::uint16_t y = 96;
  std::uint8_t buttons = 0;
  std::uint16_t screen_mask = 0xFFFF;
  std::uint16_t cursor_mask = 0x7700;
  bool drawn = false;         // the pointer's cell is in video memory
  std::size_t drawn_at = 0;   // byte offset of that cell
  std::uint8_t saved[2] = {};  // the cell as it was before the pointer
};

struct Machine {
  std::array<std::uint8_t, video::kPageBytes> video{};
  std::array<std::uint8_t, 256> data_area{};
  std::deque<bios::Key> keyboard;
  bool scan_pending = false;  // READKEY returned 0; the scan code comes next
  std::uint8_t pending_scan = 0;
  MouseDriver mouse;
  // A poll of this kind found nothing, and no input has come since.
  std::array<bool, static_cast<int>(PollKind::kCount)> found_nothing{};
};

Machine& machine();
Machine power_on_state();

// BIOS data area bytes besides the equipment word and the flag byte.
inline constexpr std::size_t kVideoModeOffset = 0x49;
inline constexpr std::size_t kCursorColumnOffset = 0x50;  // page 0
inline constexpr std::size_t kCursorRowOffset = 0x51;

// The BIOS keyboard buffer holds 15 keys; further keys are dropped with a beep.
inline constexpr std::size_t kKeyboardBufferKeys = 15;

// How long a poll that repeats without finding anything blocks in the back
// end before the program's loop goes round again.
inline constexpr int kIdleWaitMs = 30;

// The screen as the back end is to show it.
Frame current_frame();

// One poll: shows the screen, asks the back end for input (waiting when the
// same kind of poll found nothing last time) and takes in what came.
void poll(PollKind kind);

// Takes in input events: keys into the buffer, mouse reports into the
// driver, flag changes into the flag byte, the break key.
void take_in(const std::vector<Event>& events);

// Marks that the program has taken input, so the next polls look first.
void note_activity();

// Mouse driver internals used by the BIOS mode set and by take_in.
void mouse_move_to(std::uint16_t x, std::uint16_t y);
void mouse_forget_drawn_cell();
void mouse_take_off_screen();

}  // namespace console::detail
