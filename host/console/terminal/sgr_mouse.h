// xterm mouse reports in the SGR encoding (mode 1006): ESC [ < b ; x ; y
// followed by M (press or motion) or m (release).  The terminal back end
// asks for reports of every motion (mode 1003), so the pointer follows the
// mouse even with no button down.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace console::terminal {

struct MouseReport {
  int column = 0;           // zero-based cell
  int row = 0;
  std::uint8_t buttons = 0;  // driver mask after the report: 1 left, 2 right, 4 middle
};

// Parses the report's body, the text after ESC [ < up to and including its
// final M or m, and updates `held` (the buttons down before the report).
// Gives nothing for a body that is not a well-formed report.
std::optional<MouseReport> parse_sgr_mouse(std::string_view body, std::uint8_t& held);

}  // namespace console::terminal
