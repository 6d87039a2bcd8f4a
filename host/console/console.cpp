/*
 * Turns text output and key reads into changes of video memory, the BIOS cursor and the keyboard
 * buffer. Output clamps the cursor into the current window, stores character and attribute, then
 * moves or scrolls and writes the cursor back; the back end is told of each character but is
 * handed the screen only by a poll or a delay. Key reads take from the machine's buffer and poll
 * while it is empty. The window words and the text attribute are plain globals read afresh by each
 * call, so a caller's direct change takes effect at once.
 */
#include "host/console/console.h"

#include <algorithm>
#include <cstring>

#include "host/console/backend.h"
#include "host/console/bios.h"
#include "host/console/machine.h"
#include "host/console/video.h"

namespace console {

std::uint16_t WINDMIN = 0;
std::uint16_t WINDMAX = ((video::kRows - 1) << 8) | (video::kColumns - 1);
std::uint8_t TEXTATTR = kNormalAttribute;
bool CHECKBREAK = true;

namespace {

struct Bounds {
  int left, top, right, bottom;  // zero-based screen cells, inclusive
};

Bounds window() {
  return Bounds{WINDMIN & 0xFF, WINDMIN >> 8, WINDMAX & 0xFF, WINDMAX >> 8};
}

void put_cursor(int column, int row) {
  bios::set_cursor(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
}

void fill_row(int row, int left, int right, std::uint8_t attribute) {
  std::uint8_t* cells = video::screen();
  for (int column = left; column <= right; ++column) {
    cells[video::offset(column, row)] = ' ';
    cells[video::offset(column, row) + 1] = attribute;
  }
}

// Rows are copied from the top down, so each source row is read before it is overwritten. Width
// counts two bytes per cell, character and attribute. A one-row window skips the loop and is just
// blanked.
void scroll_up(const Bounds& w) {
  std::uint8_t* cells = video::screen();
  const auto width = static_cast<std::size_t>(w.right - w.left + 1) * 2;
  for (int row = w.top; row < w.bottom; ++row) {
    std::memmove(cells + video::offset(w.left, row), cells + video::offset(w.left, row + 1), width);
  }
  fill_row(w.bottom, w.left, w.right, TEXTATTR);
}

// The cursor moves down a row within the window, scrolling it at the bottom.
void next_row(const Bounds& w, int& row) {
  if (row < w.bottom) {
    ++row;
  } else {
    scroll_up(w);
  }
}

}  // namespace

// The range test comes before the narrowing cast, since 259 would otherwise become mode 3. A
// refused mode leaves window and attribute alone.
void TEXTMODE(int mode) {
  if (mode < 0 || mode > 0xFF || !bios::set_video_mode(static_cast<std::uint8_t>(mode))) return;
  WINDMIN = 0;
  WINDMAX = ((video::kRows - 1) << 8) | (video::kColumns - 1);
  TEXTATTR = kNormalAttribute;
}

// WINDOW(5, 3, 40, 12) stores WINDMIN 0204h and WINDMAX 0B27h. The checks also ensure that each
// coordinate fits its byte.
void WINDOW(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > video::kColumns || y2 > video::kRows) return;
  WINDMIN = static_cast<std::uint16_t>(((y1 - 1) << 8) | (x1 - 1));
  WINDMAX = static_cast<std::uint16_t>(((y2 - 1) << 8) | (x2 - 1));
  put_cursor(x1 - 1, y1 - 1);
}

void GOTOXY(int x, int y) {
  const Bounds w = window();
  if (x < 1 || y < 1 || x > w.right - w.left + 1 || y > w.bottom - w.top + 1) return;
  put_cursor(w.left + x - 1, w.top + y - 1);
}

// With the cursor outside the window these can be below 1 or past the window's size: parked at row
// 82, WHEREY gives 83 in a full-screen window.
int WHEREX() { return bios::read_cursor().column - window().left + 1; }
int WHEREY() { return bios::read_cursor().row - window().top + 1; }

void CLRSCR() {
  const Bounds w = window();
  for (int row = w.top; row <= w.bottom; ++row) fill_row(row, w.left, w.right, TEXTATTR);
  put_cursor(w.left, w.top);
}

// The mask 70h keeps the background and drops the old blink bit, so a colour up to 15 also stops
// blinking. From 17h, colour 14 gives 1Eh and colour 30 gives 9Eh.
void TEXTCOLOR(int c) {
  const int blink = c > 15 ? 0x80 : 0;
  TEXTATTR = static_cast<std::uint8_t>((TEXTATTR & 0x70) | (c & 0x0F) | blink);
}

// Foreground and blink survive the mask 8Fh: 07h with background 1 becomes 17h.
void TEXTBACKGROUND(int c) {
  TEXTATTR = static_cast<std::uint8_t>((TEXTATTR & 0x8F) | ((c & 7) << 4));
}

void write_char(std::uint8_t c) {
  const Bounds w = window();
  const bios::CursorPosition cursor = bios::read_cursor();
  // A cursor outside the window (parked off the screen) is taken to the
  // nearest window cell, so that nothing is written outside the window.
  int column = std::clamp<int>(cursor.column, w.left, w.right);
  int row = std::clamp<int>(cursor.row, w.top, w.bottom);
  Backend& shown_on = backend();
  switch (c) {
    case 7:
      // The bell returns before the cursor is stored, so a parked cursor stays parked.
      shown_on.bell();
      return;
    case 8:
      if (column > w.left) --column;
      shown_on.text_written(c, TEXTATTR);
      break;
    case 10:
      next_row(w, row);
      shown_on.text_written(c, TEXTATTR);
      break;
    case 13:
      column = w.left;
      shown_on.text_written(c, TEXTATTR);
      break;
    default: {
      std::uint8_t* cells = video::screen();
      cells[video::offset(column, row)] = c;
      cells[video::offset(column, row) + 1] = TEXTATTR;
      shown_on.text_written(c, TEXTATTR);
      // Wrapping happens at once, not at the next character: filling the window's bottom-right
      // cell already scrolls it.
      if (column < w.right) {
        ++column;
      } else {
        column = w.left;
        next_row(w, row);
        shown_on.line_advanced();
      }
    }
  }
  put_cursor(column, row);
}

void write(std::string_view text) {
  for (const char c : text) write_char(static_cast<std::uint8_t>(c));
}

void write_line(std::string_view text) {
  write(text);
  write_char(13);
  write_char(10);
}

bool key_waiting() {
  detail::Machine& m = detail::machine();
  // The second half of an extended key counts as waiting, so a caller that tests before each read
  // still gets the scan code.
  if (m.scan_pending || !m.keyboard.empty()) return true;
  detail::poll(detail::PollKind::kKeyTest);
  return !m.keyboard.empty();
}

// Up arrow returns 0, then 72 on the next call. The pending scan code is served before the buffer,
// which keeps the two halves together even if more keys have arrived.
std::uint8_t READKEY() {
  detail::Machine& m = detail::machine();
  if (m.scan_pending) {
    m.scan_pending = false;
    return m.pending_scan;
  }
  while (m.keyboard.empty()) detail::poll(detail::PollKind::kKeyTest);
  const bios::Key key = m.keyboard.front();
  m.keyboard.pop_front();
  detail::note_activity();
  if (key.character == 0 && key.scan == bios::scan::kInsert) {
    bios::keyboard_flags() ^= bios::kInsert;
  }
  if (key.character != 0) return key.character;
  m.scan_pending = true;
  m.pending_scan = key.scan;
  return 0;
}

void delay(unsigned milliseconds) {
  Backend& shown_on = backend();
  shown_on.present(detail::current_frame());
  const std::uint64_t end = shown_on.now_ms() + milliseconds;
  std::vector<Event> events;
  // A poll may return early with input, so the remaining time is worked out again each round. The
  // loop test keeps end - now above zero.
  for (std::uint64_t now = shown_on.now_ms(); now < end; now = shown_on.now_ms()) {
    events.clear();
    shown_on.poll(Wait::kTime, static_cast<int>(end - now), events);
    detail::take_in(events);
  }
}

void beep() { backend().bell(); }

ChildProgramScope::ChildProgramScope() { backend().enter_child(detail::current_frame()); }
ChildProgramScope::~ChildProgramScope() { backend().leave_child(); }

}  // namespace console
