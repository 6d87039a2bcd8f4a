// The back end that shows the emulated screen in a real terminal through
// ncurses.  Two ways of showing it:
//
// - full screen: the 80 × 25 cells in the top-left corner of the terminal's
//   alternate screen, sent cell by cell where they changed, with the
//   hardware cursor, mouse reporting on;
// - plain text: around child programs, the terminal is back in its normal
//   screen and modes; the screen's text down to the cursor has been written
//   there, and the console's text output follows as plain scrolling text,
//   below which the children's own output scrolls.  The full screen returns
//   when the program next waits for a key.
//
// At a normal end the last screen's text is written into the normal screen
// (or, in plain text, is there already), so it stays above the shell prompt.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/console/backend.h"
#include "host/console/terminal/input_reader.h"
#include "host/console/terminal/linux_console.h"
#include "host/console/terminal/palette.h"
#include "host/console/video.h"

namespace console::terminal {

class TerminalBackend final : public Backend {
 public:
  // Takes over the terminal on standard input and output: ncurses screen,
  // terminal modes, mouse reporting.  The caller has checked that both are a
  // terminal of at least 80 × 25 cells and saved the terminal's modes.
  TerminalBackend();

  void present(const Frame& frame) override;
  void poll(Wait why, int timeout_ms, std::vector<Event>& events) override;
  std::uint64_t now_ms() override;
  bool has_mouse() const override { return mouse_; }
  void text_written(std::uint8_t c, std::uint8_t attribute) override;
  void line_advanced() override;
  void screen_cleared() override;
  void bell() override;
  void enter_child(const Frame& frame) override;
  void leave_child() override;

  // The normal end: leaves `last_screen`'s text in the normal screen and
  // restores the terminal.
  void finish(const Frame& last_screen);

 private:
  void enter_full_screen();
  void leave_full_screen();
  void draw(const Frame& frame);
  void take_keyboard_state(std::vector<Event>& events);
  // Writes rows 0 to `last_row` of `frame` as plain lines; the last one only
  // up to `last_row_columns` cells and without a line end when that is set.
  void write_rows(const Frame& frame, int last_row, std::optional<int> last_row_columns);
  void send(const std::string& text);
  std::string full_screen_restore() const;

  std::optional<Palette> palette_;
  std::optional<InputReader> input_;
  bool mouse_ = false;
  bool plain_ = false;  // plain text (see above) instead of the full screen
  bool repaint_ = true;  // the terminal's full screen no longer shows `shown_`
  std::array<std::uint8_t, video::kScreenBytes> shown_{};
  int shown_cursor_column_ = -1;
  int shown_cursor_row_ = -1;
  std::array<std::uint8_t, video::kScreenBytes> pending_{};  // the screen to show when the full screen returns
  int pending_cursor_column_ = 0;
  int pending_cursor_row_ = 0;
  std::optional<KeyboardState> last_keyboard_state_;
  int stream_column_ = 0;                   // column of plain text output
  std::optional<std::uint8_t> stream_attribute_;  // attribute the terminal is set to
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace console::terminal
