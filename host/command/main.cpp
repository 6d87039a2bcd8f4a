// The command interpreter that COMSPEC names: it carries out "/c copy
// SOURCE TARGET" and "/c del PATH" on DOS paths, with "> nul:" sending its
// messages to the null device; anything else is refused with exit code 2.
#include <string>

#include "host/command/command_line.h"
#include "host/command/commands.h"
#include "host/dos/host_services.h"

namespace {

constexpr int kNotCarriedOut = 2;

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!dos::initialise(argc, argv)) return kNotCarriedOut;
  dos::HostServices& dos = dos::host();
  const command::CommandLine line = command::parse_command_line(dos.command_tail());
  command::Messages out(dos, line.to_null);
  if (!line.redirect.empty()) {
    command::Messages(dos, false).line("Redirection other than to NUL is not carried out: " + line.redirect);
    return kNotCarriedOut;
  }
  if (!line.run_and_end) {
    out.line("This command interpreter carries out only /C COPY SOURCE TARGET and /C DEL PATH");
    return kNotCarriedOut;
  }
  if (same(line.verb, "copy")) return command::copy_file(dos, line.words, out);
  if (same(line.verb, "del") || same(line.verb, "erase")) return command::delete_file(dos, line.words, out);
  out.line("Bad command or file name - " + line.verb +
           " (this interpreter carries out only COPY and DEL)");
  return kNotCarriedOut;
}
