// What the interpreter makes of its command tail: "/c", a command word, its
// operands, and where its messages go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace command {

struct CommandLine {
  bool run_and_end = false;        // "/c" came first
  std::string verb;                // "copy", "del", ... as given
  std::vector<std::string> words;  // the operands and switches
  bool to_null = false;            // "> nul" or "> nul:"
  std::string redirect;            // any other output target, or "<", "|"
};

// Words are separated by blanks and tabs; ">" (or ">>") takes the word after
// it, with or without a blank between, as the output target.
CommandLine parse_command_line(std::string_view tail);

}  // namespace command
