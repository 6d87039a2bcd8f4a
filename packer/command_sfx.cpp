// packer sfx [--stub PATH] [--name OWNNAME] ARCHIVE OUTPUT: the expander
// stub with its fields filled in, followed byte for byte by ARCHIVE, which
// is taken as it is, whatever it holds (damaged archives make test cases);
// one that does not begin with a valid entry header is named in a warning.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "expander/archive/header.h"
#include "packer/commands.h"
#include "packer/dos_names.h"
#include "packer/host_files.h"
#include "packer/shown_text.h"
#include "packer/stub_image.h"

namespace packer {
namespace {

struct SfxOptions {
  std::string stub;
  std::string name;
  std::string archive;
  std::string output;
};

int run_sfx(const SfxOptions& options) {
  std::vector<std::uint8_t> image = read_file(options.stub.empty() ? default_stub_path() : options.stub);
  const std::size_t fields = find_stub_fields(image);
  const std::string ownname = options.name.empty() ? dos_name_of(options.output) : dos_name_of(options.name);
  const std::vector<std::uint8_t> archive = read_file(options.archive);
  archive::HEADERTYPE first;
  archive::CLEARHEADER(first);
  if (!archive.empty()) std::memcpy(first.raw, archive.data(), std::min(archive.size(), archive::HEADERTYPE::kSize));
  if (!archive::CHECKHEADER(first)) {
    std::fprintf(stderr,
                 "packer: warning: %s does not begin with a valid entry header; the self-extracting file "
                 "will warn of a bad archive header\n",
                 shown_host(options.archive).c_str());
  }
  if (image.size() > 0xFFFFFFFFu) throw std::runtime_error("stub too large for ARCOFFSET");
  fill_stub_fields(image, fields, static_cast<std::uint32_t>(image.size()), ownname);
  image.insert(image.end(), archive.begin(), archive.end());
  write_file(options.output, image, true);
  return kExitOk;
}

}  // namespace

void add_command_sfx(CLI::App& app, Action& action) {
  auto options = std::make_shared<SfxOptions>();
  CLI::App* sfx = app.add_subcommand("sfx", "Join the expander stub and ARCHIVE into OUTPUT");
  sfx->add_option("--stub", options->stub, "Stub to use (default: the expander beside packer, or installed with it)");
  sfx->add_option("--name", options->name, "OWNNAME, the file's own 8.3 name (default: OUTPUT's name)");
  sfx->add_option("ARCHIVE", options->archive, "Archive to append, byte for byte")->required();
  sfx->add_option("OUTPUT", options->output, "Self-extracting file to write")->required();
  sfx->footer("Example: packer sfx --name FRNEV041.EXE NEV.ARC FRNEV041.EXE");
  sfx->callback([options, &action] { action = [options] { return run_sfx(*options); }; });
}

}  // namespace packer
