// The packer's commands.  Each lives in a file of its own and registers its
// subcommand and options with the command line; the action it leaves in
// action runs once the whole command line has been read, and gives the exit
// code.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace packer {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitMemberFailed = 1;  // a member failed its check, or damage was found
inline constexpr int kExitTrouble = 2;       // bad usage, an unreadable archive, a failed creation

using Action = std::function<int()>;

void add_command_add(CLI::App& app, Action& action);      // packer a ARCHIVE PATH...
void add_command_list(CLI::App& app, Action& action);     // packer l ARCHIVE
void add_command_test(CLI::App& app, Action& action);     // packer t ARCHIVE
void add_command_extract(CLI::App& app, Action& action);  // packer x [-o DIR] [-p] [-y] ARCHIVE
void add_command_sfx(CLI::App& app, Action& action);      // packer sfx [--stub PATH] [--name OWNNAME] ARCHIVE OUTPUT

}  // namespace packer
