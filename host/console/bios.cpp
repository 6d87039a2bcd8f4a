/*
 * Serves the video and data-area calls from one shared machine state, so a value stored by one
 * call is what the next call or a direct memory access finds. The cursor lives as two bytes in the
 * data area, and reading a character goes through it. Only the shift-state call polls the back
 * end.
 */
#include "host/console/bios.h"

#include "host/console/backend.h"
#include "host/console/machine.h"
#include "host/console/video.h"

namespace bios {

using console::detail::machine;

std::uint8_t* data_area() { return machine().data_area.data(); }

// The word is kept low byte first, as on the PC: bytes 20h, 00h read back as 0020h.
std::uint16_t equipment_word() {
  const auto& area = machine().data_area;
  return static_cast<std::uint16_t>(area[kEquipmentWordOffset] | (area[kEquipmentWordOffset + 1] << 8));
}

void set_equipment_word(std::uint16_t word) {
  auto& area = machine().data_area;
  area[kEquipmentWordOffset] = static_cast<std::uint8_t>(word & 0xFF);
  area[kEquipmentWordOffset + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::uint8_t& keyboard_flags() { return machine().data_area[kKeyboardFlagsOffset]; }

// The poll comes first because it may change the flag byte. It also presents the screen and can
// wait briefly when earlier shift-state polls found nothing.
std::uint8_t shift_state() {
  console::detail::poll(console::detail::PollKind::kShiftState);
  return keyboard_flags();
}

bool set_video_mode(std::uint8_t mode) {
  if (mode != 2 && mode != 3 && mode != 7) return false;
  auto& m = machine();
  // The driver's saved copy of the cell under the pointer belongs to the old
  // screen; the new one is blank.
  console::detail::mouse_forget_drawn_cell();
  for (std::size_t at = 0; at < video::kPageBytes; at += 2) {
    m.video[at] = ' ';
    m.video[at + 1] = 0x07;
  }
  m.data_area[console::detail::kVideoModeOffset] = mode;
  set_cursor(0, 0);
  console::backend().screen_cleared();
  console::detail::mouse_move_to(m.mouse.x, m.mouse.y);  // draws it again if shown
  return true;
}

void set_cursor(std::uint8_t row, std::uint8_t column) {
  auto& area = machine().data_area;
  area[console::detail::kCursorColumnOffset] = column;
  area[console::detail::kCursorRowOffset] = row;
}

CursorPosition read_cursor() {
  const auto& area = machine().data_area;
  return CursorPosition{area[console::detail::kCursorRowOffset], area[console::detail::kCursorColumnOffset]};
}

// The bounds test keeps a parked cursor, such as row 82, from indexing past the page.
CharAttr read_char_attr() {
  const CursorPosition cursor = read_cursor();
  if (cursor.row >= video::kRows || cursor.column >= video::kColumns) return CharAttr{};
  const std::size_t at = video::offset(cursor.column, cursor.row);
  return CharAttr{machine().video[at], machine().video[at + 1]};
}

}  // namespace bios
