// CIMENUS: the text-mode user-interface library.  Screen cells and strings,
// the window stack, one key stream from keyboard and mouse, the help row with
// its lock indicators and the top bar, the pop-up menu, the one-line field
// editor and the scrambled contact lines.
//
// Strings are counted strings of code page 437 bytes, kept in std::string;
// procedures that the library gives a capacity cut their results to it.
// Coordinates follow the library's rules: PUTCHAR, GETCHAR and BLANK take
// zero-based whole-screen cells; OPENWINDOW and TDISPLAYDIRECT one-based
// whole-screen positions; TDISPLAYAT, cursor moves and GETIN one-based
// positions inside the current console window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cimenus/halt.h"
#include "cimenus/heap.h"

namespace cimenus {

using byte = std::uint8_t;

// ---- Screen access and text output ---------------------------------------
extern std::uint16_t OFSET;   // video segment: B000h monochrome, B800h colour
extern std::uint8_t* SCREENADDR;  // OFSET:0000, the first visible cell
extern byte ATTR;             // attribute of the cell read by the last GETCHAR
extern bool MOUSE;            // a mouse driver answered at start-up
extern bool CURSOR;           // the field editor keeps the cursor in place
extern bool GRAPHICS;         // never set: text screens only

// Size of the screen-save store that INITIALISE reserves.
inline constexpr std::size_t kBackupBytes = 28147;

void PUTCHAR(byte CHARACTER, byte ATTRIB, byte X, byte Y);
byte GETCHAR(byte X, byte Y);
void TDISPLAYDIRECT(byte X, byte Y, const std::string& TODISPLAY);
void TDISPLAY(const std::string& TODISPLAY);
void TDISPLAYAT(byte X, byte Y, const std::string& TODISPLAY);
void TDISPLAYLN(const std::string& TODISPLAY);
std::string STRN(byte NUM, char CH);
void CURSORGO();
void BLANK(byte XS, byte YS, byte XE, byte YE);
void INITIALISESCREEN();
void INITIALISE();
// The library's globals as they are when the program is loaded, for a
// process that runs the program more than once (tests).
void RESETLIBRARY();

// ---- Window stack ----------------------------------------------------------
inline constexpr int kSlots = 7;
inline constexpr std::size_t kSlotBytes = 4021;  // a SCREENREC; 4,000 used

struct INFORMATION {
  std::uint16_t WINMAX = 0;
  std::uint16_t WINMIN = 0;
  byte ATTRBS = 0;
  std::string HELPLINE;
};

extern std::uint8_t* BACKUP;  // the screen-save store, seven SCREENRECs
extern std::array<INFORMATION, kSlots + 1> DETAILS;  // records 1 to 7
extern byte MENUDEPTH;

void CAPTURESCREEN();
void REPLACESCREEN();
void OPENWINDOW(const std::string& TITLE, byte XS, byte YS, byte XE, byte YE,
                byte B, byte F, byte O);

// ---- Keyboard and mouse input -----------------------------------------------
extern byte FLAGSTATE;
extern bool FUNCKEY;
extern char KP;
extern byte BUTTONS;
extern bool MOUSEON;
extern std::int32_t MOUSEX, MOUSEY;
extern bool IN_HELP;  // never set: F1 and Shift+F1 are always swallowed

char GET_KEY();
char INPUTKEY();
bool KEYPRESSED();
void UPDATEFLAG();
void KEYSTUFF();
void MOUSEXY();
void MOUSESHOW();
void MOUSEHIDE();

// ---- Help row and top bar ---------------------------------------------------
struct Cell {
  byte character = 0;
  byte attribute = 0;
};

extern std::string HELPLINE;
extern std::string LASTHELPLINE;
extern byte LASTFLAGSTATE;
extern std::array<Cell, 81> HELPDATA;  // cells 1 to 80

void HELPUP(const std::string& HELP);
void UPDATEHELPLINE();
void TOPBAR();

// The product's full name and copyright notice, shown in the top bar.
inline constexpr const char* kProductName = "Nevaline";
inline constexpr const char* kBannerCopyright = "(C) 1994-1996";

// ---- Pop-up menu --------------------------------------------------------------
// Items: an array of sixteen texts, of which the first NOE are used.
using MenuItems = std::array<std::string, 16>;

byte MENU(const std::string& TITLE, const MenuItems& CS, const std::string& HELP,
          byte NOE, byte XP, byte YP, byte BC, byte FC, byte OC, byte HC, byte FIRST);

// ---- Input field editor -------------------------------------------------------
enum WHATTODO : byte { DONOTATHING = 0, TOEND = 1, TOSTART = 2 };

// Field kinds.
inline constexpr byte NONE = 0;
inline constexpr byte NUMBERS = 1;
inline constexpr byte LETTERS = 2;
inline constexpr byte MIXED = 3;
inline constexpr byte FILENAME = 4;
inline constexpr byte ANY = 5;

// Results of GETIN.
inline constexpr byte RETURN = 1;
inline constexpr byte UP = 2;
inline constexpr byte DOWN = 3;
inline constexpr byte NULL_ = 4;  // never returned (NULL is taken by C)
inline constexpr byte HOME = 5;
inline constexpr byte ENND = 6;
inline constexpr byte BACK = 7;
inline constexpr byte PRESSEDDELETE = 8;
inline constexpr byte LEFTM = 9;
inline constexpr byte RIGHTM = 10;

extern std::array<std::string, 16> FIELDS;  // capacity 150 each
extern byte CURSOR_X;
extern WHATTODO OTHERACTION;
extern std::uint16_t DUMMY;  // where a caller keeps a field's result

byte GETIN(byte XPOS, byte YPOS, byte FIELDNO, byte LEN, byte DESIG, bool UPLO);
void ADDISTR(std::string& ISTR, char NEWCHAR, std::uint16_t XPOS, std::uint16_t YPOS,
             byte& CURSOR_X);
void ENPOINT(std::string& INSTR);
void DEPOINT(std::string& INSTR);

// ---- Scrambled text constants -------------------------------------------------
extern std::string NAMELINE, STREETLINE, AREALINE, TOWNLINE, COUNTRYLINE, POST, NETADDRESS;

std::string DESCRAMBLE(const std::string& INPUT);
void DECODE();

}  // namespace cimenus
