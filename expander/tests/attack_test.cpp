// Damaged archives run through the real stub and `packer x` alike, as an
// outsider would try them: every way a member can be lost ends with a
// non-zero exit code in both, the two recreate the same members, and a
// good file standing at a lost member's name survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "expander/archive/crc16.h"
#include "expander/archive/writer.h"
#include "expander/tests/harness.h"
#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/sentinel.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using archive::ArchiveWriter;
using expander_test::bytes_of;
using expander_test::kStamp;
using test_support::ChildResult;
using test_support::read_file;
using test_support::run_child;
using test_support::write_file;

// The files below a folder, as "SUB/NAME=content" lines in sorted order.
std::string tree_of(const std::string& folder) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) lines.push_back(fs::relative(e.path(), folder).string() + "=" + read_file(e.path()));
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

class Attack : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* d : {"/a", "/c"}) fs::create_directory(root() + d);
  }
  void TearDown() override { EXPECT_EQ(sentinel_.changes(), ""); }

  std::string root() const { return temp_.path(); }
  std::string stub_out() const { return root() + "/c/OUT"; }
  std::string packer_out() const { return root() + "/x"; }

  void join(const std::vector<std::uint8_t>& bytes) {
    const std::string archive = root() + "/archive";
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto r = run_child(NEV_PACKER, {"sfx", "--name", "SFX.EXE", archive, root() + "/a/SFX.EXE"}, "", root());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }

  // Both output folders made afresh, with `before` written into each first.
  void fresh(const std::vector<std::pair<std::string, std::string>>& before) {
    for (const std::string& f : {stub_out(), packer_out()}) {
      fs::remove_all(f);
      fs::create_directory(f);
      for (const auto& [name, content] : before) write_file(f + "/" + name, content);
    }
  }

  ChildResult stub() {
    return run_child(root() + "/a/SFX.EXE", {"OUT", "/P", "/W", "/N"}, "", root() + "/c",
                     {{"DOSDRIVES", "A=" + root() + "/a;C=" + root() + "/c"}, {"DOSRAWCONSOLE", "1"}});
  }
  ChildResult packer_x() { return run_child(NEV_PACKER, {"x", "-p", "-y", "-o", packer_out(), root() + "/archive"}); }

  test_support::TempFolder temp_;
  test_support::Sentinel sentinel_{temp_ / "outside"};
};

std::vector<std::uint8_t> header_bytes(const archive::MemberInfo& info, std::uint32_t packed) {
  const archive::HEADERTYPE h = archive::make_header(info, packed);
  return {h.raw, h.raw + archive::HEADERTYPE::kSize};
}

std::uint16_t crc_of(std::string_view s) {
  return archive::UPDATECRC(0, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Each way of losing A.TXT, with a good A.TXT of the user's standing there:
// the file stays, and both programs end with a non-zero exit code.
TEST_F(Attack, EveryLossShowsInTheExitCode) {
  struct Case {
    const char* what;
    std::function<void(ArchiveWriter&)> build;
  };
  const std::string data = "new content";
  const auto size = static_cast<std::uint32_t>(data.size());
  const std::vector<Case> cases = {
      {"a method not supported",
       [&](ArchiveWriter& w) {
         w.add_entry(archive::make_header({"A.TXT", 5, kStamp, crc_of(data), size}, size), bytes_of(data));
         w.add_end_marker();
       }},
      {"fewer bytes than the header declares, the CRC-16 matching them",
       [&](ArchiveWriter& w) {
         w.add_entry(archive::make_header({"A.TXT", archive::kMethodStored, kStamp, crc_of(data), size + 7}, size),
                     bytes_of(data));
         w.add_end_marker();
       }},
      {"packed data cut by the end of the file, the bytes there matching the CRC-16",
       [&](ArchiveWriter& w) {
         w.add_entry(archive::make_header({"A.TXT", archive::kMethodStored, kStamp, crc_of(data), size}, size + 100),
                     bytes_of(data));
       }},
      {"the archive cut inside the member's header",
       [&](ArchiveWriter& w) {
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         const auto h = header_bytes({"A.TXT", archive::kMethodStored, kStamp, crc_of(data), size}, size);
         w.add_raw(std::span(h.data(), 20));
       }},
      {"the archive cut just before the member's header, with no end marker",
       [&](ArchiveWriter& w) { w.add_stored("B.TXT", bytes_of("beta"), kStamp); }},
      {"no valid header at all", [&](ArchiveWriter& w) { w.add_raw(bytes_of("MZ but no archive here")); }},
  };
  for (const Case& c : cases) {
    ArchiveWriter w;
    c.build(w);
    join(w.bytes());
    fresh({{"A.TXT", "mine"}});
    const ChildResult s = stub();
    const ChildResult x = packer_x();
    EXPECT_EQ(s.code, 1) << c.what << "\n" << s.out;
    EXPECT_NE(x.code, 0) << c.what << "\n" << x.out << x.err;  // 2 when no archive is found
    EXPECT_EQ(read_file(stub_out() + "/A.TXT"), "mine") << c.what;
    EXPECT_EQ(read_file(packer_out() + "/A.TXT"), "mine") << c.what;
    EXPECT_EQ(tree_of(stub_out()), tree_of(packer_out())) << c.what;
  }
}

// A sound archive with comments and stored paths, cut after every byte:
// the stub and packer x recreate the same files, say "all is well" alike,
// and say it only when every member was recreated where it belongs.  Cut
// right behind the end marker, it is a sound archive without records, and
// its members are recreated without their paths.
TEST_F(Attack, ArchiveCutAtEveryByte) {
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha alpha"), kStamp);
  w.add_stored("B.TXT", bytes_of("beta beta"), kStamp);
  w.add_stored("C.TXT", bytes_of("gamma"), kStamp);
  w.add_end_marker();
  const std::size_t no_records = w.bytes().size();
  w.add_ext_record(archive::kExtComment, 0, "Comment\r\n");
  w.add_ext_record(archive::kExtPath, 1, "ONE\\");
  w.add_ext_record(archive::kExtComment, 2, "About B");
  w.add_ext_record(archive::kExtPath, 3, "THREE\\");
  w.add_ext_end();
  const std::vector<std::uint8_t> whole = w.bytes();
  const std::string all_three = "B.TXT=beta beta\nONE/A.TXT=alpha alpha\nTHREE/C.TXT=gamma\n";
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    join(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
    fresh({});
    const ChildResult s = stub();
    const ChildResult x = packer_x();
    const std::string tree = tree_of(stub_out());
    EXPECT_EQ(tree, tree_of(packer_out())) << "cut at " << n;
    EXPECT_EQ(s.code == 0, x.code == 0) << "cut at " << n << ": stub " << s.code << ", packer x " << x.code;
    if (tree != all_three && n != no_records) {
      EXPECT_NE(s.code, 0) << "cut at " << n << "\n" << tree;
    }
    EXPECT_TRUE(s.code == 0 || s.code == 1) << "cut at " << n << ": " << s.code;
  }
}

}  // namespace
