/*
 * Runs a program with scripted input, gathering its standard output and exit code, and makes
 * temporary folders that are removed with their object. The parent sends all the input, reads
 * output until the pipe closes, and only then waits for the child.
 */
#include "expander/tests/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace expander_test {

ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::string& cwd, const std::string& input) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    // Were this write end left open here, the child would never see its input end.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // Changes only the child's copy of the environment, replacing inherited values of the same
    // name.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }
  close(in[0]);
  // While the parent held this end, the read loop below would never reach end of file.
  close(out[1]);
  // The scripted keys are few: they fit in the pipe at once.
  if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("write to child");
  }
  close(in[1]);
  ChildResult result;
  char block[4096];
  ssize_t n;
  while ((n = read(out[0], block, sizeof block)) > 0) result.out.append(block, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Exit status 3 gives 3; death by a signal gives -1.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nev-expander-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace expander_test
