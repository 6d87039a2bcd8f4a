// Runs a program as a child process in a folder of its own, with some
// environment variables set, standard input given as a text and standard
// output collected.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace expander_test {

struct ChildResult {
  std::string out;
  int code = -1;  // exit code, or -1 when the child did not exit normally
};

ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::string& cwd, const std::string& input);

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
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

}  // namespace expander_test
