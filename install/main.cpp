// The installer as a program of this host: the DOS services and the text
// console in the terminal, then the installer itself.
#include "host/console/terminal.h"
#include "host/dos/host_services.h"
#include "install/install.h"
#include "install/usage.h"

int main(int argc, char** argv) {
  if (install::asks_for_usage(argc, argv)) {
    install::print_usage();
    return 0;
  }
  // A drive map that is refused ends the installer before anything is drawn.
  if (!dos::initialise(argc, argv)) return 1;
  console::start_terminal();
  // A Ctrl-C that ends the installer while it waits for a child puts the
  // terminal back first.
  dos::set_break_hook(&console::restore_terminal_now);
  return install::RUN(dos::host());
}
