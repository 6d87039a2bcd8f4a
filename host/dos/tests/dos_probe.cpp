// A program for the runner's tests.  Started through the DOS services, it
// does what the first word of its tail says:
//   report   writes REPORT.TXT in its current directory: the tail in
//            brackets, its own path, the current drive and directory, the
//            current directory of E:, the drive map, COMSPEC, one item a
//            line
//   exit N   ends with exit code N
//   signal   ends by SIGTERM
//   break    sends the parent a Ctrl-C (SIGINT), then ends normally
//   sleep    writes its process id to SLEEPER.PID in its current directory,
//            then sleeps for 20 seconds and ends normally
//   run PATH WORDS...  runs the program PATH with the tail " WORDS..." and
//            ends with its exit code; when a signal ends it while it waits,
//            its break hook writes HOOK.TXT in the current directory first
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/dos/host_services.h"

int main(int argc, char** argv) {
  if (!dos::initialise(argc, argv)) return 1;
  dos::HostServices& services = dos::host();
  const std::string tail = services.command_tail();
  const auto start = tail.find_first_not_of(' ');
  const std::string word = start == std::string::npos ? "" : tail.substr(start, tail.find(' ', start) - start);
  if (word == "exit") return std::atoi(tail.c_str() + tail.find("exit") + 4);
  if (word == "signal") ::raise(SIGTERM);
  if (word == "break") {
    ::kill(::getppid(), SIGINT);
    return 0;
  }
  if (word == "sleep") {
    const std::string pid = std::to_string(::getpid());
    const auto file = services.create("SLEEPER.PID", 0);
    if (!file.ok()) return 101;
    services.write(file.value, pid.data(), static_cast<std::uint16_t>(pid.size()));
    services.close(file.value);
    for (unsigned left = 20; left > 0;) left = ::sleep(left);
    return 0;
  }
  if (word == "run") {
    dos::set_break_hook([] {
      const int fd = ::open("HOOK.TXT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    });
    const std::string rest = tail.substr(tail.find("run") + 3);
    const auto path_at = rest.find_first_not_of(' ');
    const auto path_end = rest.find(' ', path_at);
    const std::string path = rest.substr(path_at, path_end - path_at);
    const std::string words = path_end == std::string::npos ? "" : rest.substr(path_end);
    if (services.exec(path, words) != dos::kOk) return 102;
    return services.exit_status() & 0xFF;
  }
  if (word != "report") return 100;
  const std::uint8_t drive = services.current_drive();
  std::string text = "[" + tail + "]\n";
  text += services.own_path().value + "\n";
  text += std::string{static_cast<char>('A' + drive), ':', '\\'} + services.current_directory(drive).value + "\n";
  text += services.current_directory(4).value + "\n";
  text += services.file_system().drives().setting() + "\n";
  text += services.environment("COMSPEC") + "\n";
  const auto file = services.create("REPORT.TXT", 0);
  if (!file.ok()) return 101;
  services.write(file.value, text.data(), static_cast<std::uint16_t>(text.size()));
  services.close(file.value);
  return 0;
}
