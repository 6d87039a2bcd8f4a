// The self-extracting file and packer l, t and x over the same damaged
// archives: the real stub, joined with packer sfx and run as a child
// process, must reach the same members under the same stored paths with the
// same comments as the packer's three commands.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "expander/archive/crc16.h"
#include "expander/archive/writer.h"
#include "testing/child_process.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using archive::ArchiveWriter;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

constexpr archive::DosStamp kStamp{0x5A8E, 0x6C2F};

// Takes a string_view, so a caller that gives the length can pass bytes with NULs among them.
Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

void spit(const std::string& path, const Bytes& bytes) {
  // The unnamed stream closes at the end of the statement, so the file is complete before a child
  // process reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Text behind the last end mark counts as a line, but a final end mark adds no empty one:
// "a\r\nb\r\n" gives "a" and "b". Blank lines in between are kept, so they count in the
// comparison.
Lines split(const std::string& text, const std::string& end) {
  Lines lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size()) {
    lines.push_back(text.substr(from, at - from));
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The stub's console as members and comment lines: "Expanding OUT\X" and
// its bar become "member X", the warnings go, every other line is a comment's.
Lines stub_story(const std::string& out) {
  Lines story;
  for (const std::string& line : split(out, "\r\n")) {
    if (starts(line, "Warning!  ") || (starts(line, "Skipped ") && line.back() == '.')) continue;
    if (starts(line, "Expanding OUT\\")) {
      // "Expanding OUT\" is 14 characters, and the stored path and name run from there to the next
      // space, where the bar begins.
      story.push_back("member " + line.substr(14, line.find(' ', 14) - 14));
    } else {
      story.push_back("comment " + line);
    }
  }
  return story;
}

// packer x's output the same way: "extracted  X" is a member, the summary goes.
Lines extract_story(const std::string& out) {
  // Any line that is neither a member nor the summary becomes a comment line, so an unexpected
  // message from packer x shows up as a difference from the stub's story.
  Lines story;
  for (const std::string& line : split(out, "\n")) {
    if (starts(line, "extracted  ")) {
      story.push_back("member " + line.substr(11));
    } else if (line.find(" members: ") == std::string::npos) {
      story.push_back("comment " + line);
    }
  }
  return story;
}

Lines members_of(const Lines& story) {
  Lines members;
  for (const std::string& s : story) {
    if (starts(s, "member ")) members.push_back(s.substr(7));
  }
  return members;
}

// packer t's members: "OK      X".
Lines test_members(const std::string& out) {
  Lines members;
  for (const std::string& line : split(out, "\n")) {
    if (starts(line, "OK      ")) members.push_back(line.substr(8));
  }
  return members;
}

// packer l's members: the name column and the path column (the last, from
// column 81 on), joined; the table ends at the totals line.
Lines list_members(const std::string& out) {
  // Counted from 0: in the heading line the word Path begins at index 81.
  constexpr std::size_t kPathColumn = 81;
  Lines members;
  bool table = false;
  for (const std::string& line : split(out, "\n")) {
    if (!table) {
      table = starts(line, "Name ");
    } else if (std::isdigit(static_cast<unsigned char>(line[0])) != 0) {
      // The totals are known by their leading digit, so no member name in these cases may begin
      // with one.
      break;  // "N members": the totals
    } else if (!starts(line, "    | ")) {  // not a member comment
      const std::string path = line.size() > kPathColumn ? line.substr(kPathColumn) : "";
      // The path column already ends in a backslash, so "SUB\" and "A.TXT" join to "SUB\A.TXT",
      // the form used in Case::members.
      members.push_back(path + line.substr(0, line.find(' ')));
    }
  }
  return members;
}

// The data depends on the name, so members with different names have different contents.
void stored(ArchiveWriter& w, const char* name) { w.add_stored(name, bytes_of(std::string("data of ") + name), kStamp); }

// An extended-record header whose length need not match what follows.
void record_header(ArchiveWriter& w, std::uint8_t type, std::uint16_t number, std::uint32_t length) {
  archive::EXTHEADERTYPE e{};
  e.set_marker(archive::kExtMarker);
  e.set_type(type);
  e.set_file_number(number);
  e.set_length(length);
  // Only the header is added; a body, if the case wants one, is up to the caller.
  w.add_raw(e.raw);
}

// Records for an archive of members A.TXT, B.TXT (and C.TXT).
void comments_and_paths(ArchiveWriter& w) {
  // Number 0 stands for the archive itself and members count from 1, so number 2 is B.TXT. The
  // records go in ascending order, which the readers depend on, as the case with records out of
  // order shows.
  w.add_ext_record(archive::kExtComment, 0, "Archive comment\r\nsecond line");
  w.add_ext_record(archive::kExtPath, 1, "SUB\\");
  w.add_ext_record(archive::kExtComment, 2, "About B");
  w.add_ext_record(archive::kExtPath, 2, "SUB\\DEEP\\");
}

// One archive and what is expected of it. The members are compared with the stub, packer l and
// packer t directly, and with packer x through the stub's whole story.
struct Case {
  const char* what;
  std::function<void(ArchiveWriter&)> build;
  Lines members;  // what every program must reach, as PATH\NAME
  bool damaged = true;  // the packer's commands end with a non-zero code
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"sound, with comments and paths",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         w.add_end_marker();
         comments_and_paths(w);
         w.add_ext_end();
       },
       {"SUB\\A.TXT", "SUB\\DEEP\\B.TXT"}, false},
      {"garbage before the first header",
       [](ArchiveWriter& w) {
         // The garbage holds a 1Ah of its own, so a reader that settled on the first one it met
         // would miss A.TXT.
         w.add_raw(bytes_of("garbage \x1A\x05 more"));
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         w.add_end_marker();
         comments_and_paths(w);
         w.add_ext_end();
       },
       {"SUB\\A.TXT", "SUB\\DEEP\\B.TXT"}},
      {"garbage between headers, a stray 1Ah in it",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         w.add_raw(bytes_of("xx\x1Ayyyy"));
         stored(w, "B.TXT");
         w.add_end_marker();
         comments_and_paths(w);
         w.add_ext_end();
       },
       {"SUB\\A.TXT", "SUB\\DEEP\\B.TXT"}},
      {"a header cut short by the end of the file",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         // The header is made whole but only its first 11 bytes are written, so the file ends
         // inside it. No records follow, which is why A.TXT is expected without a path.
         archive::HEADERTYPE h = archive::make_header({"B.TXT", archive::kMethodStored, kStamp, 0, 4}, 4);
         w.add_raw(std::span(h.raw, 11));
       },
       {"A.TXT"}},
      {"a bad method between members",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         // Method 12 makes this entry invalid, and it takes no number: the records for number 2
         // still have to reach B.TXT, not X.BIN.
         archive::HEADERTYPE h = archive::make_header({"X.BIN", 12, kStamp, 0, 4}, 4);
         w.add_entry(h, bytes_of("data"));
         stored(w, "B.TXT");
         w.add_end_marker();
         comments_and_paths(w);
         w.add_ext_end();
       },
       {"SUB\\A.TXT", "SUB\\DEEP\\B.TXT"}},
      {"end marker's 1Ah turned into 00h, records behind it",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         // The length is given because a plain literal would end at its first NUL and add nothing.
         w.add_raw(bytes_of(std::string_view("\0\0", 2)));
         comments_and_paths(w);
         w.add_ext_end();
       },
       {"SUB\\A.TXT", "SUB\\DEEP\\B.TXT"}},
      {"end marker's method damaged, records behind it",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         w.add_raw(bytes_of("\x1A\x63"));
         comments_and_paths(w);
         w.add_ext_end();
       },
       {"SUB\\A.TXT", "SUB\\DEEP\\B.TXT"}},
      {"no end marker",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
       },
       {"A.TXT", "B.TXT"}},
      {"a comment's length past the end of the file",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         w.add_end_marker();
         w.add_ext_record(archive::kExtPath, 1, "SUB\\");
         // Declares 1,000,000 bytes where 18 follow. The path read before it must still hold for
         // A.TXT.
         record_header(w, archive::kExtComment, 2, 1000000);
         w.add_raw(bytes_of("About B, cut short"));
       },
       {"SUB\\A.TXT", "B.TXT"}},
      {"a passed-over record's length past the last file position",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         w.add_end_marker();
         w.add_ext_record(archive::kExtPath, 1, "SUB\\");
         // The length is 16 short of 2^32, so adding it to a 32-bit position would wrap backwards:
         // 100 would become 84, inside the file again. B.TXT is expected without TWO\, which shows
         // that reading ends here.
         record_header(w, 7, 1, 0xFFFFFFF0u);
         w.add_ext_record(archive::kExtPath, 2, "TWO\\");
         w.add_ext_end();
       },
       {"SUB\\A.TXT", "B.TXT"}},
      {"records out of order",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         stored(w, "C.TXT");
         w.add_end_marker();
         w.add_ext_record(archive::kExtPath, 2, "TWO\\");
         // Number 1 after number 2 goes backwards. C.TXT is expected without THREE\, so the walk
         // stops at this record instead of skipping it.
         w.add_ext_record(archive::kExtComment, 1, "About A, too late");
         w.add_ext_record(archive::kExtPath, 3, "THREE\\");
         w.add_ext_end();
       },
       {"A.TXT", "TWO\\B.TXT", "C.TXT"}},
      {"a damaged record header between records",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         w.add_end_marker();
         w.add_ext_record(archive::kExtComment, 0, "Archive comment");
         w.add_ext_record(archive::kExtPath, 1, "ONE\\");
         // These 8 bytes are no record header. What was read before them counts, and the path
         // behind them is not looked for.
         w.add_raw(bytes_of("garbage!"));
         w.add_ext_record(archive::kExtPath, 2, "TWO\\");
         w.add_ext_end();
       },
       {"ONE\\A.TXT", "B.TXT"}},
      {"records for an entry the archive does not have",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         w.add_end_marker();
         w.add_ext_record(archive::kExtComment, 1, "About A");
         // There is no fifth member, so this comment must not create one, yet the archive counts
         // as damaged.
         w.add_ext_record(archive::kExtComment, 5, "About nothing");
         w.add_ext_end();
       },
       {"A.TXT"}},
      {"a stored path over 79 bytes",
       [](ArchiveWriter& w) {
         stored(w, "A.TXT");
         stored(w, "B.TXT");
         w.add_end_marker();
         // The path is 60 + 1 + 30 + 1 = 92 bytes. The first 79 are kept, 60 + 1 + 18, which cuts
         // off the closing backslash too, so the name follows the last E directly. This is not
         // counted as damage.
         w.add_ext_record(archive::kExtPath, 1, std::string(60, 'D') + "\\" + std::string(30, 'E') + "\\");
         w.add_ext_record(archive::kExtPath, 2, "TWO\\");
         w.add_ext_end();
       },
       {std::string(60, 'D') + "\\" + std::string(18, 'E') + "A.TXT", "TWO\\B.TXT"}, false},
  };
  return all;
}

TEST(Agreement, SelfExtractingFileAndPackerReachTheSameMembers) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.what);
    test_support::TempFolder t;
    const std::string root = t.path();
    // The self-extracting file lies in a, the stub runs and writes in c, and packer x writes to x,
    // so the two extractions cannot meet each other's files.
    for (const char* d : {"/a", "/c", "/x"}) fs::create_directory(root + d);
    ArchiveWriter w;
    k.build(w);
    spit(root + "/archive", w.bytes());
    const std::string sfx = root + "/a/SFX.EXE";
    const auto joined = test_support::run_child(NEV_PACKER, {"sfx", "--name", "SFX.EXE", root + "/archive", sfx});
    ASSERT_EQ(joined.code, 0) << joined.err;

    // DOSDRIVES maps drive A to the folder a and drive C to c, where the child starts. The
    // argument OUT is what gives the "Expanding OUT\" that stub_story() cuts off.
    const auto stub = test_support::run_child(sfx, {"/P", "/N", "OUT"}, "", root + "/c",
                                              {{"DOSDRIVES", "A=" + root + "/a;C=" + root + "/c"},
                                               {"DOSRAWCONSOLE", "1"}});
    const auto x = test_support::run_child(NEV_PACKER, {"x", "-p", "-y", "-o", root + "/x", sfx});
    const auto l = test_support::run_child(NEV_PACKER, {"l", sfx});
    const auto tested = test_support::run_child(NEV_PACKER, {"t", sfx});

    const Lines story = stub_story(stub.out);
    EXPECT_EQ(members_of(story), k.members) << stub.out;
    // This compares comments and order as well as members; the two checks below can only compare
    // members, since their helpers drop the rest.
    EXPECT_EQ(extract_story(x.out), story) << "packer x:\n" << x.out << "\nthe stub:\n" << stub.out;
    EXPECT_EQ(list_members(l.out), k.members) << l.out;
    EXPECT_EQ(test_members(tested.out), k.members) << tested.out;
    // Damage shows in every exit code of the packer's.
    EXPECT_EQ(x.code, k.damaged ? 1 : 0) << x.err;
    EXPECT_EQ(l.code, k.damaged ? 1 : 0) << l.err;
    EXPECT_EQ(tested.code, k.damaged ? 1 : 0) << tested.err;
  }
}

}  // namespace
