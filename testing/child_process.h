// Runs a program as a child process: standard input given as a text,
// standard output and standard error collected apart, and how it ended.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ChildResult {
  int code = -1;   // exit code, or -1 when the child did not exit normally
  int signal = 0;  // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `cwd` (the test's own folder when empty),
// with `env` added to the test's environment.  `child_pid`, when given, is
// set to the child's process id once it runs.
ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::string& cwd = "",
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      std::atomic<int>* child_pid = nullptr);

}  // namespace test_support
