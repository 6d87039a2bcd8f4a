// The packer program as a user runs it: round trips of real folders,
// listings and test runs, damage, refusals, interrupted creation, the safety
// of extraction, the self-extracting file, and the exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "expander/archive/writer.h"
#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Ran = test_support::ChildResult;
using test_support::read_file;
using test_support::run_child;
using test_support::TempFolder;

const std::string kPacker = NEV_PACKER;

// Makes the folders above path when they are missing and replaces a file already there, so tests
// also use it to put an earlier archive back.
void spit(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string text_of(std::size_t size, unsigned seed) {
  // A few words drawn by a seeded mt19937 give text that packs well and is the same on every run,
  // because the standard fixes that generator's output.
  static const char* words[] = {"fractal ", "Julia ", "set ", "iteration ", "colour ", "map\n", "the ", "z^2+c "};
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out += words[random() % 8];
  // The loop overshoots by part of a word; the cut gives exactly size bytes, and none for size 0.
  out.resize(size);
  return out;
}

std::string random_of(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  // Keeps the low byte of each number drawn, which leaves data with next to nothing to pack.
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

Ran packer(const std::vector<std::string>& args, const std::string& input = "") {
  // The zone is fixed to UTC so that the stamps packer prints and stores do not depend on the
  // machine. With no input given, a question from packer finds nothing to read.
  return run_child(kPacker, args, input, "", {{"TZ", "UTC"}});
}

// Every regular file below root, by its path relative to root.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  // Only files are recorded, so an empty folder such as make_tree()'s sub/nothing plays no part in
  // a comparison.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = read_file(e.path());
  }
  return files;
}

// Files of every size class, nested three deep, with empty files and
// an empty folder; names are unique, so that they also extract flat.
std::map<std::string, std::string> make_tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  // The sizes sit on and beside 256, 4096 and 65536, where an error of one byte in a buffer or
  // counter would show.
  const std::size_t sizes[] = {0, 1, 255, 256, 4095, 4096, 8193, 65535, 65536, 65537, 300000};
  unsigned n = 0;
  for (std::size_t size : sizes) {
    // Deals the sizes out over three depths: n = 0 goes to the root, 1 to sub, 2 to
    // sub/deeper/most, 3 to the root again.
    const std::string folder = n % 3 == 0 ? "" : n % 3 == 1 ? "sub/" : "sub/deeper/most/";
    // The letter and the number keep the names apart without their folders. Eleven sizes give 22
    // files, and with the two added below the map holds 24.
    files[folder + "T" + std::to_string(n) + ".TXT"] = text_of(size, n);
    files[folder + "R" + std::to_string(n) + ".BIN"] = random_of(size, n);
    ++n;
  }
  files["sub/EMPTY"] = "";
  files["BIG.TXT"] = text_of(1200000, 99);
  for (const auto& [name, content] : files) spit(root / name, content);
  // The empty folder is made on disk but is not in the returned map, so it must neither count as a
  // member nor upset the run.
  fs::create_directories(root / "sub/nothing");
  return files;
}

std::string upper(std::string s) {
  // The cast matters because toupper is undefined for a negative char, which a byte above 7Fh can
  // be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Six method choices, each with and without -p, give twelve archives. Each one is created, tested
// and extracted, and the result is compared with the map that make_tree() returned.
TEST(PackerRoundTrip, FoldersWithAndWithoutPathsInEveryMethod) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  const auto files = make_tree(src);
  const std::vector<std::vector<std::string>> methods = {
      {"-m", "best"}, {"-m", "2"}, {"-m", "10"}, {"-m", "11"}, {"-m", "11", "--level", "9"}, {"--level", "4"}};
  for (const std::vector<std::string>& method : methods) {
    for (const bool paths : {false, true}) {
      std::string label;
      for (const std::string& word : method) label += word + " ";
      label += paths ? "-p" : "";
      const std::string arc = t.path() + "/X.ARC";
      const std::string out = t.path() + "/out";
      // Without this, files left by the previous round could stand in for ones that this round
      // failed to extract.
      fs::remove_all(out);
      std::vector<std::string> args = {"a"};
      args.insert(args.end(), method.begin(), method.end());
      // With -C the single path "." means src itself, so stored paths begin below it and match the
      // keys of files.
      args.insert(args.end(), {"-C", src.string(), arc, "."});
      // The option goes in at index 1, just behind the command letter.
      if (paths) args.insert(args.begin() + 1, "-p");
      Ran r = packer(args);
      ASSERT_EQ(r.code, 0) << label << r.err;
      EXPECT_EQ(r.err, "") << label << ": no progress display when not on a terminal";
      r = packer({"t", arc});
      EXPECT_EQ(r.code, 0) << label << r.out;
      EXPECT_NE(r.out.find(std::to_string(files.size()) + " members tested, all sound."), std::string::npos) << label;
      args = {"x", "-o", out, arc};
      if (paths) args.insert(args.begin() + 1, "-p");
      r = packer(args);
      ASSERT_EQ(r.code, 0) << label << r.out << r.err;
      std::map<std::string, std::string> want;
      for (const auto& [name, content] : files) {
        // Members come back in upper case. Without -p only the last part of the name is left, so
        // "sub/T1.TXT" is expected as "T1.TXT".
        want[paths ? upper(name) : upper(fs::path(name).filename().string())] = content;
      }
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print the files' contents, megabytes
      // of them, on a mismatch.
      EXPECT_TRUE(tree_of(out) == want) << label;
    }
  }
}

// The stub, an independent reader of the same format, expands what packer
// a wrote; packer reads the self-extracting file as well.
TEST(PackerRoundTrip, SelfExtractingFile) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  const auto files = make_tree(src);
  fs::create_directories(t.path() + "/a");
  fs::create_directories(t.path() + "/c");
  // The comment given here is looked for again in the listing of the self-extracting file.
  ASSERT_EQ(packer({"a", "-p", "-c", "Unpacking the tree\r\n", "-C", src.string(), t.path() + "/X.ARC", "."}).code, 0);
  Ran r = packer({"sfx", "--name", "X.EXE", t.path() + "/X.ARC", t.path() + "/a/X.EXE"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The child starts in c, which is also drive C, and is given no output folder, so the tree lands
  // directly in c. The program itself lies in a and stays out of the comparison below.
  r = run_child(t.path() + "/a/X.EXE", {"/W", "/P", "/N"}, "", t.path() + "/c",
          {{"DOSDRIVES", "A=" + t.path() + "/a;C=" + t.path() + "/c"}});
  EXPECT_EQ(r.code, 0) << r.out;
  std::map<std::string, std::string> want;
  for (const auto& [name, content] : files) want[upper(name)] = content;
  EXPECT_TRUE(tree_of(t.path() + "/c") == want);

  r = packer({"l", t.path() + "/a/X.EXE"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("self-extracting file, archive at offset"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Unpacking the tree"), std::string::npos) << r.out;
  EXPECT_EQ(packer({"t", t.path() + "/a/X.EXE"}).code, 0);
  // The same joined file goes through packer's own extraction into a fresh folder, and has to give
  // the same tree as the stub did.
  r = packer({"x", "-p", "-o", t.path() + "/again", t.path() + "/a/X.EXE"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(tree_of(t.path() + "/again") == want);
}

void set_mtime(const fs::path& path, std::time_t when) {
  // The first entry is the access time and the second the modification time, both set to whole
  // seconds.
  const timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(PackerList, KnownArchive) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "nev";
  spit(src / "read.me", "Read me first.\r\n");
  spit(src / "formulas/julia.frm", std::string(1000, 'j'));
  spit(src / "empty", "");
  // DOS times count in steps of two seconds; an even second such as :10 comes back unchanged, so
  // the listing can be compared exactly.
  for (const char* f : {"read.me", "formulas/julia.frm", "empty"}) set_mtime(src / f, 1709649010);  // 2024-03-05 14:30:10 UTC
  const std::string arc = t.path() + "/NEV.ARC";
  Ran r = packer({"a", "-p", "-m", "2", "-c", "NEV 4.10\r\nThe fractal program\r\n", "--member-comment",
                  "formulas/julia.frm=Julia sets", "-C", src.string(), arc, "."});
  ASSERT_EQ(r.code, 0) << r.err;
  r = packer({"l", arc});
  EXPECT_EQ(r.code, 0);
  // The text before the first colon is the archive's path, which differs on each run, so the
  // comparison starts at the colon. Method 2 leaves sizes as they are: 0 + 1000 + 16 gives the
  // total of 1016, and the empty member has "-" for a ratio. The members are expected in name
  // order, not in the order the files were made.
  EXPECT_EQ(r.out.substr(r.out.find(':')),
            ": archive, 3 members\n"
            "Comment:\n"
            "  NEV 4.10\n"
            "  The fractal program\n"
            "Name          Method      Packed    Unpacked  Ratio  Date        Time      CRC   Path\n"
            "EMPTY              2           0           0      -  2024-03-05  14:30:10  0000  \n"
            "JULIA.FRM          2        1000        1000   100%  2024-03-05  14:30:10  97F2  FORMULAS\\\n"
            "    | Julia sets\n"
            "READ.ME            2          16          16   100%  2024-03-05  14:30:10  FDB6  \n"
            "3 members                   1016        1016   100%\n");
  r = packer({"t", arc});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "OK      EMPTY\nOK      FORMULAS\\JULIA.FRM\nOK      READ.ME\n3 members tested, all sound.\n");
}

// A flipped byte inside one member's packed data: t names that member and
// exits with 1; x leaves it unwritten and writes the others.
TEST(PackerDamage, CorruptedMemberFailsItsCheck) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  spit(src / "A.TXT", text_of(5000, 1));
  spit(src / "B.TXT", text_of(50000, 2));
  spit(src / "C.TXT", text_of(5000, 3));
  const std::string arc = t.path() + "/X.ARC";
  ASSERT_EQ(packer({"a", "-m", "11", arc, src.string()}).code, 0);
  std::string bytes = read_file(arc);
  // The name is found in the raw archive, because the header stores it as plain text.
  const std::size_t b = bytes.find("B.TXT");
  ASSERT_NE(b, std::string::npos);
  // B's packed data begins 27 bytes after the start of its name, so this hits a byte well inside
  // it. XOR with a value other than 0 is certain to change the byte.
  bytes[b + 27 + 2000] = static_cast<char>(bytes[b + 27 + 2000] ^ 0x21);
  spit(arc, bytes);
  Ran r = packer({"t", arc});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("OK      A.TXT\nFAILED  B.TXT: "), std::string::npos) << r.out;
  // C.TXT comes after the damaged member, so finding it OK shows that packer t goes on behind a
  // failure.
  EXPECT_NE(r.out.find("OK      C.TXT\n3 members tested, 1 failed.\n"), std::string::npos) << r.out;
  r = packer({"x", "-o", t.path() + "/out", arc});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::exists(t.path() + "/out/A.TXT"));
  EXPECT_FALSE(fs::exists(t.path() + "/out/B.TXT"));
  EXPECT_TRUE(fs::exists(t.path() + "/out/C.TXT"));
  // Two entries can only be A.TXT and C.TXT, checked above, so a partly written B.TXT under a
  // temporary name would be counted here.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path() + "/out"), fs::directory_iterator{}), 2)
      << "no temporary file left behind";

  // Damaged headers: the listing reports them and exits with 1, never worse.
  bytes = read_file(arc);
  bytes[b - 2] = 0x77;  // B's method byte
  spit(arc, bytes);
  r = packer({"l", arc});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("bad entry header at offset"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("A.TXT"), std::string::npos);
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted to compare with a literal
  // list. Names with a leading dot are included, which is how a leftover temporary file would
  // show.
  std::sort(names.begin(), names.end());
  return names;
}

// A creation that fails leaves the folder as it was.
TEST(PackerCreation, FailureLeavesTheOldArchive) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  spit(src / "A.TXT", "first");
  const std::string arc = t.path() + "/X.ARC";
  ASSERT_EQ(packer({"a", arc, src.string()}).code, 0);
  const std::string before = read_file(arc);
  // A member too large for the format is found only once packing runs.
  spit(src / "B.TXT", "second");
  // This is one byte more than the 30,081,023 a member may hold. Growing the file leaves a hole,
  // so it takes next to no room on disk.
  fs::resize_file(src / "B.TXT", 30081024);
  Ran r = packer({"a", arc, src.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("B.TXT"), std::string::npos) << r.err;
  // The old archive must be the same byte for byte, and the next check shows that nothing was left
  // beside it.
  EXPECT_EQ(read_file(arc), before);
  EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"X.ARC", "src"}));
}

// Whether process pid has a file open in folder that has no name there (an
// unnamed file shows as "folder/#12345 (deleted)"), or, for the named
// fall-back, whether folder holds a temporary file beside the archive.
bool writing_into(int pid, const std::string& folder, bool named) {
  if (named) {
    for (const std::string& name : folder_entries(folder)) {
      // The named temporary file is recognised by the archive's own name with a dot before and
      // after it.
      if (name.rfind(".X.ARC.", 0) == 0) return true;
    }
    return false;
  }
  std::error_code ec;
  // With ec the loop is simply empty when the process is already gone, where the other form of the
  // constructor would throw.
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(e.path(), ec).string();
    // The link of an unnamed file reads as the folder, "/#" and a number, so the prefix is enough
    // to know it.
    if (target.rfind(folder + "/#", 0) == 0) return true;
  }
  return false;
}

// A real child, ended by a real signal while it writes the archive over an
// old one: the old archive stays as it was and no file is left beside it,
// for every signal with unnamed files and for all but SIGKILL (which cannot
// be caught) with the named fall-back.
TEST(PackerCreation, SignalsLeaveTheOldArchiveAndNoTemporaryFile) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  spit(src / "A.TXT", "first");
  const std::string arc = t.path() + "/X.ARC";
  ASSERT_EQ(packer({"a", arc, src.string()}).code, 0);
  const std::string before = read_file(arc);
  spit(src / "BIG.TXT", text_of(24 << 20, 6));
  for (const bool named : {false, true}) {
    for (const int sig : {SIGKILL, SIGUSR1, SIGALRM, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
      if (named && sig == SIGKILL) continue;
      const std::string label = std::string(named ? "named, " : "unnamed, ") + strsignal(sig);
      std::atomic<int> child{0};
      std::atomic<bool> sent{false};
      std::thread sender([&] {
        for (int i = 0; i < 20000 && !sent; ++i) {
          const int pid = child.load();
          if (pid != 0 && writing_into(pid, t.path(), named)) {
            kill(pid, sig);
            sent = true;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      std::vector<std::pair<std::string, std::string>> env = {{"TZ", "UTC"}};
      if (named) env.emplace_back("NEV_NAMED_TEMPORARY", "1");
      const Ran r = run_child(kPacker, {"a", "-m", "11", "-j", "1", arc, src.string()}, "", "", env, &child);
      sender.join();
      EXPECT_TRUE(sent) << label;
      EXPECT_EQ(r.signal, sig) << label << ": " << r.code << r.err;
      EXPECT_EQ(read_file(arc), before) << label;
      EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"X.ARC", "src"})) << label;
    }
  }
  // A signal ignored when the packer starts (as nohup leaves SIGHUP) stays
  // ignored: the archive is finished.
  {
    std::atomic<int> child{0};
    std::atomic<bool> sent{false};
    std::thread sender([&] {
      for (int i = 0; i < 20000 && !sent; ++i) {
        const int pid = child.load();
        if (pid != 0 && writing_into(pid, t.path(), false)) {
          kill(pid, SIGHUP);
          sent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const Ran r = run_child("/bin/sh", {"-c", "trap '' HUP && exec \"$0\" a -m 11 -j 1 X.ARC src", kPacker}, "",
                            t.path(), {}, &child);
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(r.code, 0) << r.signal << r.err;
    EXPECT_EQ(packer({"t", arc}).code, 0);
    spit(arc, before);
  }
  // Replacing an existing archive works both ways too.
  for (const char* forced : {"0", "1"}) {
    const Ran r = run_child(kPacker, {"a", "-m", "2", "-c", forced, arc, (src / "A.TXT").string()}, "", "",
                            {{"NEV_NAMED_TEMPORARY", forced}});
    EXPECT_EQ(r.code, 0) << forced << r.err;
    EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"X.ARC", "src"})) << forced;
    EXPECT_NE(read_file(arc), before) << forced;
    EXPECT_EQ(packer({"t", arc}).code, 0) << forced;
  }
}

// A size limit (ulimit -f) makes the write fail with a message, not a
// signal, and leaves no file.
TEST(PackerCreation, FileSizeLimit) {
  TempFolder t;
  spit(t.path() + "/src/R.BIN", random_of(2 << 20, 3));
  for (const char* forced : {"0", "1"}) {
    const Ran r = run_child("/bin/sh", {"-c", "ulimit -f 1000 && exec \"$0\" a -m 2 X.ARC src", kPacker}, "",
                            t.path(), {{"NEV_NAMED_TEMPORARY", forced}});
    EXPECT_EQ(r.code, 2) << forced << ": " << r.signal;
    EXPECT_NE(r.err.find("X.ARC: cannot write: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"src"})) << forced;
  }
}

// Inputs that are not regular files, and the archive itself as an input.
TEST(PackerCreation, InputsThatAreNotFiles) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  spit(src / "A.TXT", "first");
  // One FIFO lies inside the folder to be packed and another outside it, so that both ways of
  // meeting one are covered: found while reading a folder, and named by the user.
  ASSERT_EQ(mkfifo((src / "PIPE").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((t.path() + "/FIFO").c_str(), 0600), 0);
  const std::string arc = t.path() + "/X.ARC";
  ASSERT_EQ(packer({"a", arc, (src / "A.TXT").string()}).code, 0);
  const std::string before = read_file(arc);
  fs::create_directories(t.path() + "/empty");
  struct Case {
    std::vector<std::string> paths;
    int code;
    std::string message;
    std::size_t members;  // when it succeeds
  };
  // What the user names directly is refused with 2, while the same kind of thing found inside a
  // folder is passed over with a note and the rest is packed. The archive appears twice as an
  // input because one run prints two messages and each case looks for one.
  const std::vector<Case> cases = {
      {{"/dev/zero"}, 2, "/dev/zero: a character device, not a regular file or a folder; refused", 0},
      {{t.path() + "/FIFO"}, 2, "FIFO: a FIFO, not a regular file or a folder; refused", 0},
      {{arc}, 2, "X.ARC: the archive being written; not taken in", 0},
      {{arc}, 2, "nothing to add; " + arc + " is left as it was", 0},
      {{t.path() + "/empty"}, 2, "nothing to add", 0},
      {{t.path()}, 0, "X.ARC: the archive being written; not taken in", 1},
      {{src.string()}, 0, "src/PIPE: a FIFO, not a regular file or a folder; passed over", 1},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = {"a", arc};
    args.insert(args.end(), k.paths.begin(), k.paths.end());
    const Ran r = packer(args);
    EXPECT_EQ(r.code, k.code) << k.paths[0] << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.paths[0] << ": " << r.err;
    // A refused run must leave the old archive alone; a successful one replaces it, so the
    // summary's member count is checked instead.
    if (k.code != 0) {
      EXPECT_EQ(read_file(arc), before) << k.paths[0];
    } else {
      EXPECT_NE(r.out.find(": " + std::to_string(k.members) + " members"), std::string::npos) << r.out;
    }
    // Every case starts from the same archive, whatever the one before it did.
    spit(arc, before);
  }

  // A file that becomes a FIFO after the folders were read is refused when
  // its turn comes, not waited on.
  spit(src / "BIG.TXT", text_of(16 << 20, 7));
  // Z.TXT comes after BIG.TXT in name order, so with one worker its turn comes only when the 16 MB
  // before it have been dealt with.
  spit(src / "Z.TXT", "last");
  // The old FIFO goes away so that the message looked for below can only be about Z.TXT.
  fs::remove(src / "PIPE");
  ASSERT_EQ(mkfifo((t.path() + "/NEWFIFO").c_str(), 0600), 0);
  std::atomic<int> child{0};
  std::atomic<bool> swapped{false};
  std::thread swapper([&] {
    for (int i = 0; i < 20000 && !swapped; ++i) {
      // Packer opens the archive's temporary file after it has read the folders, so from here on
      // Z.TXT is already on its list as a regular file.
      if (child.load() != 0 && writing_into(child.load(), t.path(), false)) {
        // The rename puts the FIFO in place of the file in one step, so that Z.TXT is not missing
        // at any moment, which would be a different failure.
        fs::rename(t.path() + "/NEWFIFO", src / "Z.TXT");
        swapped = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const Ran r = run_child(kPacker, {"a", "-m", "11", "-j", "1", arc, src.string()}, "", "", {}, &child);
  swapper.join();
  // Without the swap the run would simply succeed and the checks below would test nothing.
  ASSERT_TRUE(swapped);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Z.TXT: a FIFO, not a regular file; refused"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(arc), before);
  // NEWFIFO is gone from the list because the rename moved it into src.
  EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"FIFO", "X.ARC", "empty", "src"}));
}

// What stands at ARCHIVE or at OUTPUT and is not a regular file is
// refused and left as it was, never replaced by a file: `packer a
// /dev/null ...` must not take /dev/null away from the system.  A file
// that is replaced keeps its permissions.
TEST(PackerCreation, WhatIsNoFileAtTheOutputIsLeftAlone) {
  TempFolder t;
  const fs::path dir(t.path());
  spit(dir / "A.TXT", "some text");
  ASSERT_EQ(packer({"a", (dir / "A.ARC").string(), (dir / "A.TXT").string()}).code, 0);
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir / "elsewhere.arc", dir / "link");
  struct Case {
    const char* name;
    const char* kind;
  };
  std::vector<Case> cases = {{"fifo", "FIFO"}, {"link", "symbolic link"}, {"folder", "a folder stands there"}};
  // Only a privileged test run can make a device of its own.
  if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) cases.push_back({"null", "device"});
  for (const Case& c : cases) {
    const std::string target = (dir / c.name).string();
    struct stat before {};
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a", target, (dir / "A.TXT").string()},
          std::vector<std::string>{"sfx", (dir / "A.ARC").string(), target}}) {
      SCOPED_TRACE(args[0] + " onto " + c.name);
      const Ran r = packer(args);
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find(c.kind), std::string::npos) << r.err;
      struct stat after {};
      ASSERT_EQ(::lstat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere.arc"));

  ASSERT_EQ(::chmod((dir / "A.ARC").c_str(), 0600), 0);
  ASSERT_EQ(packer({"a", (dir / "A.ARC").string(), (dir / "A.TXT").string()}).code, 0);
  EXPECT_EQ(fs::status(dir / "A.ARC").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(packer({"sfx", (dir / "A.ARC").string(), (dir / "A.EXE").string()}).code, 0);
  EXPECT_NE(fs::status(dir / "A.EXE").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(PackerCreation, Refusals) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  const std::string arc = t.path() + "/X.ARC";
  // The options go in front of the archive's name, and every one of the messages has to appear in
  // the error text of one run.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> options;
    std::vector<std::string> messages;
  };
  // The case with every bad name expects all four in one message: two files, the folder "sub
  // folder" and a file in it. The folder counts because -p would store its name.
  const std::vector<Case> cases = {
      {"long name", {"ok.txt", "deep/long-name.text"}, {}, {"long-name.text\" does not fit a DOS 8.3 name"}},
      {"long extension", {"nev.conf"}, {}, {"more than 3 characters after the dot"}},
      {"two dots", {"a.b.c"}, {}, {"more than one dot"}},
      {"folder name with -p", {"program files/a.txt"}, {"-p"}, {"folder's name \"program files\""}},
      {"every bad name at once",
       {"first-long-name.txt", "ok.txt", "second long.txt", "sub folder/third.name.txt"},
       {"-p"},
       {"4 names do not fit DOS 8.3 names; rename them, or give --dos-names",
        "/src/first-long-name.txt: this file's name", "/src/second long.txt: this file's name",
        "/src/sub folder: this folder's name", "/src/sub folder/third.name.txt: this file's name"}},
      {"same name twice",
       {"a/x.txt", "b/X.TXT"},
       {},
       {"/src/a/x.txt and " + src.string() + "/b/X.TXT would both be the member X.TXT"}},
      {"comment for no member", {"a.txt"}, {"--member-comment", "B.TXT=hi"}, {"no member named B.TXT"}},
  };
  for (const Case& k : cases) {
    fs::remove_all(src);
    for (const std::string& f : k.files) spit(src / f, "x");
    std::vector<std::string> args = {"a", "-C", src.string()};
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.push_back(arc);
    args.push_back(".");
    const Ran r = packer(args);
    EXPECT_EQ(r.code, 2) << k.name;
    for (const std::string& m : k.messages) EXPECT_NE(r.err.find(m), std::string::npos) << k.name << ": " << r.err;
    // No case may leave an archive behind; one left by an earlier case would fail here as well.
    EXPECT_FALSE(fs::exists(arc)) << k.name;
  }
  // The same folder name is fine where no path is stored.
  fs::remove_all(src);
  // Without -p only a.txt is stored, so the folder's name does not have to fit.
  spit(src / "program files/a.txt", "x");
  EXPECT_EQ(packer({"a", arc, src.string()}).code, 0);
}

// The members' stored paths and names, as packer l lists them: "PATH\NAME".
std::vector<std::string> members_of(const std::string& arc) {
  // The names are read from the "OK" lines of packer t, so a member that fails its check is
  // missing from the result and shows up as a difference.
  const Ran r = packer({"t", arc});
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = r.out.find("OK      ", at)) != std::string::npos) {
    const std::size_t end = r.out.find('\n', at);
    // "OK      " is 8 characters long; the name runs from there to the end of the line.
    names.push_back(r.out.substr(at + 8, end - at - 8));
    at = end;
  }
  return names;
}

// -p stores each path as given, less a leading "/" and "..", with the
// folders below; -C reads the paths in another folder.
TEST(PackerPaths, StoredAsGiven) {
  TempFolder t;
  spit(t / "docs/README", "d");
  spit(t / "docs/sub/a.txt", "a");
  spit(t / "src/README", "s");
  spit(t / "src/main.c", "m");
  const std::string arc = t / "X.ARC";
  struct Case {
    std::string cwd;  // below the test folder
    std::vector<std::string> options;
    std::vector<std::string> paths;
    std::vector<std::string> members;  // {"", M}: M below the test folder's own parts
    std::string note;
  };
  // Each case pairs a way of writing a path with what is stored for it. "./", a closing slash and
  // a doubled slash leave no trace, -C takes its folder off the front, and ".." is dropped with a
  // note. An empty first member marks the case with an absolute path.
  const std::vector<Case> cases = {
      {"", {"-p"}, {"docs", "src"}, {"DOCS\\README", "DOCS\\SUB\\A.TXT", "SRC\\README", "SRC\\MAIN.C"}, ""},
      {"", {"-p"}, {"./docs/sub/", "src//main.c"}, {"DOCS\\SUB\\A.TXT", "SRC\\MAIN.C"}, ""},
      {"", {"-p", "-C", "docs"}, {"."}, {"README", "SUB\\A.TXT"}, ""},
      {"", {"-p", "-C", "docs"}, {"sub"}, {"SUB\\A.TXT"}, ""},
      {"src", {"-p"}, {"../docs/sub"}, {"DOCS\\SUB\\A.TXT"},
       "../docs/sub is stored as DOCS\\SUB\\, without its leading"},
      {"", {"-p", "--dos-names"}, {t / "docs/sub/a.txt"}, {"", "\\DOCS\\SUB\\A.TXT"}, "is stored as "},
      {"", {"-C", "docs"}, {"sub/a.txt", "README"}, {"A.TXT", "README"}, ""},
  };
  for (const Case& k : cases) {
    fs::remove(arc);
    std::vector<std::string> args = {"a"};
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.push_back(arc);
    args.insert(args.end(), k.paths.begin(), k.paths.end());
    std::string label;
    for (const std::string& a : args) label += a + " ";
    // The child starts in the case's own folder, since relative paths are the subject here.
    const Ran r = run_child(kPacker, args, "", t / k.cwd);
    ASSERT_EQ(r.code, 0) << label << r.err;
    const std::vector<std::string> got = members_of(arc);
    if (k.members[0].empty()) {
      // An absolute path: the test folder's own parts come first, with a
      // name made for the folder of the test.
      ASSERT_EQ(got.size(), 1u) << label;
      // Holds as long as the test's folder lies directly in /tmp and has a long name beginning
      // with "nev-te", from which the short name is made.
      EXPECT_EQ(got[0].rfind("TMP\\NEV-TE~1", 0), 0u) << got[0];
      EXPECT_TRUE(got[0].ends_with(k.members[1])) << got[0];
    } else {
      EXPECT_EQ(got, k.members) << label;
    }
    if (k.note.empty()) {
      // Where no note is expected nothing at all may be printed, so a needless note fails the case
      // too.
      EXPECT_EQ(r.err, "") << label;
    } else {
      EXPECT_NE(r.err.find("packer: note: "), std::string::npos) << label << r.err;
      EXPECT_NE(r.err.find(k.note), std::string::npos) << label << r.err;
    }
  }
  // Without -p the two READMEs clash, and the message names both and says what to do.
  Ran r = run_child(kPacker, {"a", arc, "docs", "src"}, "", t.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("docs/README and src/README would both be the member README; -p stores"),
            std::string::npos) << r.err;
  // The same folder twice with -p clashes the same way.
  r = run_child(kPacker, {"a", "-p", arc, "docs", "./docs"}, "", t.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("docs/README and ./docs/README would both be the member DOCS\\README"), std::string::npos)
      << r.err;
}

// --dos-names: short names made the way DOS made them, unique within each
// folder whatever the case, the same on every run, and printed.
TEST(PackerDosNames, MadeForNamesThatDoNotFit) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  const std::string arc = t / "X.ARC";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> members;  // in archive order
  };
  std::vector<std::string> eleven, eleven_members;
  for (int i = 0; i <= 10; ++i) {
    eleven.push_back("longname-" + std::to_string(i + 10) + ".txt");
    // A name has 8 characters at most, so the stem gives way to the number: LONGNA~1 to LONGNA~9
    // for the first nine files, then LONGN~10 and LONGN~11.
    eleven_members.push_back((i < 9 ? "LONGNA~" : "LONGN~") + std::to_string(i + 1) + ".TXT");
  }
  // Members are expected in the order of the host names. In the second case long-name.txt sorts
  // before long-n~1.txt, yet it gets ~2, because a name that already fits keeps ~1. Numbers start
  // again in each folder, and each byte that is not allowed becomes "_", so the two bytes of an
  // accented letter give two.
  const std::vector<Case> cases = {
      {"two long names", {"long-name-one.txt", "long-name-two.txt"}, {"LONG-N~1.TXT", "LONG-N~2.TXT"}},
      {"a name that fits keeps it", {"long-n~1.txt", "long-name.txt"}, {"LONG-N~2.TXT", "LONG-N~1.TXT"}},
      {"the same name in another case", {"README", "Readme"}, {"README", "README~1"}},
      {"a folder", {"My Documents/letter.txt", "ok/a.txt"}, {"MYDOCU~1\\LETTER.TXT", "OK\\A.TXT"}},
      {"folders are apart", {"alpha-long/long-file.c", "beta-long/long-file.c"},
       {"ALPHA-~1\\LONG-F~1.C", "BETA-L~1\\LONG-F~1.C"}},
      {"characters DOS refuses", {"a+b[1].txt", "caf\xC3\xA9.txt"}, {"A_B_1_~1.TXT", "CAF__~1.TXT"}},
      {"extensions and leading dots", {".bashrc", "archive.tar.gz"}, {"BASHRC~1", "ARCHIV~1.GZ"}},
      {"ten and more", eleven, eleven_members},
  };
  for (const Case& k : cases) {
    fs::remove_all(src);
    for (const std::string& f : k.files) spit(src / f, f);
    std::string first;
    // The files are not written anew between the two runs, so their times stay the same and the
    // archives can be compared byte for byte.
    for (int run = 0; run < 2; ++run) {
      fs::remove(arc);
      const Ran r = packer({"a", "-p", "--dos-names", "-C", src.string(), arc, "."});
      ASSERT_EQ(r.code, 0) << k.name << r.err;
      EXPECT_NE(r.out.find("Names made for DOS:\n  "), std::string::npos) << k.name << r.out;
      EXPECT_EQ(members_of(arc), k.members) << k.name;
      if (run == 0) {
        first = read_file(arc);
      } else {
        EXPECT_EQ(read_file(arc), first) << k.name << ": the same names on every run";
      }
    }
  }
  // The mapping is printed, and kept in the archive comment only when asked.
  fs::remove_all(src);
  spit(src / "My Documents/letter-to-anna.txt", "Dear Anna");
  Ran r = packer({"a", "-p", "--dos-names", "-C", src.string(), arc, "."});
  // A folder whose name was changed has a line of its own, ending in a backslash, before the files
  // in it. The left side is the whole stored path, not just the last part.
  EXPECT_NE(r.out.find("Names made for DOS:\n"
                       "  MYDOCU~1\\  <-  " + src.string() + "/My Documents\n"
                       "  MYDOCU~1\\LETTER~1.TXT  <-  " + src.string() + "/My Documents/letter-to-anna.txt\n"),
            std::string::npos) << r.out;
  EXPECT_EQ(packer({"l", arc}).out.find("Comment:"), std::string::npos);
  r = packer({"a", "-p", "--dos-names", "--names-in-comment", "-c", "Letters\r\n", "-C", src.string(), arc, "."});
  EXPECT_EQ(r.code, 0) << r.err;
  // The user's own comment comes first and the list of names is appended to it, here shown with
  // the listing's indent of two spaces.
  EXPECT_NE(packer({"l", arc}).out.find("Comment:\n  Letters\n  Names made for DOS:\n    MYDOCU~1\\  <-  "),
            std::string::npos)
      << packer({"l", arc}).out;
  EXPECT_EQ(packer({"a", "--names-in-comment", arc, src.string()}).code, 2) << "only with --dos-names";
}

// Real folders of this machine that nobody here wrote, packed with DOS
// names made and extracted again: every file's bytes and time come back
// under the name that was printed for it.
TEST(PackerDosNames, RealFoldersOfThisMachine) {
  struct Source {
    std::string root;
    std::vector<std::string> paths;  // below root
  };
  std::vector<Source> sources;
  if (fs::is_directory("/usr/include/linux")) sources.push_back({"/usr/include", {"linux"}});
  if (fs::is_directory("/usr/share/doc")) {
    // The first package folders in name order, up to about 8 MB.
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator("/usr/share/doc")) {
      // Links to folders are left out here, so each package is taken once, under its own name.
      if (e.is_directory() && !e.is_symlink()) folders.push_back(e.path().filename().string());
    }
    // The iterator's order is not fixed; sorting makes the choice the same on every run over the
    // same machine.
    std::sort(folders.begin(), folders.end());
    Source doc{"/usr/share", {}};
    std::uintmax_t size = 0;
    for (const std::string& f : folders) {
      // The size is tested before a folder is added, so the last one taken may carry the total
      // past 8 MB.
      if (size > 8'000'000) break;
      doc.paths.push_back("doc/" + f);
      for (const auto& e : fs::recursive_directory_iterator("/usr/share/doc/" + f)) {
        if (e.is_regular_file() && !e.is_symlink()) size += e.file_size();
      }
    }
    sources.push_back(doc);
  }
  if (sources.empty()) GTEST_SKIP() << "neither /usr/include/linux nor /usr/share/doc is here";
  for (const Source& source : sources) {
    TempFolder t;
    const std::string arc = t / "X.ARC";
    std::vector<std::string> args = {"a", "-p", "--dos-names", "-C", source.root, arc};
    args.insert(args.end(), source.paths.begin(), source.paths.end());
    const Ran packed = packer(args);
    ASSERT_EQ(packed.code, 0) << source.root << packed.err;
    // Host path -> its stored DOS path, for every name made.
    std::map<std::string, std::string> made;
    std::size_t at = packed.out.find("Names made for DOS:\n");
    ASSERT_NE(at, std::string::npos) << "these folders hold long names";
    at = packed.out.find('\n', at) + 1;
    // The list ends at the first line that is not indented by two spaces.
    while (packed.out.compare(at, 2, "  ") == 0) {
      const std::size_t end = packed.out.find('\n', at);
      const std::string line = packed.out.substr(at + 2, end - at - 2);
      // The arrow with its spaces is 6 characters, so the host path begins at arrow + 6.
      const std::size_t arrow = line.find("  <-  ");
      std::string dos = line.substr(0, arrow);
      // Folder lines end in a backslash; taking it off lets folders and files be used in the same
      // way when paths are put together below.
      if (dos.back() == '\\') dos.pop_back();
      made[line.substr(arrow + 6)] = dos;
      at = end + 1;
    }
    ASSERT_EQ(packer({"x", "-p", "-o", t / "out", arc}).code, 0);

    std::size_t files = 0;
    std::map<std::string, std::string> dos_of;  // host folder -> stored path
    for (const std::string& top : source.paths) {
      const fs::path top_path = fs::path(source.root) / top;
      std::string dos;
      fs::path prefix = source.root;
      for (const auto& part : fs::path(top)) {
        prefix /= part;
        if (!dos.empty()) dos.push_back('\\');
        dos += upper(part.string());
        if (const auto it = made.find(prefix.string()); it != made.end()) dos = it->second;
      }
      // Entered before the walk so that the lookup of a parent succeeds for the first level. The
      // walk reports a folder before what is in it, so deeper levels find theirs as well.
      dos_of[top_path.string()] = dos;
      for (const auto& e : fs::recursive_directory_iterator(top_path)) {
        const std::string host = e.path().string();
        const std::string parent = dos_of.at(e.path().parent_path().string());
        const auto it = made.find(host);
        const std::string mine = it != made.end() ? it->second : parent + "\\" + upper(e.path().filename().string());
        if (e.is_directory() && !e.is_symlink()) dos_of[host] = mine;
        // A link to a regular file passes this test, since is_regular_file follows links, and is
        // expected in the archive with the contents it points to.
        if (!e.is_regular_file() || (e.is_symlink() && fs::is_directory(e.path()))) continue;
        std::string rel = mine;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        const fs::path out = fs::path(t.path()) / "out" / rel;
        ASSERT_TRUE(fs::is_regular_file(out)) << host << " as " << mine;
        EXPECT_EQ(read_file(out), read_file(host)) << host;
        struct stat a {}, b {};
        stat(out.c_str(), &a);
        stat(host.c_str(), &b);
        // DOS times have a step of two seconds, so a file with an odd second cannot come back
        // exactly.
        EXPECT_LE(std::abs(static_cast<long>(a.st_mtime - b.st_mtime)), 2) << host;
        ++files;
      }
    }
    // Each expected file was found above, so equal counts mean that there are no others.
    EXPECT_EQ(tree_of(t / "out").size(), files) << "nothing else extracted";
    // Guards against passing on a folder with hardly anything in it.
    EXPECT_GT(files, 100u);
  }
}

// --member-comment takes one value, so the paths after it stay paths; and
// the program says which version it is.
TEST(PackerUsage, OptionValues) {
  TempFolder t;
  spit(t / "A.TXT", "a");
  spit(t / "B.TXT", "b");
  // If the option took more than one value, Y.ARC and the files would be swallowed as further
  // comments.
  Ran r = run_child(kPacker, {"a", "--member-comment", "B.TXT=x", "Y.ARC", "A.TXT", "B.TXT"}, "", t.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(members_of(t / "Y.ARC"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_NE(packer({"l", t / "Y.ARC"}).out.find("B.TXT  "), std::string::npos);
  EXPECT_NE(packer({"l", t / "Y.ARC"}).out.find("\n    | x\n"), std::string::npos);
  r = packer({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("packer 4.10", 0), 0u) << r.out;
}

// Archives from another writer with names and paths that point elsewhere.
TEST(PackerExtract, NothingLandsOutsideTheOutputFolder) {
  TempFolder t;
  const std::string out = t.path() + "/out";
  fs::create_directories(out);
  fs::create_directories(t.path() + "/outside");
  // Two traps wait in the output folder: LINK leads to a folder outside, and FILE.LNK points to a
  // file there that does not exist, so writing through it would create TARGET.
  fs::create_directory_symlink(t.path() + "/outside", out + "/LINK");
  fs::create_symlink(t.path() + "/outside/TARGET", out + "/FILE.LNK");
  // Seven of the nine must fail: two paths that climb out with "..", a drive letter, the link as a
  // folder, the link as a file, the name ".." and a name with a control character. ABS.TXT and
  // GOOD.TXT remain.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"..\\..\\", "UP.TXT"},   {"C:\\", "DRIVE.TXT"}, {"SUB\\..\\..\\", "UP2.TXT"}, {"LINK\\", "IN.TXT"},
      {"", "FILE.LNK"},         {"", ".."},            {"", "CTL\x07.TXT"},          {"\\ABS\\", "ABS.TXT"},
      {"OK\\", "GOOD.TXT"},
  };
  archive::ArchiveWriter w;
  for (const auto& [path, name] : members) {
    const std::string body = "from " + name;
    w.add_stored(name, std::vector<std::uint8_t>(body.begin(), body.end()), {});
  }
  w.add_end_marker();
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Record numbers start at 1, hence i + 1. Members without a path get an empty one, so the
    // numbers run on without a gap.
    w.add_ext_record(archive::kExtPath, static_cast<std::uint16_t>(i + 1), members[i].first);
  }
  w.add_ext_end();
  const std::string arc = t.path() + "/EVIL.ARC";
  spit(arc, std::string(w.bytes().begin(), w.bytes().end()));
  const Ran r = packer({"x", "-p", "-y", "-o", out, arc});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::is_empty(t.path() + "/outside"));
  EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"EVIL.ARC", "out", "outside"}));
  // Only the sound ones: the absolute path is taken below the output folder.
  EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"ABS", "FILE.LNK", "LINK", "OK"}));
  EXPECT_EQ(read_file(out + "/OK/GOOD.TXT"), "from GOOD.TXT");
  EXPECT_EQ(read_file(out + "/ABS/ABS.TXT"), "from ABS.TXT");
  // The link must also survive as a link, even though -y allows existing files to be replaced.
  EXPECT_TRUE(fs::is_symlink(out + "/FILE.LNK"));
  EXPECT_NE(r.out.find("9 members: 2 extracted, 0 kept, 7 failed."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << "control characters are not printed";
}

TEST(PackerExtract, ExistingFilesAreReplacedOnlyWhenAllowed) {
  TempFolder t;
  spit(t.path() + "/src/A.TXT", "new a");
  spit(t.path() + "/src/B.TXT", "new b");
  const std::string arc = t.path() + "/X.ARC";
  ASSERT_EQ(packer({"a", arc, t.path() + "/src"}).code, 0);
  const std::string out = t.path() + "/out";
  spit(out + "/A.TXT", "old a");
  spit(out + "/B.TXT", "old b");
  Ran r = packer({"x", "-o", out, arc}, "n\ny\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read_file(out + "/A.TXT"), "old a");
  EXPECT_EQ(read_file(out + "/B.TXT"), "new b");
  EXPECT_NE(r.err.find("A.TXT exists; replace it?"), std::string::npos) << r.err;
  spit(out + "/B.TXT", "old b");
  r = packer({"x", "-o", out, arc});  // no answer at all: kept, and not a success
  EXPECT_EQ(read_file(out + "/B.TXT"), "old b");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("(no answer: kept)"), std::string::npos) << r.err;
  r = packer({"x", "-y", "-o", out, arc});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read_file(out + "/A.TXT"), "new a");
  EXPECT_EQ(read_file(out + "/B.TXT"), "new b");
}

// A listing that cannot be written is no success: exit code 2 and a line
// on standard error, where before the output was lost with exit code 0.
TEST(PackerUsage, StandardOutputThatCannotBeWritten) {
  TempFolder t;
  spit(t.path() + "/A.TXT", "some text");
  const std::string arc = t.path() + "/A.ARC";
  ASSERT_EQ(packer({"a", arc, t.path() + "/A.TXT"}).code, 0);
  for (const char* command : {"l", "t"}) {
    SCOPED_TRACE(command);
    const Ran r = run_child("/bin/sh", {"-c", "exec \"$0\" " + std::string(command) + " \"$1\" >/dev/full", kPacker, arc});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
  }
}

TEST(PackerUsage, HelpAndExitCodes) {
  TempFolder t;
  spit(t.path() + "/NOT.ARC", std::string(300, 'x'));
  fs::create_directories(t.path() + "/folder");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string text;  // in standard output or standard error
  };
  // Cases with an empty text check the exit code only, because an empty string is found in any
  // output.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Run 'packer COMMAND --help'"},
      {{"x", "--help"}, 0, "Replace existing files without asking"},
      {{"a", "--help"}, 0, "--member-comment"},
      {{}, 2, "subcommand"},
      {{"q", "X.ARC"}, 2, ""},
      {{"a", "-m", "7", "X.ARC", "."}, 2, ""},
      {{"l", t.path() + "/MISSING.ARC"}, 2, "MISSING.ARC: cannot open"},
      {{"t", t.path() + "/NOT.ARC"}, 2, "NOT.ARC: no archive found"},
      {{"x", t.path() + "/folder"}, 2, "folder: a folder, not a regular file"},
      {{"a", t.path() + "/Y.ARC", t.path() + "/nothing-here"}, 2, "nothing-here: cannot add it"},
  };
  for (const Case& k : cases) {
    const Ran r = packer(k.args);
    std::string label;
    for (const std::string& a : k.args) label += a + " ";
    EXPECT_EQ(r.code, k.code) << label << r.out << r.err;
    // Both streams are searched together, so a case need not say on which of them its text
    // appears.
    EXPECT_NE((r.out + r.err).find(k.text), std::string::npos) << label << r.out << r.err;
  }
}

}  // namespace

namespace {

// What is not a regular file, or is too large to be an archive, is refused
// before anything is read, and nothing waits on it.
TEST(PackerArchives, OnlyRegularFilesOfLessThan4GiB) {
  TempFolder t;
  const std::string fifo = t.path() + "/fifo";
  // No one ever writes to this FIFO, so a plain open for reading would wait without end and the
  // test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = t.path() + "/HUGE.ARC";
  {
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // 1 << 32 is 4,294,967,296, the first size that no longer fits in 32 bits.
    ASSERT_EQ(ftruncate(fd, off_t{1} << 32), 0);  // sparse: takes no room
    close(fd);
  }
  fs::create_directories(t.path() + "/folder");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {fifo, "a FIFO, not a regular file"},
      {"/dev/zero", "a character device, not a regular file"},
      {t.path() + "/folder", "a folder, not a regular file"},
      {huge, "4294967296 bytes, more than an archive can hold"},
  };
  for (const auto& [path, text] : cases) {
    // All three reading commands must refuse each of the four paths in the same words, which makes
    // twelve runs.
    for (const char* command : {"l", "t", "x"}) {
      const Ran r = packer({command, path});
      EXPECT_EQ(r.code, 2) << command << " " << path << r.err;
      EXPECT_NE(r.err.find(text), std::string::npos) << command << " " << path << r.err;
    }
  }
}

// 20,000 method-11 headers that each declare 30,081,023 bytes and hold no
// data: every member fails at once, and no member-sized buffer is set up
// (the run stays far below that size in memory).
TEST(PackerArchives, HeaderBombFailsQuicklyInLittleMemory) {
  TempFolder t;
  archive::ArchiveWriter w;
  for (int i = 0; i < 20000; ++i) {
    // The header declares the largest size allowed while the entry carries no bytes. Taken at
    // their word, 20,000 of them would unpack to about 600 GB.
    w.add_entry(archive::make_header({"BOMB.BIN", archive::kMethod11, {0x5A8E, 0x6C2F}, 0, archive::kMaxUnpacked}, 0),
                {});
  }
  w.add_end_marker();
  const std::string arc = t.path() + "/BOMB.ARC";
  spit(arc, std::string(w.bytes().begin(), w.bytes().end()));
  const auto start = std::chrono::steady_clock::now();
  const Ran r = packer({"t", arc});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("20000 members tested, 20000 failed."), std::string::npos) << r.out.substr(r.out.size() - 200);
  // A hang guard, not a measurement: the fault took far longer than this.
  EXPECT_LT(took, std::chrono::seconds(30));
  rusage usage{};
  // For children the figure is the largest peak among those already waited for, so children run
  // earlier in this test program count as well.
  getrusage(RUSAGE_CHILDREN, &usage);
  // A sanitizer needs much memory of its own, which would drown the figure. The limit is 64 * 1024
  // KiB, that is 64 MiB.
  if (!NEV_SANITIZED) {
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB at peak";
  }
}

}  // namespace

namespace {

// packer sfx joins whatever it is given, an empty file too, but says so
// when ARCHIVE does not begin with a valid entry header.
TEST(PackerSfx, WarnsOfWhatIsNoArchive) {
  TempFolder t;
  spit(t.path() + "/A.TXT", "alpha");
  const std::string arc = t.path() + "/A.ARC";
  ASSERT_EQ(packer({"a", arc, t.path() + "/A.TXT"}).code, 0);
  spit(t.path() + "/EMPTY", "");
  // One real archive, one program that is no archive, and one file without a single byte; the flag
  // says whether the warning is expected.
  const std::vector<std::pair<std::string, bool>> cases = {{arc, false}, {"/bin/true", true}, {t.path() + "/EMPTY", true}};
  for (const auto& [input, warned] : cases) {
    const Ran r = packer({"sfx", input, t.path() + "/OUT.EXE"});
    EXPECT_EQ(r.code, 0) << input << r.err;
    // Comparing with the flag tests both directions: a missing warning fails, and so does one
    // given for the real archive.
    EXPECT_EQ(r.err.find("does not begin with a valid entry header") != std::string::npos, warned) << input << r.err;
    // The stub goes in front of the input, so the result has to be larger even when the input is
    // empty.
    EXPECT_EQ(fs::file_size(t.path() + "/OUT.EXE") > fs::file_size(input), true) << input;
  }
}

}  // namespace

namespace {

// A member that cannot be written is the disk's failure, not the
// archive's: packer x ends with 2, as its help says, and leaves nothing.
TEST(PackerExtract, WriteFailureGivesTwo) {
  TempFolder t;
  spit(t.path() + "/BIG.TXT", text_of(400000, 3));
  const std::string arc = t.path() + "/BIG.ARC";
  ASSERT_EQ(packer({"a", arc, t.path() + "/BIG.TXT"}).code, 0);
  const std::string out = t.path() + "/out";
  // Bash counts this limit in units of 1024 bytes, so files may grow to 102,400 bytes while the
  // member unpacks to 400,000. The words behind the script become $0, $1 and $2.
  const Ran r = run_child("/bin/bash", {"-c", "ulimit -f 100; exec \"$0\" x -o \"$1\" \"$2\"", kPacker, out, arc});
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("FAILED     BIG.TXT: "), std::string::npos) << r.out;
  // is_empty() throws when the folder does not exist, so this also shows that the output folder
  // was made and that only the temporary file went away.
  EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
