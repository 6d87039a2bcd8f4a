// The self-extracting stub: the expander over the host's DOS services.
#include "expander/expander.h"
#include "expander/interrupts.h"
#include "expander/stubfields.h"
#include "host/dos/host_services.h"

int main(int argc, char** argv) {
  expander::CATCHSIGNALS();
  // A drive map that is refused: nothing is expanded, as after a DOS error.
  if (!dos::initialise(argc, argv)) return expander::kSevDos;
  dos::HostServices& services = dos::host();
  expander::Expander x(services);
  expander::READSTUBFIELDS(x);
  std::uint8_t code;
  if (x.ARCOFFSET == 0) {
    // A stub that packer sfx has not joined to an archive: its own bytes
    // are not walked as one.
    expander::PRINTLN(x, "No archive attached");
    code = expander::kSevDos;
  } else {
    code = expander::RUNEXPANDER(x);
  }
  services.flush_console();
  return code;
}
