// Terminfo strings as the terminal is to receive them.  A capability may
// carry a delay ("$<2>" in vt100's), which only tputs understands: it turns
// the delay into the padding the terminal needs, or drops it where the
// terminal has flow control, and never sends it as text.  Every string the
// back end writes itself goes through here, so that it can be kept and sent
// later with write() (from a signal handler too).
#pragma once

#include <string>

namespace console::terminal {

// The capability `name` as tputs puts it out; empty when the terminal has
// none.
std::string terminfo_text(const char* name);
// The same for a capability with one parameter (setaf, setab).
std::string terminfo_text(const char* name, int parameter);

}  // namespace console::terminal
