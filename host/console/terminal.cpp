#include "host/console/terminal.h"

#include <errno.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/console/backend.h"
#include "host/console/machine.h"
#include "host/console/terminal/curses_api.h"
#include "host/console/terminal/restore.h"
#include "host/console/terminal/terminal_backend.h"

namespace console {
namespace {

terminal::TerminalBackend* active = nullptr;

[[noreturn]] void refuse(const char* why) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
  std::exit(1);
}

void finish_at_exit() {
  if (active == nullptr) return;
  terminal::TerminalBackend* ending = active;
  active = nullptr;
  ending->finish(detail::current_frame());
}

// The screen's glyphs go out as UTF-8, whatever locale the program was given.
// Only the character type is set, so that no other locale category (the
// decimal point of formatted numbers) changes under the program.
void use_utf8() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

void start_terminal() {
  if (active != nullptr) return;
  if (!isatty(STDIN_FILENO)) refuse("standard input is not a terminal; run the program in a terminal");
  if (!isatty(STDOUT_FILENO)) refuse("standard output is not a terminal; run the program in a terminal");
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && (size.ws_col < 80 || size.ws_row < 25)) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "the terminal is %u x %u characters; at least 80 x 25 are needed",
                  static_cast<unsigned>(size.ws_col), static_cast<unsigned>(size.ws_row));
    refuse(message);
  }
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') refuse("TERM is not set; the terminal's type is needed");
  use_utf8();
  terminal::save_terminal_modes();
  if (newterm(type, stdout, stdin) == nullptr) refuse("the terminal's type (TERM) is not known here");
  if (terminal::capability("cup") == nullptr) {
    // Nothing has been sent yet; only the modes that ncurses may have set
    // need putting back.
    terminal::set_restore_sequence("");
    terminal::restore_terminal_async_safe();
    refuse("the terminal cannot place the cursor (TERM names a terminal without cursor addressing)");
  }
  terminal::install_signal_handlers();
  active = new terminal::TerminalBackend();
  std::atexit(finish_at_exit);
  use_backend(*active);
}

void restore_terminal_now() { terminal::restore_terminal_async_safe(); }

}  // namespace console
