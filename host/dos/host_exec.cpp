// Running a program: the DOS path is mapped to its host file, which runs as
// a child process in the host folder of the current directory, with the
// drive map, the current drive and directories, the exact command tail and
// the DOS path it was run by in its environment; the parent waits for it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

volatile std::sig_atomic_t break_seen = 0;

void note_break(int) { break_seen = 1; }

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

  // A Ctrl-C while the child runs reaches the child as well; the parent
  // notes it and acts on it once the child has ended.
  struct sigaction on_break {}, saved_break {};
  on_break.sa_handler = note_break;
  sigemptyset(&on_break.sa_mask);
  break_seen = 0;
  ::sigaction(SIGINT, &on_break, &saved_break);

  const pid_t child = ::fork();
  if (child == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(SIGINT, &plain, nullptr);
    ::sigaction(SIGQUIT, &plain, nullptr);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
      // Stay where the parent is; the program still gets its DOS state.
    }
    ::execve(argv[0], argv.data(), envp.data());
    const int err = errno;
    while (::write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    ::sigaction(SIGINT, &saved_break, nullptr);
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
  ::sigaction(SIGINT, &saved_break, nullptr);

  std::uint16_t result = kOk;
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    result = start_error(exec_error);  // the program never ran
  } else if (WIFEXITED(status)) {
    exit_status_ = static_cast<std::uint16_t>(kEndedNormally << 8 | (WEXITSTATUS(status) & 0xFF));
  } else if (WIFSIGNALED(status)) {
    exit_status_ = static_cast<std::uint16_t>(kEndedByBreak << 8 | (WTERMSIG(status) & 0xFF));
  }
  if (break_seen) {
    if (const BreakHook hook = detail::current_break_hook()) hook();
    console_.flush();
    std::exit(255);
  }
  return result;
}

}  // namespace dos
