// The packer program as a user runs it: round trips of real folders,
// listings and test runs, damage, refusals, interrupted creation, the safety
// of extraction, the self-extracting file, and the exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

void spit(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string text_of(std::size_t size, unsigned seed) {
  static const char* words[] = {"fractal ", "Julia ", "set ", "iteration ", "colour ", "map\n", "the ", "z^2+c "};
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out += words[random() % 8];
  out.resize(size);
  return out;
}

std::string random_of(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

Ran packer(const std::vector<std::string>& args, const std::string& input = "") {
  return run_child(kPacker, args, input, "", {{"TZ", "UTC"}});
}

// Every regular file below root, by its path relative to root.
std::map<std::string, std::string> tree_of(const fs::path& root) {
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
  const std::size_t sizes[] = {0, 1, 255, 256, 4095, 4096, 8193, 65535, 65536, 65537, 300000};
  unsigned n = 0;
  for (std::size_t size : sizes) {
    const std::string folder = n % 3 == 0 ? "" : n % 3 == 1 ? "sub/" : "sub/deeper/most/";
    files[folder + "T" + std::to_string(n) + ".TXT"] = text_of(size, n);
    files[folder + "R" + std::to_string(n) + ".BIN"] = random_of(size, n);
    ++n;
  }
  files["sub/EMPTY"] = "";
  files["BIG.TXT"] = text_of(1200000, 99);
  for (const auto& [name, content] : files) spit(root / name, content);
  fs::create_directories(root / "sub/nothing");
  return files;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(PackerRoundTrip, FoldersWithAndWithoutPathsInEveryMethod) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  const auto files = make_tree(src);
  for (const std::string method : {"best", "2", "10", "11"}) {
    for (const bool paths : {false, true}) {
      const std::string label = "-m " + method + (paths ? " -p" : "");
      const std::string arc = t.path() + "/X.ARC";
      const std::string out = t.path() + "/out";
      fs::remove_all(out);
      std::vector<std::string> args = {"a", "-m", method, arc, src.string()};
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
        want[paths ? upper(name) : upper(fs::path(name).filename().string())] = content;
      }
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
  ASSERT_EQ(packer({"a", "-p", "-c", "Unpacking the tree\r\n", t.path() + "/X.ARC", src.string()}).code, 0);
  Ran r = packer({"sfx", "--name", "X.EXE", t.path() + "/X.ARC", t.path() + "/a/X.EXE"});
  ASSERT_EQ(r.code, 0) << r.err;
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
  r = packer({"x", "-p", "-o", t.path() + "/again", t.path() + "/a/X.EXE"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(tree_of(t.path() + "/again") == want);
}

void set_mtime(const fs::path& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(PackerList, KnownArchive) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "nev";
  spit(src / "read.me", "Read me first.\r\n");
  spit(src / "formulas/julia.frm", std::string(1000, 'j'));
  spit(src / "empty", "");
  for (const char* f : {"read.me", "formulas/julia.frm", "empty"}) set_mtime(src / f, 1709649010);  // 2024-03-05 14:30:10 UTC
  const std::string arc = t.path() + "/NEV.ARC";
  Ran r = packer({"a", "-p", "-m", "2", "-c", "NEV 4.10\r\nThe fractal program\r\n", "--member-comment",
                  "formulas/julia.frm=Julia sets", arc, src.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  r = packer({"l", arc});
  EXPECT_EQ(r.code, 0);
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
  const std::size_t b = bytes.find("B.TXT");
  ASSERT_NE(b, std::string::npos);
  bytes[b + 27 + 2000] = static_cast<char>(bytes[b + 27 + 2000] ^ 0x21);
  spit(arc, bytes);
  Ran r = packer({"t", arc});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("OK      A.TXT\nFAILED  B.TXT: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OK      C.TXT\n3 members tested, 1 failed.\n"), std::string::npos) << r.out;
  r = packer({"x", "-o", t.path() + "/out", arc});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::exists(t.path() + "/out/A.TXT"));
  EXPECT_FALSE(fs::exists(t.path() + "/out/B.TXT"));
  EXPECT_TRUE(fs::exists(t.path() + "/out/C.TXT"));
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
  std::sort(names.begin(), names.end());
  return names;
}

// A creation that fails, or is interrupted, leaves the folder as it was.
TEST(PackerCreation, FailureAndInterruptLeaveNoArchive) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  spit(src / "A.TXT", "first");
  const std::string arc = t.path() + "/X.ARC";
  ASSERT_EQ(packer({"a", arc, src.string()}).code, 0);
  const std::string before = read_file(arc);
  // A member too large for the format is found only once packing runs.
  spit(src / "B.TXT", "second");
  fs::resize_file(src / "B.TXT", 30081024);
  Ran r = packer({"a", arc, src.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("B.TXT"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(arc), before);
  EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"X.ARC", "src"}));

  // Interrupted while it packs: once its temporary file shows, it gets SIGINT.
  fs::remove(src / "B.TXT");
  spit(src / "BIG.BIN", random_of(12 << 20, 5));
  spit(src / "BIG.TXT", text_of(20 << 20, 6));
  const std::string fresh = t.path() + "/NEW.ARC";
  std::atomic<int> child{0};
  std::thread interrupter([&] {
    for (int i = 0; i < 20000; ++i) {
      for (const std::string& name : folder_entries(t.path())) {
        if (name.rfind(".NEW.ARC.", 0) == 0 && child.load() != 0) {
          kill(child.load(), SIGINT);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  r = run_child(kPacker, {"a", "-m", "11", "-j", "1", fresh, src.string()}, "", "", {}, &child);
  interrupter.join();
  EXPECT_EQ(r.signal, SIGINT) << r.code << r.err;
  EXPECT_EQ(folder_entries(t.path()), (std::vector<std::string>{"X.ARC", "src"}));
}

TEST(PackerCreation, Refusals) {
  TempFolder t;
  const fs::path src = fs::path(t.path()) / "src";
  const std::string arc = t.path() + "/X.ARC";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"long name", {"ok.txt", "deep/long-name.text"}, {}, "long-name.text\" does not fit a DOS 8.3 name"},
      {"long extension", {"nev.conf"}, {}, "more than 3 characters after the dot"},
      {"two dots", {"a.b.c"}, {}, "more than one dot"},
      {"folder name with -p", {"program files/a.txt"}, {"-p"}, "folder's name \"program files\""},
      {"same name twice", {"a/x.txt", "b/X.TXT"}, {}, "would both be the member X.TXT"},
      {"comment for no member", {"a.txt"}, {"--member-comment", "B.TXT=hi"}, "no member named B.TXT"},
  };
  for (const Case& k : cases) {
    fs::remove_all(src);
    for (const std::string& f : k.files) spit(src / f, "x");
    std::vector<std::string> args = {"a"};
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.push_back(arc);
    args.push_back(src.string());
    const Ran r = packer(args);
    EXPECT_EQ(r.code, 2) << k.name;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(arc)) << k.name;
  }
  // The same folder name is fine where no path is stored.
  fs::remove_all(src);
  spit(src / "program files/a.txt", "x");
  EXPECT_EQ(packer({"a", arc, src.string()}).code, 0);
}

// Archives from another writer with names and paths that point elsewhere.
TEST(PackerExtract, NothingLandsOutsideTheOutputFolder) {
  TempFolder t;
  const std::string out = t.path() + "/out";
  fs::create_directories(out);
  fs::create_directories(t.path() + "/outside");
  fs::create_directory_symlink(t.path() + "/outside", out + "/LINK");
  fs::create_symlink(t.path() + "/outside/TARGET", out + "/FILE.LNK");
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
  r = packer({"x", "-o", out, arc});  // no answer at all: kept
  EXPECT_EQ(read_file(out + "/B.TXT"), "old b");
  r = packer({"x", "-y", "-o", out, arc});
  EXPECT_EQ(read_file(out + "/A.TXT"), "new a");
  EXPECT_EQ(read_file(out + "/B.TXT"), "new b");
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
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Run 'packer COMMAND --help'"},
      {{"x", "--help"}, 0, "Replace existing files without asking"},
      {{"a", "--help"}, 0, "--member-comment"},
      {{}, 2, "subcommand"},
      {{"q", "X.ARC"}, 2, ""},
      {{"a", "-m", "7", "X.ARC", "."}, 2, ""},
      {{"l", t.path() + "/MISSING.ARC"}, 2, "MISSING.ARC: cannot open"},
      {{"t", t.path() + "/NOT.ARC"}, 2, "NOT.ARC: no archive found"},
      {{"x", t.path() + "/folder"}, 2, "folder: cannot read"},
      {{"a", t.path() + "/Y.ARC", t.path() + "/nothing-here"}, 2, "nothing-here: cannot add it"},
  };
  for (const Case& k : cases) {
    const Ran r = packer(k.args);
    std::string label;
    for (const std::string& a : k.args) label += a + " ";
    EXPECT_EQ(r.code, k.code) << label << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(k.text), std::string::npos) << label << r.out << r.err;
  }
}

}  // namespace
