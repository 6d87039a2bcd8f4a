// TITLESCREEN, the title window with the product's short name in block
// letters, and CLOSINGSCREEN, the plain-text report at the end.
#include <array>

#include "cimenus/cimenus.h"
#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/mouse.h"
#include "install/install.h"

namespace install {

namespace {

struct InfoEntry {
  byte column;  // 0: a colour entry, the row byte is the colour
  byte row;     // stored one higher than drawn
};

// The block letters of "NEV", four rows high, after the colour entry.
constexpr std::array<InfoEntry, 35> INFO{{
    {0, 15},
    // N: XX..X / X.X.X / X.X.X / X..XX
    {4, 2}, {5, 2}, {8, 2},
    {4, 3}, {6, 3}, {8, 3},
    {4, 4}, {6, 4}, {8, 4},
    {4, 5}, {7, 5}, {8, 5},
    // E: XXXXX / X.... / XXXX. / XXXXX
    {29, 2}, {30, 2}, {31, 2}, {32, 2}, {33, 2},
    {29, 3},
    {29, 4}, {30, 4}, {31, 4}, {32, 4},
    {29, 5}, {30, 5}, {31, 5}, {32, 5}, {33, 5},
    // V: X...X / X...X / .X.X. / ..X..
    {43, 2}, {47, 2},
    {43, 3}, {47, 3},
    {44, 4}, {46, 4},
    {45, 5},
}};

constexpr char BLOCK = static_cast<char>(219);

// The three title words, lower case with one blank between the letters,
// each following its block letter on the letters' bottom row.
constexpr const char* kTitleWords[3] = {"o n l i n e a r", "d d y", "i s i o n s"};

constexpr const char* kCopyrightNotice = "(C) 1994-1996 ";
constexpr const char* kCopyrightLine = "NEV (C) 1994-1996 ";

// The logo of the closing report: "NEV" in single-line box-drawing
// characters, five rows high; the bottom row carries the version in place of
// the middle letter.  Row 1 is 18 columns wide, the others 19.
std::array<std::string, 5> logo() {
  auto cp437 = [](const char* pattern) {
    std::string row;
    for (const char* p = pattern; *p; ++p) {
      switch (*p) {
        case '|': row += static_cast<char>(179); break;
        case ']': row += static_cast<char>(180); break;
        case '7': row += static_cast<char>(191); break;
        case 'L': row += static_cast<char>(192); break;
        case '[': row += static_cast<char>(195); break;
        case '-': row += static_cast<char>(196); break;
        case 'r': row += static_cast<char>(218); break;
        default: row += *p; break;
      }
    }
    return row;
  };
  return {cp437("r7  |  r----  |  |"),
          cp437("|L7 |  |      |  | "),
          cp437("| L7|  [---   L7 | "),
          cp437("|  L]  |       L7| "),
          cp437("|   |  v") + VERS + cp437("    L] ")};
}

void colour(int c) {
  if (!MONOCHROME) console::TEXTCOLOR(c);
}

}  // namespace

void TITLESCREEN() {
  using namespace cimenus;
  MOUSEHIDE();
  OPENWINDOW("NEV", 7, 4, 73, 22, 1, 15, 9);
  --MENUDEPTH;  // the title window stays for good
  for (const InfoEntry& entry : INFO) {
    if (entry.column == 0) {
      console::TEXTCOLOR(MONOCHROME ? 0 : entry.row);
    } else {
      console::GOTOXY(entry.column, entry.row - 1);
      TDISPLAY(std::string(1, BLOCK));
    }
  }
  colour(14);
  console::GOTOXY(10, 4);
  TDISPLAY(kTitleWords[0]);
  console::GOTOXY(35, 4);
  TDISPLAY(kTitleWords[1]);
  console::GOTOXY(49, 4);
  TDISPLAY(kTitleWords[2]);
  console::TEXTCOLOR(15);
  TDISPLAY(" (" + VERS + ")");
  colour(13);
  console::GOTOXY(5, 6);
  TDISPLAY(kCopyrightNotice + NAMELINE);
  colour(3);
  TDISPLAYAT(36, 6, STREETLINE + ", " + TOWNLINE);
  TDISPLAYAT(36, 7, COUNTRYLINE + ", " + NETADDRESS);
  MOUSESHOW();
}

void CLOSINGSCREEN() {
  cimenus::MOUSEHIDE();
  mouse::reset();
  bios::set_video_mode(3);
  console::TEXTBACKGROUND(0);
  console::TEXTCOLOR(7);
  console::WINDOW(1, 1, 80, 25);

  const std::array<std::string, 5> LOGO = logo();
  console::write_line(LOGO[0]);
  console::write_line(LOGO[1] + "If you have any suggestions and comments, or if you have");
  console::write_line(LOGO[2] + "come across an algorithm for a formula or type of fractal");
  console::write_line(LOGO[3] + "not featured in NEV, then I can be contacted at the address");
  console::write_line(LOGO[4] + "on the title screen or " + cimenus::NETADDRESS);
  console::write_line();
  if (INSTALLATIONOK) {
    console::write_line("NEV is now successfully installed. Type `NEV' to execute it.");
  } else {
    console::write_line(
        "To install NEV successfully prepare a disk with at least 900K free and run this");
    console::write_line(
        "installation program again. This will then copy and decompress the program code");
    console::write_line("and demonstration images.");
  }
  console::write_line();
  console::write_line(kCopyrightLine + cimenus::NAMELINE);
}

}  // namespace install
