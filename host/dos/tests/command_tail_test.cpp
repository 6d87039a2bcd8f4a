// The command tail and the other settings a program takes from its process.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/dos/host_services.h"

namespace dos {
namespace {

// Sets variables for one scope. The destructor clears the fixed list below, whichever were set,
// and does not bring back earlier values; a new setting used in these tests must be added to that
// list.
struct Environment {
  explicit Environment(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) ::setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    for (const char* name : {"DOSTAIL", "DOSPROGRAM", "DOSMEMORY", "DOSRAWCONSOLE", "DOSDRIVES"}) {
      ::unsetenv(name);
    }
  }
};

TEST(CommandTailTest, FromAShellTheArgumentsJoinedByBlanks) {
  struct Case {
    std::vector<const char*> argv;
    std::string tail;
  };
  // The program name is left out and a blank goes before each argument, so the quoted "a b" reads
  // like two words.
  const std::vector<Case> cases = {
      {{"FRNEV041.EXE"}, ""},
      {{"FRNEV041.EXE", "/W", "out"}, " /W out"},
      {{"FRNEV041.EXE", "a b"}, " a b"},
  };
  for (const auto& c : cases) {
    const HostConfig config = HostConfig::from_process(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(config.command_tail, c.tail);
  }
  // A tail longer than the program segment prefix holds is cut at 126.
  const std::string long_word(200, 'x');
  // The blank and 200 letters make 201 characters; the cut is checked on the services, not on the
  // config.
  const char* argv[] = {"X", long_word.c_str()};
  HostServices services(HostConfig::from_process(2, argv));
  EXPECT_EQ(services.command_tail().size(), kMaxCommandTail);
}

TEST(CommandTailTest, FromTheRunnerTheExactTail) {
  const std::string parent = std::to_string(::getppid());
  const char* argv[] = {"FRNEV041.EXE", "ignored"};
  {
    // The value is the parent's process id, a colon, then the tail. The double blank and the tab
    // must survive, no blank is put in front, and argv is passed over.
    Environment env{{"DOSTAIL", parent + ":/WA  x\t"}, {"DOSPROGRAM", parent + ":C:\\NEV\\FRNEV041.EXE"}};
    const HostConfig config = HostConfig::from_process(2, argv);
    EXPECT_EQ(config.command_tail, "/WA  x\t");
    EXPECT_EQ(config.program_dos_path, "C:\\NEV\\FRNEV041.EXE");
    EXPECT_EQ(std::getenv("DOSTAIL"), nullptr) << "consumed, so that no later program takes it";
    EXPECT_EQ(std::getenv("DOSPROGRAM"), nullptr);
  }
  {
    // Left behind by some other parent: not this program's tail.
    Environment env{{"DOSTAIL", "1:/WA"}};
    // Counts on the test's own parent not being process 1. The tail falls back to argv, yet the
    // variable is removed all the same.
    EXPECT_EQ(HostConfig::from_process(2, argv).command_tail, " ignored");
    EXPECT_EQ(std::getenv("DOSTAIL"), nullptr);
  }
}

TEST(CommandTailTest, TheTailStandsInTheProgramSegmentPrefix) {
  HostConfig config;
  config.command_tail = " /W OUT";
  HostServices services(std::move(config));
  const std::uint8_t* psp = services.memory(services.program_segment());
  // The length byte counts the 7 characters without the closing carriage return, which is why 8
  // are compared next.
  EXPECT_EQ(psp[0x80], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x81), 8), " /W OUT\r");
}

// C: is the home folder: $HOME when it is a path from the root, otherwise
// the account's own, and never the root of the system by default.
TEST(CommandTailTest, DriveCIsTheHomeFolderEvenWithoutHome) {
  const char* argv[] = {"X"};
  const char* saved = std::getenv("HOME");
  // Copied, because changing HOME below can invalidate the pointer from getenv.
  const std::string kept = saved ? saved : "";
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  // An account that lives in "/" is expected to give an empty root, which keeps the "/" check
  // below valid for it too.
  const std::string own = std::string(account->pw_dir) == "/" ? "" : account->pw_dir;
  struct Case {
    const char* home;  // nullptr: not set
    std::string c_root;
  };
  const std::vector<Case> cases = {
      {"/srv/somebody", "/srv/somebody"},
      {nullptr, own},
      {"", own},
      {"relative/home", own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home ? c.home : "(not set)");
    if (c.home) {
      ::setenv("HOME", c.home, 1);
    } else {
      ::unsetenv("HOME");
    }
    const HostConfig config = HostConfig::from_process(1, argv);
    // Drives count from A: as 0, so 2 is C:.
    EXPECT_EQ(config.drives.root(2), c.c_root);
    EXPECT_NE(config.drives.root(2), "/");
  }
  if (saved) ::setenv("HOME", kept.c_str(), 1);
}

TEST(CommandTailTest, SettingsFromTheEnvironment) {
  const char* argv[] = {"X"};
  Environment env{{"DOSMEMORY", "300K"}, {"DOSRAWCONSOLE", "1"}, {"DOSDRIVES", "B=/tmp"}};
  const HostConfig config = HostConfig::from_process(1, argv);
  // One kilobyte is 64 paragraphs of 16 bytes, so 300K is 19200.
  EXPECT_EQ(config.memory_paragraphs, 300 * 64);
  EXPECT_TRUE(config.raw_console);
  EXPECT_EQ(config.refused, "");
  EXPECT_EQ(config.drives.root(1), "/tmp");
  ::unsetenv("DOSDRIVES");
  const HostConfig defaults = HostConfig::from_process(1, argv);
  EXPECT_FALSE(defaults.drives.mapped(1));
  // A: and Z: are the same with and without DOSDRIVES: its B: adds to the default drives and does
  // not replace them.
  for (const HostConfig* each : {&config, &defaults}) {
    EXPECT_EQ(each->drives.root(0), folder_of(real_path("/proc/self/exe")));
    EXPECT_EQ(each->drives.root(25), "/");
  }
  ::setenv("DOSDRIVES", "B=/tmp;garbage", 1);
  // The bad item is named in refused, in quotes, so a message can point at it.
  const HostConfig refused = HostConfig::from_process(1, argv);
  EXPECT_NE(refused.refused.find("\"garbage\""), std::string::npos) << refused.refused;
}

}  // namespace
}  // namespace dos
