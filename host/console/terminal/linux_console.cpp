#include "host/console/terminal/linux_console.h"

#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>

#include "host/console/bios.h"

namespace console::terminal {

std::optional<KeyboardState> read_linux_console_state(int fd) {
  // The lock flags, which the LEDs normally show; the LEDs where the flags
  // cannot be read.
  char locks = 0;
  if (ioctl(fd, KDGKBLED, &locks) != 0 && ioctl(fd, KDGETLED, &locks) != 0) return std::nullopt;
  KeyboardState state;
  state.mask = bios::kCapsLock | bios::kNumLock | bios::kScrollLock;
  if (locks & LED_CAP) state.bits |= bios::kCapsLock;
  if (locks & LED_NUM) state.bits |= bios::kNumLock;
  if (locks & LED_SCR) state.bits |= bios::kScrollLock;

  // TIOCLINUX subcode 6 answers the shift state of the foreground console.
  char shift = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &shift) == 0) {
    const auto held = static_cast<unsigned char>(shift);
    state.mask |= bios::kLeftShift | bios::kRightShift | bios::kCtrl | bios::kAlt;
    if (held & (1u << KG_SHIFTR)) state.bits |= bios::kRightShift;
    if (held & (1u << KG_SHIFTL)) state.bits |= bios::kLeftShift;
    if ((held & (1u << KG_SHIFT)) && !(held & ((1u << KG_SHIFTL) | (1u << KG_SHIFTR)))) {
      state.bits |= bios::kLeftShift;
    }
    if (held & ((1u << KG_CTRL) | (1u << KG_CTRLL) | (1u << KG_CTRLR))) state.bits |= bios::kCtrl;
    if (held & (1u << KG_ALT)) state.bits |= bios::kAlt;
  }
  return state;
}

}  // namespace console::terminal
