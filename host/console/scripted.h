// The scripted back end for tests.  A Script is a list of steps; the back end
// hands the program one step each time the program waits for input, so that
// every step meets the program in the state a user would see.  The program
// waits when a poll (key test, key read, mouse position, shift state) finds
// nothing and the previous poll of the same kind found nothing either; a
// single look, such as draining the keyboard before a message, takes no step.
// Delays pass on the script's clock without taking steps.
//
// After mouse::reset the pointer sits at cell (40, 12); while it is shown,
// that cell's colours are inverted in video memory and so in the dumps.
// ScriptedOptions{.mouse = false} leaves the driver out.
//
//   console::Script script;
//   script.text("C:").key(bios::scan::kEnter, 13)  // "C", ":", Enter
//         .extended(bios::scan::kDown)             // Down arrow
//         .check([] { EXPECT_EQ(console::text_row(24), "..."); })
//         .click(12, 7)                            // left click on cell 12, 7
//         .caps_lock(true);
//   console::ScriptedBackend backend(std::move(script));
//   console::use_backend(backend);
//   console::reset_machine();  // power-on state, for a test of its own
//   ... run the code under test; read the screen with screen_dump.h ...
//
// When the program waits for input after the last step, the back end throws
// ScriptExhausted, so a test that gives too few keys fails instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/console/backend.h"

namespace console {

class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("the program waits for input after the script's last step") {}
};

class Script {
 public:
  // Ordinary keys, one step each: the characters of `chars` (code page 437
  // bytes; 13 Enter, 27 Escape, 8 Backspace).
  Script& text(std::string_view chars);
  // One key with an explicit character and scan code.
  Script& key(std::uint8_t scan, std::uint8_t character);
  // An extended key: character 0 and `scan` (bios::scan).
  Script& extended(std::uint8_t scan);
  // Several keys that arrive together, in one step (typed ahead).
  Script& burst(std::vector<bios::Key> keys);
  // Pointer moved to zero-based cell (column, row), buttons unchanged.
  Script& move(int column, int row);
  // Buttons `mask` pressed at the cell (one step), released there at the
  // next wait (a second step).  1 left, 2 right, 4 middle.
  Script& click(int column, int row, std::uint8_t mask = 1);
  Script& press(int column, int row, std::uint8_t mask);
  Script& release(int column, int row);
  // Lock and shift states in the keyboard flag byte.
  Script& caps_lock(bool on);
  Script& num_lock(bool on);
  Script& scroll_lock(bool on);
  Script& shift(bool down);  // left Shift
  Script& flags(std::uint8_t mask, std::uint8_t bits);
  // The break key (Ctrl-C): with CHECKBREAK set the program ends with exit
  // code 255 (use a death test), otherwise it reads as character 3.
  Script& break_key();
  // Runs `action` while the program waits at this point (to read the screen),
  // then the next step follows at the same wait.
  Script& check(std::function<void()> action);

  struct Step {
    std::vector<Event> events;
    std::function<void()> action;  // a check, when set
  };
  std::deque<Step>& steps() { return steps_; }
  const std::deque<Step>& steps() const { return steps_; }

 private:
  Script& push(Event event);
  std::deque<Step> steps_;
  std::uint8_t buttons_ = 0;  // buttons held after the steps so far
};

struct ScriptedOptions {
  bool mouse = true;  // the mouse driver answers its reset
};

class ScriptedBackend : public Backend {
 public:
  explicit ScriptedBackend(Script script = {}, ScriptedOptions options = {});

  void present(const Frame& frame) override;
  void poll(Wait why, int timeout_ms, std::vector<Event>& events) override;
  std::uint64_t now_ms() override { return clock_ms_; }
  bool has_mouse() const override { return options_.mouse; }
  void bell() override { ++bells_; }
  void enter_child(const Frame& frame) override;
  void leave_child() override {}

  // Steps not yet handed out.
  std::size_t steps_left() const { return script_.steps().size(); }
  // Frames shown so far (each wait shows one), the bells rung, the child
  // programs entered.
  int frames_presented() const { return frames_; }
  int bells() const { return bells_; }
  int children_entered() const { return static_cast<int>(child_screens_.size()); }
  // The screen's text (as text_dump gives it) each time a child program
  // started.
  const std::vector<std::string>& screens_at_children() const { return child_screens_; }

 private:
  Script script_;
  ScriptedOptions options_;
  std::uint64_t clock_ms_ = 0;
  int frames_ = 0;
  int bells_ = 0;
  std::vector<std::string> child_screens_;
};

}  // namespace console
