// Terminal input to console events, through ncurses on a pseudo-terminal
// with the descriptions of the terminals the back end serves: each case
// writes the bytes a terminal sends and reads what the back end would take.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "host/console/terminal/curses_api.h"
#include "host/console/terminal/input_reader.h"
#include "host/console/terminal/sgr_mouse.h"

namespace console::terminal {
namespace {

// Turns an event into a string so that whole sequences can be compared and printed by the test
// framework. Key bytes are two uppercase hex digits, character first, so an up arrow reads "key 00
// 48". A new event kind needs its own case here, because the buffer has no initial contents.
std::string describe(const Event& event) {
  char text[64];
  switch (event.kind) {
    case Event::Kind::kKey:
      std::snprintf(text, sizeof text, "key %02X %02X", event.key.character, event.key.scan);
      break;
    case Event::Kind::kMouse:
      std::snprintf(text, sizeof text, "mouse %d,%d buttons %d", event.column, event.row, event.buttons);
      break;
    case Event::Kind::kBreak:
      std::snprintf(text, sizeof text, "break");
      break;
    case Event::Kind::kFlags:
      std::snprintf(text, sizeof text, "flags %02X %02X", event.flag_mask, event.flag_bits);
      break;
  }
  return text;
}

// ncurses on the slave side of a pseudo-terminal, as the back end sets it up.
class PseudoTerminal {
 public:
  // Any step that fails returns early and leaves reader_ empty, which is what ready() reports. The
  // destructor copes with such a half-built object by testing every member against its initial
  // value.
  explicit PseudoTerminal(const char* type) {
    std::setlocale(LC_ALL, "C.UTF-8");
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    // The master side must not block, because drain_output() reads until nothing is left and would
    // otherwise hang on an empty terminal.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // Each stream gets its own duplicate of the descriptor. fclose() closes that duplicate, so
    // slave_ stays valid and is closed once, by the destructor.
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    screen_ = newterm(type, out_, in_);
    if (screen_ == nullptr) return;
    set_term(screen_);
    // Raw mode delivers Ctrl-C as byte 03h instead of raising a signal, and nonl() keeps a
    // carriage return from being turned into a line feed. The break and enter cases depend on
    // these two settings.
    raw();
    noecho();
    nonl();
    // With keypad translation on, ncurses itself gathers known escape sequences into single key
    // codes. The short escape delay bounds how long it holds a lone Escape while waiting for the
    // rest of a sequence.
    keypad(stdscr, TRUE);
    set_escdelay(25);
    // The reader is created last, once the screen exists and its input modes are set.
    reader_.emplace();
  }
  // The order matters: endwin() still writes to the terminal through out_, so curses has to be
  // shut down before the streams are closed, and the raw descriptors go last.
  ~PseudoTerminal() {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ready() const { return reader_.has_value(); }

  // The events that `bytes` typed on the terminal give.
  std::vector<std::string> type(const std::string& bytes) {
    // Output left over from start-up or the previous case is removed before typing. The caller
    // must have checked ready(), since reader_ is dereferenced below without a test.
    drain_output();
    // A short write would give a truncated sequence and a misleading decode, so it is returned as
    // a result that matches no expected list.
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return {"write failed"};
    std::vector<Event> events;
    bool resized = false;
    reader_->read(200, events, resized);
    // A lone Escape comes only after the wait for a longer sequence.
    if (events.empty()) reader_->read(200, events, resized);
    std::vector<std::string> seen;
    for (const Event& event : events) seen.push_back(describe(event));
    return seen;
  }

 private:
  // What ncurses writes to the terminal is read away, so that it never
  // fills the pseudo-terminal and blocks.
  void drain_output() {
    char buffer[4096];
    // The loop ends on the -1 that a non-blocking read gives when no data is waiting.
    while (read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  int master_ = -1;
  int slave_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::optional<InputReader> reader_;
};

// One burst of terminal bytes and the events it must give, in order and complete: an extra event
// fails the comparison just as a missing one does.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> expected;
};

// What every served terminal must decode the same way (with keypad
// transmit mode on, as ncurses sets it, or without it).
const std::vector<KeyCase> kCommonCases = {
    {"up, keypad mode", "\033OA", {"key 00 48"}},
    {"up, normal mode", "\033[A", {"key 00 48"}},
    {"down", "\033OB", {"key 00 50"}},
    {"right", "\033[C", {"key 00 4D"}},
    {"left", "\033OD", {"key 00 4B"}},
    {"home, xterm", "\033[H", {"key 00 47"}},
    {"home, vt220", "\033[1~", {"key 00 47"}},
    {"end, xterm", "\033[F", {"key 00 4F"}},
    {"end, vt220", "\033[4~", {"key 00 4F"}},
    {"page up", "\033[5~", {"key 00 49"}},
    {"page down", "\033[6~", {"key 00 51"}},
    {"insert", "\033[2~", {"key 00 52"}},
    {"delete", "\033[3~", {"key 00 53"}},
    {"F1, xterm", "\033OP", {"key 00 3B"}},
    {"F1, Linux console", "\033[[A", {"key 00 3B"}},
    {"F4", "\033OS", {"key 00 3E"}},
    {"F5", "\033[15~", {"key 00 3F"}},
    {"F10", "\033[21~", {"key 00 44"}},
    {"shift F1", "\033[1;2P", {"key 00 54"}},
    {"ctrl left", "\033[1;5D", {"key 00 73"}},
    {"ctrl right", "\033[1;5C", {"key 00 74"}},
    {"ctrl page up", "\033[5;5~", {"key 00 84"}},
    {"ctrl page down", "\033[6;5~", {"key 00 76"}},
    {"enter", "\r", {"key 0D 1C"}},
    {"escape alone", "\033", {"key 1B 01"}},
    {"backspace as DEL", "\177", {"key 08 0E"}},
    {"backspace as BS", "\b", {"key 08 0E"}},
    {"tab", "\t", {"key 09 0F"}},
    {"ctrl C is the break key", "\003", {"break"}},
    {"ctrl A", "\001", {"key 01 1E"}},
    {"printable", "aZ:\\", {"key 61 00", "key 5A 00", "key 3A 00", "key 5C 00"}},
    {"UTF-8 letters to code page 437", "\xC3\xA9\xC3\x9C", {"key 82 00", "key 9A 00"}},
    {"character outside code page 437 is dropped", "\xE2\x82\xAC" "x", {"key 78 00"}},
    {"typed ahead", "\033OAq\r", {"key 00 48", "key 71 00", "key 0D 1C"}},
    {"mouse press and release", "\033[<0;5;3M\033[<0;6;3m", {"mouse 4,2 buttons 1", "mouse 5,2 buttons 0"}},
    {"mouse right button", "\033[<2;80;25M\033[<2;80;25m", {"mouse 79,24 buttons 2", "mouse 79,24 buttons 0"}},
    {"mouse motion", "\033[<35;10;10M", {"mouse 9,9 buttons 0"}},
    {"mouse then key", "\033[<0;1;1Mx", {"mouse 0,0 buttons 1", "key 78 00"}},
};

class KeyDecoding : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyDecoding, TerminalBytesGiveBiosKeys) {
  // One terminal serves every case in turn, so the cases share the reader and its state. Input
  // that one case left undecoded would turn up in the next case's events.
  PseudoTerminal terminal(GetParam());
  // This has to be an ASSERT: without a terminal description the reader does not exist, and type()
  // must not be called.
  ASSERT_TRUE(terminal.ready()) << "no terminal description for " << GetParam();
  for (const KeyCase& c : kCommonCases) EXPECT_EQ(terminal.type(c.bytes), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ServedTerminals, KeyDecoding,
                         ::testing::Values("xterm-256color", "xterm", "tmux-256color", "screen", "linux"),
                         [](const auto& param_info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "xterm-256color" becomes "xterm_256color".
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// The body is the part of a report after ESC [ <, with 1-based coordinates that come out
// zero-based. Held buttons are a bit set with left 1, right 2 and middle 4, so a middle press
// while left is down gives 1 | 4 = 5. In the button code, 32 marks motion and 35 is motion with no
// button. Code 20 is left (0) plus the modifier bits 4 and 16, so it holds 1.
TEST(SgrMouse, ReportsUpdateTheHeldButtons) {
  struct Case {
    const char* name;
    const char* body;
    std::uint8_t held_before;
    bool parsed;
    int column, row;
    std::uint8_t held_after;
  };
  const Case cases[] = {
      {"left press", "0;1;1M", 0, true, 0, 0, 1},
      {"middle press keeps left", "1;2;3M", 1, true, 1, 2, 5},
      {"right release keeps left", "2;2;3m", 3, true, 1, 2, 1},
      {"drag with left keeps it", "32;9;9M", 1, true, 8, 8, 1},
      {"motion with no button clears all", "35;9;9M", 3, true, 8, 8, 0},
      {"wheel presses nothing", "64;4;4M", 0, true, 3, 3, 0},
      {"shift and ctrl bits ignored", "20;4;4M", 0, true, 3, 3, 1},
      {"zero column is not a report", "0;0;1M", 1, false, 0, 0, 1},
      {"missing field", "0;1M", 1, false, 0, 0, 1},
      {"no final", "0;1;1", 1, false, 0, 0, 1},
      {"trailing junk", "0;1;1xM", 1, false, 0, 0, 1},
      {"empty", "", 1, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The parser updates this copy in place. For text that is not a report it must stay as it was,
    // and the zero column and row in those table rows are fillers that are not compared.
    std::uint8_t held = c.held_before;
    const auto report = parse_sgr_mouse(c.body, held);
    ASSERT_EQ(report.has_value(), c.parsed) << c.name;
    EXPECT_EQ(held, c.held_after) << c.name;
    if (!report) continue;
    EXPECT_EQ(report->column, c.column) << c.name;
    EXPECT_EQ(report->row, c.row) << c.name;
    EXPECT_EQ(report->buttons, c.held_after) << c.name;
  }
}

}  // namespace
}  // namespace console::terminal
