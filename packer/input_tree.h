// The files that packer a is given: each file as itself, each folder with
// everything below it, in a stable order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packer {

struct InputFile {
  std::string host_path;
  std::string name;         // the 8.3 member name, upper case
  std::string stored_path;  // with paths: the folder below the one added, "SUB\DEEP\"; "" at the top
};

struct InputOptions {
  bool with_paths = false;
  // A file (by device and inode) that is never taken in: the archive being
  // replaced, when it lies inside a folder that is added.
  bool exclude_valid = false;
  std::uint64_t exclude_device = 0;
  std::uint64_t exclude_inode = 0;
};

// Walks paths in the order given; a folder's entries go in byte order of
// their names, a subfolder at its place among them.  Links to files are
// followed; links to folders and anything else but files and folders are
// passed over with a line in warnings.  Throws, naming the file, for a path
// that does not exist or cannot be read, and for a name (of a file, or with
// paths of a folder) that does not fit 8.3 or a stored path that would be
// longer than the expander keeps.
std::vector<InputFile> collect_inputs(const std::vector<std::string>& paths, const InputOptions& options,
                                      std::vector<std::string>& warnings);

}  // namespace packer
