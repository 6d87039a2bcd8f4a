// The packer's commands.  Each lives in a file of its own and registers its
// subcommand, options and action with the command line.
#pragma once

#include <CLI/CLI.hpp>

namespace packer {

void add_command_add(CLI::App& app);  // packer a ARCHIVE FILE...
void add_command_sfx(CLI::App& app);  // packer sfx [--stub PATH] [--name OWNNAME] ARCHIVE OUTPUT

}  // namespace packer
