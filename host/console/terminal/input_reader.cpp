#include "host/console/terminal/input_reader.h"

#include <optional>
#include <string>

#include "host/console/terminal/curses_api.h"
#include "host/console/terminal/sgr_mouse.h"

namespace console::terminal {
namespace {

// A mouse report's body is a few numbers; anything longer is not one.
constexpr std::size_t kMouseBodyLimit = 24;
// How long the rest of a mouse report may take to arrive after its start.
constexpr int kMouseBodyWaitMs = 50;
// Input taken in one read at most, so that a flood of it cannot hold up the
// program.
constexpr std::size_t kEventsPerRead = 64;

}  // namespace

void InputReader::read_mouse_report(std::vector<Event>& events) {
  std::string body;
  wtimeout(stdscr, kMouseBodyWaitMs);
  while (body.size() < kMouseBodyLimit) {
    wint_t c = 0;
    if (wget_wch(stdscr, &c) != OK) break;
    body += static_cast<char>(c);
    if (c == 'M' || c == 'm') break;
  }
  if (const std::optional<MouseReport> report = parse_sgr_mouse(body, held_buttons_)) {
    Event event;
    event.kind = Event::Kind::kMouse;
    event.column = report->column;
    event.row = report->row;
    event.buttons = report->buttons;
    events.push_back(event);
  }
}

void InputReader::read(int timeout_ms, std::vector<Event>& events, bool& resized) {
  wtimeout(stdscr, timeout_ms);
  for (std::size_t taken = 0; taken < kEventsPerRead; ++taken) {
    wint_t code = 0;
    const int status = wget_wch(stdscr, &code);
    if (status == ERR) break;
    const DecodedKey decoded = keys_.decode(status, static_cast<unsigned>(code));
    Event event;
    switch (decoded.kind) {
      case DecodedKey::Kind::kKey:
        event.kind = Event::Kind::kKey;
        event.key = decoded.key;
        events.push_back(event);
        break;
      case DecodedKey::Kind::kBreak:
        event.kind = Event::Kind::kBreak;
        events.push_back(event);
        break;
      case DecodedKey::Kind::kMouseStart:
        read_mouse_report(events);
        break;
      case DecodedKey::Kind::kResize:
        resized = true;
        break;
      case DecodedKey::Kind::kNone:
        break;
    }
    wtimeout(stdscr, 0);
  }
}

}  // namespace console::terminal
