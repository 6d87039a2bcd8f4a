// Screen access: single cells straight in video memory, strings through the
// console with the mouse pointer hidden, the shaded backdrop, the parked
// cursor, and the library's start-up.
#include "cimenus/cimenus.h"
#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/mouse.h"
#include "host/console/video.h"

namespace cimenus {

// Draws on the text screen by two routes and sets up the state both need. PUTCHAR stores a
// character and its colour through SCREENADDR at zero-based positions, while TDISPLAY, TDISPLAYAT
// and TDISPLAYLN write through the console. SCREENADDR is null until INITIALISE sets it, so
// INITIALISE has to come before direct drawing.
std::uint16_t OFSET = video::kColourSegment;
std::uint8_t* SCREENADDR = nullptr;
byte ATTR = 0;
bool MOUSE = false;
bool CURSOR = false;
bool GRAPHICS = false;

namespace {
constexpr byte kShade = 177;
constexpr byte kShadeAttr = 0x32;  // green on cyan
}  // namespace

void PUTCHAR(byte CHARACTER, byte ATTRIB, byte X, byte Y) {
  const std::size_t at = video::offset(X, Y);
  // Cells past the visible screen are not the program's to write.
  if (at + 1 >= video::kScreenBytes) return;
  SCREENADDR[at] = CHARACTER;
  SCREENADDR[at + 1] = ATTRIB;
}

// The BIOS reads at the cursor, so the cursor is moved to the cell and left there. The colour goes
// to ATTR, where the next call replaces it.
byte GETCHAR(byte X, byte Y) {
  bios::set_cursor(Y, X);
  const bios::CharAttr cell = bios::read_char_attr();
  ATTR = cell.attribute;
  return cell.character;
}

// X and Y are one-based positions on the whole screen, whatever the console window is.
void TDISPLAYDIRECT(byte X, byte Y, const std::string& TODISPLAY) {
  MOUSEHIDE();
  int column = X - 1;
  for (char c : TODISPLAY) {
    PUTCHAR(static_cast<byte>(c), console::TEXTATTR, static_cast<byte>(column), static_cast<byte>(Y - 1));
    ++column;
  }
  MOUSESHOW();
}

void TDISPLAY(const std::string& TODISPLAY) {
  MOUSEHIDE();
  console::write(TODISPLAY);
  MOUSESHOW();
}

void TDISPLAYAT(byte X, byte Y, const std::string& TODISPLAY) {
  MOUSEHIDE();
  console::GOTOXY(X, Y);
  console::write(TODISPLAY);
  MOUSESHOW();
}

void TDISPLAYLN(const std::string& TODISPLAY) {
  MOUSEHIDE();
  console::write_line(TODISPLAY);
  MOUSESHOW();
}

std::string STRN(byte NUM, char CH) { return std::string(NUM, CH); }

// Row 82 lies below the 25-row screen, which hides the cursor.
void CURSORGO() { bios::set_cursor(82, 50); }

void BLANK(byte XS, byte YS, byte XE, byte YE) {
  MOUSEHIDE();
  for (int x = XS; x <= XE && x <= 79; ++x) {
    for (int y = YS; y <= YE && y <= 24; ++y) {
      PUTCHAR(kShade, kShadeAttr, static_cast<byte>(x), static_cast<byte>(y));
    }
  }
  MOUSESHOW();
  // This leaves the window at full screen; a caller that needs a smaller one must set it again.
  console::WINDOW(1, 1, 80, 25);
}

void INITIALISESCREEN() {
  console::TEXTMODE(3);
  BLANK(0, 0, 79, 24);
  console::TEXTBACKGROUND(0);
  HELPUP("");
  console::TEXTBACKGROUND(7);
  TDISPLAYAT(1, 1, STRN(80, ' '));
  if (MOUSE) MOUSESHOW();
}

// Leaves out what INITIALISE sets for itself, such as SCREENADDR and LASTHELPLINE.
void RESETLIBRARY() {
  MOUSE = false;
  MOUSEON = false;
  CURSOR = false;
  FLAGSTATE = 0;
  FUNCKEY = false;
  KP = 0;
  BUTTONS = 0;
  MOUSEX = 0;
  MOUSEY = 0;
  MENUDEPTH = 0;
  BACKUP = nullptr;
  HELPLINE.clear();
  for (std::string& field : FIELDS) field.clear();
  CURSOR_X = 0;
  OTHERACTION = DONOTATHING;
  NAMELINE = STREETLINE = AREALINE = TOWNLINE = COUNTRYLINE = POST = NETADDRESS = "";
}

void INITIALISE() {
  Heap& heap = program_heap();
  // An exact fit is refused too.
  if (heap.max_avail() <= kBackupBytes) {
    console::write_line("Insufficient memory to run installation");
    throw Halt{1};
  }
  BACKUP = heap.reserve(kBackupBytes);
  MENUDEPTH = 0;
  // HELPUP skips a text that is already shown, so this stand-alone character makes the first call
  // in INITIALISESCREEN draw the row.
  LASTHELPLINE = std::string(1, static_cast<char>(254));
  LASTFLAGSTATE = 0;

  const bool monochrome =
      (bios::equipment_word() & bios::kInitialVideoModeMask) == bios::kInitialVideoMonochrome;
  OFSET = monochrome ? video::kMonochromeSegment : video::kColourSegment;
  // Has to precede INITIALISESCREEN, whose BLANK writes through this pointer.
  SCREENADDR = video::memory(OFSET);
  GRAPHICS = false;

  INITIALISESCREEN();
  console::CHECKBREAK = false;
  // Has to precede TOPBAR, whose banner contains NAMELINE.
  DECODE();
  UPDATEFLAG();
  KEYSTUFF();
  IN_HELP = false;
  TOPBAR();

  console::GOTOXY(1, 25);
  console::TEXTCOLOR(0);
  console::TEXTBACKGROUND(7);
  MOUSEHIDE();
  // Called for its side effect: ATTR receives the colour of column 78, which the corner cell then
  // takes.
  GETCHAR(78, 24);
  PUTCHAR(' ', ATTR, 79, 24);
  MOUSESHOW();
  CURSORGO();

  MOUSEON = false;
  // A mouse reset gives AX = 0 when no driver answers.
  MOUSE = mouse::reset().ax != 0;
  CURSOR = false;
}

}  // namespace cimenus
