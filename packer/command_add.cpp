// packer a ARCHIVE FILE...: an archive of stored members, each with an empty
// stored-path record, ended by the end marker and FEh 00h.
#include <sys/stat.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "expander/archive/dostime.h"
#include "expander/archive/writer.h"
#include "packer/commands.h"
#include "packer/dos_names.h"
#include "packer/host_files.h"

namespace packer {
namespace {

struct AddOptions {
  std::string archive;
  std::vector<std::string> files;
};

archive::DosStamp stamp_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error(path + ": cannot look at it");
  return archive::dos_stamp_from_host(st.st_mtime);
}

void run_add(const AddOptions& options) {
  if (options.files.size() >= 0xFFFF) throw std::runtime_error("too many members");
  archive::ArchiveWriter w;
  std::set<std::string> names;
  for (const std::string& file : options.files) {
    const std::string name = dos_name_of(file);
    if (!names.insert(name).second) throw std::runtime_error(file + ": a second member named " + name);
    const std::vector<std::uint8_t> data = read_file(file);
    if (data.size() > archive::kMaxUnpacked) {
      throw std::runtime_error(file + ": larger than the 30,081,023 bytes a member may hold");
    }
    w.add_stored(name, data, stamp_of(file));
  }
  w.add_end_marker();
  for (std::size_t n = 1; n <= options.files.size(); ++n) {
    w.add_ext_record(archive::kExtPath, static_cast<std::uint16_t>(n), std::string_view{});
  }
  w.add_ext_end();
  write_file(options.archive, w.bytes(), false);
}

}  // namespace

void add_command_add(CLI::App& app) {
  auto options = std::make_shared<AddOptions>();
  CLI::App* a = app.add_subcommand("a", "Write ARCHIVE with FILE... as stored members");
  a->add_option("ARCHIVE", options->archive, "Archive to write")->required();
  a->add_option("FILE", options->files, "Files to store, in this order")->required();
  a->callback([options] { run_add(*options); });
}

}  // namespace packer
