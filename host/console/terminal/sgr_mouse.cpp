#include "host/console/terminal/sgr_mouse.h"

#include <charconv>

namespace console::terminal {
namespace {

bool take_number(std::string_view& text, int& value, char separator) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop == text.data() || stop == end || *stop != separator) return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
  return true;
}

}  // namespace

std::optional<MouseReport> parse_sgr_mouse(std::string_view body, std::uint8_t& held) {
  if (body.empty()) return std::nullopt;
  const char final = body.back();
  if (final != 'M' && final != 'm') return std::nullopt;
  int code = 0, x = 0, y = 0;
  if (!take_number(body, code, ';') || !take_number(body, x, ';') || !take_number(body, y, final)) {
    return std::nullopt;
  }
  if (!body.empty() || x < 1 || y < 1) return std::nullopt;

  // Low two bits: 0 left, 1 middle, 2 right, 3 none; 32 marks motion, 64 the
  // wheel; 4, 8 and 16 are Shift, Alt and Ctrl, which do not matter here.
  static constexpr std::uint8_t kMask[4] = {1, 4, 2, 0};
  const std::uint8_t button = kMask[code & 3];
  const bool motion = (code & 32) != 0;
  const bool wheel = (code & 64) != 0;
  if (wheel) {
    // Wheel steps move nothing and press nothing.
  } else if (motion) {
    if (button == 0) held = 0;  // a motion with nothing down: every button is up
  } else if (final == 'M') {
    held = static_cast<std::uint8_t>(held | button);
  } else {
    held = static_cast<std::uint8_t>(held & ~button);
  }
  return MouseReport{x - 1, y - 1, held};
}

}  // namespace console::terminal
