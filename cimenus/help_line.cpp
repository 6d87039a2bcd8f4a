// The help row at the bottom of the screen, with "~" toggling the highlight
// and the INSERT, NUM and CAPS indicators on its right, and the top bar.
#include "cimenus/cimenus.h"
#include "host/console/console.h"
#include "host/console/bios.h"

namespace cimenus {

std::string HELPLINE;
std::string LASTHELPLINE;
byte LASTFLAGSTATE = 0;
std::array<Cell, 81> HELPDATA;

namespace {

constexpr byte kLockBits = 0xE0;  // Insert, Caps Lock, Num Lock
constexpr byte kHelpAttr = 0x70;  // black on light grey
constexpr byte kIndicatorAttr = 0x1F;  // white on blue

}  // namespace

void HELPUP(const std::string& HELP) {
  HELPLINE = (" " + HELP).substr(0, 255);
  UPDATEHELPLINE();
}

void UPDATEHELPLINE() {
  if (HELPLINE == LASTHELPLINE && (FLAGSTATE & kLockBits) == (LASTFLAGSTATE & kLockBits)) return;
  LASTHELPLINE = HELPLINE;
  LASTFLAGSTATE = FLAGSTATE;

  const bios::CursorPosition cursor = bios::read_cursor();
  const std::uint16_t windmin = console::WINDMIN;
  const std::uint16_t windmax = console::WINDMAX;
  const byte textattr = console::TEXTATTR;

  console::WINDOW(1, 1, 80, 25);
  console::TEXTATTR = kHelpAttr;
  MOUSEHIDE();
  byte attr = kHelpAttr;
  int column = 0;
  for (char c : HELPLINE) {
    if (c == '~') {
      attr = (attr & 0x0F) == 0 ? static_cast<byte>((attr & 0xF0) | 4) : static_cast<byte>(attr & 0xF0);
      continue;
    }
    if (column <= 79) PUTCHAR(static_cast<byte>(c), attr, static_cast<byte>(column), 24);
    ++column;
  }
  for (; column <= 79; ++column) PUTCHAR(' ', attr, static_cast<byte>(column), 24);
  console::TEXTATTR = attr;
  MOUSESHOW();

  for (int c = 1; c <= 80; ++c) {
    HELPDATA[c].character = GETCHAR(static_cast<byte>(c - 1), 24);
    HELPDATA[c].attribute = ATTR;
  }

  console::TEXTATTR = kIndicatorAttr;
  if (FLAGSTATE & bios::kInsert) TDISPLAYDIRECT(73, 25, " INSERT ");
  if (FLAGSTATE & bios::kNumLock) TDISPLAYAT(64, 25, " NUM ");
  if (FLAGSTATE & bios::kCapsLock) TDISPLAYDIRECT(68, 25, " CAPS ");

  bios::set_cursor(cursor.row, cursor.column);
  console::WINDMIN = windmin;
  console::WINDMAX = windmax;
  console::TEXTATTR = textattr;
}

void TOPBAR() {
  console::TEXTBACKGROUND(7);
  console::TEXTCOLOR(0);
  TDISPLAYAT(1, 1, STRN(80, ' '));
  TDISPLAYAT(17, 1, std::string(kProductName) + " " + kBannerCopyright + " " + NAMELINE);
  CURSORGO();
}

}  // namespace cimenus
