/*
 * Scans the command line for a request for help and writes a fixed text to standard output.
 * Neither function keeps state, so main can call them before any start-up step.
 */
#include "install/usage.h"

#include <cstdio>
#include <cstring>

namespace install {

bool asks_for_usage(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    // Whole words are compared, case included: "/X --help" matches at its second word, "--HELP"
    // does not.
    if (std::strcmp(word, "/?") == 0 || std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
      return true;
    }
  }
  return false;
}

// The exit codes in the text are typed by hand and must follow the kExit constants.
void print_usage() {
  std::fputs(
      "INSTALL.EXE installs NEV from this distribution disk: it asks for the\n"
      "drive and the directory (C:\\NEV unless you type another), copies\n"
      "FRNEV041.EXE there and runs it to recreate the program's files.\n"
      "It takes no arguments and needs a terminal of at least 80 x 25.\n"
      "\n"
      "Drives: A: is the folder that holds INSTALL.EXE, C: your $HOME, Z: /.\n"
      "DOSDRIVES changes the map letter by letter, for example\n"
      "DOSDRIVES='D=/srv/games;Z=' maps D: and unmaps Z:.\n"
      "\n"
      "Exit codes: 0 installed, 3 the installation failed, 4 cancelled,\n"
      "1 too little memory, no usable terminal or a DOSDRIVES refused,\n"
      "255 Ctrl-C while a program it runs was working.\n",
      stdout);
}

}  // namespace install
