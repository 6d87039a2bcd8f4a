// The installer as a program of this host: the DOS services and the text
// console in the terminal, then the installer itself.
#include "host/console/terminal.h"
#include "host/dos/host_services.h"
#include "install/install.h"

int main(int argc, char** argv) {
  console::start_terminal();
  dos::initialise(argc, argv);
  // A Ctrl-C that ends the installer while it waits for a child puts the
  // terminal back first.
  dos::set_break_hook(&console::restore_terminal_now);
  return install::RUN(dos::host());
}
