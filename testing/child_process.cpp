/*
 * Forks and executes a program with its three standard streams on pipes, then feeds the input and
 * drains both outputs from one poll loop. The loop ends when both output pipes have closed, and
 * only then is the child waited for and its status decoded. A grandchild that inherits an output
 * and keeps it open therefore delays the return.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace test_support {

ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::string& cwd,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      std::atomic<int>* child_pid) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Left open here, the child's own copy of in[1] would keep it from ever seeing end of file on
    // its input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails, so the caller sees 127, or 126 for a failed chdir, as an
    // ordinary exit code.
    _exit(127);
  }
  if (child_pid != nullptr) child_pid->store(pid);
  // While the parent held a write end of out or err, read would never give 0 and the loop would
  // not end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Input, output and error are served as each is ready, so that a child
  // that writes much before it reads cannot block on a full pipe.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  ChildResult r;
  std::size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open_outputs = 2;
  while (open_outputs > 0) {
    // The input pipe comes last so that a count of 2 leaves it out once closed; poll skips an
    // output whose fd is -1.
    poll(fds, in[1] >= 0 ? 3 : 2, -1);
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char block[65536];
      const ssize_t n = read(fds[k].fd, block, sizeof block);
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_outputs;
      } else {
        (k == 0 ? r.out : r.err).append(block, static_cast<std::size_t>(n));
      }
    }
    if (in[1] >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  // Still open if the child closed both outputs before taking all its input; closing before
  // waitpid lets a child still reading reach end of file.
  if (in[1] >= 0) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

}  // namespace test_support
