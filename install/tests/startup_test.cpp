// The installer's start-up: the two memory checks in their order, the start
// directory, the existence test.
#include <gtest/gtest.h>

#include <fstream>

#include "cimenus/cimenus.h"
#include "cimenus/tests/support.h"
#include "host/console/screen_dump.h"
#include "install/install.h"
#include "install/runtime.h"
#include "install/tests/installer_fixture.h"

namespace {

using namespace install_test;

TEST(StartUp, MemoryChecksInTheirOrder) {
  struct Case {
    const char* name;
    // In paragraphs of 16 bytes. A size above 0 costs one more for the control block: 64 adds 65
    // to kImageParagraphs, 0 adds nothing.
    std::uint16_t heap_paragraphs;  // the heap block the installer gets
    int exit_code;
    std::string first_row;
  };
  const std::string nev = "Insufficient memory to run NEV";
  const std::string installation = "Insufficient memory to run installation";
  // The rows sit on both sides of each limit. 640 paragraphs are 10,240 bytes, the two blocks; one
  // more changes the message. 2,399 paragraphs are 38,384 bytes, which less 10,240 leaves 28,144;
  // with 2,400 the installer starts.
  const std::vector<Case> cases{
      {"no heap at all", 0, 1, nev},
      {"exactly the small block", 64, 1, nev},
      {"the two blocks exactly", 640, 1, nev},
      {"the two blocks and a little", 641, 1, installation},
      {"the store does not fit", 2399, 1, installation},  // 28,144 bytes left
      {"the store fits", 2400, install::kExitCancelled, ""},  // 28,160 bytes left; Escape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disks disks;
    RunOptions options;
    // The image and stack, the heap's control block, the heap.
    options.memory_paragraphs =
        static_cast<std::uint16_t>(install::kImageParagraphs + (c.heap_paragraphs ? 1 : 0) +
                                   c.heap_paragraphs);
    // Taken during the run, because the closing report has replaced the menu by the time
    // run_installer returns.
    std::string row_at_menu;
    console::Script script;
    script.check([&] { row_at_menu = console::text_row(0); }).text("\x1b");
    // Exit code 1 stands for a failed memory check. Such a run gets an empty script, as it must
    // end without asking for a key.
    const bool starts = c.exit_code != 1;
    const int code = run_installer(disks, starts ? std::move(script) : console::Script(),
                                   options);
    EXPECT_EQ(code, c.exit_code);
    if (starts) {
      EXPECT_NE(row_at_menu.find("Nevaline"), std::string::npos);
    } else {
      // The message alone, on the first row; no screen of the installer.
      EXPECT_EQ(console::text_dump(),
                c.first_row + std::string(80 - c.first_row.size(), ' ') + "\n" +
                    [] {
                      std::string rest;
                      for (int r = 1; r < 25; ++r) rest += std::string(80, ' ') + "\n";
                      return rest;
                    }());
    }
  }
}

// The path is cut at its last backslash, which goes too: A:\INSTALL.EXE gives A: and not A:\. A
// path with no backslash stays whole.
TEST(StartUp, HomePathIsTheProgramsFolder) {
  struct Case {
    std::string program, home;
  };
  for (const Case& c : std::vector<Case>{{"A:\\INSTALL.EXE", "A:"},
                                         {"C:\\SETUP\\DISK1\\INSTALL.EXE", "C:\\SETUP\\DISK1"},
                                         {"INSTALL.EXE", "INSTALL.EXE"}}) {
    Disks disks;
    RunOptions options;
    options.program = c.program;
    const auto dos = services(disks, options);
    // Replaces the services of the previous pass, which ended with that pass.
    install::USEDOS(*dos);
    install::GETHOMEPATH();
    EXPECT_EQ(install::HOMEPATH, c.home) << c.program;
  }
}

TEST(StartUp, ExistLooksOnlyAtTheFile) {
  Disks disks;
  std::ofstream(disks.drive('C') / "READONLY.TXT") << "x";
  // With read permission alone, a test for existence that opened the file for writing could be
  // refused.
  fs::permissions(disks.drive('C') / "READONLY.TXT", fs::perms::owner_read);
  const auto dos = services(disks);
  install::USEDOS(*dos);
  install::CHDIR("C:\\MISSING");  // leaves a pending result
  EXPECT_TRUE(install::EXIST("C:\\READONLY.TXT"));
  EXPECT_FALSE(install::EXIST("C:\\NOFILE.TXT"));
  // This read also clears the result, so the 0 expected below comes from the successful CHDIR.
  EXPECT_NE(install::IORESULT(), 0);  // still pending: EXIST did not touch it
  install::CHDIR("C:\\");
  EXPECT_EQ(install::IORESULT(), 0);
  EXPECT_FALSE(install::EXIST("C:\\NOFILE.TXT"));
}

}  // namespace
