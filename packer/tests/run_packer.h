// Runs a program as a child process with standard input given and standard
// output and standard error collected apart; and a temporary folder.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace packer_test {

struct Ran {
  int code = -1;    // exit code, or -1 when the child did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

Ran run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
        const std::string& cwd = "", const std::vector<std::pair<std::string, std::string>>& env = {},
        std::atomic<int>* child_pid = nullptr);  // set to the child's process id once it runs

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace packer_test
