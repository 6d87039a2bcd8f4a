// The installer's answer to /?, -h and --help: a short text on standard
// output, before the drive map is read or the terminal taken, so that it
// works anywhere, even without a terminal.
#pragma once

namespace install {

// Whether one of the words after the program's name asks for the usage
// text; the installer takes no other arguments and ignores them.
bool asks_for_usage(int argc, char** argv);
void print_usage();

}  // namespace install
