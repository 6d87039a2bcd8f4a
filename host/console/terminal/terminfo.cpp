#include "host/console/terminal/terminfo.h"

#include "host/console/terminal/curses_api.h"
// tputs; term.h also defines a macro for every capability, so it stays here.
#include <term.h>

namespace console::terminal {
namespace {

// tputs hands its output to a function of one character; this one collects
// it for the call in progress.
std::string* collecting = nullptr;

int collect(int c) {
  collecting->push_back(static_cast<char>(c));
  return c;
}

std::string put_out(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  collecting = &out;
  tputs(text, 1, collect);
  collecting = nullptr;
  return out;
}

}  // namespace

std::string terminfo_text(const char* name) { return put_out(capability(name)); }

std::string terminfo_text(const char* name, int parameter) {
  const char* format = capability(name);
  return format == nullptr ? std::string() : put_out(tiparm(format, parameter));
}

}  // namespace console::terminal
