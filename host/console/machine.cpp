/*
 * Holds the single emulated machine and the selected back end, and carries input from one to the
 * other. A poll presents the current frame, asks the back end for events and feeds them into the
 * keyboard buffer, mouse state and flag byte. Per-kind records of empty polls decide whether the
 * next poll waits, and arriving input clears them.
 */
#include "host/console/machine.h"

#include <algorithm>
#include <cstdlib>

#include "host/console/console.h"
#include "host/console/mouse.h"
#include "host/console/scripted.h"

namespace console {
namespace {

Backend* selected_backend = nullptr;

}  // namespace

void use_backend(Backend& chosen) { selected_backend = &chosen; }

Backend& backend() {
  if (selected_backend == nullptr) {
    static ScriptedBackend empty_script;
    selected_backend = &empty_script;
  }
  return *selected_backend;
}

namespace detail {

// Works on a local object and must not call machine(), whose static is still being initialised
// from this result.
Machine power_on_state() {
  Machine m;
  for (std::size_t at = 0; at < video::kScreenBytes; at += 2) {
    m.video[at] = ' ';
    m.video[at + 1] = kNormalAttribute;
  }
  m.data_area[bios::kEquipmentWordOffset] = bios::kInitialVideoColour80;
  m.data_area[kVideoModeOffset] = 3;
  return m;
}

Machine& machine() {
  static Machine state = power_on_state();
  return state;
}

// The frame points at live video memory rather than a copy, so later writes show through it.
Frame current_frame() {
  const bios::CursorPosition cursor = bios::read_cursor();
  return Frame{machine().video.data(), cursor.column, cursor.row};
}

void note_activity() { machine().found_nothing.fill(false); }

void take_in(const std::vector<Event>& events) {
  Machine& m = machine();
  for (const Event& event : events) {
    switch (event.kind) {
      case Event::Kind::kKey:
        // A full buffer drops the new key and keeps the older ones.
        if (m.keyboard.size() < kKeyboardBufferKeys) {
          m.keyboard.push_back(event.key);
        } else {
          backend().bell();
        }
        break;
      case Event::Kind::kMouse: {
        // Cells off the screen are clamped to its edge before scaling: column 85 counts as 79.
        const auto units = [](int cell, int cells) {
          return static_cast<std::uint16_t>(std::clamp(cell, 0, cells - 1) * mouse::kUnitsPerCell);
        };
        m.mouse.buttons = event.buttons;
        mouse_move_to(units(event.column, video::kColumns), units(event.row, video::kRows));
        break;
      }
      case Event::Kind::kFlags: {
        std::uint8_t& flags = bios::keyboard_flags();
        // Bits outside the mask survive: flags 81h with mask 70h and bits 20h become A1h.
        flags = static_cast<std::uint8_t>((flags & ~event.flag_mask) | (event.flag_bits & event.flag_mask));
        break;
      }
      case Event::Kind::kBreak:
        // With CHECKBREAK set the break ends the program as DOS ends it on
        // Ctrl-C; otherwise it is an ordinary key, Ctrl-C.
        if (CHECKBREAK) std::exit(255);
        if (m.keyboard.size() < kKeyboardBufferKeys) m.keyboard.push_back(bios::Key{3, 0x2E});
        break;
    }
  }
  if (!events.empty()) note_activity();
}

void poll(PollKind kind) {
  Machine& m = machine();
  bool& nothing_before = m.found_nothing[static_cast<int>(kind)];
  Backend& shown_on = backend();
  shown_on.present(current_frame());
  std::vector<Event> events;
  // The first empty poll of a kind only looks; repeated ones wait up to kIdleWaitMs, so an idle
  // polling loop does not spin.
  shown_on.poll(Wait::kInput, nothing_before ? kIdleWaitMs : 0, events);
  if (events.empty()) {
    nothing_before = true;
  } else {
    take_in(events);
  }
}

}  // namespace detail

void reset_machine() {
  detail::machine() = detail::power_on_state();
  WINDMIN = 0;
  WINDMAX = static_cast<std::uint16_t>(((video::kRows - 1) << 8) | (video::kColumns - 1));
  TEXTATTR = kNormalAttribute;
  CHECKBREAK = true;
}

}  // namespace console
