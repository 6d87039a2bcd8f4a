// The text console: a window on the 80 × 25 screen, a text attribute, text
// and line output with wrap and scroll, key test and key read, a delay.
// Positions given to the console are one-based; GOTOXY, WHEREX and WHEREY
// count from the top-left cell of the current window.  The cursor is the
// BIOS cursor of page 0 (bios.h), so the library's CURSORGO and the console
// share it.
//
// Text written here goes into video memory at once; the selected back end
// shows the screen only when the program waits, for a key (key test, key
// read, the mouse and shift-state polls) or for time (delay).
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// The console's normal attribute: light grey on black.
inline constexpr std::uint8_t kNormalAttribute = 0x07;

// Current window: low byte the zero-based column, high byte the zero-based
// row of its top-left (WINDMIN) and bottom-right (WINDMAX) cell.  Callers may
// save and restore them directly.
extern std::uint16_t WINDMIN;
extern std::uint16_t WINDMAX;
// Attribute of text output and CLRSCR.
extern std::uint8_t TEXTATTR;
// When true, the break key (Ctrl-C on the terminal) ends the program with
// exit code 255 during console input; when false it is read as character 3.
extern bool CHECKBREAK;

// Mode 3 (also 2 and 7): 80 × 25 text; clears the screen to blanks in the
// normal attribute, the window becomes the whole screen, TEXTATTR the normal
// attribute, the cursor the top-left cell.
void TEXTMODE(int mode);
// One-based screen columns x1..x2, rows y1..y2 become the window and the
// cursor goes to its top-left cell.  Bounds off the screen or reversed leave
// everything as it was.
void WINDOW(int x1, int y1, int x2, int y2);
// Cursor to the one-based window cell (x, y); nothing when that lies outside
// the window.
void GOTOXY(int x, int y);
// One-based window-relative cursor column and row.
int WHEREX();
int WHEREY();
// Fills the window with blanks in TEXTATTR, cursor to its top-left cell.
void CLRSCR();
// Foreground of TEXTATTR := c & 15; c > 15 also sets the blink bit.
void TEXTCOLOR(int c);
// Background of TEXTATTR := c mod 8.
void TEXTBACKGROUND(int c);

// Text output at the cursor in TEXTATTR.  After the window's last column the
// cursor moves to the first column of the next window row; past the window's
// last row the window scrolls up one row (the new row blank in TEXTATTR).
// Control characters: 13 moves to the window's first column, 10 down one
// row (scrolling likewise), 8 one column left within the row, 7 rings the
// bell; every other byte is shown as its code page 437 glyph.  A cursor
// outside the window (parked off the screen) is first taken to the nearest
// cell of the window, so output never lands outside it.
void write_char(std::uint8_t c);
void write(std::string_view text);
// write(text), then a line end: first column of the next window row.
void write_line(std::string_view text = {});

// Key test: a key is waiting in the keyboard buffer.
bool key_waiting();
// Key read (READKEY): waits for a key and returns its character; an extended
// key gives 0 and its scan code comes with the next call.  Reading the
// Insert key toggles the Insert bit of the keyboard flag byte.
std::uint8_t READKEY();

// Waits `milliseconds`; input that arrives meanwhile is kept.
void delay(unsigned milliseconds);

// Sounds the bell.
void beep();

// Around a child program that shares the terminal (the installer's copy and
// expand step): on entry the screen's text down to the cursor is shown as
// plain lines, and the child's output then scrolls below them.  The console
// stays in that plain form after the child (its text output scrolls there
// too) until the program next waits for a key, which brings the full screen
// back.
class ChildProgramScope {
 public:
  ChildProgramScope();
  ~ChildProgramScope();
  ChildProgramScope(const ChildProgramScope&) = delete;
  ChildProgramScope& operator=(const ChildProgramScope&) = delete;
};

// The state after power-on, for tests: video memory in mode 3 (blanks in
// 07h), equipment word 0020h, flag byte 0, keyboard buffer empty, no mouse
// driver state, whole-screen window, TEXTATTR 07h, CHECKBREAK true, cursor
// at the top left.  The selected back end stays selected.
void reset_machine();

}  // namespace console
