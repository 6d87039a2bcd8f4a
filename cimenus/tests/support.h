// What the library's and the installer's screen tests share: golden screens
// kept as readable text (the characters as UTF-8, then the foreground and the
// background grids, a hex digit a cell), and a fixture that starts the
// library on the scripted back end.
//
// NEV_UPDATE_GOLDEN=1 in the environment rewrites the golden files from the
// screens the tests see, for a reviewer to read in the diff.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/console/scripted.h"

namespace cimenus_test {

// The screen as a golden file holds it.
std::string screen_snapshot();

// Compares the screen with `folder`/`name`.screen.
::testing::AssertionResult screen_matches(const std::string& folder, const std::string& name);

// The glyphs (UTF-8) of `count` cells of zero-based `row` from zero-based
// `column`.
std::string cells(int column, int row, int count);

// The zero-based cell's character and attribute.
std::uint8_t char_at(int column, int row);
std::uint8_t attr_at(int column, int row);

// Attributes of one row from runs of (count, attribute), for readable
// expectations: {{5, 0x70}, {3, 0x74}, {72, 0x70}}.
std::string attr_runs(std::initializer_list<std::pair<int, int>> runs);
// The attributes of zero-based `row`, two hex digits a cell.
std::string attr_row(int row);

// Puts the emulated machine in its power-on state and selects a scripted
// back end with `script`.
class Machine {
 public:
  explicit Machine(console::Script script = {}, bool mouse = true);
  ~Machine();
  console::ScriptedBackend& backend() { return *backend_; }

 private:
  std::unique_ptr<console::ScriptedBackend> backend_;
};

// The library started on a fresh machine with a heap of `heap_bytes`.
class Library {
 public:
  explicit Library(console::Script script = {}, bool mouse = true,
                   std::size_t heap_bytes = 64544);
  console::ScriptedBackend& backend() { return machine_.backend(); }

 private:
  Machine machine_;
  std::array<std::uint8_t, 65536> heap_{};
};

}  // namespace cimenus_test
