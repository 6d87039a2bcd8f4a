// Peak memory of the stub: joins it with archives holding one stored member
// of 64 KB, 4 MB and 28 MB, runs each in a temporary folder and prints the
// child's peak resident size.  The expander's buffers are fixed, so the peak
// must stay under 4 MiB and must not grow with the member.
//
// Run: build/bin/stub_memory (exit code 1 when either holds no more).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expander/archive/writer.h"

namespace {

namespace fs = std::filesystem;

// The child's peak counts what it held at the fork, so the caller holds no
// archive in memory when it runs one.
int run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& drives, long& peak_kb) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!drives.empty()) setenv("DOSDRIVES", drives.c_str(), 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main() {
  const std::string bin = fs::canonical("/proc/self/exe").parent_path().string();
  const std::string root = (fs::temp_directory_path() / ("nev-stub-memory-" + std::to_string(getpid()))).string();
  fs::create_directories(root);
  int failures = 0;
  long first = 0;
  for (const std::size_t size : {std::size_t{65536}, std::size_t{4} << 20, std::size_t{28} << 20}) {
    const std::string folder = root + "/" + std::to_string(size);
    fs::create_directories(folder + "/c");
    {
      std::vector<std::uint8_t> data(size);
      std::uint32_t s = 7;
      for (auto& b : data) b = static_cast<std::uint8_t>((s = s * 1103515245u + 12345u) >> 24);
      archive::ArchiveWriter w;
      w.add_stored("MEMBER.BIN", data, {});
      w.add_end_marker();
      w.add_ext_end();
      std::ofstream(folder + "/archive", std::ios::binary)
          .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.bytes().size()));
    }
    long ignored = 0;
    if (run({bin + "/packer", "sfx", "--stub", bin + "/expander", "--name", "SFX.EXE", folder + "/archive",
             folder + "/SFX.EXE"},
            folder, "", ignored) != 0) {
      std::fprintf(stderr, "packer sfx failed\n");
      return 1;
    }
    long peak = 0;
    const int code = run({folder + "/SFX.EXE", "/W"}, folder + "/c", "A=" + folder + ";C=" + folder + "/c", peak);
    if (first == 0) first = peak;
    const bool ok = code == 0 && peak < 4096 && peak <= first + first / 10;
    failures += ok ? 0 : 1;
    std::printf("member %9zu bytes: exit %d, peak %5ld KiB (%.2f of the first)%s\n", size, code, peak,
                static_cast<double>(peak) / static_cast<double>(first), ok ? "" : "  <- too much");
  }
  fs::remove_all(root);
  return failures == 0 ? 0 : 1;
}
