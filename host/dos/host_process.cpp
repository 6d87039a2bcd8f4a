// Setting up the host services of this process: the settings from the
// environment and arguments, the command tail, the default COMSPEC.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/dos/host_services.h"

#ifndef NEV_COMMAND_DIR
#define NEV_COMMAND_DIR ""
#endif

namespace dos {
namespace {

std::string_view getenv_or(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

// The folder for C:: $HOME when it names a folder from the root, else the
// home folder of the user's account; empty, leaving C: unmapped, when
// neither is known.  Never "/" by default: a program started without a
// home would otherwise install into the root of the system.
std::string home_folder() {
  const std::string_view home = getenv_or("HOME", "");
  if (!home.empty() && home.front() == '/') return std::string(home);
  const passwd* account = getpwuid(getuid());
  if (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/' && account->pw_dir[1] != '\0') {
    return account->pw_dir;
  }
  return {};
}

// A "<pid>:<text>" value that the parent set for this process: its text,
// when the pid is the parent's; the variable goes either way, so that no
// later program mistakes it for its own.
std::string take_from_parent(const char* name, bool& found) {
  found = false;
  const char* value = std::getenv(name);
  if (!value) return {};
  std::string text = value;
  ::unsetenv(name);
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  char* end = nullptr;
  const long pid = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + colon || pid != static_cast<long>(::getppid())) return {};
  found = true;
  return text.substr(colon + 1);
}

#ifndef NEV_DOS_BOUND_TO_HOST
std::vector<std::string> own_command_line() {
  std::vector<std::string> words;
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return words;
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}
#endif

#ifndef NEV_DOS_BOUND_TO_HOST
constexpr const char* kInterpreterName = "COMMAND.COM";

// The interpreter beside the running program (on the distribution disk),
// else the one this build made.  (The stub runs no programs, and names no
// interpreter.)
void set_default_comspec(const HostServices& services, const std::string& program_folder) {
  if (std::getenv("COMSPEC")) return;
  for (const std::string& folder : {program_folder, std::string(NEV_COMMAND_DIR)}) {
    if (folder.empty()) continue;
    const std::string file = folder + "/" + kInterpreterName;
    if (::access(file.c_str(), X_OK) != 0) continue;
    const auto path = services.file_system().dos_path_of(file);
    if (path.ok()) {
      ::setenv("COMSPEC", path.value.c_str(), 0);
      return;
    }
  }
}
#endif

HostServices* instance = nullptr;
BreakHook break_hook = nullptr;

// The services object is not deleted at exit, so its destructor cannot flush the console; this
// handler does it instead.
void flush_at_exit() {
  if (instance) instance->flush_console();
}

}  // namespace

std::uint16_t parse_memory_setting(std::string_view text) {
  std::uint32_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The cap keeps value * 10 within 32 bits however many digits follow, and leaves room for the
    // factor of 64 below.
    value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(text[i] - '0'), 0x100000);
  }
  if (i == 0) return MemoryArena::kDefaultProgramParagraphs;
  if (i + 1 == text.size() && (text[i] == 'K' || text[i] == 'k')) {
    value *= 64;  // paragraphs in a KB
  } else if (i != text.size()) {
    return MemoryArena::kDefaultProgramParagraphs;
  }
  // "600K" gives 600 * 64 = 38400; "2000K" gives 128000 and is held to 65535, the largest 16-bit
  // count.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}

HostConfig HostConfig::from_process(int argc, const char* const* argv) {
  HostConfig config;
  config.program_file = real_path("/proc/self/exe");
  config.drives = DriveMap::defaults(folder_of(config.program_file), home_folder());
  if (const char* drives = std::getenv("DOSDRIVES")) config.refused = config.drives.overlay(drives);
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) config.working_directory = cwd;
  config.current = getenv_or("DOSCURRENT", "");

  bool passed = false;
  config.command_tail = take_from_parent("DOSTAIL", passed);
  if (!passed) {
    // Started from a shell: a blank, then the arguments joined by blanks.
    for (int i = 1; i < argc; ++i) {
      config.command_tail += ' ';
      config.command_tail += argv[i];
    }
  }
  config.program_dos_path = take_from_parent("DOSPROGRAM", passed);

  config.memory_paragraphs = parse_memory_setting(getenv_or("DOSMEMORY", ""));
  config.raw_console = getenv_or("DOSRAWCONSOLE", "") == "1";
  return config;
}

bool initialise(int argc, const char* const* argv) {
  if (instance) return true;
  HostConfig config = HostConfig::from_process(argc, argv);
  if (!config.refused.empty()) {
    std::string line = program_invocation_short_name;
    line += ": ";
    line += config.refused;
    line += '\n';
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    return false;
  }
#ifndef NEV_DOS_BOUND_TO_HOST
  const std::string program_folder = folder_of(config.program_file);
  instance = new HostServices(std::move(config));
  set_default_comspec(*instance, program_folder);
#else
  instance = new HostServices(std::move(config));
#endif
  std::atexit(flush_at_exit);
  return true;
}

HostServices& host() {
#ifndef NEV_DOS_BOUND_TO_HOST
  // (The stub's main sets its services up before anything asks for them.)
  if (!instance) {
    const auto words = own_command_line();
    std::vector<const char*> argv;
    for (const auto& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    if (!initialise(static_cast<int>(words.size()), argv.data())) std::exit(1);
  }
#endif
  return *instance;
}

void set_break_hook(BreakHook hook) { break_hook = hook; }

namespace detail {
// Null until set_break_hook() has stored a hook, so a caller has to test it.
BreakHook current_break_hook() { return break_hook; }
}  // namespace detail

}  // namespace dos
