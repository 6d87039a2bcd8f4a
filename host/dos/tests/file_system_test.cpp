// Drive mapping and DOS path resolution on real folders.
#include "host/dos/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "testing/files.h"
#include "testing/temp_folder.h"

namespace dos {
namespace {

using test_support::TempFolder;
using test_support::make_folder;
using test_support::write_file;

// C: holds NEV\SUB, ReadMe.TXT and links; D: stands for a folder that is not
// there; the folder "outside" lies beside C:'s root, off the drive.
class FileSystemTest : public ::testing::Test {
 protected:
  // The three links are the cases a path may meet: one leading off the drive, one relative and
  // staying on it, one pointing at nothing. ReadMe.TXT has mixed case so that a result shows
  // whether the name on disk or the name asked for came back.
  void SetUp() override {
    make_folder(tmp / "c");
    make_folder(tmp / "c/NEV");
    make_folder(tmp / "c/NEV/SUB");
    make_folder(tmp / "outside");
    write_file(tmp / "c/ReadMe.TXT", "text");
    write_file(tmp / "outside/secret", "x");
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "c/OUT").c_str()), 0);
    ASSERT_EQ(::symlink("NEV", (tmp / "c/IN").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "outside/none").c_str(), (tmp / "c/DANGLE").c_str()), 0);
  }

  // D: is mapped to a folder that is not made, and its letter is given in lower case on purpose.
  // Adopting c/NEV makes C: the current drive with NEV as its directory, which the relative paths
  // in the tests start from.
  FileSystem make() const {
    FileSystem files(DriveMap::parse("C=" + (tmp / "c") + ";d=" + (tmp / "missing")));
    files.adopt_working_directory(tmp / "c/NEV");
    return files;
  }

  // gtest builds a new fixture for each test, so the tests may change these folders freely.
  TempFolder tmp;
};

TEST_F(FileSystemTest, ResolvesDosPaths) {
  struct Case {
    const char* name;
    std::string_view path;
    std::uint16_t error;
    std::string host;  // under the temporary folder
    bool exists;
  };
  // A missing last name resolves with exists false, while a missing folder on the way is an error.
  // The NUL case gives its length, 9, because a plain literal would end at the NUL and the part
  // after it would not be tested.
  const std::vector<Case> cases = {
      {"absolute", "C:\\NEV", kOk, "c/NEV", true},
      {"slashes and any case", "c:/nev/sub", kOk, "c/NEV/SUB", true},
      {"case of the existing name", "C:\\README.TXT", kOk, "c/ReadMe.TXT", true},
      {"new name kept as given", "C:\\New.Txt", kOk, "c/New.Txt", false},
      {"dot-dot stops at the root", "C:\\..\\..\\NEV", kOk, "c/NEV", true},
      {"dots inside", "C:\\NEV\\.\\SUB\\..\\..", kOk, "c", true},
      {"doubled backslashes", "C:\\\\NEV\\\\SUB", kOk, "c/NEV/SUB", true},
      {"relative to the current directory", "SUB", kOk, "c/NEV/SUB", true},
      {"drive-relative", "C:SUB\\..", kOk, "c/NEV", true},
      {"root of the current drive", "\\NEV", kOk, "c/NEV", true},
      {"dot-dot out of the current directory", "..\\..\\..\\ReadMe.txt", kOk, "c/ReadMe.TXT", true},
      {"ends at a NUL", std::string_view("C:\\NEV\0\\X", 9), kOk, "c/NEV", true},
      {"link within the drive", "C:\\IN\\SUB", kOk, "c/NEV/SUB", true},
      {"missing folder on the way", "C:\\MISSING\\X", kPathNotFound, "", false},
      {"a file as a folder", "C:\\README.TXT\\X", kPathNotFound, "", false},
      {"link out of the drive", "C:\\OUT\\secret", kAccessDenied, "", false},
      {"link out as the last name", "C:\\OUT", kAccessDenied, "", false},
      {"dangling link", "C:\\DANGLE", kAccessDenied, "", false},
      {"unmapped letter", "Q:\\X", kInvalidDrive, "", false},
      {"not a letter", "1:\\X", kInvalidDrive, "", false},
      {"drive folder missing", "D:\\X", kDriveNotReady, "", false},
  };
  const FileSystem files = make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto resolved = files.resolve(c.path);
    EXPECT_EQ(resolved.error, c.error);
    // The rows with an error leave host and exists without meaning.
    if (c.error != kOk) continue;
    EXPECT_EQ(resolved.value.host, c.host == "c" ? tmp / "c" : tmp / c.host);
    EXPECT_EQ(resolved.value.exists, c.exists);
  }
}

// Look-ups keep what they learnt of a folder; what another program changes
// there must still show.  The folders' times are set back first, as for
// folders left alone a while, whose listings are trusted until their times
// move.
TEST_F(FileSystemTest, LookupsSeeChangesMadeOutside) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string_view path;
    std::string host;  // under the temporary folder
    bool exists;
  };
  const std::string nev = tmp / "c/NEV";
  // The rows build on each other and must stay in this order: the second removes the file that the
  // first made. Once it is gone, the result carries the name as asked for, OUTSIDE.TXT, instead of
  // the spelling on disk.
  const std::vector<Case> cases = {
      {"a file made", [&] { write_file(nev + "/Outside.Txt", "x"); }, "C:\\NEV\\OUTSIDE.TXT",
       "c/NEV/Outside.Txt", true},
      {"a file removed", [&] { ::unlink((nev + "/Outside.Txt").c_str()); }, "C:\\NEV\\OUTSIDE.TXT",
       "c/NEV/OUTSIDE.TXT", false},
      {"a file renamed to another case",
       [&] { ::rename((tmp / "c/ReadMe.TXT").c_str(), (tmp / "c/readme.txt").c_str()); }, "C:\\README.TXT",
       "c/readme.txt", true},
      {"the folder replaced by another",
       [&] {
         ::rename(nev.c_str(), (tmp / "c/OLD").c_str());
         // The new NEV holds a file "sub" where the old one had the folder SUB, so the spelling in
         // the result tells which of the two was read.
         make_folder(nev);
         write_file(nev + "/sub", "");
       },
       "C:\\NEV\\SUB", "c/NEV/sub", true},
  };
  const FileSystem files = make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& folder : {tmp / "c", nev}) {
      // Leaves the access time alone and sets the modification time to a fixed moment in the past,
      // so that the change that follows surely moves it.
      const timespec long_ago[2] = {{0, UTIME_OMIT}, {946684800, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), long_ago, 0), 0);
    }
    // Has to stand between setting the times and the change. Without it the look-up below could
    // read the folder for the first time and would prove nothing about kept listings.
    ASSERT_TRUE(files.resolve(c.path).ok());  // the folders are read and kept
    c.change();
    const auto resolved = files.resolve(c.path);
    ASSERT_EQ(resolved.error, kOk);
    EXPECT_EQ(resolved.value.host, tmp / c.host);
    EXPECT_EQ(resolved.value.exists, c.exists);
  }
}

// A name that stands in a folder in several cases: as spelt when it stands
// so, else the first of them in byte order, also once the listing is kept
// and after the stand-in's own removes and makes.
TEST_F(FileSystemTest, NameInSeveralCases) {
  const std::string mix = tmp / "c/MIX";
  make_folder(mix);
  // The three names differ just in case, so the test needs a host file system that tells them
  // apart.
  for (const char* name : {"b.txt", "B.txt", "B.TXT"}) write_file(mix + "/" + name, name);
  FileSystem files = make();
  const auto host_of = [&](std::string_view path) { return files.resolve(path).value.host; };
  // The first round reads the folder and the second asks again with nothing changed, so both ways
  // to an answer must agree.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "folder read" : "listing kept");
    EXPECT_EQ(host_of("C:\\MIX\\b.txt"), mix + "/b.txt");
    EXPECT_EQ(host_of("C:\\MIX\\B.txt"), mix + "/B.txt");
    // No file is spelt b.TXT, so byte order decides. Capitals sort before small letters, which
    // gives B.TXT, B.txt, b.txt, and the first one wins.
    EXPECT_EQ(host_of("C:\\MIX\\b.TXT"), mix + "/B.TXT");
  }
  ASSERT_EQ(::unlink((mix + "/B.TXT").c_str()), 0);
  // The disk is changed first and the file system told afterwards. With B.TXT gone, the next in
  // byte order is B.txt.
  files.removed(mix + "/B.TXT");
  EXPECT_EQ(host_of("C:\\MIX\\b.TXT"), mix + "/B.txt");
  write_file(mix + "/A.TXT", "a");
  files.added(mix + "/A.TXT");
  EXPECT_EQ(host_of("C:\\MIX\\a.txt"), mix + "/A.TXT");
  struct stat st {};
  // Taken after the remove and the make, so that st describes the folder as it now stands.
  ASSERT_EQ(::stat(mix.c_str(), &st), 0);
  // Gives back the whole set of matches in byte order, even though no file is spelt as asked any
  // more.
  EXPECT_EQ(files.names_like(mix, st, "B.TXT"), (std::vector<std::string>{"B.txt", "b.txt"}));
}

// More folders than the kept listings: the first ones are read again, and
// every name is still found.
TEST_F(FileSystemTest, MoreFoldersThanListingsKept) {
  // Must stay above the number of listings kept; if that limit grows past this, the test still
  // passes but no longer covers reading a folder again.
  constexpr int kFolders = 70;
  for (int i = 0; i < kFolders; ++i) {
    make_folder(tmp / ("c/F" + std::to_string(i)));
    write_file(tmp / ("c/F" + std::to_string(i) + "/Name.Txt"), "x");
  }
  const FileSystem files = make();
  // By the second round the early folders have been pushed out by the later ones, so their
  // listings must be built anew.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFolders; ++i) {
      // Both the folder and the file are asked for in another case than on disk, so finding them
      // depends on the listings of c and of the folder itself.
      const auto resolved = files.resolve("C:\\f" + std::to_string(i) + "\\NAME.TXT");
      ASSERT_EQ(resolved.error, kOk) << i;
      EXPECT_TRUE(resolved.value.exists) << i;
      EXPECT_EQ(resolved.value.host, tmp / ("c/F" + std::to_string(i) + "/Name.Txt")) << i;
    }
  }
}

// A drive's root is a link here; where it points is taken anew each time.
TEST_F(FileSystemTest, DriveRootFollowsItsLink) {
  make_folder(tmp / "other");
  // This NEV has no SUB, unlike the one in c, so the same DOS path shows which root answered.
  make_folder(tmp / "other/NEV");
  const std::string link = tmp / "drive";
  ASSERT_EQ(::symlink((tmp / "c").c_str(), link.c_str()), 0);
  // One object lives through the changes of the link, so a root remembered from the first look-up
  // would show up below.
  const FileSystem files(DriveMap::parse("C=" + link));
  // The host path runs through the folder the link points to, not through the link's own name.
  EXPECT_EQ(files.resolve("C:\\NEV\\SUB").value.host, tmp / "c/NEV/SUB");
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "other").c_str(), link.c_str()), 0);
  EXPECT_EQ(files.resolve("C:\\NEV").value.host, tmp / "other/NEV");
  // SUB is the last name, so its absence is no error; OUT below is a folder on the way, so its
  // absence is.
  EXPECT_EQ(files.resolve("C:\\NEV\\SUB").error, kOk);
  EXPECT_FALSE(files.resolve("C:\\NEV\\SUB").value.exists);
  EXPECT_EQ(files.resolve("C:\\OUT\\secret").error, kPathNotFound) << "the old root's link is gone";
  ASSERT_EQ(::unlink(link.c_str()), 0);
  // With the link gone the drive is still mapped but has no folder, the same case as D: in make().
  EXPECT_EQ(files.resolve("C:\\NEV").error, kDriveNotReady);
}

TEST_F(FileSystemTest, CurrentDirectoryPerDrive) {
  // The root of E: lies inside that of C:, so one host folder can be reached through both drives.
  FileSystem files(DriveMap::parse("C=" + (tmp / "c") + ";E=" + (tmp / "c/NEV")));
  files.adopt_working_directory(tmp / "c/NEV/SUB");
  // The longest root that holds the working directory wins.
  EXPECT_EQ(files.current_drive(), 4);
  // The working directory sets the directory of the drive that wins; C: stays at its root,
  // although it holds that folder too.
  EXPECT_EQ(files.current_directory(4), "SUB");
  EXPECT_EQ(files.current_directory(2), "");

  EXPECT_EQ(files.change_directory("c:\\nev\\sub"), kOk);
  EXPECT_EQ(files.current_drive(), 4) << "3Bh leaves the current drive alone";
  EXPECT_EQ(files.current_directory(2), "NEV\\SUB") << "names as they stand in the folder";
  // A file and a missing name fail alike when a directory is wanted.
  EXPECT_EQ(files.change_directory("C:\\README.TXT"), kPathNotFound);
  EXPECT_EQ(files.change_directory("C:\\NOWHERE"), kPathNotFound);
  EXPECT_EQ(files.select_drive(2), kOk);
  // Q: is not mapped. The refusal must leave C: current, which the next line checks.
  EXPECT_EQ(files.select_drive(16), kInvalidDrive);
  EXPECT_EQ(files.current_drive(), 2);
  // Follows from C: being current again with the NEV\SUB it was given while E: was current.
  EXPECT_EQ(files.current_host_folder(), tmp / "c/NEV/SUB");
}

TEST_F(FileSystemTest, CurrentSettingTravelsToAChild) {
  // The semicolon separates the items of the setting and the percent sign starts an escape, so
  // this name breaks a setting that is written without escaping.
  make_folder(tmp / "c/A;B%");
  FileSystem parent(DriveMap::parse("C=" + (tmp / "c") + ";E=" + (tmp / "c/NEV")));
  parent.adopt_working_directory(tmp / "c");
  // Gives E: a directory of its own without making it the current drive.
  ASSERT_EQ(parent.change_directory("E:\\SUB"), kOk);
  ASSERT_EQ(parent.change_directory("C:\\A;B%"), kOk);
  const std::string setting = parent.current_setting();
  // The two special characters come out as %3B and %25; the other semicolon is the separator.
  EXPECT_EQ(setting, "C:\\A%3BB%25;E:\\SUB");

  FileSystem child(parent.drives());
  // The second argument is the working directory the child would start in, and it must be the
  // folder the setting names for the current drive.
  ASSERT_TRUE(child.adopt_current_setting(setting, tmp / "c/A;B%"));
  EXPECT_EQ(child.current_drive(), 2);
  EXPECT_EQ(child.current_directory(2), "A;B%");
  // The working directory alone could not tell this, as it lies outside E:; it comes from the
  // setting.
  EXPECT_EQ(child.current_directory(4), "SUB");

  // A setting that does not agree with the working directory is stale.
  FileSystem stale(parent.drives());
  EXPECT_FALSE(stale.adopt_current_setting(setting, tmp / "c/NEV"));
}

TEST_F(FileSystemTest, DosPathOfHostFile) {
  const FileSystem files(DriveMap::parse("C=" + (tmp / "c") + ";Z=/"));
  // Z: holds this folder too, but the longer root of C: wins.
  EXPECT_EQ(files.dos_path_of(tmp / "c/NEV/SUB").value, "C:\\NEV\\SUB");
  // The root itself keeps its backslash, as "C:" alone would mean the current directory of the
  // drive.
  EXPECT_EQ(files.dos_path_of(tmp / "c").value, "C:\\");
  // Outside C: the path falls to Z:. The host path begins with a slash, so turning the slashes
  // round already gives the backslash after the colon.
  EXPECT_EQ(files.dos_path_of(tmp / "outside/secret").value,
            "Z:" + [&] {
              std::string path = tmp / "outside/secret";
              for (auto& c : path) c = c == '/' ? '\\' : c;
              return path;
            }());
  const FileSystem only_c(DriveMap::parse("C=" + (tmp / "c")));
  // Without Z: no drive holds the file, so it has no DOS path.
  EXPECT_EQ(only_c.dos_path_of(tmp / "outside/secret").error, kFileNotFound);
}

}  // namespace
}  // namespace dos
