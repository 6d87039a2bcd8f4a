// A freshly powered-on machine on a scripted back end, for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/console/console.h"
#include "host/console/scripted.h"
#include "host/console/video.h"

namespace console::testing {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { run(Script{}); }

  // Selects a scripted back end with `script` on a powered-on machine.
  void run(Script script, ScriptedOptions options = {}) {
    backend_ = std::make_unique<ScriptedBackend>(std::move(script), options);
    use_backend(*backend_);
    reset_machine();
  }

  static std::uint8_t char_at(int column, int row) { return video::screen()[video::offset(column, row)]; }
  static std::uint8_t attr_at(int column, int row) { return video::screen()[video::offset(column, row) + 1]; }
  // The characters of a zero-based screen row from `column`, `length` long.
  static std::string chars(int column, int row, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(char_at(column + i, row));
    return s;
  }

  std::unique_ptr<ScriptedBackend> backend_;
};

}  // namespace console::testing
