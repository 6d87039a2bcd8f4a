// The commands this interpreter carries out, on DOS paths through the DOS
// stand-in.  Each gives the interpreter's exit code: 0 done, 1 failed.
#pragma once

#include <string_view>
#include <vector>
#include <string>

#include "host/dos/host_services.h"

namespace command {

// Where the messages go: the console, or nowhere ("> nul:").
class Messages {
 public:
  Messages(dos::Services& dos, bool quiet) : dos_(dos), quiet_(quiet) {}
  void line(std::string_view text);

 private:
  dos::Services& dos_;
  bool quiet_;
};

// COPY SOURCE TARGET: one file, its bytes, time stamp and permission bits.
// A TARGET that is a folder (or ends with "\" or ":") gets the source's name.
int copy_file(dos::HostServices& dos, const std::vector<std::string>& words, Messages& out);

// DEL PATH: one file.
int delete_file(dos::HostServices& dos, const std::vector<std::string>& words, Messages& out);

}  // namespace command
