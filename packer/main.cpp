// packer: writes archives of this format and joins the expander stub to one.
#include <cstdio>
#include <exception>

#include "packer/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"packer: archives of the NEV distribution and self-extracting files"};
  app.require_subcommand(1);
  packer::add_command_add(app);
  packer::add_command_sfx(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "packer: %s\n", e.what());
    return 1;
  }
  return 0;
}
