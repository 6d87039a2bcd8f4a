// Whole runs of the installer on the scripted back end: the real command
// interpreter and a real self-extracting archive made with packer, on drives
// that stand for temporary folders.  Each run checks the screen at its key
// points, the files left on disk, the programs run and the exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "cimenus/tests/support.h"
#include "host/console/bios.h"
#include "host/console/screen_dump.h"
#include "install/install.h"
#include "install/tests/installer_fixture.h"
#include "install/tests/recording_services.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace {

using namespace install_test;
using ProgramRun = RecordingServices::Run;
using cimenus_test::cells;
using test_support::read_file;
namespace scan = bios::scan;

// The product files the distribution carries, and the distribution made
// from them once: FRNEV041.EXE, and a copy whose packed data are damaged.
struct Distribution {
  std::vector<fs::path> files;
  fs::path folder;
  fs::path archive, damaged;
};

// Built on the first call and shared by the later ones; if the build throws, the next call tries
// again. It also points COMSPEC at drive Z:, so a test has to call it before a run that starts the
// command interpreter.
const Distribution& distribution() {
  static const Distribution made = [] {
    Distribution d;
    for (const auto& entry : fs::directory_iterator(NEV_PRODUCT_DIR)) {
      if (entry.is_regular_file()) d.files.push_back(entry.path());
    }
    // A directory iterator gives no fixed order; sorting keeps the archive's member order and
    // files[0] the same from run to run.
    std::sort(d.files.begin(), d.files.end());
    // Removed when the test program ends.
    static const test_support::TempFolder made_folder;
    d.folder = made_folder.path();
    std::string pack = std::string(NEV_BIN_DIR) + "/packer a -m 2 " + (d.folder / "product.arc").string();
    for (const fs::path& f : d.files) pack += " " + f.string();
    d.archive = d.folder / "FRNEV041.EXE";
    const std::string join = std::string(NEV_BIN_DIR) + "/packer sfx --name FRNEV041.EXE " +
                             (d.folder / "product.arc").string() + " " + d.archive.string();
    // The join runs only if packing succeeded. Standard output is dropped, while error messages
    // still reach the test log.
    if (std::system((pack + " >/dev/null && " + join + " >/dev/null").c_str()) != 0) {
      throw std::runtime_error("packer failed");
    }
    // Damage one byte in the middle of the largest member's data.
    const fs::path largest = *std::max_element(d.files.begin(), d.files.end(), [](auto& a, auto& b) {
      return fs::file_size(a) < fs::file_size(b);
    });
    std::string image = read_file(d.archive);
    const std::string content = read_file(largest);
    // The file's first 64 bytes are looked up as they are, so this relies on packer storing them
    // unchanged in the archive.
    const std::size_t at = image.find(content.substr(0, 64));
    if (at == std::string::npos) throw std::runtime_error("member data not found");
    // An exclusive or with a value other than 0 changes the byte whatever it was, and the length
    // stays the same. For a member of 1,000 bytes the one at offset 500 is hit.
    image[at + content.size() / 2] = static_cast<char>(image[at + content.size() / 2] ^ 0x55);
    d.damaged = d.folder / "DAMAGED.EXE";
    std::ofstream(d.damaged, std::ios::binary) << image;
    // A file written through ofstream gets no execute permission, which a program needs; copy_file
    // in put_archive carries the permissions along.
    fs::permissions(d.damaged, fs::perms::owner_all);
    ::setenv("COMSPEC", "Z:\\COMMAND.COM", 1);
    return d;
  }();
  return made;
}

// Holds copies of the records, because the recorder ends with install_with.
struct Outcome {
  int exit_code = -1;
  std::vector<ProgramRun> runs;
  std::vector<std::string> made;
};

// Runs the installer from A:\ with drive Z: holding the command interpreter.
Outcome install_with(Disks& disks, console::Script script) {
  dos::HostConfig config;
  // Drive Z: joins the letters the test asked for, so "AC" gives A:, C: and Z:. The fixture's
  // services() maps only the letters of disks.
  config.drives = dos::DriveMap::parse(disks.setting() + ";Z=" + NEV_BIN_DIR);
  config.working_directory = disks.drive('A').string();
  config.program_dos_path = "A:\\INSTALL.EXE";
  dos::HostServices host(std::move(config));
  // The recorder refers to host and is declared after it, so it goes first.
  RecordingServices recorded(host);
  cimenus_test::Machine machine(std::move(script));
  Outcome outcome;
  // A ScriptExhausted passes through here, and no outcome is returned.
  outcome.exit_code = install::RUN(recorded);
  outcome.runs = recorded.runs();
  outcome.made = recorded.made();
  return outcome;
}

// The damaged copy gets the regular name as well, since that is the one the installer copies.
// copy_file throws if the name is already taken.
void put_archive(Disks& disks, const fs::path& from) {
  fs::copy_file(from, disks.drive('A') / "FRNEV041.EXE");
}

// Every product file is in `folder`, byte for byte.
void expect_installed(const fs::path& folder) {
  // Looks for the product files only; a file left over beside them goes unnoticed, so the
  // archive's removal needs its own check.
  for (const fs::path& f : distribution().files) {
    EXPECT_EQ(read_file(folder / f.filename()), read_file(f)) << f.filename();
  }
}

const std::string kSuccess = "NEV is now successfully installed. Type `NEV' to execute it.";
const std::string kFailure =
    "To install NEV successfully prepare a disk with at least 900K free and run this";

// The closing report's first line after the logo and the blank line.
std::string report_line() { return console::text_row(6).substr(0, 79); }

constexpr int kOk = install::kExitInstalled;
constexpr int kFailed = install::kExitFailed;
constexpr int kCancelled = install::kExitCancelled;

// Tails are compared byte for byte: the copy has a blank before /c and sends its output to nul:,
// the delete has neither.
const std::string kCopyTail = " /c copy A:\\FRNEV041.EXE C:\\NEV\\FRNEV041.EXE > nul:";
const std::string kTarget = "C:\\NEV\\FRNEV041.EXE";

// The first Enter takes the menu entry offered, the second the directory offered, which leads to
// C:\NEV.
TEST(WholeRun, DefaultsOnDriveC) {
  Disks disks("AC");
  put_archive(disks, distribution().archive);
  console::Script script;
  script.check([] { EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "title_and_menu")); })
      .text("\r")
      .check([] { EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "directory")); })
      .text("\r");
  const Outcome o = install_with(disks, std::move(script));
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.runs, (std::vector<ProgramRun>{{"Z:\\COMMAND.COM", kCopyTail},
                                      {kTarget, "/WA"},
                                      {"Z:\\COMMAND.COM", "/c del " + kTarget}}));
  // The name reaches make_directory without drive or leading backslash.
  EXPECT_EQ(o.made, std::vector<std::string>{"NEV"});
  expect_installed(disks.drive('C') / "NEV");
  EXPECT_FALSE(fs::exists(disks.drive('C') / "NEV" / "FRNEV041.EXE"));
  EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "closing_success"));
}

TEST(WholeRun, Outcomes) {
  struct Case {
    const char* name;
    std::string drives = "AC";
    std::function<void(Disks&)> prepare;
    // A function, because a script is moved into the run and used up by it.
    std::function<console::Script()> keys;
    // Selects the expected report line. A failed and a cancelled run show the same one, so only
    // exit_code tells them apart.
    bool success;
    int exit_code;                      // install::kExit...
    std::vector<ProgramRun> runs;       // the programs run, in order
    std::vector<std::string> made;      // the directories made
    std::function<void(Disks&)> check;
  };
  // Serves as a check that looks at nothing and as a preparation that leaves A: without the
  // archive. In that last case C:\NEV is still made, but no program is run.
  const auto none = [](Disks&) {};
  const auto archive = [](Disks& d) { put_archive(d, distribution().archive); };
  const ProgramRun copy{"Z:\\COMMAND.COM", kCopyTail}, expand{kTarget, "/WA"},
      del{"Z:\\COMMAND.COM", "/c del " + kTarget};
  auto disc_error_then_key = [](console::Script& s) {
    // ERROR at 50, 16 has its first interior cell at column 49, row 15, counted from 0. The 11
    // cells are the blank and the 10 characters of the text.
    s.check([] { EXPECT_EQ(cells(49, 15, 11), " Disc error"); }).text("\r");
  };
  const std::vector<Case> cases{
      {"the directory exists already", "AC",
       [&](Disks& d) {
         archive(d);
         fs::create_directory(d.drive('C') / "NEV");
         // The old contents under a product file's name make expect_installed pass only if the
         // expander overwrote them.
         std::ofstream(d.drive('C') / "NEV" / distribution().files[0].filename()) << "old";
       },
       [] { return console::Script().text("\r\r"); }, true, kOk, {copy, expand, del}, {},
       [](Disks& d) { expect_installed(d.drive('C') / "NEV"); }},
      {"a single backslash installs into the root", "AC", archive,
       [] { return console::Script().text("\r\\\r"); }, true, kOk,
       {{"Z:\\COMMAND.COM", " /c copy A:\\FRNEV041.EXE C:\\\\FRNEV041.EXE > nul:"},
        {"C:\\\\FRNEV041.EXE", "/WA"},
        {"Z:\\COMMAND.COM", "/c del C:\\\\FRNEV041.EXE"}},
       {},
       [](Disks& d) {
         // The paths in the commands carry two backslashes after C:, yet the files have to arrive
         // in the root of the drive.
         expect_installed(d.drive('C'));
         EXPECT_FALSE(fs::exists(d.drive('C') / "FRNEV041.EXE"));
       }},
      {"two levels, the first missing", "AC", archive,
       [&] {
         console::Script s;
         // GAMES does not exist, so making GAMES\NEV in one call fails. The attempt is recorded,
         // but drive C: stays empty.
         s.text("\r\\GAMES\\NEV\r");
         disc_error_then_key(s);
         return s;
       },
       false, kFailed, {}, {"GAMES\\NEV"}, [](Disks& d) { EXPECT_TRUE(fs::is_empty(d.drive('C'))); }},
      {"other drive: e and Enter", "ACE", archive,
       [] {
         console::Script s;
         // The letter typed in lower case has to show as a capital. Of the two Enters, one closes
         // the drive field and the other accepts the directory.
         s.text("o").text("e").check([] { EXPECT_EQ(cells(56, 18, 1), "E"); }).text("\r\r");
         return s;
       },
       true, kOk,
       {{"Z:\\COMMAND.COM", " /c copy A:\\FRNEV041.EXE E:\\NEV\\FRNEV041.EXE > nul:"},
        {"E:\\NEV\\FRNEV041.EXE", "/WA"},
        {"Z:\\COMMAND.COM", "/c del E:\\NEV\\FRNEV041.EXE"}},
       {"NEV"},
       [](Disks& d) { expect_installed(d.drive('E') / "NEV"); }},
      {"other drive: empty field, the box, then Escape", "AC", archive,
       [] {
         console::Script s;
         s.text("o\r")
             .check([] {
               EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "drive_letter_error"));
             })
             .text("\x1b");
         return s;
       },
       false, kCancelled, {}, {}, [](Disks& d) { EXPECT_TRUE(fs::is_empty(d.drive('C'))); }},
      {"a letter that names no drive", "AC", archive,
       [&] {
         console::Script s;
         // There is no drive Q:, but the error box only comes after the directory field. The empty
         // list of directories shows that the run stopped before trying to make one.
         s.text("oq\r\r");
         disc_error_then_key(s);
         return s;
       },
       false, kFailed, {}, {}, none},
      {"cancel at the menu", "AC", archive, [] { return console::Script().text("\x1b"); }, false, kCancelled, {},
       {}, [](Disks& d) { EXPECT_TRUE(fs::is_empty(d.drive('C'))); }},
      {"cancel with the cursor keys", "AC", archive,
       [] { return console::Script().extended(scan::kPgDn).text("\r"); }, false, kCancelled, {}, {},
       [](Disks& d) { EXPECT_TRUE(fs::is_empty(d.drive('C'))); }},
      {"escape in the directory field", "AC", archive,
       [] { return console::Script().text("\r\x1b"); }, false, kCancelled, {}, {},
       [](Disks& d) { EXPECT_TRUE(fs::is_empty(d.drive('C'))); }},
      {"the expander finds a damaged member", "AC",
       [](Disks& d) { put_archive(d, distribution().damaged); },
       [] { return console::Script().text("\r\r"); }, false, kFailed, {copy, expand}, {"NEV"},
       [](Disks& d) {
         // The delete is not run after a failed expansion, so the archive stays, and it still has
         // to equal the damaged source.
         EXPECT_EQ(read_file(d.drive('C') / "NEV" / "FRNEV041.EXE"),
                   read_file(distribution().damaged));
       }},
      {"no archive in the start directory", "AC", none,
       [] { return console::Script().text("\r\r"); }, false, kFailed, {}, {"NEV"},
       [](Disks& d) { EXPECT_TRUE(fs::is_directory(d.drive('C') / "NEV")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disks disks(c.drives);
    c.prepare(disks);
    Outcome o;
    try {
      o = install_with(disks, c.keys());
    } catch (const console::ScriptExhausted&) {
      // Caught here so that one run short of keys does not keep the remaining cases from being
      // tried.
      ADD_FAILURE() << "the installer waited for more keys";
      continue;
    }
    EXPECT_EQ(o.exit_code, c.exit_code);
    EXPECT_EQ(o.runs, c.runs);
    EXPECT_EQ(o.made, c.made);
    // Both sides are 79 columns wide: kFailure fills them, while kSuccess has 60 characters and
    // needs 19 blanks.
    EXPECT_EQ(report_line(), c.success ? kSuccess + std::string(19, ' ') : kFailure);
    c.check(disks);
  }
}

// Compares the whole closing screen, where Outcomes looks at a single line of it.
TEST(WholeRun, CancelledReportScreen) {
  Disks disks("AC");
  put_archive(disks, distribution().archive);
  EXPECT_EQ(install_with(disks, console::Script().text("\x1b")).exit_code, install::kExitCancelled);
  EXPECT_TRUE(cimenus_test::screen_matches(kGolden, "closing_failure"));
}

}  // namespace
