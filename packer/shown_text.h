// Text from files and archives made safe to print: nothing that comes from
// outside may steer the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/cp437/cp437.h"

namespace packer {

// A host path or name: control characters become "?".
inline std::string shown_host(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

// Text from an archive (a name, a stored path, a comment), which DOS wrote
// in code page 437: printable ASCII as it is, every other byte as its
// code page 437 glyph in UTF-8, so that no byte reaches the terminal as a
// control.  Comments keep their line ends and tabs.
inline std::string shown_archive(std::string_view text, bool keep_line_ends = false) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<std::uint8_t>(c);
    if (keep_line_ends && c == '\r') continue;  // CR LF and LF alike end a line
    if ((keep_line_ends && (c == '\n' || c == '\t')) || (u >= 0x20 && u < 0x7F)) {
      out.push_back(c);
    } else {
      cp437::append_utf8(u, out);
    }
  }
  return out;
}

}  // namespace packer
