// The PC BIOS as the programs see it: the data area at segment 0040h with
// the equipment word and the keyboard flag byte, the video service (interrupt
// 10h, page 0 only) and the keyboard service (interrupt 16h).
//
// The keyboard buffer is filled from the selected back end (console/backend.h)
// whenever the program polls; lock and shift states that the back end can
// learn are written into the flag byte at the same moments.
#pragma once

#include <cstdint>

namespace bios {

// --- Data area, segment 0040h -------------------------------------------
inline constexpr std::uint16_t kDataSegment = 0x0040;
inline constexpr std::uint16_t kEquipmentWordOffset = 0x10;  // 0040:0010
inline constexpr std::uint16_t kKeyboardFlagsOffset = 0x17;  // 0040:0017

// The 256 bytes at 0040:0000.  Programs may read and write them directly, as
// a PC program does (the library sets the Insert bit of 0040:0017 itself).
std::uint8_t* data_area();

// Equipment word bits 4-5: initial video mode.  11b is 80 × 25 monochrome,
// which puts video memory at B000h; 10b (the power-on value here) is 80 × 25
// colour.
inline constexpr std::uint16_t kInitialVideoModeMask = 0x0030;
inline constexpr std::uint16_t kInitialVideoMonochrome = 0x0030;
inline constexpr std::uint16_t kInitialVideoColour80 = 0x0020;
std::uint16_t equipment_word();
void set_equipment_word(std::uint16_t word);  // for tests: select B000h or B800h

// Keyboard flag byte at 0040:0017.
enum KeyboardFlag : std::uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
  kScrollLock = 0x10,
  kNumLock = 0x20,
  kCapsLock = 0x40,
  kInsert = 0x80,  // toggled each time the Insert key is read
};
std::uint8_t& keyboard_flags();  // the byte at 0040:0017

// --- Keyboard service, interrupt 16h -------------------------------------
// A key as the BIOS keyboard buffer holds it: the character (0 for an
// extended key) and the scan code.  Keys typed on a terminal carry the scan
// codes of extended keys, Enter, Escape, Backspace, Tab and Ctrl+letter;
// other printable characters carry scan code 0, which nothing reads.
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the extended keys the programs act on.
namespace scan {
inline constexpr std::uint8_t kEscape = 1;
inline constexpr std::uint8_t kBackspace = 14;
inline constexpr std::uint8_t kTab = 15;
inline constexpr std::uint8_t kEnter = 28;
inline constexpr std::uint8_t kF1 = 59;  // F2 to F10 follow: 60 to 68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kKeypad5 = 76;  // the keypad's centre key
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlPgUp = 132;
}  // namespace scan

// Function 2: the shift-state byte (the flag byte at 0040:0017), after the
// lock and shift states known to the back end have been taken in.
std::uint8_t shift_state();

// --- Video service, interrupt 10h, page 0 ---------------------------------
// Function 0: set video mode.  Text modes 2, 3 (80 × 25 colour) and 7
// (80 × 25 monochrome) clear the screen to blanks in attribute 07h and put
// the cursor at the top left; any other mode is not available and changes
// nothing (the result is false).
bool set_video_mode(std::uint8_t mode);

// Function 2: set cursor position.  Any row and column are taken; a position
// off the 80 × 25 screen hides the hardware cursor (the library parks it at
// row 82, column 50).
void set_cursor(std::uint8_t row, std::uint8_t column);

// Function 3: read cursor position.
struct CursorPosition {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
};
CursorPosition read_cursor();

// Function 8: read character and attribute at the cursor.  Off the screen
// the result is character 0 in attribute 0.
struct CharAttr {
  std::uint8_t character = 0;
  std::uint8_t attribute = 0;
};
CharAttr read_char_attr();

}  // namespace bios
