// packer x writing below its output folder, as a user or an attacker meets
// it: what stands at a member's name, a damaged member over a good file, a
// folder swapped for a link while thousands of members are written, more
// folders than open files allowed, a file-size limit, and signals with
// members in hand, SIGKILL too.  The cases of what stands at a name, of
// damage and of signals run with unnamed member files and with the named
// fall-back.  A sentinel folder outside the output folder is checked after
// every case, and no temporary file may be left.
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

#include "expander/archive/crc16.h"
#include "expander/archive/writer.h"
#include "packer/encoders/method11.h"
#include "testing/child_process.h"
#include "testing/disk_cases.h"
#include "testing/files.h"
#include "testing/sentinel.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using archive::ArchiveWriter;
using test_support::ChildResult;
using test_support::read_file;
using test_support::run_child;
using test_support::signal_with_member_in_hand;
using test_support::Sentinel;
using test_support::make_device;
using test_support::make_socket;
using test_support::Swapper;
using test_support::temporaries_in;
using test_support::write_file;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

class ExtractDisk : public ::testing::Test {
 public:
  void SetUp() override { fs::create_directories(out()); }
  void TearDown() override {
    EXPECT_EQ(sentinel_.changes(), "");
    EXPECT_EQ(temporaries_in(out()), std::vector<std::string>{});
  }

  std::string out(const std::string& rel = "") const { return t_ / "out" + (rel.empty() ? "" : "/" + rel); }
  std::string outside(const std::string& rel = "") const { return sentinel_.folder() + (rel.empty() ? "" : "/" + rel); }
  std::string archive() const { return t_ / "X.ARC"; }

  void write_archive(const ArchiveWriter& w) {
    std::ofstream(archive(), std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.bytes().size()));
  }

  // packer x -p -y into out(), under the shell's ulimit options `limits`.
  ChildResult extract(const std::string& limits = "", std::atomic<int>* pid = nullptr) {
    std::vector<std::pair<std::string, std::string>> env;
    if (named_) env.emplace_back("NEV_NAMED_TEMPORARY", "1");
    return test_support::run_limited(limits, NEV_PACKER, {"x", "-p", "-y", "-o", out(), archive()}, "", "", env, pid);
  }

  test_support::TempFolder t_;
  Sentinel sentinel_{t_ / "outside"};
  bool named_ = false;  // member files made with the named fall-back
};

TEST_F(ExtractDisk, WhatStandsAtTheName) {
  struct Case {
    const char* what;
    std::function<void(ExtractDisk&)> setup;
    std::string path;    // stored path of A.TXT
    std::string reason;  // what the FAILED line says, empty when A.TXT is written
  };
  std::vector<Case> cases = {
      {"nothing there", {}, "", ""},
      {"a hard link to a file outside",
       [](ExtractDisk& t) { ASSERT_EQ(link(t.outside("KEEP.TXT").c_str(), t.out("A.TXT").c_str()), 0); }, "", ""},
      {"a link to a file outside", [](ExtractDisk& t) { fs::create_symlink(t.outside("KEEP.TXT"), t.out("A.TXT")); },
       "", "a symbolic link is in the way"},
      {"a link to /dev/null", [](ExtractDisk& t) { fs::create_symlink("/dev/null", t.out("A.TXT")); }, "",
       "a symbolic link is in the way"},
      {"a FIFO, never opened", [](ExtractDisk& t) { ASSERT_EQ(mkfifo(t.out("A.TXT").c_str(), 0666), 0); }, "",
       "a FIFO is in the way"},
      {"a folder", [](ExtractDisk& t) { fs::create_directory(t.out("A.TXT")); }, "", "a folder is in the way"},
      {"a socket", [](ExtractDisk& t) { make_socket(t.out("A.TXT")); }, "", "a socket is in the way"},
      {"a link where a folder belongs", [](ExtractDisk& t) { fs::create_directory_symlink(t.outside(), t.out("SUB")); },
       "SUB\\", "a symbolic link is in the way"},
      {"a file where a folder belongs", [](ExtractDisk& t) { write_file(t.out("SUB"), "file"); }, "SUB\\",
       "is in the way and is not a folder"},
  };
  if (test_support::can_make_devices(out())) {
    cases.push_back({"a device", [](ExtractDisk& t) { make_device(t.out("A.TXT")); }, "", "a device is in the way"});
  }
  for (const bool named : {false, true}) {
    for (const Case& c : cases) {
      named_ = named;
      const std::string what = std::string(c.what) + (named ? ", named" : ", unnamed");
      fs::remove_all(out());
      fs::create_directory(out());
      if (c.setup) c.setup(*this);
      ArchiveWriter w;
      w.add_stored("A.TXT", bytes_of("member"), {});
      w.add_stored("B.TXT", bytes_of("beta"), {});
      w.add_end_marker();
      w.add_ext_record(archive::kExtPath, 1, c.path);
      w.add_ext_end();
      write_archive(w);
      const ChildResult r = extract();
      const std::string shown = c.path + "A.TXT";  // in the archive's form
      if (c.reason.empty()) {
        EXPECT_EQ(r.code, 0) << what << r.out << r.err;
        EXPECT_EQ(read_file(out(c.path.empty() ? "A.TXT" : "SUB/A.TXT")), "member") << what;
      } else {
        EXPECT_EQ(r.code, 1) << what << r.out << r.err;
        EXPECT_NE(r.out.find("FAILED     " + shown + ": "), std::string::npos) << what << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << what << r.out;
      }
      EXPECT_EQ(read_file(out("B.TXT")), "beta") << what;
    }
  }
}

TEST_F(ExtractDisk, DamagedMemberOverAnExistingFile) {
  ArchiveWriter w;
  const auto data = bytes_of(std::string(5000, 'L'));
  const auto wrong = static_cast<std::uint16_t>(archive::UPDATECRC(0, data.data(), data.size()) ^ 0x0101);
  w.add_entry(archive::make_header({"GPL-2", archive::kMethodStored, {}, wrong, 5000}, 5000), data);
  w.add_end_marker();
  write_archive(w);
  write_file(out("GPL-2"), "mine\n");
  for (const bool named : {false, true}) {
    named_ = named;
    const ChildResult r = extract();
    EXPECT_EQ(r.code, 1) << named;
    EXPECT_EQ(test_support::folder_entries(out()), std::vector<std::string>{"GPL-2"}) << named;
    EXPECT_EQ(read_file(out("GPL-2")), "mine\n") << named;
  }
}

// A folder exchanged for a link to the sentinel over and over while 3,000
// members go to forty folders (the swapped one opened afresh every
// fortieth), one in ten damaged: each member lands in its real folder or
// is refused; nothing outside changes.
TEST_F(ExtractDisk, FolderSwappedForALinkRace) {
  constexpr int kMembers = 3000, kFolders = 40;
  for (int k = 0; k < kFolders; ++k) fs::create_directory(out("F" + std::to_string(k)));
  fs::create_directory_symlink(outside("inner"), out("LINK"));
  ArchiveWriter w;
  for (int i = 0; i < kMembers; ++i) {
    const auto data = bytes_of("member " + std::to_string(i));
    std::uint16_t crc = archive::UPDATECRC(0, data.data(), data.size());
    if (i % 10 == 9) crc ^= 1;
    w.add_entry(archive::make_header({"M" + std::to_string(i), archive::kMethodStored, {}, crc,
                                      static_cast<std::uint32_t>(data.size())},
                                     static_cast<std::uint32_t>(data.size())),
                data);
  }
  w.add_end_marker();
  for (int i = 0; i < kMembers; ++i) {
    w.add_ext_record(archive::kExtPath, static_cast<std::uint16_t>(i + 1), "F" + std::to_string(i % kFolders) + "\\");
  }
  w.add_ext_end();
  write_archive(w);
  long swaps = 0;
  ChildResult r;
  {
    const Swapper swapper(out("F0"), out("LINK"));
    r = extract();
    swaps = swapper.swaps();
  }
  EXPECT_EQ(r.code, 1);
  EXPECT_GT(swaps, 100);
  const std::string real_f0 = fs::is_symlink(out("F0")) ? out("LINK") : out("F0");
  int written = 0, refused = 0;
  for (int i = 0; i < kMembers; ++i) {
    const int k = i % kFolders;
    const std::string shown = "F" + std::to_string(k) + "\\M" + std::to_string(i);
    const std::string file = (k == 0 ? real_f0 : out("F" + std::to_string(k))) + "/M" + std::to_string(i);
    if (i % 10 == 9) {
      EXPECT_EQ(read_file(file), "<absent>") << shown;
    } else if (r.out.find("FAILED     " + shown + ": a symbolic link is in the way") != std::string::npos) {
      ++refused;
      EXPECT_EQ(k, 0) << shown;
    } else {
      ++written;
      EXPECT_EQ(read_file(file), "member " + std::to_string(i)) << shown;
    }
  }
  std::printf("%d written, %d refused, %ld swaps\n", written, refused, swaps);
}

TEST_F(ExtractDisk, ThousandsOfFoldersUnderTheUsualLimit) {
  constexpr int kFolders = 1100;
  ArchiveWriter w;
  for (int i = 0; i < kFolders; ++i) w.add_stored("A.TXT", bytes_of(std::to_string(i)), {});
  w.add_end_marker();
  for (int i = 0; i < kFolders; ++i) {
    w.add_ext_record(archive::kExtPath, static_cast<std::uint16_t>(i + 1), "D" + std::to_string(i) + "\\");
  }
  w.add_ext_end();
  write_archive(w);
  const ChildResult r = extract("-n 1024");
  EXPECT_EQ(r.code, 0) << r.out.substr(0, 400) << r.err;
  for (int i = 0; i < kFolders; i += 99) EXPECT_EQ(read_file(out("D" + std::to_string(i) + "/A.TXT")), std::to_string(i));
  EXPECT_EQ(read_file(out("D1099/A.TXT")), "1099");
}

// A file-size limit is a write failure: reported, exit code 2, no
// temporary file, the file at the name intact.
TEST_F(ExtractDisk, FileSizeLimit) {
  ArchiveWriter w;
  w.add_stored("BIG.BIN", std::vector<std::uint8_t>(400000, 7), {});
  w.add_end_marker();
  write_archive(w);
  write_file(out("BIG.BIN"), "mine");
  const ChildResult r = extract("-f 100");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("FAILED     BIG.BIN: cannot write"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(out("BIG.BIN")), "mine");
}

// SIGINT, SIGTERM and SIGHUP with members in hand, with unnamed files and
// with the named fall-back, and SIGKILL with unnamed files: packer x is
// stopped while it writes members, sent the signal and let go.  It ends by
// that signal and leaves no file but the members' own, each whole or
// "old", and at least as many "old" as it had members in hand.
TEST_F(ExtractDisk, SignalsWithMembersInHand) {
  constexpr int kMembers = 6;
  const std::vector<std::uint8_t> zeros(24 << 20, 0);
  const std::vector<std::uint8_t> packed = encoders::encode11(zeros);
  ArchiveWriter w;
  std::vector<std::string> names;
  for (int i = 0; i < kMembers; ++i) {
    names.push_back("A" + std::to_string(i) + ".BIN");
    w.add_entry(archive::make_header({names.back(), archive::kMethod11, {},
                                      archive::UPDATECRC(0, zeros.data(), zeros.size()),
                                      static_cast<std::uint32_t>(zeros.size())},
                                     static_cast<std::uint32_t>(packed.size())),
                packed);
  }
  w.add_end_marker();
  write_archive(w);
  for (const bool named : {false, true}) {
    named_ = named;
    for (const int signal_number : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
      if (named && signal_number == SIGKILL) continue;  // a named file cannot be removed on it
      const std::string label = std::string(named ? "named, " : "unnamed, ") + strsignal(signal_number);
      for (const std::string& name : names) write_file(out(name), "old");
      std::atomic<int> pid{0};
      ChildResult r;
      std::thread runner([&] { r = extract("", &pid); });
      const std::vector<std::string> in_hand = signal_with_member_in_hand(pid, out(), signal_number);
      runner.join();
      ASSERT_FALSE(in_hand.empty()) << label << ": never caught packer x with a member in hand";
      // The file in hand was of the kind asked for.
      EXPECT_NE(in_hand[0].find(named ? "/.A" : "/#"), std::string::npos) << label << ": " << in_hand[0];
      EXPECT_EQ(r.signal, signal_number) << label << r.out << r.err;
      EXPECT_EQ(test_support::folder_entries(out()), names) << label;
      std::size_t old = 0;
      for (const std::string& name : names) {
        if (fs::file_size(out(name)) == zeros.size()) continue;
        EXPECT_EQ(read_file(out(name)), "old") << label << " " << name;
        ++old;
      }
      EXPECT_GE(old, in_hand.size()) << label;
    }
  }
}

}  // namespace
