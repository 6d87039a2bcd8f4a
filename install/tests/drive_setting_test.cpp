// A DOSDRIVES setting with a wrong entry: the installer, a self-extracting
// file and the command interpreter each refuse it before they do anything,
// with a line that names the entry and a non-zero exit code.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_child;

TEST(DriveSettingTest, EveryProgramRefusesAWrongEntryBeforeItStarts) {
  const test_support::TempFolder tmp;
  const std::string bin = NEV_BIN_DIR;
  test_support::make_folder(tmp / "out");
  test_support::write_file(tmp / "A.TXT", "some text\n");
  ASSERT_EQ(run_child(bin + "/packer", {"a", tmp / "a.arc", tmp / "A.TXT"}).code, 0);
  ASSERT_EQ(run_child(bin + "/packer", {"sfx", tmp / "a.arc", tmp / "A.EXE"}).code, 0);

  struct Program {
    std::string path;
    std::vector<std::string> args;
    int code;
  };
  const std::vector<Program> programs = {
      {bin + "/INSTALL.EXE", {}, 1},
      {tmp / "A.EXE", {"/W"}, 7},
      {bin + "/COMMAND.COM", {"/c", "copy", "Z:" + tmp / "A.TXT", "B.TXT"}, 2},
  };
  struct Setting {
    std::string value;
    std::string named;  // the entry the message names
  };
  const std::vector<Setting> settings = {
      {"garbage", "\"garbage\""},
      {"C=" + (tmp / "out") + ";9=/tmp", "\"9=/tmp\""},
      {"D=" + (tmp / "no such folder"), "\"D=" + (tmp / "no such folder") + "\""},
  };
  for (const Program& program : programs) {
    for (const Setting& setting : settings) {
      SCOPED_TRACE(program.path + " with DOSDRIVES=" + setting.value);
      const auto r = run_child(program.path, program.args, "", tmp / "out", {{"DOSDRIVES", setting.value}});
      EXPECT_EQ(r.code, program.code);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("DOSDRIVES entry " + setting.named), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("terminal"), std::string::npos) << "got as far as the terminal: " << r.err;
      EXPECT_TRUE(fs::is_empty(tmp / "out")) << "something was written";
    }
  }
}

}  // namespace
