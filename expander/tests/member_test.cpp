// Member extraction: the file, the prompt, the bar, the CRC-16 check, the
// faults, whole runs compared byte for byte with the console.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expander/tests/harness.h"

namespace {

using archive::ArchiveWriter;
using expander_test::bar;
using expander_test::bytes_of;
using expander_test::expanded;
using expander_test::Harness;
using expander_test::kStamp;

// The i / 251 term keeps the bytes from repeating every 256. A block of 65,024 bytes is 254 * 256,
// so with i * 7 alone each full block would be identical and a swapped or repeated one would pass
// unnoticed. With the term, byte 65,024 is 3 (65,024 / 251 = 259, cut to a byte) where byte 0 is
// 0.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return v;
}

// Zero bytes of zero still has to fill the bar: expanded() expects ten cells, in line with the 0/0
// row of Progress.Cells. The file must exist, be empty and carry the member's date and time.
TEST(Member, EmptyStoredMember) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("E.TXT", {}, kStamp);
  w.add_end_marker();
  h.set_archive(w);
  EXPECT_EQ(h.run(""), 0);
  EXPECT_EQ(h.dos.out, expanded("E.TXT"));
  const auto* f = h.dos.file("E.TXT");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->data.empty());
  EXPECT_EQ(f->date, kStamp.date);
  EXPECT_EQ(f->time, kStamp.time);
  EXPECT_EQ(h.dos.open_handles(), 2u);  // the two archive handles, held to the end
}

// The bar fills as blocks are written: three blocks of 65,024 bytes.
TEST(Member, ProgressOverSeveralBlocks) {
  Harness h;
  ArchiveWriter w;
  const auto data = pattern(3 * 65024);
  w.add_stored("BIG.BIN", data, kStamp);
  w.add_end_marker();
  h.set_archive(w);
  EXPECT_EQ(h.run(""), 0);
  // After each block the cells are done * 10 / total, rounded down: 65,024 of 195,072 gives 3, two
  // blocks give 6, three give 10. The bar therefore grows by 3, 3 and 4 cells, the first 3 being
  // inside bar(3), before ten backspaces take the cursor to its start for the closing text.
  EXPECT_EQ(h.dos.out, "Expanding BIG.BIN" + bar(3) + std::string(3, '\xDB') + std::string(4, '\xDB') +
                           std::string(10, '\b') + "Finished. \r\n");
  EXPECT_EQ(h.dos.file("BIG.BIN")->data, data);
}

TEST(Member, OverwritePrompt) {
  struct Case {
    const char* what;
    std::string tail, keys, out, content;
    // The expected exit code. Rows that leave it out expect 0, so declining with N counts as
    // success while running out of input does not.
    int code = 0;
  };
  const std::string prompt = "A.TXT exists.  Overwrite it? [Y/N]:";
  const std::vector<Case> cases = {
      {"yes replaces it", "", "y", prompt + "y\r\n" + expanded("A.TXT"), "new"},
      {"other keys echoed and ignored", "", "q1Y", prompt + "q1Y\r\n" + expanded("A.TXT"), "new"},
      {"no leaves it alone", "", "N", prompt + "N\r\n", "old"},
      {"end of input counts as no, but not as success", "", "", prompt + " no answer, taken as N\r\n", "old", 1},
      {"/W replaces without asking", " /W", "", expanded("A.TXT"), "new"},
  };
  for (const Case& c : cases) {
    Harness h;
    ArchiveWriter w;
    w.add_stored("A.TXT", bytes_of("new"), kStamp);
    w.add_end_marker();
    h.set_archive(w);
    h.dos.put_file("A.TXT", bytes_of("old"), dos::kHidden);  // the search finds hidden files too
    h.dos.in = c.keys;
    EXPECT_EQ(h.run(c.tail), c.code) << c.what;
    EXPECT_EQ(h.dos.out, c.out) << c.what;
    EXPECT_EQ(h.content("A.TXT"), c.content) << c.what;
    // A replaced file must have the member's date; where the old file stays, its date is not
    // compared.
    if (c.content == "new") {
      EXPECT_EQ(h.dos.file("A.TXT")->date, kStamp.date) << c.what;
    }
  }
}

TEST(Member, DirectoriesMadeLevelByLevel) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_end_marker();
  // Extension records name members by number, counting from 1, so this path belongs to A.TXT. Its
  // leading backslash must not double the separator when it is joined to OUT\DEEP.
  w.add_ext_record(archive::kExtPath, 1, "\\ONE\\TWO\\");
  w.add_ext_end();
  h.set_archive(w);
  // None of the four folders exists beforehand, neither the two of the output directory nor the
  // two of the stored path.
  EXPECT_EQ(h.run(" OUT\\DEEP /P"), 0);
  EXPECT_EQ(h.dos.out, expanded("OUT\\DEEP\\ONE\\TWO\\A.TXT"));
  EXPECT_EQ(h.content("OUT\\DEEP\\ONE\\TWO\\A.TXT"), "alpha");
}

// A disk that fills: the text right behind the cells drawn, exit code 7,
// the partial file deleted, no further member.
TEST(Member, DiskFull) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("BIG.BIN", pattern(200000), kStamp);
  w.add_stored("NEXT.TXT", bytes_of("next"), kStamp);
  w.add_end_marker();
  h.set_archive(w);
  // The first block of 65,024 bytes fits and leaves 34,976, so the second write comes up short. By
  // then 65,024 * 10 / 200,000 gives 3 cells, and no backspaces follow them because the run stops
  // there.
  h.dos.disk_room = 100000;
  EXPECT_EQ(h.run(""), 7);
  EXPECT_EQ(h.dos.out, "Expanding BIG.BIN" + bar(3) + "Disk full or write error\r\n");
  EXPECT_EQ(h.content("BIG.BIN"), "<absent>");
  EXPECT_EQ(h.content("NEXT.TXT"), "<absent>");
}

TEST(Member, ReadErrorInData) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_stored("NEXT.TXT", bytes_of("next"), kStamp);
  w.add_end_marker();
  h.set_archive(w);
  h.dos.read_fails_in = "C:\\SFX.EXE";
  // Past the stub and the 29-byte member header, this is the third byte of "alpha". The header can
  // still be read and the empty bar drawn; the read of the data block then fails, before a cell is
  // filled.
  h.dos.read_fails_at = Harness::kStubSize + 29 + 2;
  EXPECT_EQ(h.run(""), 7);
  EXPECT_EQ(h.dos.out, "Expanding A.TXT" + bar(0) + "Disk read error\r\n");
  EXPECT_EQ(h.content("A.TXT"), "<absent>");
  EXPECT_EQ(h.content("NEXT.TXT"), "<absent>");
}

// A CRC-16 mismatch deletes that member only; the exit code is 1.
TEST(Member, CrcMismatchDoesNotStopTheOthers) {
  Harness h;
  ArchiveWriter w;
  // Both sizes are right (5 bytes) and just the CRC-16 is wrong. The damage thus shows after the
  // whole member is written, which is why the bar is full and wound back before the message.
  archive::HEADERTYPE bad = archive::make_header(
      {"BAD.TXT", archive::kMethodStored, kStamp, 0x1234, 5}, 5);
  w.add_entry(bad, bytes_of("hello"));
  w.add_stored("GOOD.TXT", bytes_of("good"), kStamp);
  w.add_end_marker();
  h.set_archive(w);
  EXPECT_EQ(h.run(""), 1);
  EXPECT_EQ(h.dos.out, "Expanding BAD.TXT" + bar(10) + std::string(10, '\b') +
                           "CRC mismatch, file damaged.\r\n" + expanded("GOOD.TXT"));
  EXPECT_EQ(h.content("BAD.TXT"), "<absent>");
  EXPECT_EQ(h.content("GOOD.TXT"), "good");
}

// Packed data cut short by the end of the file: the read gets fewer bytes,
// then none; the CRC-16 differs and the file goes.
TEST(Member, DataCutShortByTheEndOfTheFile) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alphabet"), kStamp);
  // Five of the eight data bytes remain, giving 5 * 10 / 8 = 6 cells. The cut also comes before
  // any end marker, so the walk finds no further header and the bad-header warning follows the CRC
  // message.
  w.bytes().resize(w.bytes().size() - 3);
  h.set_archive(w);
  EXPECT_EQ(h.run(""), 1);
  EXPECT_EQ(h.dos.out, "Expanding A.TXT" + bar(6) + std::string(6, '\b') +
                           "CRC mismatch, file damaged.\r\n"+ std::string(expander_test::kWarning));
}

TEST(Member, CreateFails) {
  struct Case {
    const char* what;
    // The DOS error that the create returns; the exit code the run should end with is in exit.
    std::uint16_t code;
    std::string out;
    std::uint8_t exit;
  };
  const std::vector<Case> cases = {
      {"access denied: skipped, the walk goes on, the exit code tells", dos::kAccessDenied,
       "Could not open A.TXT\r\n" + expanded("B.TXT"), 1},
      {"too many open files: skipped", dos::kTooManyOpenFiles,
       "Could not open A.TXT\r\n" + expanded("B.TXT"), 1},
      {"invalid drive: the walk stops", dos::kInvalidDrive, "Invalid drive\r\n", 7},
      {"other code: Disk Error", 31, "Disk Error\r\n", 7},
  };
  for (const Case& c : cases) {
    Harness h;
    ArchiveWriter w;
    w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
    w.add_stored("B.TXT", bytes_of("beta"), kStamp);
    w.add_end_marker();
    h.set_archive(w);
    // Just A.TXT fails, and the key is the normalised path. B.TXT could be created, so its line in
    // the output tells a skipped member from a stopped walk.
    h.dos.create_fails["C:\\A.TXT"] = c.code;
    EXPECT_EQ(h.run(""), c.exit) << c.what;
    EXPECT_EQ(h.dos.out, c.out) << c.what;
  }
}

TEST(Member, ReadOnlyFileNotReplaced) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("new"), kStamp);
  w.add_end_marker();
  h.set_archive(w);
  h.dos.put_file("A.TXT", bytes_of("old"), dos::kReadOnly);
  // /W does away with the question but does not override the read-only attribute: the create is
  // refused and the old content stays.
  EXPECT_EQ(h.run(" /W"), 1);
  EXPECT_EQ(h.dos.out, "Could not open A.TXT\r\n");
  EXPECT_EQ(h.content("A.TXT"), "old");
}

TEST(Progress, Cells) {
  struct Case {
    std::uint32_t done, total;
    std::uint16_t drawn_before, drawn_after;
  };
  // The rows with 0xFFFFFFFF need care in the arithmetic, since done * 10 does not fit in 32 bits.
  // A complete member must reach exactly ten cells, and one byte of 4 GB must draw none.
  const std::vector<Case> cases = {
      {0, 0, 0, 10},                  // empty member: all at once
      {5, 10, 0, 5},     {5, 10, 7, 7},  // never drawn back
      {25, 10, 0, 10},                // more output than announced
      {0xFFFFFFFF, 0xFFFFFFFF, 0, 10}, {0xFFFFFFFF, 1, 0, 10},
      {1, 0xFFFFFFFF, 0, 0},          {30081023, 30081023, 9, 10},
  };
  for (const Case& c : cases) {
    expander_test::MemoryDos dos;
    expander::Expander x(dos);
    std::uint16_t drawn = c.drawn_before;
    expander::PROGRESS(x, c.done, c.total, 10, drawn);
    EXPECT_EQ(drawn, c.drawn_after) << c.done << "/" << c.total;
    // The console gets the new cells alone. A row must not have drawn_after below drawn_before:
    // the negative difference would turn into a huge string length.
    EXPECT_EQ(dos.out, std::string(c.drawn_after - c.drawn_before, '\xDB')) << c.done << "/" << c.total;
  }
}

// What stands where the member or one of its folders belongs is refused
// with a line of its own; the member is lost, the walk goes on, exit code 1.
TEST(MemberPlace, ObstaclesRefused) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*setup)(expander_test::MemoryDos&);
    std::string path, line;
  };
  const std::vector<Case> cases = {
      {"a FIFO at the name", [](auto& d) { d.put_fifo("OUT\\A.TXT"); }, "",
       "Skipped, FIFO in the way: OUT\\A.TXT"},
      {"a folder at the name", [](auto& d) { d.put_dir("OUT\\A.TXT"); }, "", "Skipped, folder in the way: OUT\\A.TXT"},
      {"a file where a folder belongs", [](auto& d) { d.put_file("OUT\\SUB", bytes_of("f")); }, "SUB\\",
       "Skipped, file in the way: OUT\\SUB\\A.TXT"},
      {"a link where a folder belongs", [](auto& d) { d.put_link("OUT\\SUB"); }, "SUB\\",
       "Skipped, symbolic link in the way: OUT\\SUB\\A.TXT"},
  };
  for (const Case& c : cases) {
    Harness h;
    ArchiveWriter w;
    w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
    w.add_stored("B.TXT", bytes_of("beta"), kStamp);
    w.add_end_marker();
    // The path applies to member 1 alone. B.TXT has no record and lands directly in OUT, clear of
    // the obstacle, which shows that the walk went on.
    w.add_ext_record(archive::kExtPath, 1, c.path);
    w.add_ext_end();
    h.set_archive(w);
    // OUT has to be there before setup runs, as the obstacles are placed inside it.
    h.dos.put_dir("OUT");
    c.setup(h.dos);
    EXPECT_EQ(h.run(" OUT /P /W"), 1) << c.what;
    EXPECT_EQ(h.dos.out, c.line + "\r\n" + expanded("OUT\\B.TXT")) << c.what;
  }
}

// A member that fails leaves the file at its name exactly as it was, and
// nothing beside it.
TEST(MemberPlace, FailedMemberKeepsTheOldFile) {
  struct Case {
    const char* what;
    bool damaged;
    // Left empty, the disk has no limit. With 100, the single write of 300 bytes falls short
    // before any cell is drawn, hence bar(0).
    std::optional<std::uint32_t> disk_room;
    std::uint8_t exit;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"CRC mismatch", true, {}, 1, "Expanding GPL-2" + bar(10) + std::string(10, '\b') + "CRC mismatch, file damaged.\r\n"},
      {"disk full", false, 100, 7, "Expanding GPL-2" + bar(0) + "Disk full or write error\r\n"},
  };
  for (const Case& c : cases) {
    Harness h;
    ArchiveWriter w;
    const auto data = bytes_of(std::string(300, 'g'));
    // The data are the same in both rows; damaged flips the lowest bit of the declared CRC-16. In
    // the disk-full row the CRC is right, so the failure can come from the disk alone.
    w.add_entry(archive::make_header({"GPL-2", archive::kMethodStored, kStamp,
                                      static_cast<std::uint16_t>(archive::UPDATECRC(0, data.data(), data.size()) ^
                                                                 (c.damaged ? 1 : 0)),
                                      300},
                                     300),
                data);
    w.add_end_marker();
    h.set_archive(w);
    h.dos.put_file("GPL-2", bytes_of("mine"));
    h.dos.disk_room = c.disk_room;
    EXPECT_EQ(h.run(" /W"), c.exit) << c.what;
    EXPECT_EQ(h.dos.out, c.out) << c.what;
    EXPECT_EQ(h.content("GPL-2"), "mine") << c.what;
    // A leftover temporary file would make this three.
    EXPECT_EQ(h.dos.file_count(), 2u) << c.what;  // the archive and GPL-2
  }
}

// Stored data longer than the unpacked size declared: cut there and taken
// as damage, even when the CRC-16 covers all of it; never more written.
TEST(MemberPlace, MoreDataThanDeclaredIsDamage) {
  const auto data = bytes_of("0123456789");
  const std::uint16_t crc_all = archive::UPDATECRC(0, data.data(), data.size());
  const std::uint16_t crc_five = archive::UPDATECRC(0, data.data(), 5);
  // With crc_five the five bytes kept match the header's CRC-16 exactly, so a check of the written
  // bytes alone would accept the member. The surplus itself has to count as damage.
  for (const std::uint16_t crc : {crc_all, crc_five}) {
    Harness h;
    ArchiveWriter w;
    // Five bytes unpacked are declared against ten packed. The walk must step over all ten to find
    // the header of B.TXT, and the bar is full at five of five.
    w.add_entry(archive::make_header({"A.TXT", archive::kMethodStored, kStamp, crc, 5}, 10), data);
    w.add_stored("B.TXT", bytes_of("beta"), kStamp);
    w.add_end_marker();
    h.set_archive(w);
    h.dos.disk_room = 5 + 4;  // a write beyond the five bytes would be short
    EXPECT_EQ(h.run(""), 1) << crc;
    EXPECT_EQ(h.dos.out, "Expanding A.TXT" + bar(10) + std::string(10, '\b') + "CRC mismatch, file damaged.\r\n" +
                             expanded("B.TXT"))
        << crc;
    EXPECT_EQ(h.content("A.TXT"), "<absent>");
  }
}

}  // namespace
