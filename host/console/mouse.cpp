/*
 * Keeps the text-mode pointer as one altered cell in video memory. Showing, hiding and moving all
 * go through mouse_move_to, which puts the old cell back before it draws a new one. The state is
 * the MouseDriver inside machine(), where `drawn` tells whether `saved` holds a cell still to be
 * written back.
 */
#include "host/console/mouse.h"

#include "host/console/backend.h"
#include "host/console/machine.h"
#include "host/console/video.h"

namespace console::detail {
namespace {

void draw_pointer(MouseDriver& driver) {
  auto& cells = machine().video;
  const std::size_t at = video::offset(driver.x / mouse::kUnitsPerCell, driver.y / mouse::kUnitsPerCell);
  driver.saved[0] = cells[at];
  driver.saved[1] = cells[at + 1];
  const auto cell = static_cast<std::uint16_t>(cells[at] | (cells[at + 1] << 8));
  // With the default masks, a grey A on black (0741h) becomes 7041h: the character stays and the
  // colours swap.
  const auto shown = static_cast<std::uint16_t>((cell & driver.screen_mask) ^ driver.cursor_mask);
  cells[at] = static_cast<std::uint8_t>(shown & 0xFF);
  cells[at + 1] = static_cast<std::uint8_t>(shown >> 8);
  driver.drawn = true;
  driver.drawn_at = at;
}

void undraw_pointer(MouseDriver& driver) {
  if (!driver.drawn) return;
  auto& cells = machine().video;
  cells[driver.drawn_at] = driver.saved[0];
  cells[driver.drawn_at + 1] = driver.saved[1];
  driver.drawn = false;
}

}  // namespace

void mouse_move_to(std::uint16_t x, std::uint16_t y) {
  MouseDriver& driver = machine().mouse;
  // Must come before the draw: otherwise a redraw in the same cell would save the inverted cell as
  // the original.
  undraw_pointer(driver);
  driver.x = x;
  driver.y = y;
  if (driver.installed && driver.counter == 0) draw_pointer(driver);
}

// Writes nothing back, so an outdated saved cell cannot land on new screen contents.
void mouse_forget_drawn_cell() { machine().mouse.drawn = false; }

void mouse_take_off_screen() { undraw_pointer(machine().mouse); }

}  // namespace console::detail

namespace mouse {

using console::detail::machine;
using console::detail::MouseDriver;

ResetResult reset() {
  // Comes first because the assignment below wipes the saved cell and its offset.
  console::detail::mouse_take_off_screen();
  MouseDriver& driver = machine().mouse;
  driver = MouseDriver{};
  driver.installed = console::backend().has_mouse();
  if (!driver.installed) return ResetResult{};
  return ResetResult{0xFFFF, 2};
}

void show() {
  MouseDriver& driver = machine().mouse;
  // Extra shows do not add up, but hides do: two hides from 0 give -2 and need two shows.
  if (!driver.installed || driver.counter == 0) return;
  ++driver.counter;
  if (driver.counter == 0) console::detail::mouse_move_to(driver.x, driver.y);
}

void hide() {
  MouseDriver& driver = machine().mouse;
  if (!driver.installed) return;
  --driver.counter;
  console::detail::mouse_move_to(driver.x, driver.y);  // restores the cell, draws nothing while hidden
}

State position() {
  // Polled first, so the state returned includes any report that has just come in.
  console::detail::poll(console::detail::PollKind::kMouse);
  const MouseDriver& driver = machine().mouse;
  if (!driver.installed) return State{};
  return State{driver.buttons, driver.x, driver.y};
}

int visibility_counter() { return machine().mouse.counter; }

}  // namespace mouse
