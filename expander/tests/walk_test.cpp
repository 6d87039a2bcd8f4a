// The walk over entries and extended records, whole runs compared byte for
// byte with the console.  Damage of any kind (bytes skipped to the next
// valid header, a cut archive, no end marker, records damaged or late) may
// have lost members, their paths or comments, and the exit code says so.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "expander/tests/harness.h"

namespace {

using archive::ArchiveWriter;
using expander_test::bytes_of;
using expander_test::expanded;
using expander_test::Harness;
using expander_test::kStamp;
using expander_test::kWarning;

// Makes the header of a stored member on its own, so that a case can cut it short or change a
// field before it goes into the archive. Packed and unpacked size are both the length of data, and
// the CRC is taken over the same bytes, so an unchanged header matches its data.
archive::HEADERTYPE stored_header(const char* name, std::string_view data) {
  const auto b = bytes_of(data);
  return archive::make_header(
      {name, archive::kMethodStored, kStamp, archive::UPDATECRC(0, b.data(), b.size()),
       static_cast<std::uint32_t>(b.size())},
      static_cast<std::uint32_t>(b.size()));
}

// Member A's data pass for a path record of member 2; behind the end marker
// stands a record (a path for member 1, or one of a type passed over) whose
// length, added to its position, wraps round the 32-bit file position to
// exactly those bytes.  Seeking by it would take member data for records.
std::vector<std::uint8_t> fake_record() {
  ArchiveWriter f;
  f.add_ext_record(archive::kExtPath, 2, "EVIL\\");
  return f.bytes();
}

void add_wrapping_length(ArchiveWriter& w, std::uint8_t type) {
  w.add_stored("A.TXT", fake_record(), kStamp);
  w.add_stored("B.TXT", bytes_of("beta"), kStamp);
  w.add_end_marker();
  // A record of a passed-over type gives member 1 no path, so a good path record goes in front of
  // it. Both variants then expand ONE\A.TXT.
  if (type != archive::kExtPath) w.add_ext_record(archive::kExtPath, 1, "ONE\\");
  // A.TXT is the first entry, so its data start one entry header behind the stub.
  const std::uint32_t fake_at = Harness::kStubSize + archive::HEADERTYPE::kSize;
  // Must be taken after the optional path record is in and before the crafted header goes in,
  // because the writer's size at this moment is the position of that header.
  const auto record_at = static_cast<std::uint32_t>(Harness::kStubSize + w.bytes().size());
  archive::EXTHEADERTYPE e{};
  e.set_marker(archive::kExtMarker);
  e.set_type(type);
  e.set_file_number(1);
  // The unsigned subtraction wraps on purpose. If the record's data began 100 bytes behind
  // fake_at, the length would be 4,294,967,196, and adding it to that position would give fake_at
  // again. skip_record_data compares the count with UINT32_MAX - here before it adds, so it
  // refuses the seek.
  e.set_length(fake_at - record_at - std::uint32_t{archive::EXTHEADERTYPE::kSize});
  w.add_raw(e.raw);
  // Five bytes take in the literal's closing NUL. The walk asks for 79 bytes and gets what is left
  // of the file, the end record included, so the NUL is what keeps the stored path at ONE\.
  if (type == archive::kExtPath) w.add_raw(std::span(reinterpret_cast<const std::uint8_t*>("ONE\\"), 5));
  w.add_ext_end();
}

// One archive and what a run over it must give. build fills an empty writer, tail is the command
// tail with its leading space, and out is the whole console output, so an extra or a missing
// warning fails the case too. An empty files list leaves the disk unchecked.
struct WalkCase {
  const char* what;
  std::function<void(ArchiveWriter&)> build;
  std::string tail;
  std::string input;  // keys typed at the prompts
  std::string out;
  std::uint8_t code;
  std::vector<std::pair<std::string, std::string>> files;  // path, content ("<absent>")
};

TEST(Walk, Cases) {
  // Exactly as many characters as STOREDPATH keeps in front of its closing NUL.
  const std::string d79(79, 'D');
  const std::vector<WalkCase> cases = {
      {"end marker as the last two bytes, no extended records",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         // The record read behind these two bytes gets 0 bytes. With no record seen before,
         // READEXTHEADER takes that as an archive without records, not as cut ones, so the exit
         // code stays 0.
         w.add_end_marker();
       },
       "", "", expanded("A.TXT") + expanded("B.TXT"), 0, {{"A.TXT", "alpha"}, {"B.TXT", "beta"}}},
      {"no end marker: one warning after the last member",
       [](ArchiveWriter& w) { w.add_stored("A.TXT", bytes_of("alpha"), kStamp); },
       "", "", expanded("A.TXT") + kWarning, 1, {{"A.TXT", "alpha"}}},
      {"truncated inside a header",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         // The header read gets 6 bytes and the check fails, which prints the warning. The scan
         // behind it then reaches the end of the file, damage that has no text of its own, so one
         // warning is all that shows.
         w.add_raw(std::span(stored_header("B.TXT", "beta").raw, 6));
       },
       "", "", expanded("A.TXT") + kWarning, 1, {{"A.TXT", "alpha"}, {"B.TXT", "<absent>"}}},
      {"garbage before a header, with a stray 1Ah in it",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         // Seven bytes, counted from the bad header to B.TXT's marker. The 1Ah in third place is
         // tried as a header and fails the check, and the scan goes on one byte behind it.
         w.add_raw(bytes_of("xx\x1Ayyyy"));
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         w.add_end_marker();
         w.add_ext_end();
       },
       "", "", expanded("A.TXT") + kWarning + "Skipped 7 bytes.\r\n" + expanded("B.TXT"), 1,
       {{"A.TXT", "alpha"}, {"B.TXT", "beta"}}},
      {"methods 1 and 3 to 9 refused (members lost), the walk goes on behind their data",
       [](ArchiveWriter& w) {
         // The data begin with 1Ah and a method byte, as a header would. The walk must step over
         // them by the packed size and not look into them.
         archive::HEADERTYPE h = stored_header("X.BIN", "\x1A\x02zzzz");
         h.set_method(5);
         w.add_entry(h, bytes_of("\x1A\x02zzzz"));
         h.set_method(1);
         w.add_entry(h, bytes_of("\x1A\x02zzzz"));
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         w.add_end_marker();
       },
       "", "",
       "compression type 5 not supported.\r\ncompression type 1 not supported.\r\n" +
           expanded("B.TXT"),
       1, {{"X.BIN", "<absent>"}, {"B.TXT", "beta"}}},
      {"method 12 makes the header bad",
       [](ArchiveWriter& w) {
         archive::HEADERTYPE h = stored_header("X.BIN", "data");
         // A header that fails the check has no packed size to go by, so the scan passes over its
         // 29 bytes and the 4 data bytes: 33 skipped.
         h.set_method(12);
         w.add_entry(h, bytes_of("data"));
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         w.add_end_marker();
       },
       "", "", std::string(kWarning) + "Skipped 33 bytes.\r\n" + expanded("B.TXT"), 1,
       {{"B.TXT", "beta"}}},
      {"unpacked size 30,081,023 accepted (and the 5 bytes behind it are too few)",
       [](ArchiveWriter& w) {
         archive::HEADERTYPE h = stored_header("A.TXT", "alpha");
         // The largest size the header check lets through. The packed size stays 5, so the walk
         // still finds the end marker, and the member fails later, while it is expanded.
         h.set_unpacked_size(30081023);
         w.add_entry(h, bytes_of("alpha"));
         w.add_end_marker();
       },
       "", "", "Expanding A.TXT" + expander_test::bar(0) + "CRC mismatch, file damaged.\r\n", 1, {{"A.TXT", "<absent>"}}},
      {"unpacked size 30,081,024 refused",
       [](ArchiveWriter& w) {
         archive::HEADERTYPE h = stored_header("A.TXT", "alpha");
         // One more than the limit makes the whole header bad. The scan passes 29 + 5 = 34 bytes
         // and stops at the end marker, which counts as a valid header and ends the walk without a
         // member.
         h.set_unpacked_size(30081024);
         w.add_entry(h, bytes_of("alpha"));
         w.add_end_marker();
       },
       "", "", std::string(kWarning) + "Skipped 34 bytes.\r\n", 1, {{"A.TXT", "<absent>"}}},
      {"no valid header at all",
       [](ArchiveWriter& w) { w.add_raw(bytes_of("not an archive")); },
       "", "", kWarning, 1, {}},
      {"damaged end marker: the records behind it are still read",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         // Method 63h fails the check and no valid header follows. PREWALK then looks for a record
         // header right behind these two bytes and finds the comment. The warning comes only in
         // the member walk, after A.TXT, since the first pass is quiet.
         w.add_raw(bytes_of("\x1A\x63"));
         w.add_ext_record(archive::kExtComment, 0, "Hi");
         w.add_ext_record(archive::kExtPath, 1, "SUB\\");
         w.add_ext_end();
       },
       " /P", "y", "Hi\r\nContinue? [Y/N]:y\r\n" + expanded("SUB\\A.TXT") + kWarning, 1,
       {{"SUB\\A.TXT", "alpha"}}},
      {"archive comment answered y",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_end_marker();
         w.add_ext_record(archive::kExtComment, 0, "NEV 4.10\r\nDemo");
         // A path of length 0 is valid: nothing is read, STOREDPATH becomes empty and no damage is
         // told. The x typed first is no answer, so the prompt echoes it and waits for the y.
         w.add_ext_record(archive::kExtPath, 1, "");
         w.add_ext_end();
       },
       "", "xy", "NEV 4.10\r\nDemo\r\nContinue? [Y/N]:xy\r\n" + expanded("A.TXT"), 0,
       {{"A.TXT", "alpha"}}},
      {"archive comment answered n ends at once",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_end_marker();
         // The no makes comment_end give false while the first pass is still running, so no member
         // is reached. It is an answer and not damage, hence exit code 0.
         w.add_ext_record(archive::kExtComment, 0, "Hi");
         w.add_ext_end();
       },
       "", "n", "Hi\r\nContinue? [Y/N]:n\r\n", 0, {{"A.TXT", "<absent>"}}},
      {"end of input at the comment prompt counts as no, but not as success",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_end_marker();
         w.add_ext_record(archive::kExtComment, 0, "Hi");
         w.add_ext_end();
       },
       "", "", "Hi\r\nContinue? [Y/N]: no answer, taken as N\r\n", 1, {{"A.TXT", "<absent>"}}},
      {"/N shows the comment without the prompt",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_end_marker();
         // The explicit length of 9 keeps the NUL and the text behind it in the record. The walk
         // reads all 9 bytes, but printing stops at the NUL.
         w.add_ext_record(archive::kExtComment, 0, std::string_view("Hi\0hidden", 9));
         w.add_ext_end();
       },
       " /N", "", "Hi\r\n" + expanded("A.TXT"), 0, {{"A.TXT", "alpha"}}},
      {"member comment before its line, no prompt; other record types passed over",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         w.add_end_marker();
         w.add_ext_record(7, 1, "ignored");
         // While member 1 is handled this record waits in EXTHEADER, because its number is not yet
         // due. A number other than 0 also means that comment_end asks nothing.
         w.add_ext_record(archive::kExtComment, 2, "About B");
         w.add_ext_end();
       },
       "", "", expanded("A.TXT") + "About B\r\n" + expanded("B.TXT"), 0,
       {{"A.TXT", "alpha"}, {"B.TXT", "beta"}}},
      {"stored path over 79 bytes keeps 79, the next record is read right",
       [d79](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         w.add_end_marker();
         // The cut takes off the backslash as well, so the file name follows the 79 letters
         // directly. The rest of the record must be skipped, or its bytes would be read as the
         // next record header.
         w.add_ext_record(archive::kExtPath, 1, d79 + "\\SUB\\");
         w.add_ext_record(archive::kExtPath, 2, "TWO\\");
         w.add_ext_end();
       },
       " /P", "", expanded(d79 + "A.TXT") + expanded("TWO\\B.TXT"), 0,
       {{d79 + "A.TXT", "alpha"}, {"TWO\\B.TXT", "beta"}}},
      {"stored paths ignored without /P",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_end_marker();
         w.add_ext_record(archive::kExtPath, 1, "SUB\\");
         w.add_ext_end();
       },
       "", "", expanded("A.TXT"), 0, {{"A.TXT", "alpha"}, {"SUB\\A.TXT", "<absent>"}}},
      {"damaged record header: warning, no further records",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         w.add_end_marker();
         w.add_ext_record(archive::kExtPath, 1, "ONE\\");
         w.add_raw(bytes_of("garbage!"));
         w.add_ext_record(archive::kExtPath, 2, "TWO\\");
         w.add_ext_end();
       },
       " /P", "", std::string(kWarning) + expanded("ONE\\A.TXT") + expanded("B.TXT"), 1,
       {{"ONE\\A.TXT", "alpha"}, {"B.TXT", "beta"}}},
      {"a skipped record's length past the last file position ends the records",
       [](ArchiveWriter& w) { add_wrapping_length(w, 7); },
       " /P", "", expanded("ONE\\A.TXT") + expanded("B.TXT"), 1,
       {{"B.TXT", "beta"}, {"EVIL\\B.TXT", "<absent>"}}},
      {"a stored path's length past the last file position ends the records",
       [](ArchiveWriter& w) { add_wrapping_length(w, archive::kExtPath); },
       " /P", "", expanded("ONE\\A.TXT") + expanded("B.TXT"), 1,
       {{"B.TXT", "beta"}, {"EVIL\\B.TXT", "<absent>"}}},
      {"records out of order: the late one and all after it are lost",
       [](ArchiveWriter& w) {
         w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
         w.add_stored("B.TXT", bytes_of("beta"), kStamp);
         w.add_end_marker();
         w.add_ext_record(archive::kExtComment, 2, "About B");
         // It is read once member 2's comment is done, when MEMBERNO moves to 3. Number 1 can no
         // longer come due, so the record is told as late and About A is not shown.
         w.add_ext_record(archive::kExtComment, 1, "About A");
         w.add_ext_end();
       },
       "", "", expanded("A.TXT") + "About B\r\n" + expanded("B.TXT"), 1, {}},
  };
  for (const WalkCase& c : cases) {
    // A new harness for each case, so that no file, typed key or output of one case reaches the
    // next.
    Harness h;
    ArchiveWriter w;
    c.build(w);
    h.set_archive(w);
    h.dos.in = c.input;
    EXPECT_EQ(h.run(c.tail), c.code) << c.what;
    EXPECT_EQ(h.dos.out, c.out) << c.what;
    for (const auto& [path, content] : c.files) EXPECT_EQ(h.content(path), content) << c.what << ": " << path;
  }
}

// A read error on the archive: the table text and exit code 7.  Met in the
// first pass, it still lets the walk take its first member, and the walk
// stops after that one.
TEST(Walk, ReadErrorInHeaders) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_stored("B.TXT", bytes_of("beta"), kStamp);
  w.add_end_marker();
  h.set_archive(w);
  h.dos.read_fails_in = "C:\\SFX.EXE";
  // A.TXT's entry takes 29 + 5 bytes, so this is 10 bytes into the next header, which PREWALK
  // reads as its second.
  h.dos.read_fails_at = Harness::kStubSize + 29 + 5 + 10;  // inside B's header
  EXPECT_EQ(h.run(""), 7);
  // The error text comes first because the first pass runs before any member is shown. After
  // A.TXT, member() gives false, as SEVERITY is no longer below kSevMemory.
  EXPECT_EQ(h.dos.out, "Disk read error\r\n" + expanded("A.TXT"));
  EXPECT_EQ(h.content("A.TXT"), "alpha");
  EXPECT_EQ(h.content("B.TXT"), "<absent>");
}

// A read error a little way behind a valid header that a scan finds: the
// scan meets it only where a byte-by-byte scan would, so the first pass
// stays clean, the member found is expanded, and the error is reported
// in the member whose data it lies in.
TEST(Walk, ReadErrorBehindAScannedHeader) {
  Harness h;
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_raw(bytes_of("\x1A\x63"));
  w.add_stored("B.TXT", bytes_of("beta"), kStamp);
  w.add_stored("C.TXT", bytes_of("gamma"), kStamp);
  w.add_end_marker();
  w.add_ext_end();
  h.set_archive(w);
  h.dos.read_fails_in = "C:\\SFX.EXE";
  // A.TXT takes 34 bytes, the damage 2, B.TXT 29 + 4 = 33 and C.TXT's header 29. The scan's
  // 512-byte block covers this byte and fails, so the scan reads again byte by byte and finds
  // B.TXT's header before it gets here.
  h.dos.read_fails_at = Harness::kStubSize + 34 + 2 + 33 + 29 + 1;  // inside C's data
  EXPECT_EQ(h.run(""), 7);
  EXPECT_EQ(h.dos.out, expanded("A.TXT") + kWarning + "Skipped 2 bytes.\r\n" + expanded("B.TXT") +
                           "Expanding C.TXT" + expander_test::bar(0) + "Disk read error\r\n");
  EXPECT_EQ(h.content("B.TXT"), "beta");
  EXPECT_EQ(h.content("C.TXT"), "<absent>");
}

// Damage full of 1Ah bytes, each a candidate header, and candidates that
// run across the scan's blocks: found where a byte-by-byte scan finds it,
// with a read per block, not a read per candidate.
TEST(Walk, ScanThroughMarkerBytes) {
  // The scan starts one byte into the flood, so lengths 511 and 512 put B.TXT's marker at bytes
  // 510 and 511 of the first block. The candidate at byte 484 is the first whose 29 bytes run past
  // the block; after it a new block starts at byte 485.
  for (const std::size_t flood : {std::size_t{1}, std::size_t{511}, std::size_t{512}, std::size_t{100000}}) {
    Harness h;
    ArchiveWriter w;
    w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
    w.add_raw(std::vector<std::uint8_t>(flood, 0x1A));
    w.add_stored("B.TXT", bytes_of("beta"), kStamp);
    w.add_end_marker();
    w.add_ext_end();
    h.set_archive(w);
    EXPECT_EQ(h.run(""), 1) << flood;
    EXPECT_EQ(h.dos.out, expanded("A.TXT") + kWarning + "Skipped " + std::to_string(flood) + " bytes.\r\n" +
                             expanded("B.TXT"))
        << flood;
    EXPECT_EQ(h.content("B.TXT"), "beta") << flood;
    // Each round moves on 485 bytes and costs two reads, the block and the candidate across its
    // end. For 100,000 bytes that is about 207 rounds, or some 830 reads over both passes, under
    // the limit of 1,100. A read for each candidate would go far beyond it.
    EXPECT_LT(h.dos.reads, 100 + flood / 100) << flood;
  }
}

}  // namespace
