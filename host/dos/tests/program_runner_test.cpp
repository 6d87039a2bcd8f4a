// Running programs: real child processes started through the DOS paths,
// with the exact tail, the parent's drives and directories, and the exit
// status and start errors the installer reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/dos/host_services.h"
#include "host/dos/program_services.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace dos {
namespace {

using test_support::TempFolder;
using test_support::make_folder;
using test_support::read_file;
using test_support::write_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// C: is a temporary folder, P: the folder that holds the probe program.
class ProgramRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_folder(tmp / "c");
    make_folder(tmp / "c/WORK");
    make_folder(tmp / "e");
    make_folder(tmp / "e/DEEP");
    HostConfig config;
    config.drives = DriveMap::parse("C=" + (tmp / "c") + ";E=" + (tmp / "e") + ";P=" + folder_of(DOS_PROBE));
    config.working_directory = tmp / "c";
    services = std::make_unique<HostServices>(std::move(config));
    programs = std::make_unique<ProgramServices>(*services);
  }

  std::vector<std::string> report(const std::string& folder) { return lines_of(read_file(tmp / folder + "/REPORT.TXT")); }

  const std::string probe = "P:\\" + std::string(DOS_PROBE).substr(folder_of(DOS_PROBE).size() + 1);
  TempFolder tmp;
  std::unique_ptr<HostServices> services;
  std::unique_ptr<ProgramServices> programs;
};

TEST_F(ProgramRunnerTest, ChildGetsTheExactTailAndTheParentsDrives) {
  ASSERT_EQ(services->change_directory("E:\\DEEP"), kOk);
  ASSERT_EQ(services->change_directory("C:\\work"), kOk);
  std::string lower = probe;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  programs->exec(lower, " report  /WA\tx ");
  ASSERT_EQ(programs->dos_error(), kOk);
  EXPECT_EQ(programs->dos_exit_code(), 0);
  const auto lines = report("c/WORK");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "[ report  /WA\tx ]");
  EXPECT_EQ(lines[1], probe) << "the full path, names as they stand";
  EXPECT_EQ(lines[2], "C:\\WORK");
  EXPECT_EQ(lines[3], "DEEP");
  EXPECT_EQ(lines[4], services->file_system().drives().setting());
}

TEST_F(ProgramRunnerTest, PathAndTailAreCutAsOnDos) {
  // A copy of the probe whose DOS path is exactly 79 characters long.
  const std::string folder(79 - 3 - 1 - 5, 'F');
  make_folder(tmp / "c" + "/" + folder);
  const std::string copy = tmp / "c" + "/" + folder + "/PROBE";
  write_file(copy, read_file(DOS_PROBE));
  ::chmod(copy.c_str(), 0755);
  const std::string path = "C:\\" + folder + "\\PROBE";
  ASSERT_EQ(path.size(), kMaxProgramPath);
  ASSERT_EQ(services->change_directory("C:\\WORK"), kOk);
  programs->exec(path + ".EXE", " report " + std::string(200, 'x'));
  ASSERT_EQ(programs->dos_error(), kOk);
  const auto lines = report("c/WORK");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].size(), kMaxCommandTail + 2);
}

TEST_F(ProgramRunnerTest, ExitStatusAndStartErrors) {
  write_file(tmp / "c/PLAIN.TXT", "not a program");
  write_file(tmp / "c/JUNK.EXE", "MZ this is no host program");
  ::chmod((tmp / "c/JUNK.EXE").c_str(), 0755);
  struct Case {
    const char* name;
    std::string path;
    std::string tail;
    std::uint16_t error;
    std::uint16_t status;
  };
  const std::vector<Case> cases = {
      {"normal end", probe, " exit 3", kOk, 0x0003},
      {"exit code in the low byte", probe, " exit 255", kOk, 0x00FF},
      {"ended by a signal", probe, " signal", kOk, 0x0100 | SIGTERM},
      {"missing program keeps the last status", "C:\\NONE.EXE", "", kFileNotFound, 0x0100 | SIGTERM},
      {"missing folder", "C:\\NONE\\X.EXE", "", kPathNotFound, 0x0100 | SIGTERM},
      {"unmapped drive", "K:\\X.EXE", "", kInvalidDrive, 0x0100 | SIGTERM},
      {"not executable", "C:\\PLAIN.TXT", "", kAccessDenied, 0x0100 | SIGTERM},
      {"no host program", "C:\\JUNK.EXE", "", kInvalidFormat, 0x0100 | SIGTERM},
      {"a folder", "C:\\WORK", "", kFileNotFound, 0x0100 | SIGTERM},
      {"normal end again", probe, " exit 0", kOk, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    programs->exec(c.path, c.tail);
    EXPECT_EQ(programs->dos_error(), c.error);
    EXPECT_EQ(programs->dos_exit_code(), c.status);
  }
}

TEST_F(ProgramRunnerTest, CtrlCWhileWaitingEndsTheProgramWith255) {
  EXPECT_EXIT(
      {
        set_break_hook([] { std::fputs("terminal restored\n", stderr); });
        programs->exec(probe, " break");
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "terminal restored");
}

// Whether the process has ended (gone, or a zombie that nobody has
// reaped yet), waiting up to three seconds for it.
bool ends_soon(pid_t pid) {
  for (int tenth = 0; tenth < 30; ++tenth) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat == "<absent>") return true;
    const auto close = stat.rfind(')');
    if (close != std::string::npos && stat.compare(close + 1, 3, " Z ") == 0) return true;
    ::usleep(100000);
  }
  return false;
}

// A program that waits for a child and is ended by a signal ends the child
// too: SIGTERM, SIGHUP and a SIGINT sent to it alone are passed on, the
// program waits for the child, puts the terminal back (its break hook) and
// ends as the signal says; killed outright, its child is ended by the
// kernel.  Real processes: the probe runs the probe, which sleeps.
TEST_F(ProgramRunnerTest, AnEndingSignalEndsTheChildToo) {
  struct Case {
    int signal;
    int parent_code;    // exit code, or -1 when the signal itself ends it
    bool hook;          // the break hook ran
  };
  const std::vector<Case> cases = {
      {SIGTERM, -1, true},
      {SIGHUP, -1, true},
      {SIGINT, 255, true},
      {SIGKILL, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    std::remove((tmp / "c/SLEEPER.PID").c_str());
    std::remove((tmp / "c/HOOK.TXT").c_str());
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      ::setenv("DOSDRIVES", ("C=" + (tmp / "c") + ";P=" + folder_of(DOS_PROBE)).c_str(), 1);
      if (::chdir((tmp / "c").c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(DOS_PROBE, DOS_PROBE, "run", probe.c_str(), "sleep", nullptr);
      ::_exit(127);
    }
    pid_t sleeper = 0;
    for (int tenth = 0; tenth < 100 && sleeper == 0; ++tenth) {
      const std::string pid = read_file(tmp / "c/SLEEPER.PID");
      if (pid != "<absent>" && !pid.empty()) {
        sleeper = static_cast<pid_t>(std::stol(pid));
      } else {
        ::usleep(50000);
      }
    }
    ASSERT_NE(sleeper, 0) << "the child never ran";
    ::kill(parent, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    if (c.parent_code < 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.parent_code) << "status " << status;
    }
    EXPECT_EQ(test_support::exists(tmp / "c/HOOK.TXT"), c.hook);
    EXPECT_TRUE(ends_soon(sleeper)) << "the child outlived its parent";
    if (!ends_soon(sleeper)) ::kill(sleeper, SIGKILL);
  }
}

TEST_F(ProgramRunnerTest, DirectoryOperationsLeaveAPendingResult) {
  make_folder(tmp / "locked");
  HostConfig config;
  config.drives = DriveMap::parse("C=" + (tmp / "c") + ";D=" + (tmp / "gone"));
  config.working_directory = tmp / "c";
  HostServices machine(std::move(config));
  ProgramServices run(machine);

  run.change_directory("Q:\\");
  EXPECT_EQ(run.io_result(), kInvalidDrive);
  EXPECT_EQ(run.io_result(), kOk) << "read and cleared";
  run.change_directory("D:\\");
  EXPECT_EQ(run.io_result(), kDriveNotReady);
  run.change_directory("C:\\");
  EXPECT_EQ(run.io_result(), kOk);
  EXPECT_EQ(machine.current_drive(), 2);

  run.change_directory("NEV");
  run.make_directory("NEV");  // skipped: a result is pending
  EXPECT_FALSE(test_support::exists(tmp / "c/NEV"));
  EXPECT_EQ(run.io_result(), kPathNotFound);
  run.make_directory("NEV");
  run.change_directory("NEV");
  EXPECT_EQ(run.io_result(), kOk);
  EXPECT_EQ(machine.current_directory(2).value, "NEV");

  run.make_directory("ONE\\TWO");
  EXPECT_EQ(run.io_result(), kPathNotFound);
  run.change_directory("");
  EXPECT_EQ(run.io_result(), kOk);
  run.change_directory("C:");
  EXPECT_EQ(run.io_result(), kOk);
  EXPECT_EQ(machine.current_directory(2).value, "NEV");
  EXPECT_TRUE(run.get_file_attributes("\\NEV").ok());
}

}  // namespace
}  // namespace dos
