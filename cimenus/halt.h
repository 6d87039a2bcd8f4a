// Ending the program from deep inside the library (too little memory, a
// window stack overflow) with the exit code the caller must return.  The
// program's main catches it, so the terminal and every object are cleaned up
// on the way out and tests can see the code.
#pragma once

namespace cimenus {

struct Halt {
  int exit_code;
};

}  // namespace cimenus
