// The installer's help: each of its forms prints the usage text and ends
// with 0 before the drive map or the terminal is looked at; any other
// argument is ignored and the installer starts as without it.
#include <gtest/gtest.h>

#include "testing/child_process.h"

namespace {

using test_support::run_child;

TEST(InstallerUsage, HelpFormsAnswerWithoutATerminalOrADriveMap) {
  const std::string installer = std::string(NEV_BIN_DIR) + "/INSTALL.EXE";
  struct Case {
    std::vector<std::string> args;
    bool usage;
  };
  const std::vector<Case> cases = {
      {{"/?"}, true},
      {{"-h"}, true},
      {{"--help"}, true},
      {{"/X", "--help"}, true},
      {{"/X"}, false},
      {{"--HELP"}, false},
  };
  for (const Case& c : cases) {
    for (const char* drives : {"", "garbage"}) {
      SCOPED_TRACE(c.args.back() + " with DOSDRIVES=" + drives);
      // Standard input is not a terminal: an installer that starts stops there.
      const auto r = run_child(installer, c.args, "", "", {{"DOSDRIVES", drives}});
      if (c.usage) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out.rfind("INSTALL.EXE installs NEV", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit codes: 0 installed, 3 the installation failed, 4 cancelled"),
                  std::string::npos);
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(*drives ? "DOSDRIVES" : "terminal"), std::string::npos) << r.err;
      }
    }
  }
}

}  // namespace
