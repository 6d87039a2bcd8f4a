// The one way onto the disk: what stands at a member's name or in the way
// of its folders (at begin and again at commit), the new file that takes
// the name only on commit, the bounded folder handles, the clean-up on a
// signal, and a folder swapped for a link while members are written.  Each
// runs with openat2 and its fall-back, with unnamed files and named ones.
// Every case checks that a sentinel folder outside the output folder
// stayed exactly as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/disk/folder_open.h"
#include "host/disk/member_file.h"
#include "host/disk/temporaries.h"
#include "host/disk/tree.h"
#include "testing/disk_cases.h"
#include "testing/files.h"
#include "testing/sentinel.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using disk::MemberFile;
using disk::Obstacle;
using disk::Status;
using disk::Tree;
using test_support::read_file;
using test_support::Sentinel;
using test_support::TempFolder;
using test_support::make_socket;
using test_support::Swapper;
using test_support::write_file;

// Every entry of a folder, dot-files too, so that a temporary file left
// behind shows.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes "new" as folder/name below out through the layer.
Status write_member(const std::string& out, const std::string& folder, const std::string& name,
                    bool keep_read_only = false) {
  Tree tree;
  EXPECT_EQ(tree.open(out.c_str()), 0);
  Status s;
  const int fd = tree.folder(folder.c_str(), true, s);
  if (fd < 0) return s;
  MemberFile file;
  s = file.begin(fd, name.c_str(), keep_read_only);
  if (!s.ok()) return s;
  s = file.write("new", 3);
  if (s.ok()) s = file.date(1234567890);
  if (s.ok()) s = file.commit();
  return s;
}

class Disk : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    disk::use_openat2(std::get<0>(GetParam()));
    disk::use_unnamed_files(unnamed());
    fs::create_directories(out_);
  }
  void TearDown() override {
    EXPECT_EQ(sentinel_.changes(), "");
    disk::use_openat2(true);
    disk::use_unnamed_files(true);
  }
  static bool unnamed() { return std::get<1>(GetParam()); }

  TempFolder t_;
  Sentinel sentinel_{t_ / "outside"};
  std::string out_ = t_ / "out";
  std::string outside_ = t_ / "outside";
};

TEST_P(Disk, WhatStandsAtTheName) {
  struct Case {
    const char* what;
    std::function<void(const std::string& out, const std::string& outside)> setup;
    std::string folder, name;
    int error;
    Obstacle obstacle;
    std::string after;  // the content at folder/name afterwards
  };
  const std::vector<Case> cases = {
      {"a new file", {}, "", "A.TXT", 0, Obstacle::kNone, "new"},
      {"folders made level by level", {}, "ONE/TWO", "A.TXT", 0, Obstacle::kNone, "new"},
      {"an existing file replaced", [](auto& o, auto&) { write_file(o + "/A.TXT", "old"); }, "", "A.TXT", 0,
       Obstacle::kNone, "new"},
      {"a hard link to a file outside gets a file of its own",
       [](auto& o, auto& x) { ASSERT_EQ(link((x + "/KEEP.TXT").c_str(), (o + "/A.TXT").c_str()), 0); }, "", "A.TXT",
       0, Obstacle::kNone, "new"},
      {"a link at the name", [](auto& o, auto& x) { fs::create_symlink(x + "/KEEP.TXT", o + "/A.TXT"); }, "",
       "A.TXT", 0, Obstacle::kLink, "sentinel"},
      {"a dangling link at the name", [](auto& o, auto& x) { fs::create_symlink(x + "/NEW.TXT", o + "/A.TXT"); },
       "", "A.TXT", 0, Obstacle::kLink, "<absent>"},
      {"a link to /dev/null at the name", [](auto& o, auto&) { fs::create_symlink("/dev/null", o + "/A.TXT"); }, "",
       "A.TXT", 0, Obstacle::kLink, ""},
      {"a link where a folder belongs", [](auto& o, auto& x) { fs::create_directory_symlink(x, o + "/SUB"); }, "SUB",
       "A.TXT", 0, Obstacle::kLink, "outside a"},
      {"a link deeper down",
       [](auto& o, auto& x) {
         fs::create_directories(o + "/SUB");
         fs::create_directory_symlink(x, o + "/SUB/IN");
       },
       "SUB/IN", "A.TXT", 0, Obstacle::kLink, "outside a"},
      {"a file where a folder belongs", [](auto& o, auto&) { write_file(o + "/SUB", "file"); }, "SUB", "A.TXT", 0,
       Obstacle::kFile, "<absent>"},
      {"a FIFO at the name", [](auto& o, auto&) { ASSERT_EQ(mkfifo((o + "/A.TXT").c_str(), 0666), 0); }, "",
       "A.TXT", 0, Obstacle::kFifo, "<fifo>"},
      {"a folder at the name", [](auto& o, auto&) { fs::create_directories(o + "/A.TXT"); }, "", "A.TXT", 0,
       Obstacle::kFolder, "<folder>"},
      {"a socket at the name", [](auto& o, auto&) { make_socket(o + "/A.TXT"); }, "", "A.TXT", 0, Obstacle::kSocket,
       "<socket>"},
      {"an unsafe folder name", {}, "..", "A.TXT", EINVAL, Obstacle::kNone, "<absent>"},
  };
  for (const Case& c : cases) {
    fs::remove_all(out_);
    fs::create_directories(out_);
    if (c.setup) c.setup(out_, outside_);
    const Status s = write_member(out_, c.folder, c.name);
    EXPECT_EQ(s.error, c.error) << c.what;
    EXPECT_EQ(s.obstacle, c.obstacle) << c.what;
    const std::string at = out_ + "/" + (c.folder.empty() ? "" : c.folder + "/") + c.name;
    struct stat st{};
    std::string after = "<absent>";
    if (lstat(at.c_str(), &st) == 0) {
      after = S_ISFIFO(st.st_mode) ? "<fifo>" : S_ISDIR(st.st_mode) ? "<folder>" : S_ISSOCK(st.st_mode) ? "<socket>"
                                                                                                       : "";
    }
    if (after.empty() || (after == "<absent>" && c.folder != "SUB")) after = read_file(at);
    if (after == "<absent>" && c.folder == "SUB") after = read_file(at);
    EXPECT_EQ(after, c.after) << c.what;
    if (s.ok()) {
      EXPECT_EQ(lstat(at.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, 1234567890) << c.what;
    }
    for (const std::string& name : entries(out_)) EXPECT_EQ(name.find(".~"), std::string::npos) << c.what << name;
  }
}

// DOS keeps read-only files: the rename must not get round that.
TEST_P(Disk, ReadOnlyFileKept) {
  write_file(out_ + "/A.TXT", "old");
  chmod((out_ + "/A.TXT").c_str(), 0444);
  const Status s = write_member(out_, "", "A.TXT", true);
  EXPECT_EQ(s.error, EACCES);
  EXPECT_EQ(read_file(out_ + "/A.TXT"), "old");
  EXPECT_EQ(write_member(out_, "", "A.TXT", false).error, 0);
  EXPECT_EQ(read_file(out_ + "/A.TXT"), "new");
}

// A member made read-only while it was being written is refused at commit.
TEST_P(Disk, ReadOnlyAtCommit) {
  write_file(out_ + "/A.TXT", "old");
  Tree tree;
  ASSERT_EQ(tree.open(out_.c_str()), 0);
  MemberFile file;
  ASSERT_TRUE(file.begin(tree.root(), "A.TXT", true).ok());
  ASSERT_TRUE(file.write("new", 3).ok());
  chmod((out_ + "/A.TXT").c_str(), 0444);
  EXPECT_EQ(file.commit().error, EACCES);
  EXPECT_EQ(read_file(out_ + "/A.TXT"), "old");
  EXPECT_EQ(entries(out_), std::vector<std::string>{"A.TXT"});
}

// What comes to stand at the name between begin() and commit() meets the
// same rules as at begin(): a file (a hard link too) is replaced by a new
// one, anything else refused and left as it is.
TEST_P(Disk, WhatCameMeanwhile) {
  struct Case {
    const char* what;
    std::function<void(const std::string& at, const std::string& outside)> put;
    bool keep_read_only;
    int error;
    Obstacle obstacle;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"a file", [](auto& at, auto&) { write_file(at, "theirs"); }, false, 0, Obstacle::kNone, "new"},
      {"a hard link to a file outside",
       [](auto& at, auto& x) { ASSERT_EQ(link((x + "/KEEP.TXT").c_str(), at.c_str()), 0); }, false, 0,
       Obstacle::kNone, "new"},
      {"a read-only file, kept",
       [](auto& at, auto&) {
         write_file(at, "theirs");
         chmod(at.c_str(), 0444);
       },
       true, EACCES, Obstacle::kNone, "theirs"},
      {"a link", [](auto& at, auto& x) { fs::create_symlink(x + "/KEEP.TXT", at); }, false, 0, Obstacle::kLink,
       "sentinel"},
      {"a FIFO", [](auto& at, auto&) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }, false, 0, Obstacle::kFifo, ""},
      {"a folder", [](auto& at, auto&) { fs::create_directory(at); }, false, 0, Obstacle::kFolder, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(out_);
    fs::create_directories(out_);
    Tree tree;
    ASSERT_EQ(tree.open(out_.c_str()), 0);
    MemberFile file;
    ASSERT_TRUE(file.begin(tree.root(), "A.TXT", c.keep_read_only).ok()) << c.what;
    ASSERT_TRUE(file.write("new", 3).ok());
    const std::string at = out_ + "/A.TXT";
    c.put(at, outside_);
    const Status s = file.commit();
    EXPECT_EQ(s.error, c.error) << c.what;
    EXPECT_EQ(s.obstacle, c.obstacle) << c.what;
    if (!c.after.empty()) {
      EXPECT_EQ(read_file(at), c.after) << c.what;
    }
    EXPECT_EQ(entries(out_), std::vector<std::string>{"A.TXT"}) << c.what;
  }
}

// A new file gets the permissions the umask allows; a replacing one those
// of the file it replaces.
TEST_P(Disk, Permissions) {
  const mode_t mask = umask(022);
  EXPECT_TRUE(write_member(out_, "", "NEW.TXT").ok());
  write_file(out_ + "/OLD.TXT", "old");
  chmod((out_ + "/OLD.TXT").c_str(), 0640);
  EXPECT_TRUE(write_member(out_, "", "OLD.TXT").ok());
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat((out_ + "/NEW.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((out_ + "/OLD.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(out_ + "/OLD.TXT"), "new");
}

// Until commit the name keeps its old file; discarded, nothing is left.
TEST_P(Disk, DiscardLeavesTheOldFile) {
  write_file(out_ + "/A.TXT", "old");
  Tree tree;
  ASSERT_EQ(tree.open(out_.c_str()), 0);
  {
    MemberFile file;
    ASSERT_TRUE(file.begin(tree.root(), "A.TXT", false).ok());
    ASSERT_TRUE(file.write("new content", 11).ok());
    EXPECT_EQ(read_file(out_ + "/A.TXT"), "old");
    EXPECT_EQ(entries(out_).size(), unnamed() ? 1u : 2u);  // a named one beside it
  }
  EXPECT_EQ(read_file(out_ + "/A.TXT"), "old");
  EXPECT_EQ(entries(out_), std::vector<std::string>{"A.TXT"});
}

// The clean-up goes through the folder's handle: a folder swapped for a
// link meanwhile does not lead it to a file of the same name outside.
TEST_P(Disk, CleanUpAfterASwap) {
  // A new unnamed file has no name the clean-up could follow; the named
  // way is the one that swap can lead astray.
  if (unnamed()) GTEST_SKIP() << "a new unnamed file has no name to remove";
  fs::create_directories(out_ + "/SUB");
  fs::create_directory_symlink(outside_, out_ + "/LINK");
  Tree tree;
  ASSERT_EQ(tree.open(out_.c_str()), 0);
  Status s;
  const int sub = tree.folder("SUB", false, s);
  ASSERT_GE(sub, 0);
  MemberFile file;
  ASSERT_TRUE(file.begin(sub, "A.TXT", false).ok());
  const std::vector<std::string> inside = entries(out_ + "/SUB");
  ASSERT_EQ(inside.size(), 1u);
  ASSERT_EQ(syscall(SYS_renameat2, AT_FDCWD, (out_ + "/SUB").c_str(), AT_FDCWD, (out_ + "/LINK").c_str(),
                    RENAME_EXCHANGE),
            0);
  // A decoy of the temporary file's name where the path now leads.
  Sentinel decoy(t_ / "decoy");
  write_file(outside_ + "/../decoy/" + inside[0], "decoy");
  const std::string before = decoy.changes();
  file.discard();
  EXPECT_EQ(entries(out_ + "/LINK"), std::vector<std::string>{});  // the real folder, now named LINK
  EXPECT_EQ(decoy.changes(), before);
}

// A kept folder handle serves only while its name still names the folder:
// one moved away since, or swapped for a link, is not written into.
TEST_P(Disk, KeptFolderMovedAway) {
  Tree tree;
  ASSERT_EQ(tree.open(out_.c_str()), 0);
  Status s;
  ASSERT_GE(tree.folder("SUB/DEEP", true, s), 0);
  fs::rename(out_ + "/SUB", t_ / "elsewhere");
  EXPECT_LT(tree.folder("SUB/DEEP", false, s), 0);
  EXPECT_EQ(s.error, ENOENT);
  fs::create_directory_symlink(t_ / "elsewhere", out_ + "/SUB");
  EXPECT_LT(tree.folder("SUB/DEEP", true, s), 0);
  EXPECT_EQ(s.obstacle, Obstacle::kLink);
  fs::remove(out_ + "/SUB");
  const int fd = tree.folder("SUB/DEEP", true, s);
  ASSERT_GE(fd, 0);
  MemberFile file;
  ASSERT_TRUE(file.begin(fd, "A.TXT", false).ok());
  ASSERT_TRUE(file.commit().ok());
  EXPECT_TRUE(fs::exists(out_ + "/SUB/DEEP/A.TXT"));
  EXPECT_EQ(entries(t_ / "elsewhere/DEEP"), std::vector<std::string>{});
}

// Far more folders than open files allowed: the handles kept are bounded.
TEST_P(Disk, ThousandsOfFoldersUnderALowLimit) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit low{64, 64};
    setrlimit(RLIMIT_NOFILE, &low);
    Tree tree;
    if (tree.open(out_.c_str()) != 0) _exit(2);
    for (int i = 0; i < 1100; ++i) {
      const std::string folder = "F" + std::to_string(i % 550) + "/G" + std::to_string(i);
      Status s;
      const int fd = tree.folder(folder.c_str(), true, s);
      MemberFile file;
      if (fd < 0 || !file.begin(fd, "A.TXT", false).ok() || !file.write("x", 1).ok() || !file.commit().ok()) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(out_ + "/F549/G1099/A.TXT"), "x");
  EXPECT_EQ(entries(out_).size(), 550u);
}

// remove_temporaries(), as a signal handler calls it, takes every named
// file in hand away and lets no new one be made; unnamed files need it not.
TEST_P(Disk, RemoveTemporaries) {
  write_file(out_ + "/A.TXT", "old");
  const pid_t child = fork();
  if (child == 0) {
    Tree tree;
    if (tree.open(out_.c_str()) != 0) _exit(2);
    Status s;
    const int sub = tree.folder("SUB", true, s);
    MemberFile a, b, c;
    if (!a.begin(tree.root(), "A.TXT", false).ok() || !b.begin(sub, "B.TXT", false).ok()) _exit(3);
    disk::remove_temporaries();
    _exit(c.begin(tree.root(), "C.TXT", false).error == (unnamed() ? 0 : EINTR) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"A.TXT", "SUB"}));
  EXPECT_EQ(entries(out_ + "/SUB"), std::vector<std::string>{});
  EXPECT_EQ(read_file(out_ + "/A.TXT"), "old");
}

// A folder below the output folder exchanged for a link to the sentinel
// over and over while members are written into it, each through a fresh
// walk from the output folder: every member lands in the real folder or
// is refused, nothing outside.
TEST_P(Disk, FolderSwappedForALinkRace) {
  fs::create_directories(out_ + "/SUB");
  fs::create_directory_symlink(outside_ + "/inner", out_ + "/LINK");
  int written = 0, refused = 0;
  long swaps = 0;
  {
    const Swapper swapper(out_ + "/SUB", out_ + "/LINK");
    for (int i = 0; i < 3000; ++i) {
      const Status s = write_member(out_, "SUB", "M" + std::to_string(i));
      if (s.ok()) {
        ++written;
      } else {
        EXPECT_EQ(s.obstacle, Obstacle::kLink) << s.error;
        ++refused;
      }
    }
    swaps = swapper.swaps();
  }
  EXPECT_GT(swaps, 100);
  EXPECT_GT(refused, 0) << "the swap never won a look-up";
  const std::string real = fs::is_symlink(out_ + "/SUB") ? out_ + "/LINK" : out_ + "/SUB";
  EXPECT_EQ(static_cast<int>(entries(real).size()), written);
}

INSTANTIATE_TEST_SUITE_P(FallBacks, Disk, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& p) {
                           return std::string(std::get<0>(p.param) ? "openat2" : "openat") +
                                  (std::get<1>(p.param) ? "_unnamed" : "_named");
                         });

// /dev holds a device at "null": refused, never opened.
TEST(DiskDevice, DeviceAtTheName) {
  Tree tree;
  ASSERT_EQ(tree.open("/dev"), 0);
  disk::Standing standing;
  EXPECT_EQ(disk::look(tree.root(), "null", standing).obstacle, Obstacle::kDevice);
  MemberFile file;
  EXPECT_EQ(file.begin(tree.root(), "null", false).obstacle, Obstacle::kDevice);
}

// A Spelling decides which name a folder's name stands for.
TEST(DiskSpelling, TheCallersRules) {
  struct Upper final : disk::Spelling {
    void spell(int, const char* name, char* out, std::size_t size) override {
      std::size_t i = 0;
      for (; name[i] != '\0' && i + 1 < size; ++i) out[i] = static_cast<char>(std::toupper(name[i]));
      out[i] = '\0';
    }
  } upper;
  TempFolder t;
  fs::create_directories(t / "SUB");
  Tree tree(&upper);
  ASSERT_EQ(tree.open(t.path().c_str()), 0);
  Status s;
  ASSERT_GE(tree.folder("sub", false, s), 0);
  ASSERT_GE(tree.folder("new/deeper", true, s), 0);
  EXPECT_TRUE(fs::is_directory(t / "NEW/DEEPER"));
}

}  // namespace
