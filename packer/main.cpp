// packer: writes, lists, tests and extracts archives of this format, and
// joins the expander stub to one.
#include <cerrno>
#include <cstdio>
#include <exception>

#include "packer/commands.h"
#include "packer/interrupt_cleanup.h"

int main(int argc, char** argv) {
  CLI::App app{"packer: archives of the NEV distribution and self-extracting files"};
  app.require_subcommand(1, 1);
  app.set_version_flag("--version", "packer 4.10, for the archives of the NEV 4.10 distribution");
  app.footer(
      "Run 'packer COMMAND --help' for the options of a command.\n"
      "Exit codes: 0 success, 1 a member failed its check or damage was found,\n"
      "2 bad usage, an unreadable archive, or a failure to write.");
  packer::Action action;
  packer::add_command_add(app, action);
  packer::add_command_list(app, action);
  packer::add_command_test(app, action);
  packer::add_command_extract(app, action);
  packer::add_command_sfx(app, action);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? packer::kExitOk : packer::kExitTrouble;
  }
  packer::watch_interrupts();
  int code;
  try {
    code = action();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "packer: %s\n", e.what());
    return packer::kExitTrouble;
  }
  // A listing or report that did not reach its reader is no success: a
  // full disk behind standard output, say.  A reader that stopped reading
  // (a pipe closed by head) has had what it wanted, and is not told of.
  const int error = std::fflush(stdout) != 0 ? errno : std::ferror(stdout) ? EIO : 0;
  if (error != 0) {
    if (error != EPIPE) std::fputs("packer: cannot write standard output\n", stderr);
    return packer::kExitTrouble;
  }
  return code;
}
