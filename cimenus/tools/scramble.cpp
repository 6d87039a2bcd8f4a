// Prints the scrambled constants of the contact lines as C++ for
// cimenus/scrambled_constants.inc: each plain text goes through the library's
// own DESCRAMBLE, with its seed and generator, which undoes itself when the
// library decodes the constant at start-up.
//
//   cimenus_scramble NAME=TEXT ...
#include <cstdio>
#include <string>

#include "cimenus/cimenus.h"

int main(int argc, char** argv) {
  std::puts("// Made by cimenus_scramble from the plain texts; do not edit by hand.");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "cimenus_scramble: expected NAME=TEXT, got %s\n", argv[i]);
      return 1;
    }
    const std::string scrambled = cimenus::DESCRAMBLE(arg.substr(eq + 1));
    std::printf("std::string %s() {\n  return bytes({", arg.substr(0, eq).c_str());
    for (std::size_t k = 0; k < scrambled.size(); ++k) {
      std::printf("%s%u", k == 0 ? "" : ", ", static_cast<unsigned>(static_cast<unsigned char>(scrambled[k])));
    }
    std::puts("});\n}");
  }
  return 0;
}
