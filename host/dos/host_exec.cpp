// Running a program: the DOS path is mapped to its host file, which runs as
// a child process in the host folder of the current directory, with the
// drive map, the current drive and directories, the exact command tail and
// the DOS path it was run by in its environment; the parent waits for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "host/dos/host_errors.h"
#include "host/dos/host_services.h"

extern char** environ;

namespace dos {
namespace detail {
BreakHook current_break_hook();
}  // namespace detail

namespace {

// The signals that end a program while it waits for a child: the child is
// ended with it rather than left running alone.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t ending_signal = 0;  // the first one that came
volatile pid_t running_child = 0;

// A signal sent to this program alone goes on to the child.  One the
// terminal raised (Ctrl-C, a hang-up) has reached the whole foreground
// process group, the child too, and is not sent twice.
void pass_on(int signal_number, siginfo_t* info, void*) {
  if (ending_signal == 0) ending_signal = signal_number;
  const bool from_a_process = info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE);
  if (from_a_process && running_child > 0) ::kill(running_child, signal_number);
}

// The handlers in force while a child runs, and the program's own again.
class PassOnSignals {
 public:
  PassOnSignals() {
    struct sigaction action {};
    action.sa_sigaction = pass_on;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    ending_signal = 0;
    running_child = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      // A signal the program ignores (started under nohup) stays ignored.
      ::sigaction(kEndingSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
  ~PassOnSignals() { put_back(); }
  void put_back() {
    running_child = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &saved_[i], nullptr);
    }
  }
  // What the child starts with: the default action, or ignored where the
  // program found the signal ignored.
  void child_defaults() const {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction plain {};
      plain.sa_handler = saved_[i].sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL;
      sigemptyset(&plain.sa_mask);
      ::sigaction(kEndingSignals[i], &plain, nullptr);
    }
  }

 private:
  struct sigaction saved_[std::size(kEndingSignals)] {};
};

// Blocks the ending signals for the life of the object (around the fork,
// so that none finds the child's pid unset).
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~BlockedSignals() { unblock(); }
  void unblock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_{};
};

bool is_stand_in_variable(std::string_view entry) {
  for (const std::string_view name : {"DOSDRIVES=", "DOSCURRENT=", "DOSTAIL=", "DOSPROGRAM="}) {
    if (entry.substr(0, name.size()) == name) return true;
  }
  return false;
}

// The host's arguments for a program that reads no DOS tail: its words.
std::vector<std::string> words_of(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= ' ') ++i;
    const std::size_t start = i;
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) > ' ') ++i;
    if (i > start) words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

std::uint16_t start_error(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case ENOEXEC:
      return kInvalidFormat;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return kInsufficientMemory;
    default:
      return kAccessDenied;
  }
}

}  // namespace

std::uint16_t HostServices::exec(std::string_view path, std::string_view tail) {
  path = path.substr(0, kMaxProgramPath);
  path = path.substr(0, path.find('\0'));
  tail = tail.substr(0, kMaxCommandTail);
  const auto resolved = files_.resolve(path);
  if (!resolved.ok()) return resolved.error;
  if (!resolved.value.exists) return kFileNotFound;
  struct stat st;
  if (::stat(resolved.value.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return kFileNotFound;

  // Everything is built before the fork: the child only changes folder and
  // runs the program.
  std::string dos_path{static_cast<char>('A' + resolved.value.drive), ':'};
  for (const auto& name : resolved.value.names) dos_path += "\\" + name;
  if (resolved.value.names.empty()) dos_path += '\\';
  const std::string pid = std::to_string(::getpid());
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    if (!is_stand_in_variable(*entry)) variables.emplace_back(*entry);
  }
  variables.push_back("DOSDRIVES=" + files_.drives().setting());
  variables.push_back("DOSCURRENT=" + files_.current_setting());
  variables.push_back("DOSTAIL=" + pid + ":" + std::string(tail));
  variables.push_back("DOSPROGRAM=" + pid + ":" + dos_path);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = words_of(tail);
  words.insert(words.begin(), resolved.value.host);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string folder = files_.current_host_folder();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return kTooManyOpenFiles;
  // What this program wrote comes before what the child writes.
  console_.flush();
  std::fflush(nullptr);

  // An ending signal while the child runs reaches the child as well; the
  // parent notes it, waits for the child and acts on it once the child has
  // ended.  The child ends if the parent dies outright (SIGKILL): the
  // kernel sends it SIGTERM, which lets it clean up as for any SIGTERM.
  BlockedSignals blocked;
  PassOnSignals passing;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    passing.child_defaults();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(SIGQUIT, &plain, nullptr);
    blocked.unblock();
    // A parent that died before the request took effect is not waited for.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
      // Stay where the parent is; the program still gets its DOS state.
    }
    ::execve(argv[0], argv.data(), envp.data());
    const int err = errno;
    while (::write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  running_child = child;
  blocked.unblock();
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return kInsufficientMemory;
  }

  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  passing.put_back();
  const int ended_by = ending_signal;

  std::uint16_t result = kOk;
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    result = start_error(exec_error);  // the program never ran
  } else if (WIFEXITED(status)) {
    exit_status_ = static_cast<std::uint16_t>(kEndedNormally << 8 | (WEXITSTATUS(status) & 0xFF));
  } else if (WIFSIGNALED(status)) {
    exit_status_ = static_cast<std::uint16_t>(kEndedByBreak << 8 | (WTERMSIG(status) & 0xFF));
  }
  if (ended_by != 0) {
    // The terminal is put back first; then a Ctrl-C ends the program with
    // exit code 255, as DOS ends a program on Ctrl-C, and SIGTERM or SIGHUP
    // by its own handler for that signal, or the default action.
    if (const BreakHook hook = detail::current_break_hook()) hook();
    console_.flush();
    if (ended_by == SIGINT) std::exit(255);
    ::raise(ended_by);
    ::signal(ended_by, SIG_DFL);
    ::raise(ended_by);
    std::exit(128 + ended_by);
  }
  return result;
}

}  // namespace dos
