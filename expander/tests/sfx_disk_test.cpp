// The real stub writing below its output directory, as a user or an
// attacker meets it: what stands at a member's name, a damaged archive over
// good files, every reason to skip a member in the exit code, a folder
// swapped for a link while thousands of members are written, more folders
// than open files allowed, a file-size limit, and signals mid-member, SIGKILL
// too.  The cases of what stands at a name, of damage and of signals run
// with unnamed member files and with the named fall-back.  A sentinel
// folder outside the output directory is checked after every case.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "expander/archive/writer.h"
#include "expander/tests/harness.h"
#include "packer/encoders/method11.h"
#include "testing/child_process.h"
#include "testing/disk_cases.h"
#include "testing/files.h"
#include "testing/sentinel.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using archive::ArchiveWriter;
using expander_test::bytes_of;
using expander_test::expanded;
using expander_test::kStamp;
using test_support::ChildResult;
using test_support::read_file;
using test_support::run_child;
using test_support::Sentinel;
using test_support::signal_with_member_in_hand;
using test_support::make_device;
using test_support::make_socket;
using test_support::Swapper;
using test_support::temporaries_in;
using test_support::write_file;

class StubDisk : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* d : {"/a", "/c", "/c/OUT"}) fs::create_directory(root() + d);
  }
  void TearDown() override {
    EXPECT_EQ(sentinel_.changes(), "");
    EXPECT_EQ(temporaries_in(root() + "/c"), std::vector<std::string>{});
  }

  std::string root() const { return temp_.path(); }
  std::string out(const std::string& rel = "") const { return root() + "/c/OUT" + (rel.empty() ? "" : "/" + rel); }
  std::string outside(const std::string& rel = "") const { return sentinel_.folder() + (rel.empty() ? "" : "/" + rel); }
  std::string sfx() const { return root() + "/a/SFX.EXE"; }

  void join(const ArchiveWriter& w) {
    const std::string archive = root() + "/archive";
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.bytes().size()));
    const auto r = run_child(NEV_PACKER, {"sfx", "--name", "SFX.EXE", archive, sfx()}, "", root());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }

  // Runs the stub in C:\ with args; `limits` are shell ulimit options set
  // in the child first ("-n 1024").
  ChildResult run(std::vector<std::string> args, const std::string& keys = "", const std::string& limits = "",
                  std::atomic<int>* pid = nullptr) {
    std::vector<std::pair<std::string, std::string>> env = {{"DOSDRIVES", "A=" + root() + "/a;C=" + root() + "/c"},
                                                            {"DOSRAWCONSOLE", "1"}};
    if (named_) env.emplace_back("NEV_NAMED_TEMPORARY", "1");
    return test_support::run_limited(limits, sfx(), std::move(args), keys, root() + "/c", env, pid);
  }

  test_support::TempFolder temp_;
  Sentinel sentinel_{temp_ / "outside"};
  bool named_ = false;  // member files made with the named fall-back
};

// What stands at a member's name, or where its folder belongs: a plain file
// (a hard link too) is replaced by a new file; anything else is left alone
// with a line of its own and exit code 1.
TEST_F(StubDisk, WhatStandsAtTheName) {
  struct Case {
    const char* what;
    std::function<void(StubDisk&)> setup;
    std::string path;  // stored path of A.TXT
    std::string line;  // the refusal, empty when A.TXT is written
    std::uint8_t code;
  };
  const std::vector<Case> cases = {
      {"nothing there", {}, "", "", 0},
      {"a hard link to a file outside",
       [](StubDisk& t) { ASSERT_EQ(link(t.outside("KEEP.TXT").c_str(), t.out("A.TXT").c_str()), 0); }, "", "", 0},
      {"a symbolic link to a file outside", [](StubDisk& t) { fs::create_symlink(t.outside("KEEP.TXT"), t.out("A.TXT")); },
       "", "Skipped, symbolic link in the way: OUT\\A.TXT", 1},
      {"a symbolic link to /dev/null", [](StubDisk& t) { fs::create_symlink("/dev/null", t.out("A.TXT")); }, "",
       "Skipped, symbolic link in the way: OUT\\A.TXT", 1},
      {"a FIFO, never opened", [](StubDisk& t) { ASSERT_EQ(mkfifo(t.out("A.TXT").c_str(), 0666), 0); }, "",
       "Skipped, FIFO in the way: OUT\\A.TXT", 1},
      {"a folder", [](StubDisk& t) { fs::create_directory(t.out("A.TXT")); }, "",
       "Skipped, folder in the way: OUT\\A.TXT", 1},
      {"a socket", [](StubDisk& t) { make_socket(t.out("A.TXT")); }, "", "Skipped, socket in the way: OUT\\A.TXT", 1},
      {"a link to a folder outside where a folder belongs",
       [](StubDisk& t) { fs::create_directory_symlink(t.outside(), t.out("SUB")); }, "SUB\\",
       "Skipped, symbolic link in the way: OUT\\SUB\\A.TXT", 1},
      {"a file where a folder belongs", [](StubDisk& t) { write_file(t.out("SUB"), "file"); }, "SUB\\",
       "Skipped, file in the way: OUT\\SUB\\A.TXT", 1},
      {"a read-only file", [](StubDisk& t) {
         write_file(t.out("A.TXT"), "mine");
         chmod(t.out("A.TXT").c_str(), 0444);
       },
       "", "Could not open OUT\\A.TXT", 1},
  };
  // A character device, where this user may make one.
  const bool devices = test_support::can_make_devices(out());
  std::vector<Case> all = cases;
  if (devices) {
    all.push_back({"a device", [](StubDisk& t) { make_device(t.out("A.TXT")); }, "",
                   "Skipped, device in the way: OUT\\A.TXT", 1});
  }
  for (const bool named : {false, true}) {
    for (const Case& c : all) {
      named_ = named;
      const std::string what = std::string(c.what) + (named ? ", named" : ", unnamed");
      fs::remove_all(out());
      fs::create_directory(out());
      if (c.setup) c.setup(*this);
      ArchiveWriter w;
      w.add_stored("A.TXT", bytes_of("member"), kStamp);
      w.add_stored("B.TXT", bytes_of("beta"), kStamp);
      w.add_end_marker();
      w.add_ext_record(archive::kExtPath, 1, c.path);
      w.add_ext_end();
      join(w);
      const ChildResult r = run({"OUT", "/P", "/W"});
      EXPECT_EQ(r.code, c.code) << what;
      const std::string a_line = c.line.empty() ? expanded("OUT\\" + c.path + "A.TXT") : c.line + "\r\n";
      EXPECT_EQ(r.out, a_line + expanded("OUT\\B.TXT")) << what;
      if (c.line.empty()) {
        EXPECT_EQ(read_file(out(c.path.empty() ? "A.TXT" : "SUB/A.TXT")), "member") << what;
      }
      if (c.line.rfind("Could not", 0) == 0) {
        EXPECT_EQ(read_file(out("A.TXT")), "mine") << what;
      }
    }
  }
  if (!devices) std::printf("(no device case: this user cannot make one)\n");
}

// echo mine > GPL-2; ./DAMAGED.EXE /W: the damaged member fails and the
// user's own GPL-2 stays, in the current directory as in a folder.
TEST_F(StubDisk, DamagedArchiveOverAnExistingFile) {
  ArchiveWriter w;
  const auto data = bytes_of(std::string(5000, 'L'));
  const std::uint16_t wrong = static_cast<std::uint16_t>(archive::UPDATECRC(0, data.data(), data.size()) ^ 0x0101);
  w.add_entry(archive::make_header({"GPL-2", archive::kMethodStored, kStamp, wrong, 5000}, 5000), data);
  w.add_end_marker();
  join(w);
  write_file(root() + "/c/GPL-2", "mine\n");
  for (const bool named : {false, true}) {
    named_ = named;
    const ChildResult r = run({"/W"});
    EXPECT_EQ(r.code, 1) << named;
    EXPECT_NE(r.out.find("CRC mismatch, file damaged.\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(root() + "/c/GPL-2"), "mine\n") << named;
  }
}

// Every member that is not recreated shows in the exit code, except one
// the user declined to replace.
TEST_F(StubDisk, EverySkipReasonGivesANonZeroCode) {
  struct Case {
    const char* what;
    std::string name, path;
    std::function<void(StubDisk&)> setup;
    std::string args, keys;
    std::uint8_t code;
    std::string dir = "OUT";
  };
  const std::vector<Case> cases = {
      {"an unsafe name", "..", "", {}, "/P", "", 1},
      {"an unsafe stored path", "A.TXT", "..\\..\\", {}, "/P", "", 1},
      {"a name too long", "A.TXT", std::string(78, 'P') + "\\", {}, "/P", "", 1, std::string(78, 'D')},
      {"a link in the way", "A.TXT", "", [](StubDisk& t) { fs::create_symlink(t.outside("A.TXT"), t.out("A.TXT")); },
       "/P", "", 1},
      {"could not open (read-only)", "A.TXT", "",
       [](StubDisk& t) {
         write_file(t.out("A.TXT"), "mine");
         chmod(t.out("A.TXT").c_str(), 0444);
       },
       "/P /W", "", 1},
      {"declined at the prompt: the user's choice", "A.TXT", "",
       [](StubDisk& t) { write_file(t.out("A.TXT"), "mine"); }, "/P", "n", 0},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    fs::create_directory(out());
    if (c.setup) c.setup(*this);
    ArchiveWriter w;
    archive::HEADERTYPE h = archive::make_header(
        {"", archive::kMethodStored, kStamp, archive::UPDATECRC(0, bytes_of("evil").data(), 4), 4}, 4);
    std::memset(h.name(), 0, archive::kNameField);
    std::memcpy(h.name(), c.name.data(), c.name.size());
    w.add_entry(h, bytes_of("evil"));
    w.add_end_marker();
    w.add_ext_record(archive::kExtPath, 1, c.path);
    w.add_ext_end();
    join(w);
    std::vector<std::string> args = {c.dir};
    for (std::size_t at = 0; at < c.args.size(); at = c.args.find(' ', at) + 1) {
      args.push_back(c.args.substr(at, c.args.find(' ', at) - at));
      if (c.args.find(' ', at) == std::string::npos) break;
    }
    const ChildResult r = run(args, c.keys);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
  }
}

// A folder below the output directory exchanged for a link to the sentinel
// over and over while thousands of members are written with /P /W, one in
// ten of them damaged (so the clean-up runs under the race too): every
// member lands in the real folder or is refused, and nothing outside
// changes.  With one folder its handle, once open, is kept; with forty the
// swapped one is opened afresh every fortieth member.
TEST_F(StubDisk, FolderSwappedForALinkRace) {
  struct Case {
    const char* what;
    int folders;
  };
  for (const Case& c : {Case{"one folder", 1}, Case{"forty folders", 40}}) {
    fs::remove_all(out());
    fs::create_directory(out());
    for (int k = 0; k < c.folders; ++k) fs::create_directory(out("F" + std::to_string(k)));
    fs::create_directory_symlink(outside("inner"), out("LINK"));
    constexpr int kMembers = 3000;
    ArchiveWriter w;
    for (int i = 0; i < kMembers; ++i) {
      const std::string body = "member " + std::to_string(i);
      const auto data = bytes_of(body);
      std::uint16_t crc = archive::UPDATECRC(0, data.data(), data.size());
      if (i % 10 == 9) crc ^= 1;
      w.add_entry(archive::make_header({"M" + std::to_string(i), archive::kMethodStored, kStamp, crc,
                                        static_cast<std::uint32_t>(data.size())},
                                       static_cast<std::uint32_t>(data.size())),
                  data);
    }
    w.add_end_marker();
    for (int i = 0; i < kMembers; ++i) {
      w.add_ext_record(archive::kExtPath, static_cast<std::uint16_t>(i + 1), "F" + std::to_string(i % c.folders) + "\\");
    }
    w.add_ext_end();
    join(w);

    long swaps = 0;
    ChildResult r;
    {
      const Swapper swapper(out("F0"), out("LINK"));
      r = run({"OUT", "/P", "/W"});
      swaps = swapper.swaps();
    }

    int written = 0, refused = 0, damaged = 0;
    const std::string real_f0 = fs::is_symlink(out("F0")) ? out("LINK") : out("F0");
    for (int i = 0; i < kMembers; ++i) {
      const int k = i % c.folders;
      const std::string name = "M" + std::to_string(i);
      const std::string shown = "OUT\\F" + std::to_string(k) + "\\" + name;
      const std::string file = (k == 0 ? real_f0 : out("F" + std::to_string(k))) + "/" + name;
      if (i % 10 == 9) {
        ++damaged;
        EXPECT_EQ(read_file(file), "<absent>") << c.what << " " << shown;
      } else if (r.out.find("Skipped, symbolic link in the way: " + shown + "\r\n") != std::string::npos) {
        ++refused;
        EXPECT_EQ(k, 0) << c.what << " " << shown;
      } else {
        ++written;
        EXPECT_EQ(read_file(file), "member " + std::to_string(i)) << c.what << " " << shown;
      }
    }
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_GT(swaps, 100) << c.what;
    EXPECT_EQ(sentinel_.changes(), "") << c.what;
    std::printf("%s: %d written, %d refused, %d damaged, %ld swaps\n", c.what, written, refused, damaged, swaps);
  }
}

// More folders than the usual limit of open files allows.
TEST_F(StubDisk, ThousandsOfFoldersUnderTheUsualLimit) {
  constexpr int kFolders = 1100;
  ArchiveWriter w;
  for (int i = 0; i < kFolders; ++i) w.add_stored("A.TXT", bytes_of(std::to_string(i)), kStamp);
  w.add_end_marker();
  for (int i = 0; i < kFolders; ++i) {
    w.add_ext_record(archive::kExtPath, static_cast<std::uint16_t>(i + 1), "D" + std::to_string(i) + "\\");
  }
  w.add_ext_end();
  join(w);
  const ChildResult r = run({"OUT", "/P"}, "", "-n 1024");
  EXPECT_EQ(r.code, 0) << r.out.substr(0, 400);
  for (int i = 0; i < kFolders; i += 99) EXPECT_EQ(read_file(out("D" + std::to_string(i) + "/A.TXT")), std::to_string(i));
  EXPECT_EQ(read_file(out("D1099/A.TXT")), "1099");
}

// A file-size limit is met as a full disk: exit code 7, no partial file,
// the file that stood at the name intact.
TEST_F(StubDisk, FileSizeLimit) {
  ArchiveWriter w;
  w.add_stored("BIG.BIN", std::vector<std::uint8_t>(400000, 7), kStamp);
  w.add_stored("NEXT.TXT", bytes_of("next"), kStamp);
  w.add_end_marker();
  join(w);
  write_file(out("BIG.BIN"), "mine");
  for (const bool named : {false, true}) {
    named_ = named;
    const ChildResult r = run({"OUT", "/W"}, "", "-f 100");  // 100 blocks of 1,024 bytes
    EXPECT_EQ(r.signal, 0) << named;
    EXPECT_EQ(r.code, 7) << named;
    EXPECT_NE(r.out.find("Disk full or write error\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(test_support::folder_entries(out()), (std::vector<std::string>{"BIG.BIN"})) << named;
    EXPECT_EQ(read_file(out("BIG.BIN")), "mine") << named;
  }
}

// SIGINT, SIGTERM, SIGHUP and the other signals that end a program (SIGPIPE
// when its output goes to a pipe that closed, the timers', the user ones)
// while a large member is written, with unnamed files and with the named
// fall-back, and SIGKILL with unnamed files: the stub is stopped with a
// member in hand, sent the signal and let go.  It ends by that signal and
// leaves no file but the members' own: those written before whole, the one
// in hand and every one after it "old".
TEST_F(StubDisk, SignalsMidMember) {
  constexpr int kMembers = 6;
  const std::vector<std::uint8_t> zeros(24 << 20, 0);
  const std::vector<std::uint8_t> packed = encoders::encode11(zeros);
  ArchiveWriter w;
  std::vector<std::string> names;
  for (int i = 0; i < kMembers; ++i) {
    names.push_back("A" + std::to_string(i) + ".BIN");
    w.add_entry(archive::make_header({names.back(), archive::kMethod11, kStamp,
                                      archive::UPDATECRC(0, zeros.data(), zeros.size()),
                                      static_cast<std::uint32_t>(zeros.size())},
                                     static_cast<std::uint32_t>(packed.size())),
                packed);
  }
  w.add_end_marker();
  join(w);
  const auto whole = [&](int i) { return fs::file_size(out(names[i])) == zeros.size(); };
  for (const bool named : {false, true}) {
    named_ = named;
    for (const int signal_number : {SIGKILL, SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM}) {
      if (named && signal_number == SIGKILL) continue;  // a named file cannot be removed on it
      const std::string label = std::string(named ? "named, " : "unnamed, ") + strsignal(signal_number);
      for (const std::string& name : names) write_file(out(name), "old");
      std::atomic<int> pid{0};
      ChildResult r;
      std::thread runner([&] { r = run({"OUT", "/W"}, "", "", &pid); });
      const std::vector<std::string> found = signal_with_member_in_hand(pid, out(), signal_number);
      runner.join();
      ASSERT_FALSE(found.empty()) << label << ": never caught the stub with a member in hand";
      // The file in hand was of the kind asked for.
      EXPECT_NE(found[0].find(named ? "/.A" : "/#"), std::string::npos) << label << ": " << found[0];
      EXPECT_EQ(r.signal, signal_number) << label;
      EXPECT_EQ(test_support::folder_entries(out()), names) << label;
      int done = 0;
      while (done < kMembers && whole(done)) ++done;
      EXPECT_LT(done, kMembers) << label;
      for (int i = done; i < kMembers; ++i) EXPECT_EQ(read_file(out(names[i])), "old") << label << " " << i;
    }
  }
}

}  // namespace
