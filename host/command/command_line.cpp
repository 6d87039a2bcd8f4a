/*
 * Splits the command tail in one pass from left to right, taking redirections and pipe signs out
 * as they are met. The leading /c and the command word are picked off the remaining words only
 * afterwards, so that a redirection may stand anywhere, even first: ">nul /c del A" gives to_null,
 * the verb del and the operand A.
 */
#include "host/command/command_line.h"

namespace command {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

CommandLine parse_command_line(std::string_view tail) {
  CommandLine line;
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && is_blank(tail[i])) ++i;
    if (i == tail.size()) break;
    if (tail[i] == '>') {
      i += tail.substr(i, 2) == ">>" ? 2 : 1;
      while (i < tail.size() && is_blank(tail[i])) ++i;
      const std::size_t start = i;
      while (i < tail.size() && !is_blank(tail[i]) && tail[i] != '>' && tail[i] != '<' && tail[i] != '|') ++i;
      const std::string_view target = tail.substr(start, i - start);
      if (same(target, "nul") || same(target, "nul:")) {
        line.to_null = true;
      } else {
        // With no name after it, the sign itself is kept, so that redirect is not left empty; a
        // later target replaces an earlier one.
        line.redirect = target.empty() ? ">" : std::string(target);
      }
      continue;
    }
    if (tail[i] == '<' || tail[i] == '|') {
      // Only the sign is kept; a word after it joins the ordinary words.
      line.redirect = std::string(1, tail[i++]);
      continue;
    }
    const std::size_t start = i;
    while (i < tail.size() && !is_blank(tail[i]) && tail[i] != '>' && tail[i] != '<' && tail[i] != '|') ++i;
    words.emplace_back(tail.substr(start, i - start));
  }
  if (!words.empty() && same(words[0], "/c")) {
    line.run_and_end = true;
    words.erase(words.begin());
  }
  if (!words.empty()) {
    line.verb = words[0];
    words.erase(words.begin());
  }
  line.words = std::move(words);
  return line;
}

}  // namespace command
