// The line between the emulated PC (video memory, BIOS, mouse driver,
// console) and whatever shows it: a real terminal (terminal.h) or a script
// for tests (scripted.h).  The emulated side calls the back end only when the
// program waits: it hands over the screen to show and asks for input.
#pragma once

#include <cstdint>
#include <vector>

#include "host/console/bios.h"

namespace console {

// What is on the screen: the 4,000 bytes of video memory and the hardware
// cursor (zero-based; a position off the 80 × 25 screen means hidden).
struct Frame {
  const std::uint8_t* cells = nullptr;
  int cursor_column = 0;
  int cursor_row = 0;
  bool cursor_visible() const {
    return cursor_column >= 0 && cursor_column < 80 && cursor_row >= 0 && cursor_row < 25;
  }
};

// One piece of input.
struct Event {
  enum class Kind : std::uint8_t {
    kKey,    // `key` goes into the keyboard buffer
    kMouse,  // the pointer is at cell (`column`, `row`) with `buttons` down
    kFlags,  // the bits of `flag_mask` in the keyboard flag byte become `flag_bits`
    kBreak,  // the break key (Ctrl-C)
  };
  Kind kind = Kind::kKey;
  bios::Key key{};
  int column = 0;
  int row = 0;
  std::uint8_t buttons = 0;
  std::uint8_t flag_mask = 0;
  std::uint8_t flag_bits = 0;
};

// Why the program waits.  A back end may deliver input only while the
// program waits for it (the scripted back end does).
enum class Wait : std::uint8_t {
  kInput,  // a key test, key read, mouse or shift-state poll that found nothing new
  kTime,   // a delay
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows `frame`.  Called before each wait; a back end sends only what
  // changed since the last call.
  virtual void present(const Frame& frame) = 0;

  // Waits at most `timeout_ms` for input (0: only looks) and appends what
  // came to `events`.
  virtual void poll(Wait why, int timeout_ms, std::vector<Event>& events) = 0;

  // Milliseconds on the back end's clock (real time, or the script's time).
  virtual std::uint64_t now_ms() = 0;

  // A pointing device is there, so the mouse driver answers its reset.
  virtual bool has_mouse() const = 0;

  // The console's text output, character by character, for a back end that
  // shows plain scrolling text (see console::ChildProgramScope).
  virtual void text_written(std::uint8_t /*c*/, std::uint8_t /*attribute*/) {}
  virtual void line_advanced() {}   // output wrapped to the next row
  virtual void screen_cleared() {}  // a video mode was set
  virtual void bell() {}

  // Around a child program (console::ChildProgramScope).
  virtual void enter_child(const Frame& /*frame*/) {}
  virtual void leave_child() {}
};

// Selects the back end; the console, BIOS and mouse driver use it from then
// on.  The back end must outlive its use.  Until one is selected, an empty
// script serves (every wait for input then throws console::ScriptExhausted).
void use_backend(Backend& backend);
Backend& backend();

}  // namespace console
