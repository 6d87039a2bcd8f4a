/*
 * Queues input steps and plays them back to the program, one for each wait. The Script methods
 * build events and pass them to push, except burst and check, which queue their own kind of step;
 * each returns the script for chaining. ScriptedBackend::poll consumes the queue from the front.
 * Time is only a counter raised by the timeouts, so nothing really sleeps.
 */
#include "host/console/scripted.h"

#include <utility>

#include "host/console/screen_dump.h"

namespace console {

Script& Script::push(Event event) {
  steps_.push_back(Step{{event}, {}});
  return *this;
}

Script& Script::text(std::string_view chars) {
  for (const char c : chars) {
    const auto character = static_cast<std::uint8_t>(c);
    std::uint8_t scan = 0;
    switch (character) {
      case 8: scan = bios::scan::kBackspace; break;
      case 9: scan = bios::scan::kTab; break;
      case 13: scan = bios::scan::kEnter; break;
      case 27: scan = bios::scan::kEscape; break;
      default: break;
    }
    key(scan, character);
  }
  return *this;
}

Script& Script::key(std::uint8_t scan, std::uint8_t character) {
  Event event;
  event.kind = Event::Kind::kKey;
  event.key = bios::Key{character, scan};
  return push(event);
}

Script& Script::extended(std::uint8_t scan) { return key(scan, 0); }

// All keys share one step, so a single poll delivers them together.
Script& Script::burst(std::vector<bios::Key> keys) {
  Step step;
  for (const bios::Key& k : keys) {
    Event event;
    event.kind = Event::Kind::kKey;
    event.key = k;
    step.events.push_back(event);
  }
  steps_.push_back(std::move(step));
  return *this;
}

// Reuses the mask of the last press or release, so a move after press(3, 4, 1) is a drag with
// button 1 held.
Script& Script::move(int column, int row) { return press(column, row, buttons_); }

Script& Script::press(int column, int row, std::uint8_t mask) {
  Event event;
  event.kind = Event::Kind::kMouse;
  event.column = column;
  event.row = row;
  event.buttons = mask;
  // Tracked while the script is built, not while it plays, so the order of the calls decides what
  // a later move holds.
  buttons_ = mask;
  return push(event);
}

Script& Script::release(int column, int row) { return press(column, row, 0); }

Script& Script::click(int column, int row, std::uint8_t mask) {
  press(column, row, mask);
  return release(column, row);
}

Script& Script::flags(std::uint8_t mask, std::uint8_t bits) {
  Event event;
  event.kind = Event::Kind::kFlags;
  event.flag_mask = mask;
  event.flag_bits = bits;
  return push(event);
}

// The mask picks the one flag to change and the bits give its new value, so 0 switches it off.
Script& Script::caps_lock(bool on) { return flags(bios::kCapsLock, on ? bios::kCapsLock : 0); }
Script& Script::num_lock(bool on) { return flags(bios::kNumLock, on ? bios::kNumLock : 0); }
Script& Script::scroll_lock(bool on) { return flags(bios::kScrollLock, on ? bios::kScrollLock : 0); }
Script& Script::shift(bool down) { return flags(bios::kLeftShift, down ? bios::kLeftShift : 0); }

Script& Script::break_key() {
  Event event;
  event.kind = Event::Kind::kBreak;
  return push(event);
}

Script& Script::check(std::function<void()> action) {
  steps_.push_back(Step{{}, std::move(action)});
  return *this;
}

ScriptedBackend::ScriptedBackend(Script script, ScriptedOptions options)
    : script_(std::move(script)), options_(options) {}

void ScriptedBackend::present(const Frame&) { ++frames_; }

void ScriptedBackend::poll(Wait why, int timeout_ms, std::vector<Event>& events) {
  // Counted before the early return, so that delays move the clock as well.
  clock_ms_ += static_cast<std::uint64_t>(timeout_ms);
  // Only a wait for input takes a step; a first look (timeout 0) and a delay
  // do not, so each step meets the program while it really waits.
  if (why != Wait::kInput || timeout_ms == 0) return;
  auto& steps = script_.steps();
  // Checks in a row all run in this one wait, before the next input is handed out.
  while (!steps.empty() && steps.front().action) {
    const std::function<void()> action = std::move(steps.front().action);
    // Removed before it runs, so a check that throws is not run again and steps_left no longer
    // counts it.
    steps.pop_front();
    action();
  }
  // Tested after the checks, so a check at the very end of the script still runs before the
  // exception.
  if (steps.empty()) throw ScriptExhausted();
  events.insert(events.end(), steps.front().events.begin(), steps.front().events.end());
  steps.pop_front();
}

// The text is read from video memory at this moment, not from the frame passed in.
void ScriptedBackend::enter_child(const Frame&) { child_screens_.push_back(text_dump()); }

}  // namespace console
