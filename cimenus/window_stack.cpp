// The window stack: OPENWINDOW pushes the whole screen with the console
// window, the text attribute and the help text onto one of seven slots and
// draws a framed window with a shadow; REPLACESCREEN pops it back.
#include <cstring>

#include "cimenus/cimenus.h"
#include "host/console/console.h"
#include "host/console/video.h"

namespace cimenus {

std::uint8_t* BACKUP = nullptr;
std::array<INFORMATION, kSlots + 1> DETAILS;
byte MENUDEPTH = 0;

namespace {

std::uint8_t* slot(byte k) { return BACKUP + (k - 1u) * kSlotBytes; }

constexpr std::size_t kHelpRowOffset = 24 * video::kRowBytes;  // byte 3,840

}  // namespace

void CAPTURESCREEN() {
  ++MENUDEPTH;
  if (MENUDEPTH > kSlots) {
    console::write_line("Fatal menu system error #001");
    throw Halt{1};
  }
  UPDATEHELPLINE();
  MOUSEHIDE();
  std::uint8_t* saved = slot(MENUDEPTH);
  std::memcpy(saved, SCREENADDR, video::kScreenBytes);
  for (int c = 1; c <= 80; ++c) {
    saved[kHelpRowOffset + 2 * (c - 1)] = HELPDATA[c].character;
    saved[kHelpRowOffset + 2 * (c - 1) + 1] = HELPDATA[c].attribute;
  }
  MOUSESHOW();
  INFORMATION& record = DETAILS[MENUDEPTH];
  record.WINMAX = console::WINDMAX;
  record.WINMIN = console::WINDMIN;
  record.ATTRBS = console::TEXTATTR;
  record.HELPLINE = HELPLINE;
}

void REPLACESCREEN() {
  MOUSEHIDE();
  console::TEXTMODE(3);
  GRAPHICS = false;
  std::memcpy(SCREENADDR, slot(MENUDEPTH), video::kScreenBytes);
  MOUSESHOW();
  const INFORMATION& record = DETAILS[MENUDEPTH];
  HELPLINE = record.HELPLINE;
  UPDATEHELPLINE();
  console::WINDMIN = record.WINMIN;
  console::WINDMAX = record.WINMAX;
  console::TEXTATTR = record.ATTRBS;
  --MENUDEPTH;
}

void OPENWINDOW(const std::string& TITLE, byte XS, byte YS, byte XE, byte YE, byte B, byte F,
                byte O) {
  CAPTURESCREEN();

  // The shadow: the frame's rectangle moved one column left and one row down,
  // its cells darkened to their foreground without intensity on black.
  MOUSEHIDE();
  auto darken = [](int x, int y) {
    const byte character = GETCHAR(static_cast<byte>(x), static_cast<byte>(y));
    PUTCHAR(character, ATTR & 7, static_cast<byte>(x), static_cast<byte>(y));
  };
  for (int y = YS - 1; y <= YE + 1; ++y) darken(XS - 3, y);
  for (int x = XS - 2; x <= XE - 1; ++x) darken(x, YE + 1);
  MOUSESHOW();

  console::WINDOW(1, 1, 80, 25);
  console::TEXTBACKGROUND(B);
  console::TEXTCOLOR(O);

  const int L = static_cast<int>(TITLE.size());
  const int T = (XS + XE - L + 1) / 2;  // the title's first column, a half going up
  const char horizontal = static_cast<char>(196);
  const char vertical = static_cast<char>(179);
  TDISPLAYAT(static_cast<byte>(XS - 1), static_cast<byte>(YS - 1), std::string(1, static_cast<char>(218)));
  for (int x = XS; x <= T - 1; ++x) TDISPLAY(std::string(1, horizontal));
  for (int r = YS; r <= YE; ++r) {
    TDISPLAYAT(static_cast<byte>(XE + 1), static_cast<byte>(r), std::string(1, vertical));
    TDISPLAYAT(static_cast<byte>(XS - 1), static_cast<byte>(r), std::string(1, vertical));
  }
  TDISPLAYAT(static_cast<byte>(XS - 1), static_cast<byte>(YE + 1),
             static_cast<char>(192) + std::string(static_cast<std::size_t>(XE - XS + 1), horizontal) +
                 static_cast<char>(217));
  console::TEXTCOLOR(F);
  TDISPLAYAT(static_cast<byte>(T), static_cast<byte>(YS - 1), TITLE);
  console::TEXTCOLOR(O);
  for (int x = T + L; x <= XE; ++x) TDISPLAY(std::string(1, horizontal));
  TDISPLAY(std::string(1, static_cast<char>(191)));

  console::TEXTCOLOR(F);
  console::WINDOW(XS, YS, XE, YE);
  MOUSEHIDE();
  console::CLRSCR();
  MOUSESHOW();
}

}  // namespace cimenus
