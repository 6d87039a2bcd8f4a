// Text from files and archives made safe to print: nothing that comes from
// outside may steer the terminal.
#pragma once

#include <string>
#include <string_view>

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

// Text from an archive (a name, a stored path, a comment): anything but
// printable ASCII becomes "?"; comments keep their line ends and tabs.
inline std::string shown_archive(std::string_view text, bool keep_line_ends = false) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (keep_line_ends && c == '\r') continue;  // CR LF and LF alike end a line
    if (keep_line_ends && (c == '\n' || c == '\t')) {
      out.push_back(c);
    } else {
      out.push_back(u >= 0x20 && u < 0x7F ? c : '?');
    }
  }
  return out;
}

}  // namespace packer
