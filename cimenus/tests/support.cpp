/*
 * Turns the emulated video memory into text that tests can compare, and starts the library on
 * scripted input. The screen helpers read the one global screen, so they report whatever the
 * latest machine or library call left there. A Machine selects its back end and resets the console
 * and library state; a Library adds a heap and runs INITIALISE on top of that. Golden comparison
 * builds on the same dumps.
 */
#include "cimenus/tests/support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cimenus/cimenus.h"
#include "host/console/console.h"
#include "host/console/screen_dump.h"
#include "host/console/video.h"
#include "host/cp437/cp437.h"

namespace cimenus_test {

std::string screen_snapshot() {
  return "# characters\n" + console::text_dump() + "# foreground\n" + console::foreground_dump() +
         "# background\n" + console::background_dump();
}

::testing::AssertionResult screen_matches(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name + ".screen";
  const std::string actual = screen_snapshot();
  const char* update = std::getenv("NEV_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites the file, and the check then succeeds without comparing
  // anything.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden screen " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screen differs from " << path << "; it is:\n" << actual;
}

std::string cells(int column, int row, int count) {
  std::string out;
  // Stopping at column 80 keeps a long count from running into the next row, so the result may
  // hold fewer cells than asked for. A glyph may take several bytes, so its size is not a cell
  // count.
  for (int c = column; c < column + count && c < 80; ++c) cp437::append_utf8(char_at(c, row), out);
  return out;
}

std::uint8_t char_at(int column, int row) { return video::screen()[video::offset(column, row)]; }
std::uint8_t attr_at(int column, int row) {
  return video::screen()[video::offset(column, row) + 1];
}

namespace {

void append_hex(std::uint8_t attr, std::string& out) {
  static const char* hex = "0123456789ABCDEF";
  // The background digit comes first: 0x74 becomes "74", grey behind red.
  out += hex[attr >> 4];
  out += hex[attr & 15];
}

}  // namespace

std::string attr_runs(std::initializer_list<std::pair<int, int>> runs) {
  std::string out;
  for (const auto& [count, attr] : runs) {
    // {{2, 0x70}, {1, 0x74}} gives "707074"; the counts must add up to 80 to match an attr_row.
    for (int i = 0; i < count; ++i) append_hex(static_cast<std::uint8_t>(attr), out);
  }
  return out;
}

std::string attr_row(int row) {
  std::string out;
  for (int column = 0; column < 80; ++column) append_hex(attr_at(column, row), out);
  return out;
}

Machine::Machine(console::Script script, bool mouse)
    : backend_(std::make_unique<console::ScriptedBackend>(std::move(script),
                                                          console::ScriptedOptions{mouse})) {
  console::use_backend(*backend_);
  console::reset_machine();
  cimenus::RESETLIBRARY();
}

Machine::~Machine() {
  // The back end goes with the machine; leave an empty script selected.
  static console::ScriptedBackend idle;
  // The destructor's body runs before backend_ is destroyed, and idle is static, so the console is
  // never left with a back end that has gone.
  console::use_backend(idle);
}

Library::Library(console::Script script, bool mouse, std::size_t heap_bytes)
    : machine_(std::move(script), mouse) {
  // The heap must be in place before INITIALISE, which needs it for the screen saves. Requests
  // above the size of heap_ are cut to it.
  cimenus::program_heap() = cimenus::Heap(heap_.data(), std::min(heap_bytes, heap_.size()));
  cimenus::INITIALISE();
}

}  // namespace cimenus_test
