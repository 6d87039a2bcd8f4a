// The host services on real files: DOS error codes, handles, searches,
// attributes and time stamps.
#include "host/dos/host_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "host/dos/host_errors.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace dos {
namespace {

using test_support::TempFolder;
using test_support::make_folder;
using test_support::read_file;
using test_support::write_file;

// Runs HostServices against a small real folder tree and checks what DOS callers see and what is
// left on the host disk. The fixture builds the tree, maps DOS drives onto it and hands the map to
// one HostServices object, which each fixture test calls with DOS paths. Many tests then look past
// the services, through read_file, stat or a directory listing, to confirm the effect on the host.
// Tables of cases share one services object, so earlier rows can change what later ones meet. The
// errno mapping is tested separately, without the fixture.
class HostServicesTest : public ::testing::Test {
 protected:
  // Runs anew for each test, so a test may remove or replace these files without disturbing
  // another.
  void SetUp() override {
    make_folder(tmp / "c");
    make_folder(tmp / "c/DIR");
    write_file(tmp / "c/FILE.TXT", "hello");
    write_file(tmp / "c/LOCKED.TXT", "keep");
    ::chmod((tmp / "c/LOCKED.TXT").c_str(), 0444);
    write_file(tmp / "c/.hidden", "");
    HostConfig config;
    // tmp/gone is not created, which makes D: a drive that is mapped but not ready, unlike K:,
    // which is not mapped at all. F: exposes the host's /dev so that a test can reach /dev/full.
    config.drives = DriveMap::parse("C=" + (tmp / "c") + ";D=" + (tmp / "gone") + ";F=/dev");
    config.working_directory = tmp / "c";
    // The config is moved from here, so it must be complete before this line.
    services = std::make_unique<HostServices>(std::move(config));
  }

  // Declared before services because members are destroyed in reverse order: the services go
  // first, and the folder is removed after them.
  TempFolder tmp;
  std::unique_ptr<HostServices> services;
};

TEST_F(HostServicesTest, ErrorCodes) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each lambda reduces
    // its call to a bare error code, whether the service returns a code or a result with an error
    // field.
    std::uint16_t (*call)(HostServices&);
    std::uint16_t error;
  };
  // Order matters for the handle rows: no open is expected to succeed before handles 9 and 19 are
  // tried, so both are still unused. The last two rows do open files and leave them open.
  const std::vector<Case> cases = {
      {"open a missing file", [](HostServices& s) { return s.open("C:\\NONE.TXT", 0).error; }, kFileNotFound},
      {"open in a missing folder", [](HostServices& s) { return s.open("C:\\NONE\\A.TXT", 0).error; }, kPathNotFound},
      {"open on an unmapped drive", [](HostServices& s) { return s.open("K:\\A.TXT", 0).error; }, kInvalidDrive},
      {"open on a drive whose folder is gone", [](HostServices& s) { return s.open("D:\\A.TXT", 0).error; }, kDriveNotReady},
      {"open a folder", [](HostServices& s) { return s.open("C:\\DIR", 0).error; }, kAccessDenied},
      {"open with access code 3", [](HostServices& s) { return s.open("C:\\FILE.TXT", 3).error; }, kInvalidAccess},
      {"create over a read-only file", [](HostServices& s) { return s.create("C:\\locked.txt", 0).error; }, kAccessDenied},
      {"create over a folder", [](HostServices& s) { return s.create("C:\\DIR", 0).error; }, kAccessDenied},
      {"create in a missing folder", [](HostServices& s) { return s.create("C:\\NONE\\A.TXT", 0).error; }, kPathNotFound},
      {"remove a missing file", [](HostServices& s) { return s.remove("C:\\NONE.TXT"); }, kFileNotFound},
      {"remove a folder", [](HostServices& s) { return s.remove("C:\\DIR"); }, kAccessDenied},
      {"remove a read-only file", [](HostServices& s) { return s.remove("C:\\LOCKED.TXT"); }, kAccessDenied},
      {"make an existing folder", [](HostServices& s) { return s.make_directory("C:\\DIR"); }, kAccessDenied},
      {"make a folder whose parent is missing", [](HostServices& s) { return s.make_directory("C:\\A\\B"); }, kPathNotFound},
      {"make a folder on a gone drive", [](HostServices& s) { return s.make_directory("D:\\A"); }, kDriveNotReady},
      {"enter a file", [](HostServices& s) { return s.change_directory("C:\\FILE.TXT"); }, kPathNotFound},
      {"read a handle never opened", [](HostServices& s) { char b; return s.read(9, &b, 1).error; }, kInvalidHandle},
      {"close a handle never opened", [](HostServices& s) { return s.close(19); }, kInvalidHandle},
      {"attributes of a missing file", [](HostServices& s) { return s.get_attributes("C:\\NONE").error; }, kFileNotFound},
      {"search a missing folder", [](HostServices& s) { return s.find_first("C:\\NONE\\*.*", 0).error; }, kPathNotFound},
      {"search without a match", [](HostServices& s) { return s.find_first("C:\\*.EXE", 0).error; }, kFileNotFound},
      {"write to a full disk", [](HostServices& s) {
         // /dev/full opens normally but fails writes with ENOSPC, so the error comes from the
         // write. If the open itself fails, its own code is returned and the row fails with that
         // instead.
         const auto handle = s.open("F:\\full", 1);
         const char byte = 0;
         return handle.ok() ? s.write(handle.value, &byte, 1).error : handle.error;
       }, kWriteFault},
      {"write to a handle opened for reading", [](HostServices& s) {
         // Access code 0 opens for reading. The handle is valid, so the refusal must be
         // kAccessDenied and not kInvalidHandle.
         const auto handle = s.open("C:\\FILE.TXT", 0);
         return s.write(handle.value, "x", 1).error;
       }, kAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(*services), c.error);
  }
  // The error codes alone would not show a create that emptied the file before it was refused.
  EXPECT_EQ(read_file(tmp / "c/LOCKED.TXT"), "keep");
}

TEST(HostErrorsTest, HostErrorsAsDosCodes) {
  struct Case {
    int err;
    HostCall call;
    std::uint16_t code;
  };
  // The same errno gives different codes depending on the call that met it: EIO is kReadFault for
  // a read, kWriteFault for a write and kDriveNotReady otherwise. ENOSPC is kWriteFault under
  // kWrite but kAccessDenied under kOther.
  const std::vector<Case> cases = {
      {ENOENT, HostCall::kOther, kFileNotFound}, {ENOTDIR, HostCall::kOther, kPathNotFound},
      {EMFILE, HostCall::kOther, kTooManyOpenFiles}, {EACCES, HostCall::kOther, kAccessDenied},
      {EEXIST, HostCall::kOther, kAccessDenied}, {EIO, HostCall::kRead, kReadFault},
      {EIO, HostCall::kWrite, kWriteFault}, {ENOSPC, HostCall::kWrite, kWriteFault},
      {EDQUOT, HostCall::kWrite, kWriteFault}, {ENOSPC, HostCall::kOther, kAccessDenied},
      {EROFS, HostCall::kOther, kCriticalErrorBase}, {EIO, HostCall::kOther, kDriveNotReady},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_error_from_errno(c.err, c.call), c.code) << "errno " << c.err;
  }
}

TEST_F(HostServicesTest, TooManyOpenFiles) {
  // A program's table has 20 handles, five of them the standard devices.
  std::vector<Handle> open;
  // 20 - 5 leaves 15 handles. Opening the same file repeatedly still takes a new handle each time,
  // so the sixteenth open must fail.
  for (int i = 0; i < 15; ++i) {
    const auto handle = services->open("C:\\FILE.TXT", 0);
    ASSERT_TRUE(handle.ok()) << i;
    open.push_back(handle.value);
  }
  EXPECT_EQ(services->open("C:\\FILE.TXT", 0).error, kTooManyOpenFiles);
  // With the table full, the handle closed here is the one free entry, so the next open has to
  // return the same number.
  EXPECT_EQ(services->close(open[3]), kOk);
  EXPECT_EQ(services->open("C:\\FILE.TXT", 0).value, open[3]) << "the lowest free handle again";
}

TEST_F(HostServicesTest, CreateWriteSeekRead) {
  // The folder is given as "dir" but exists as DIR; the existing folder is used, while the new
  // file keeps the spelling New.Bin.
  const auto handle = services->create("C:\\dir\\New.Bin", 0);
  ASSERT_TRUE(handle.ok());
  // Handles 0 to 4 belong to the standard devices.
  EXPECT_GE(handle.value, 5);
  EXPECT_EQ(services->write(handle.value, "0123456789", 10).value, 10);
  EXPECT_EQ(services->seek(handle.value, 4, SeekFrom::kStart).value, 4u);
  char buffer[16] = {};
  // Asking for 16 bytes at position 4 of a 10-byte file returns the 6 that remain; a short count
  // is not an error.
  EXPECT_EQ(services->read(handle.value, buffer, 16).value, 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  // Three back from the end of 10 bytes is position 7, where the empty write below cuts the file,
  // leaving "0123456".
  EXPECT_EQ(services->seek(handle.value, -3, SeekFrom::kEnd).value, 7u);
  // Writing no bytes cuts the file at the position, as on DOS.
  EXPECT_EQ(services->write(handle.value, "", 0).value, 0);
  // A seek of 0 from the current position only reports it: the cut has not moved the handle.
  EXPECT_EQ(services->seek(handle.value, 0, SeekFrom::kCurrent).value, 7u);
  EXPECT_EQ(services->close(handle.value), kOk);
  EXPECT_EQ(read_file(tmp / "c/DIR/New.Bin"), "0123456");
  EXPECT_EQ(services->close(handle.value), kInvalidHandle);

  // An existing name in another case is the same file, truncated.
  const auto again = services->create("C:\\DIR\\NEW.BIN", 0);
  ASSERT_TRUE(again.ok());
  services->close(again.value);
  EXPECT_EQ(read_file(tmp / "c/DIR/New.Bin"), "");
  // A host that tells case apart could hold both names, so the absence of the second shows that
  // the old file was reused.
  EXPECT_FALSE(test_support::exists(tmp / "c/DIR/NEW.BIN"));

  // A read-only create makes a file that the owner may not write.
  const auto locked = services->create("C:\\RO.TXT", kReadOnly);
  ASSERT_TRUE(locked.ok());
  EXPECT_EQ(services->write(locked.value, "ab", 2).value, 2) << "the handle itself writes";
  services->close(locked.value);
  EXPECT_EQ(services->get_attributes("C:\\RO.TXT").value & kReadOnly, kReadOnly);
}

TEST_F(HostServicesTest, FindFirstHonoursTheMask) {
  // PAIR and pair are one name to DOS but two on the host, so the mask has to decide which of them
  // a search returns.
  make_folder(tmp / "c/PAIR");
  write_file(tmp / "c/pair", "");
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    std::uint16_t error;
    const char* name;
  };
  // The mask adds kinds of entry to the plain files instead of selecting only that kind. Mask 7 is
  // the read-only, hidden and system bits, without the directory bit, which is why DIR is not
  // found with it. The wildcard rows also depend on which match comes first: with kHidden, .hidden
  // must come ahead of FILE.TXT, which matches as well.
  const std::vector<Case> cases = {
      {"C:\\file.txt", 0, kOk, "FILE.TXT"},
      {"C:\\*.*", 0, kOk, "FILE.TXT"},       // folders and dot-files are left out
      {"C:\\*.*", kDirectory, kOk, "DIR"},
      {"C:\\*.*", kHidden, kOk, ".hidden"},
      {"C:\\?ocked.*", 0, kOk, "LOCKED.TXT"},  // read-only files are always found
      {"C:\\.hidden", 0, kFileNotFound, ""},
      {"C:\\.hidden", 7, kOk, ".hidden"},
      {"C:\\DIR", 7, kFileNotFound, ""},
      {"C:\\*", kVolume, kNoMoreFiles, ""},
      {"C:\\Pair", 0, kOk, "pair"},  // the folder PAIR is left out, its namesake found
      {"C:\\Pair", kDirectory, kOk, "PAIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto found = services->find_first(c.pattern, c.mask);
    EXPECT_EQ(found.error, c.error);
    // Rows that expect an error have no name to compare.
    if (found.ok()) {
      EXPECT_EQ(found.value.name, c.name);
    }
  }
  const auto file = services->find_first("C:\\FILE.TXT", 7);
  EXPECT_EQ(file.value.size, 5u);
  // An ordinary host file reports the archive bit; the host mode 0444 set up for LOCKED.TXT adds
  // kReadOnly to it.
  EXPECT_EQ(file.value.attributes, kArchive);
  EXPECT_EQ(services->find_first("C:\\LOCKED.TXT", 7).value.attributes, kArchive | kReadOnly);
}

// The services' own creates, folders and removals show in the next look-up
// at once, in the folder they were made in.
TEST_F(HostServicesTest, OwnChangesShowAtOnce) {
  // The miss comes first on purpose: anything remembered from it would be out of date after the
  // create and make the next search fail.
  ASSERT_EQ(services->find_first("C:\\NEW.TXT", 7).error, kFileNotFound);
  const auto made = services->create("C:\\New.Txt", 0);
  ASSERT_TRUE(made.ok());
  services->close(made.value);
  EXPECT_EQ(services->find_first("C:\\NEW.TXT", 7).value.name, "New.Txt");
  // host_path returns the spelling on disk, not the one asked for.
  EXPECT_EQ(services->host_path("c:\\new.txt").value, tmp / "c/New.Txt");

  EXPECT_EQ(services->make_directory("C:\\Sub"), kOk);
  EXPECT_EQ(services->find_first("C:\\SUB", kDirectory).value.name, "Sub");
  // SUB must lead into the folder just made as Sub, not create a second one beside it.
  const auto inner = services->create("C:\\SUB\\Inner", 0);
  ASSERT_TRUE(inner.ok());
  services->close(inner.value);
  EXPECT_TRUE(test_support::exists(tmp / "c/Sub/Inner"));

  EXPECT_EQ(services->remove("C:\\NEW.TXT"), kOk);
  EXPECT_EQ(services->find_first("C:\\NEW.TXT", 7).error, kFileNotFound);
  EXPECT_EQ(services->open("C:\\NEW.TXT", 0).error, kFileNotFound);
  const auto again = services->create("C:\\NEW.TXT", 0);
  ASSERT_TRUE(again.ok());
  services->close(again.value);
  EXPECT_TRUE(test_support::exists(tmp / "c/NEW.TXT")) << "made anew as named, not as the old name";
}

TEST_F(HostServicesTest, FileTimeIsLocalDosTime) {
  const auto handle = services->open("C:\\FILE.TXT", 2);
  ASSERT_TRUE(handle.ok());
  // 1994-07-15 13:45:30.
  const std::uint16_t date = (1994 - 1980) << 9 | 7 << 5 | 15;
  // DOS keeps seconds in units of two, so 30 is stored as 15 and the word is 26624 + 1440 + 15 =
  // 28079. An odd second would be lost and fail the comparison with tm_sec below.
  const std::uint16_t time = 13 << 11 | 45 << 5 | 30 / 2;
  // Time goes before date; both are 16-bit words, so the compiler will not notice a swap.
  EXPECT_EQ(services->set_file_time(handle.value, time, date), kOk);
  services->close(handle.value);
  struct stat st;
  ASSERT_EQ(::stat((tmp / "c/FILE.TXT").c_str(), &st), 0);
  std::tm local{};
  ::localtime_r(&st.st_mtime, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence 94 and 6 for July 1994.
  EXPECT_EQ(local.tm_year, 94);
  EXPECT_EQ(local.tm_mon, 6);
  EXPECT_EQ(local.tm_mday, 15);
  EXPECT_EQ(local.tm_hour, 13);
  EXPECT_EQ(local.tm_min, 45);
  EXPECT_EQ(local.tm_sec, 30);
  const auto found = services->find_first("C:\\FILE.TXT", 0);
  EXPECT_EQ(found.value.date, date);
  EXPECT_EQ(found.value.time, time);
}

TEST_F(HostServicesTest, SymbolicLinksAndRemoval) {
  ASSERT_EQ(::symlink("FILE.TXT", (tmp / "c/LINK").c_str()), 0);
  const Tree tree = services->open_tree("C:\\").value;
  Obstacle obstacle = Obstacle::kNone;
  // kAccessDenied has several causes, so the obstacle is what tells the caller that a link was in
  // the way.
  EXPECT_EQ(services->find_beneath(tree, "link", obstacle).error, kAccessDenied);
  EXPECT_EQ(obstacle, Obstacle::kLink);
  EXPECT_TRUE(services->find_beneath(tree, "FILE.TXT", obstacle).ok());
  // The variable still held kLink before the successful look-up, so this shows that the call
  // resets it.
  EXPECT_EQ(obstacle, Obstacle::kNone);
  EXPECT_EQ(services->find_beneath(tree, "NONE", obstacle).error, kFileNotFound);
  EXPECT_EQ(services->remove("C:\\LINK"), kOk);
  EXPECT_EQ(read_file(tmp / "c/FILE.TXT"), "hello") << "the link goes, not its file";
  EXPECT_EQ(services->remove("c:\\file.txt"), kOk);
  EXPECT_FALSE(test_support::exists(tmp / "c/FILE.TXT"));
}

// Member files beneath a folder handle: each takes its name only when kept,
// names are found without regard to case, DOS's read-only files stay.
TEST_F(HostServicesTest, MemberFilesBeneathATree) {
  struct Case {
    const char* what;
    std::string relative;
    bool keep;
    std::uint16_t create_error, close_error;
    std::string host, content;  // the host file afterwards
  };
  // The rows run in order on one folder: FILE.TXT must still hold "hello" when the unkept row
  // runs, before the next row replaces it. "<absent>" is what read_file returns for a missing
  // file, and X.TXT is looked for beside c, where a climb out would have put it.
  const std::vector<Case> cases = {
      {"a new file kept", "NEW.TXT", true, kOk, kOk, "c/NEW.TXT", "member"},
      {"a new file in new folders", "ONE\\TWO/NEW.TXT", true, kOk, kOk, "c/ONE/TWO/NEW.TXT", "member"},
      {"dot names drop out", ".\\DIR\\.\\A.TXT", true, kOk, kOk, "c/DIR/A.TXT", "member"},
      {"not kept: the old file stays", "FILE.TXT", false, kOk, kOk, "c/FILE.TXT", "hello"},
      {"an existing name in another case replaced", "file.txt", true, kOk, kOk, "c/FILE.TXT", "member"},
      {"an existing folder in another case", "dir\\B.TXT", true, kOk, kOk, "c/DIR/B.TXT", "member"},
      {"a read-only file is not replaced", "LOCKED.TXT", true, kAccessDenied, kOk, "c/LOCKED.TXT", "keep"},
      {"a climb out is refused", "..\\X.TXT", true, kPathNotFound, kOk, "X.TXT", "<absent>"},
      {"a folder at the name", "DIR", true, kAccessDenied, kOk, "c/DIR/C.TXT", "<absent>"},
  };
  const Tree tree = services->open_tree("C:\\").value;
  for (const Case& c : cases) {
    Obstacle obstacle = Obstacle::kNone;
    const std::string before = read_file(tmp / c.host);
    const auto created = services->create_beneath(tree, c.relative, obstacle);
    EXPECT_EQ(created.error, c.create_error) << c.what;
    if (created.ok()) {
      EXPECT_EQ(services->write(created.value, "member", 6).value, 6) << c.what;
      EXPECT_EQ(read_file(tmp / c.host), before) << c.what << ": the name keeps its file until closed";
      EXPECT_EQ(services->close_beneath(created.value, c.keep, obstacle), c.close_error) << c.what;
      // close_beneath gives up the handle whether or not the file was kept, so a second close
      // finds nothing.
      EXPECT_EQ(services->close(created.value), kInvalidHandle) << c.what;
    }
    EXPECT_EQ(read_file(tmp / c.host), c.content) << c.what;
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "c")) names.push_back(e.path().filename());
  // directory_iterator promises no order. The full listing also catches leftovers, such as a
  // discarded file or a second folder named "dir".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "DIR", "FILE.TXT", "LOCKED.TXT", "NEW.TXT", "ONE"}));
  EXPECT_EQ(services->open_tree("C:\\NONE").error, kPathNotFound);
}

TEST_F(HostServicesTest, DirectoriesAndDrives) {
  EXPECT_EQ(services->make_directory("C:\\Made"), kOk);
  EXPECT_EQ(services->get_attributes("C:\\MADE").value, kDirectory);
  EXPECT_EQ(services->change_directory("made"), kOk);
  // Drives count from 0 for A:, so 2 is C:, 3 is D: and 10 is K:. The result has neither drive nor
  // leading backslash and uses the spelling on disk, although the folder was entered as "made".
  EXPECT_EQ(services->current_directory(2).value, "Made");
  EXPECT_EQ(services->current_directory(10).error, kInvalidDrive);
  EXPECT_EQ(services->select_drive(3), kOk) << "selecting a drive does not touch it";
  // D: is now the current drive, and its missing folder is reported at this first real use.
  EXPECT_EQ(services->change_directory("\\"), kDriveNotReady);
  EXPECT_EQ(services->select_drive(10), kInvalidDrive);
  // The refused change to drive 10 must leave D: selected.
  EXPECT_EQ(services->current_drive(), 3);
  const Version version = services->version();
  EXPECT_EQ(version.major, 5);
  EXPECT_EQ(version.minor, 0);
}

// A folder named by its host path on a command line, through the drive
// that holds it: as it stands, or placed through its nearest parent that
// does when it is yet to be made.
TEST_F(HostServicesTest, DosPathOfHostFolder) {
  make_folder(tmp / "c/DIR/Deep");
  struct Case {
    std::string host;
    std::uint16_t error;
    std::string dos;
  };
  // kFileNotFound still comes with a path, the one the folder would have once made, and
  // kAccessDenied names the file in the way. With kPathNotFound the path is empty. Trailing
  // slashes, doubled slashes and "." drop out, but ".." after a missing folder is refused.
  const std::vector<Case> cases = {
      {tmp / "c", kOk, "C:\\"},
      {tmp / "c/DIR/Deep/", kOk, "C:\\DIR\\Deep"},
      {tmp / "c/./DIR//Deep", kOk, "C:\\DIR\\Deep"},
      {tmp / "c/new", kFileNotFound, "C:\\new"},
      {tmp / "c/new/er", kFileNotFound, "C:\\new\\er"},
      {tmp / "c/DIR/new/er", kFileNotFound, "C:\\DIR\\new\\er"},
      {tmp / "c/FILE.TXT", kAccessDenied, "C:\\FILE.TXT"},
      {tmp / "c/new/../x", kPathNotFound, ""},
      {tmp / "elsewhere", kPathNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const auto r = services->dos_path_of_host_folder(c.host);
    EXPECT_EQ(r.error, c.error);
    // Compared on failing rows too, since the path is part of the answer there.
    EXPECT_EQ(r.value, c.dos);
  }
}

}  // namespace
}  // namespace dos
