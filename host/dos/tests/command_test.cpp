// The command interpreter, run as the installer runs it: through COMSPEC
// and the program runner, with the installer's own command tails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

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

// Runs `body` with the process's standard output in a file; gives what was
// written there.
std::string captured_output(const std::function<void()>& body, const std::string& file) {
  // Text still buffered from before would otherwise be written into the captured file.
  std::fflush(stdout);
  // The swap is made on descriptor 1 itself, so output that bypasses this process's stdio, such as
  // a child program's, is caught too.
  const int saved = ::dup(1);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, 1);
  ::close(fd);
  body();
  ::dup2(saved, 1);
  ::close(saved);
  return read_file(file);
}

// A: holds the archive, C: the target; B: is the build's program folder,
// which holds the interpreter.
class CommandInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_folder(tmp / "a");
    make_folder(tmp / "c");
    make_folder(tmp / "c/NEV");
    // The length is given because a plain C string would end at the zero byte after "MZ". The zero
    // and FFh bytes show whether a copy treats the data as binary.
    archive = std::string("MZ\0\x01 archive bytes \xFF", 20);
    // The file gets an unusual mode and an old modification time, so a copy that merely took the
    // defaults for a new file would be noticed.
    write_file(tmp / "a/FRNEV041.EXE", archive);
    ::chmod((tmp / "a/FRNEV041.EXE").c_str(), 0751);
    // Only the modification time is set; the access time is left as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, {773'000'000, 0}};
    ::utimensat(AT_FDCWD, (tmp / "a/FRNEV041.EXE").c_str(), times, 0);
    HostConfig config;
    config.drives = DriveMap::parse("A=" + (tmp / "a") + ";B=" + folder_of(COMMAND_COM) + ";C=" + (tmp / "c"));
    config.working_directory = tmp / "a";
    services = std::make_unique<HostServices>(std::move(config));
    programs = std::make_unique<ProgramServices>(*services);
    // Asked from the file system, so the tests do not depend on how the build folder's name looks
    // in DOS.
    interpreter = services->file_system().dos_path_of(COMMAND_COM).value;
  }

  // Runs the interpreter with `tail`; gives its exit code and output.
  std::pair<int, std::string> run(const std::string& tail) {
    // The output file lies beside the folders of A: and C:, not in them, and is emptied for each
    // run. A dos_error of 0 only says that the interpreter started; how the command went is in the
    // exit code.
    std::pair<int, std::string> result;
    result.second = captured_output([&] { programs->exec(interpreter, tail); }, tmp / "output");
    EXPECT_EQ(programs->dos_error(), kOk);
    result.first = programs->dos_exit_code();
    return result;
  }

  // Members are destroyed in reverse order: programs holds a reference to the services and goes
  // before them, and the folder goes last.
  TempFolder tmp;
  std::string archive;
  std::unique_ptr<HostServices> services;
  std::unique_ptr<ProgramServices> programs;
  std::string interpreter;
};

TEST_F(CommandInterpreterTest, CopyAsTheInstallerAsksForIt) {
  // The redirection is part of the tail, so the interpreter has to act on it; the empty output
  // below shows that it did.
  const auto [status, output] = run(" /c copy A:\\FRNEV041.EXE C:\\NEV\\FRNEV041.EXE > nul:");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "") << "the messages went to the null device";
  EXPECT_EQ(read_file(tmp / "c/NEV/FRNEV041.EXE"), archive);
  struct stat st;
  ASSERT_EQ(::stat((tmp / "c/NEV/FRNEV041.EXE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751u) << "permission bits kept, so the copy runs";
  EXPECT_EQ(st.st_mtime, 773'000'000) << "time stamp kept";
}

// Status 1 means that COPY or DEL was tried and failed, 2 that the command line was not accepted
// at all.
TEST_F(CommandInterpreterTest, CopyAndDeleteCases) {
  make_folder(tmp / "c/OTHER");
  struct Case {
    const char* name;
    std::string tail;
    int status;
    std::string output;      // expected in the output
    std::string made;        // a host file that must then hold the archive
  };
  // The order matters, as all cases share one set of folders: the second case makes the COPY.EXE
  // that "delete" removes, and the next one relies on its being gone. Copying onto itself names
  // the source as the made file, to prove that the archive survives.
  const std::vector<Case> cases = {
      {"into the root, two backslashes", "/c copy A:\\FRNEV041.EXE C:\\\\FRNEV041.EXE > nul:", 0, "", "c/FRNEV041.EXE"},
      {"messages without redirection", "/c copy a:\\frnev041.exe c:\\nev\\COPY.EXE", 0, "        1 file(s) copied\r\n", "c/NEV/COPY.EXE"},
      {"into a folder", "/C COPY A:\\FRNEV041.EXE C:\\OTHER>NUL", 0, "", "c/OTHER/FRNEV041.EXE"},
      {"missing source", "/c copy A:\\NONE.EXE C:\\X.EXE", 1, "File not found - A:\\NONE.EXE", ""},
      {"target folder missing", "/c copy A:\\FRNEV041.EXE C:\\NONE\\X.EXE", 1, "Path not found", ""},
      {"onto itself", "/c copy A:\\FRNEV041.EXE a:\\frnev041.exe", 1, "File cannot be copied onto itself", "a/FRNEV041.EXE"},
      {"one operand", "/c copy A:\\FRNEV041.EXE", 1, "Required parameter missing", ""},
      {"wildcards", "/c copy A:\\*.EXE C:\\", 1, "not carried out", ""},
      {"unknown switch", "/c copy /Z A:\\FRNEV041.EXE C:\\X", 1, "Invalid switch - /Z", ""},
      {"delete", "/c del C:\\NEV\\COPY.EXE", 0, "", ""},
      {"delete a missing file", "/c del C:\\NEV\\COPY.EXE", 1, "File not found", ""},
      {"delete on an unmapped drive", "/c del Q:\\X", 1, "Invalid drive", ""},
      {"another command", "/c dir", 2, "Bad command or file name - dir", ""},
      {"no /c", " copy A:\\FRNEV041.EXE C:\\X", 2, "only /C COPY", ""},
      {"redirection to a file", "/c copy A:\\FRNEV041.EXE C:\\X > C:\\LOG", 2, "Redirection", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [status, output] = run(c.tail);
    EXPECT_EQ(status, c.status);
    // An empty expectation demands complete silence, while any other text only has to occur
    // somewhere in the output.
    if (c.output.empty()) {
      EXPECT_EQ(output, "");
    } else {
      EXPECT_NE(output.find(c.output), std::string::npos) << output;
    }
    if (!c.made.empty()) {
      EXPECT_EQ(read_file(tmp / c.made), archive);
    }
  }
  // The first is gone through the delete. The others must not appear, because a missing source, a
  // bad switch, a missing /C or a refused redirection may leave no target behind.
  EXPECT_FALSE(test_support::exists(tmp / "c/NEV/COPY.EXE"));
  EXPECT_FALSE(test_support::exists(tmp / "c/X.EXE"));
  EXPECT_FALSE(test_support::exists(tmp / "c/X"));
}

TEST_F(CommandInterpreterTest, DeleteAsTheInstallerAsksForIt) {
  // Asserted, since without the copy there would be nothing to delete.
  ASSERT_EQ(run(" /c copy A:\\FRNEV041.EXE C:\\NEV\\FRNEV041.EXE > nul:").first, 0);
  const auto [status, output] = run("/c del C:\\NEV\\FRNEV041.EXE");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(test_support::exists(tmp / "c/NEV/FRNEV041.EXE"));
  // Only the copy is deleted; the original on A: stays.
  EXPECT_TRUE(test_support::exists(tmp / "a/FRNEV041.EXE"));
}

// COMSPEC names the interpreter by its DOS path when the host has none; a
// user's COMSPEC stays as it is.
TEST(ComspecTest, DefaultNamesTheInterpreter) {
  TempFolder tmp;
  const std::string probe = DOS_PROBE;
  // P: maps this one folder, so the default can read P:\COMMAND.COM only if the interpreter lies
  // beside the probe.
  ASSERT_EQ(folder_of(probe), folder_of(COMMAND_COM)) << "the build puts both in one folder";
  HostConfig config;
  config.drives = DriveMap::parse("C=" + tmp.path() + ";P=" + folder_of(probe));
  config.working_directory = tmp.path();
  HostServices services(std::move(config));
  // The added 1 skips the slash between folder and file name.
  const std::string path = "P:\\" + probe.substr(folder_of(probe).size() + 1);
  const char* saved = std::getenv("COMSPEC");
  // The text is copied because changing the variable may invalidate the pointer from getenv.
  // Afterwards saved serves only to tell an unset variable from an empty one.
  const std::string before = saved ? saved : "";
  // The empty entry stands for a host without COMSPEC, where the default must appear.
  for (const std::string user : {"", "C:\\MINE.COM"}) {
    if (user.empty()) {
      ::unsetenv("COMSPEC");
    } else {
      ::setenv("COMSPEC", user.c_str(), 1);
    }
    ASSERT_EQ(services.exec(path, " report"), kOk);
    // The report is found here because the working directory, and with it C:, is the temporary
    // folder.
    const std::string report = read_file(tmp / "REPORT.TXT");
    // The line breaks on both sides make the value match a whole line, not a part of a longer
    // path.
    EXPECT_NE(report.find("\n" + (user.empty() ? std::string("P:\\COMMAND.COM") : user) + "\n"),
              std::string::npos)
        << report;
  }
  if (saved) {
    ::setenv("COMSPEC", before.c_str(), 1);
  } else {
    ::unsetenv("COMSPEC");
  }
}

}  // namespace
}  // namespace dos
