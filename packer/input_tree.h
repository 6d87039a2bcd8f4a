// The files that packer a is given: each file as itself, each folder with
// everything below it, in a stable order, with the member names and stored
// paths they will have.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace packer {

struct InputFile {
  std::string host_path;    // relative to the folder the paths are read in, or absolute
  std::string shown_path;   // for messages: with that folder in front
  bool via_link = false;    // found as a symbolic link to a file in a folder
  std::uint64_t size = 0;   // when the folders were read
  std::string name;         // the 8.3 member name, upper case
  std::string stored_path;  // with paths: "SUB\DEEP\"; "" at the top and without paths
};

struct InputOptions {
  // Store each member's path as given on the command line (with the
  // folders below a folder given), less a leading "/" and ".." parts.
  bool with_paths = false;
  // Make short names for names that do not fit 8.3, instead of refusing.
  bool dos_names = false;
  int base = AT_FDCWD;     // the folder the paths are read in
  std::string base_shown;  // its path, "" for the current folder
  // A file (by device and inode) that is never taken in: the archive being
  // replaced.
  bool exclude_valid = false;
  std::uint64_t exclude_device = 0;
  std::uint64_t exclude_inode = 0;
};

struct Inputs {
  std::vector<InputFile> files;
  std::vector<std::string> warnings;  // what was passed over, and why
  // Names made for DOS: "SUB\LONGNA~1.TXT  <-  src/sub/long-name.txt".
  std::vector<std::string> names_made;
};

// Walks paths in the order given; a folder's entries go in byte order of
// their names, a subfolder at its place among them.  Links to files are
// followed; links to folders and anything else but files and folders are
// passed over with a warning.  Throws, naming the file, for a path that does
// not exist, cannot be read or is no file or folder, and, listing them all
// in one message, for the names (of files, and with paths of folders) that
// do not fit 8.3 when no names are to be made, and stored paths longer than
// the expander keeps.
Inputs collect_inputs(const std::vector<std::string>& paths, const InputOptions& options);

}  // namespace packer
