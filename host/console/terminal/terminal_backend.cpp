#include "host/console/terminal/terminal_backend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/console/terminal/curses_api.h"
#include "host/console/terminal/restore.h"
#include "host/console/terminal/terminfo.h"
#include "host/cp437/cp437.h"

namespace console::terminal {
namespace {

// Any-motion tracking (1003) so the pointer follows the mouse, reported in
// the SGR form (1006), which has no column limit and tells which button was
// released.
constexpr const char kMouseOn[] = "\033[?1003h\033[?1006h";
constexpr const char kMouseOff[] = "\033[?1006l\033[?1003l\033[?1000l";

bool blank(std::uint8_t character, std::uint8_t attribute) {
  return (character == ' ' || character == 0 || character == 0xFF) && (attribute & 0x70) == 0;
}

// The last row that shows anything, or -1 for a blank screen.
int last_used_row(const std::uint8_t* cells) {
  for (int row = video::kRows - 1; row >= 0; --row) {
    for (int column = 0; column < video::kColumns; ++column) {
      const std::size_t at = video::offset(column, row);
      if (!blank(cells[at], cells[at + 1])) return row;
    }
  }
  return -1;
}

}  // namespace

TerminalBackend::TerminalBackend() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  // Escape alone is told from the start of a key's sequence by a pause;
  // 50 ms is unnoticeable when pressed and long enough for a sequence to
  // arrive whole over a network link.  ESCDELAY in the environment wins.
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(50);
  palette_.emplace();
  input_.emplace();
  mouse_ = capability("kmous") != nullptr;
  enter_full_screen();
}

std::string TerminalBackend::full_screen_restore() const {
  return std::string(mouse_ ? kMouseOff : "") + palette_->reset() + terminfo_text("cnorm") +
         terminfo_text("rmkx") + terminfo_text("rmcup");
}

void TerminalBackend::send(const std::string& text) { write_all(text.data(), text.size()); }

void TerminalBackend::enter_full_screen() {
  repaint_ = true;
  wrefresh(stdscr);  // after endwin this resumes the program's modes and screen
  if (mouse_) send(kMouseOn);
  set_restore_sequence(full_screen_restore());
  plain_ = false;
}

void TerminalBackend::leave_full_screen() {
  if (mouse_) send(kMouseOff);
  endwin();
  input_->forget_buttons();
}

void TerminalBackend::draw(const Frame& frame) {
  const bool cursor_moved =
      frame.cursor_column != shown_cursor_column_ || frame.cursor_row != shown_cursor_row_;
  if (!repaint_ && !cursor_moved && std::memcmp(shown_.data(), frame.cells, shown_.size()) == 0) return;
  // After a resize or a return from plain text, what ncurses believes to be
  // on the terminal is not there any more: it must send everything.
  if (repaint_) clearok(curscr, TRUE);
  for (int row = 0; row < video::kRows; ++row) {
    for (int column = 0; column < video::kColumns; ++column) {
      const std::size_t at = video::offset(column, row);
      if (!repaint_ && frame.cells[at] == shown_[at] && frame.cells[at + 1] == shown_[at + 1]) continue;
      const Palette::Look look = palette_->look(frame.cells[at + 1]);
      const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::to_unicode(frame.cells[at])), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, look.attributes, look.pair, nullptr);
      // The terminal's bottom-right cell cannot be written without ncurses
      // reporting a scroll it does not do; the cell is shown all the same.
      mvwadd_wch(stdscr, row, column, &cell);
    }
  }
  std::memcpy(shown_.data(), frame.cells, shown_.size());
  shown_cursor_column_ = frame.cursor_column;
  shown_cursor_row_ = frame.cursor_row;
  if (frame.cursor_visible()) {
    leaveok(stdscr, FALSE);
    wmove(stdscr, frame.cursor_row, frame.cursor_column);
    curs_set(1);
  } else {
    leaveok(stdscr, TRUE);
    curs_set(0);
  }
  repaint_ = false;
  wrefresh(stdscr);
}

void TerminalBackend::present(const Frame& frame) {
  if (plain_) {
    std::memcpy(pending_.data(), frame.cells, pending_.size());
    pending_cursor_column_ = frame.cursor_column;
    pending_cursor_row_ = frame.cursor_row;
    return;
  }
  draw(frame);
}

std::uint64_t TerminalBackend::now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}

void TerminalBackend::take_keyboard_state(std::vector<Event>& events) {
  const std::optional<KeyboardState> state = read_linux_console_state(STDIN_FILENO);
  if (!state) return;
  if (last_keyboard_state_ && last_keyboard_state_->mask == state->mask && last_keyboard_state_->bits == state->bits) {
    return;
  }
  last_keyboard_state_ = state;
  Event event;
  event.kind = Event::Kind::kFlags;
  event.flag_mask = state->mask;
  event.flag_bits = state->bits;
  events.push_back(event);
}

void TerminalBackend::poll(Wait why, int timeout_ms, std::vector<Event>& events) {
  if (plain_) {
    if (why == Wait::kTime) {
      // The terminal shows plain text; keys stay queued in the terminal
      // until the full screen returns.
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
      return;
    }
    enter_full_screen();
    draw(Frame{pending_.data(), pending_cursor_column_, pending_cursor_row_});
  }
  take_keyboard_state(events);
  bool resized = false;
  input_->read(events.empty() ? timeout_ms : 0, events, resized);
  if (resized) repaint_ = true;
}

void TerminalBackend::text_written(std::uint8_t c, std::uint8_t attribute) {
  if (!plain_) return;
  std::string text;
  switch (c) {
    case 8:
      text = "\b";
      if (stream_column_ > 0) --stream_column_;
      break;
    case 10:
      text = palette_->reset() + "\n";
      stream_attribute_.reset();
      break;
    case 13:
      text = "\r";
      stream_column_ = 0;
      break;
    default:
      if (stream_attribute_ != attribute) {
        text = palette_->sequence(attribute);
        stream_attribute_ = attribute;
      }
      cp437::append_utf8(c, text);
      ++stream_column_;
  }
  send(text);
}

void TerminalBackend::line_advanced() {
  if (!plain_) return;
  send(palette_->reset() + "\r\n");
  stream_attribute_.reset();
  stream_column_ = 0;
}

void TerminalBackend::screen_cleared() {
  if (!plain_) return;
  // Setting a video mode clears the screen and puts the cursor top left.  In
  // plain text the lines shown so far are scrolled up into the terminal's
  // history rather than erased, so nothing the user saw is lost, and the new
  // screen starts in the top row as the program expects.
  if (stream_column_ != 0) line_advanced();
  winsize size{};
  const int rows = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : video::kRows;
  std::string text;
  for (int row = 0; row < rows; ++row) text += "\r\n";
  const std::string home = terminfo_text("home");
  text += home.empty() ? std::string("\033[H") : home;
  send(text);
  stream_column_ = 0;
}

void TerminalBackend::bell() {
  if (plain_) {
    send("\a");
  } else {
    beep();
  }
}

void TerminalBackend::write_rows(const Frame& frame, int last_row, std::optional<int> last_row_columns) {
  std::string text;
  for (int row = 0; row <= last_row; ++row) {
    // Whole rows lose their trailing blanks, so the terminal's lines end where
    // the text does.
    int end = video::kColumns;
    const bool partial = row == last_row && last_row_columns.has_value();
    if (partial) {
      end = *last_row_columns;
    } else {
      while (end > 0 && blank(frame.cells[video::offset(end - 1, row)], frame.cells[video::offset(end - 1, row) + 1])) {
        --end;
      }
    }
    std::optional<std::uint8_t> attribute;
    for (int column = 0; column < end; ++column) {
      const std::size_t at = video::offset(column, row);
      if (attribute != frame.cells[at + 1]) {
        attribute = frame.cells[at + 1];
        text += palette_->sequence(*attribute);
      }
      cp437::append_utf8(frame.cells[at], text);
    }
    text += palette_->reset();
    if (!partial) text += "\r\n";
  }
  send(text);
  stream_column_ = last_row_columns.value_or(0);
  stream_attribute_.reset();
}

void TerminalBackend::enter_child(const Frame& frame) {
  if (!plain_) {
    leave_full_screen();
    plain_ = true;
    set_restore_sequence(palette_->reset() + terminfo_text("cnorm"));
    // The screen as it stands goes into the normal screen as text, down to
    // the cursor, where the child's output continues.
    if (frame.cursor_visible()) {
      write_rows(frame, frame.cursor_row, frame.cursor_column);
    } else {
      write_rows(frame, last_used_row(frame.cells), std::nullopt);
    }
  }
  // The child gets the terminal in the modes the program found it in.
  reset_shell_mode();
}

void TerminalBackend::leave_child() {
  // Plain text stays; keys are not echoed while it does.
  reset_prog_mode();
}

void TerminalBackend::finish(const Frame& last_screen) {
  if (plain_) {
    if (stream_column_ != 0) send(palette_->reset() + "\r\n");
  } else {
    leave_full_screen();
    write_rows(last_screen, last_used_row(last_screen.cells), std::nullopt);
  }
  set_restore_sequence(palette_->reset() + terminfo_text("cnorm"));
  restore_terminal_async_safe();
}

}  // namespace console::terminal
