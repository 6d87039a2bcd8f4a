// One key stream from the keyboard and the mouse.  A click arrives as a key
// whose code is the button mask, flagged like an extended key; while a key is
// awaited the shift state is watched so that the help row's lock indicators
// follow the lock keys at once.
#include "cimenus/cimenus.h"
#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/mouse.h"

namespace cimenus {

byte FLAGSTATE = 0;
bool FUNCKEY = false;
char KP = 0;
byte BUTTONS = 0;
bool MOUSEON = false;
std::int32_t MOUSEX = 0;
std::int32_t MOUSEY = 0;
bool IN_HELP = false;

namespace {
constexpr char kF1 = 59;
constexpr char kShiftF1 = 84;
}  // namespace

void UPDATEFLAG() { FLAGSTATE = bios::shift_state(); }

void KEYSTUFF() {
  std::uint8_t& KSETTINGS = bios::keyboard_flags();
  KSETTINGS = static_cast<std::uint8_t>(KSETTINGS | bios::kInsert);
}

void MOUSEXY() {
  if (!MOUSE) {
    MOUSEX = 0;
    MOUSEY = 0;
    BUTTONS = 0;
    return;
  }
  const mouse::State state = mouse::position();
  MOUSEX = state.x / mouse::kUnitsPerCell;
  MOUSEY = state.y / mouse::kUnitsPerCell;
  BUTTONS = static_cast<byte>(state.buttons & 0xFF);
}

void MOUSESHOW() {
  if (!MOUSE) return;
  mouse::show();
  MOUSEON = true;
}

void MOUSEHIDE() {
  if (!MOUSE) return;
  mouse::hide();
  MOUSEON = false;
}

bool KEYPRESSED() {
  const byte before = FLAGSTATE;
  UPDATEFLAG();
  if (FLAGSTATE != before) UPDATEHELPLINE();
  MOUSEXY();
  return BUTTONS != 0 || console::key_waiting();
}

char INPUTKEY() {
  FUNCKEY = false;
  MOUSEXY();
  if (console::key_waiting()) return static_cast<char>(console::READKEY());
  for (;;) {
    if (!KEYPRESSED()) continue;
    if (BUTTONS == 0) return static_cast<char>(console::READKEY());
    // A click counts when the button is let go; the pointer's position then
    // is where it was released.
    const byte mask = BUTTONS;
    do {
      MOUSEXY();
    } while (BUTTONS != 0);
    BUTTONS = mask;
    FUNCKEY = true;
    return static_cast<char>(mask);
  }
}

char GET_KEY() {
  if (!CURSOR) CURSORGO();
  char k = 0;
  do {
    FUNCKEY = false;
    k = INPUTKEY();
    if (k == 0) {
      k = INPUTKEY();
      FUNCKEY = true;
    }
  } while (FUNCKEY && (k == kF1 || k == kShiftF1));
  return k;
}

}  // namespace cimenus
