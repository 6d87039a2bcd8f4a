// The reader over archives put together byte by byte with the archive
// library's writer, sound and damaged; the member check; 8.3 names; and the
// choice of method.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "expander/archive/crc16.h"
#include "expander/archive/writer.h"
#include "expander/decoders/contract.h"
#include "packer/archive_reader.h"
#include "packer/dos_names.h"
#include "packer/host_files.h"
#include "packer/encoders/method10.h"
#include "packer/encoders/method11.h"
#include "packer/member_decode.h"
#include "packer/method_choice.h"

namespace {

using archive::ArchiveWriter;
using Bytes = std::vector<std::uint8_t>;
using packer::ArchiveBytes;
using packer::Contents;
using packer::Placement;

Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Shared by the members built here; no test in this file compares it after reading.
constexpr archive::DosStamp kStamp{0x5A8E, 0x6C2F};

// Runs the two steps in the order they depend on: the location found first is what read_contents
// starts from. An ArchiveError from locate_archive is not caught, so bytes without an archive fail
// the calling test. The ArchiveBytes is gone on return, which is why texts() needs the bytes again
// to turn comments into text.
Contents read(const Bytes& bytes, std::uint32_t* offset = nullptr, Placement* placement = nullptr) {
  const ArchiveBytes file("test.arc", bytes);
  const packer::Location where = packer::locate_archive(file);
  if (offset != nullptr) *offset = where.offset;
  if (placement != nullptr) *placement = where.placement;
  return packer::read_contents(file, where);
}

std::vector<std::string> names(const Contents& c) {
  std::vector<std::string> out;
  for (const auto& m : c.members) out.push_back(m.name);
  return out;
}

// Two members A and B with an archive comment, a member comment and paths.
ArchiveWriter two_members() {
  // The layout follows the format's order: entries, end marker, extended records, end of records.
  // Record number 0 means the archive itself, and 1 and 2 count the entries from one. The numbers
  // must not go down, since a record for an earlier entry is reported as damage.
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_stored("B.TXT", bytes_of("beta"), kStamp);
  w.add_end_marker();
  w.add_ext_record(archive::kExtComment, 0, "archive says hello\r\n");
  // An empty path gives the same stored_path as no path record at all, so A still ends up with "".
  w.add_ext_record(archive::kExtPath, 1, "");
  w.add_ext_record(archive::kExtComment, 2, "about B");
  w.add_ext_record(archive::kExtPath, 2, "SUB\\");
  w.add_ext_end();
  return w;
}

// The texts of comments, read back from bytes.
std::vector<std::string> texts(const Bytes& bytes, const std::vector<packer::Comment>& comments) {
  // A Comment yields its text only together with the archive's bytes, so the caller must pass the
  // same bytes the comments were read from.
  const ArchiveBytes file("test.arc", bytes);
  std::vector<std::string> out;
  for (const packer::Comment& comment : comments) out.push_back(packer::text_of(file, comment));
  return out;
}

TEST(Reader, SoundArchiveWithCommentsAndPaths) {
  const Bytes bytes = two_members().bytes();
  const Contents c = read(bytes);
  EXPECT_TRUE(c.problems.empty());
  ASSERT_EQ(names(c), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(texts(bytes, c.archive_comments), std::vector<std::string>{"archive says hello\r\n"});
  EXPECT_EQ(c.members[0].stored_path, "");
  EXPECT_EQ(c.members[1].stored_path, "SUB\\");
  EXPECT_EQ(texts(bytes, c.members[1].comments), std::vector<std::string>{"about B"});
  // Member numbers count from one, as the extended records do, so index 1 carries number 2.
  EXPECT_EQ(c.members[1].number, 2);
}

// Where the archive is found: at 0, behind garbage, behind a DOS program.
TEST(Reader, FindsTheArchiveInItsFile) {
  const Bytes archive = two_members().bytes();
  struct Case {
    const char* name;
    Bytes prefix;
    Placement placement;
    bool damage;  // the bytes in front are garbage, not a program
  };
  // The 1Ah fill puts a possible entry marker at nearly every offset, so only the length in the
  // program's header leads straight to the archive.
  Bytes mz(1000, 0x1A);  // a DOS program 1000 bytes long, full of 1Ah bytes
  mz[0] = 'M';
  mz[1] = 'Z';
  // An MZ header gives the file's length as 512-byte pages and the bytes used in the last one.
  // Here 1000 % 512 = 488 = 1E8h, stored low byte first as E8h 01h, and with two pages the length
  // is 512 + 488 = 1000.
  mz[2] = (1000 % 512) & 0xFF;
  mz[3] = (1000 % 512) >> 8;
  mz[4] = 2;
  // The high byte of the page count has to be cleared, or the fill would make the count 1A02h.
  mz[5] = 0;
  Bytes garbage(777, 0);
  // Each marker sits seven bytes after the last and is followed by a zero, so the search meets 111
  // false starts before offset 777 and must turn down every one.
  for (std::size_t i = 3; i < garbage.size(); i += 7) garbage[i] = 0x1A;  // stray markers, end markers among them
  const std::vector<Case> cases = {
      {"plain", {}, Placement::kPlain, false},
      {"garbage in front", garbage, Placement::kScanned, true},
      {"MZ program in front", mz, Placement::kMzLength, false},
      {"a program of another kind in front", packer::read_file("/bin/true"), Placement::kScanned, false},
  };
  for (const Case& k : cases) {
    Bytes file = k.prefix;
    file.insert(file.end(), archive.begin(), archive.end());
    std::uint32_t offset = 0;
    Placement placement{};
    const Contents c = read(file, &offset, &placement);
    // The archive begins exactly where the prefix ends, so stopping at a false marker or missing
    // the first entry both show up here.
    EXPECT_EQ(offset, k.prefix.size()) << k.name;
    EXPECT_EQ(placement, k.placement) << k.name;
    EXPECT_EQ(names(c).size(), 2u) << k.name;
    // Garbage in front counts as one problem however many stray markers it holds; a program in
    // front counts as none.
    EXPECT_EQ(c.problems.size(), k.damage ? 1u : 0u) << k.name;
  }
  // With no marker byte anywhere the search has to throw; an empty Contents would look like a
  // sound archive without members.
  const Bytes nothing(500, 0x41);
  EXPECT_THROW(packer::locate_archive(ArchiveBytes("nothing", nothing)), packer::ArchiveError);
}

// Damage is reported, each piece once, with its offset; that the walk
// goes on as the expander's does is checked side by side with the
// self-extracting file in agreement_test.cpp.
TEST(Reader, DamageIsReportedAndWalkedPast) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    std::vector<std::string> members;
    std::string problem;  // a piece of the one problem expected
    std::vector<std::string> paths;  // stored path of each member
  };
  // Each member's data is its own name, so A and B hold one byte each, which the cut in "header
  // cut short" counts on.
  const auto stored = [](ArchiveWriter& w, const char* name) { w.add_stored(name, bytes_of(name), kStamp); };
  const std::vector<Case> cases = {
      {"garbage between entries",
       [&] {
         ArchiveWriter w;
         stored(w, "A");
         // The 1Ah in the middle is followed by 55h, which must not be taken for an entry. The
         // bytes on both sides of it belong to one skipped piece, hence one problem of 7 bytes and
         // not two.
         const std::uint8_t junk[] = {1, 2, 0x1A, 0x55, 3, 4, 5};
         w.add_raw(junk);
         stored(w, "B");
         w.add_end_marker();
         w.add_ext_end();
         return w.bytes();
       },
       {"A", "B"}, "skipped 7 bytes", {"", ""}},
      {"no end marker",
       [&] {
         ArchiveWriter w;
         stored(w, "A");
         return w.bytes();
       },
       {"A"}, "no end marker", {""}},
      {"member cut short",
       [&] {
         ArchiveWriter w;
         w.add_stored("A", bytes_of("a long enough member"), kStamp);
         Bytes b = w.bytes();
         // The member has 20 bytes and keeps 15. Its header is whole, so it is still listed, and
         // the end marker that is also absent must not add a second problem.
         b.resize(b.size() - 5);
         return b;
       },
       {"A"}, "cut short", {""}},
      {"header cut short",
       [&] {
         ArchiveWriter w;
         stored(w, "A");
         stored(w, "B");
         Bytes b = w.bytes();
         // One byte is B's data and ten more come off the end of its header. Without a whole
         // header B is not listed, unlike the member cut short in its data.
         b.resize(b.size() - 1 - 10);
         return b;
       },
       {"A"}, "no valid header", {""}},
      {"records out of order",
       [&] {
         ArchiveWriter w;
         stored(w, "A");
         stored(w, "B");
         w.add_end_marker();
         // Once entry 2 has had its record, the one for entry 1 comes too late: it is reported and
         // dropped, so A keeps an empty path while B gets "TWO\".
         w.add_ext_record(archive::kExtPath, 2, "TWO\\");
         w.add_ext_record(archive::kExtPath, 1, "ONE\\");
         w.add_ext_end();
         return w.bytes();
       },
       {"A", "B"}, "comes after that entry", {"", "TWO\\"}},
      {"record for no entry",
       [&] {
         ArchiveWriter w;
         stored(w, "A");
         w.add_end_marker();
         // The number is checked against the count of entries found, so record 5 in an archive of
         // one is reported and its path goes to nobody.
         w.add_ext_record(archive::kExtPath, 5, "X\\");
         w.add_ext_end();
         return w.bytes();
       },
       {"A"}, "has 1 entries", {""}},
      {"damaged record header",
       [&] {
         ArchiveWriter w;
         stored(w, "A");
         w.add_end_marker();
         // Raw bytes are needed to put a bad header where a record should start. Entry A was read
         // before this point and stays listed.
         const std::uint8_t bad[] = {0x00, 0x02, 0x01, 0x00, 0, 0, 0, 0};
         w.add_raw(bad);
         w.add_ext_end();
         return w.bytes();
       },
       {"A"}, "bad extended record header", {""}},
  };
  for (const Case& k : cases) {
    const Contents c = read(k.make());
    EXPECT_EQ(names(c), k.members) << k.name;
    // An assertion, because the next line reads problems[0], which does not exist if nothing was
    // reported.
    ASSERT_EQ(c.problems.size(), 1u) << k.name;
    EXPECT_NE(c.problems[0].find(k.problem), std::string::npos) << k.name << ": " << c.problems[0];
    // Both sizes bound the loop, so a wrong number of members, already reported above, does not
    // lead to reading past either list.
    for (std::size_t i = 0; i < c.members.size() && i < k.paths.size(); ++i) {
      EXPECT_EQ(c.members[i].stored_path, k.paths[i]) << k.name;
    }
  }
}

TEST(Reader, NoRecordsAtAllIsSound) {
  ArchiveWriter w;
  w.add_stored("A", bytes_of("a"), kStamp);
  // The file ends right after the end marker. Extended records are optional, so neither they nor
  // their end are missed.
  w.add_end_marker();
  const Contents c = read(w.bytes());
  EXPECT_TRUE(c.problems.empty());
  EXPECT_EQ(names(c), std::vector<std::string>{"A"});
}

TEST(Reader, LongStoredPathKeepsWhatTheExpanderKeeps) {
  ArchiveWriter w;
  w.add_stored("A", bytes_of("a"), kStamp);
  w.add_stored("B", bytes_of("b"), kStamp);
  w.add_end_marker();
  w.add_ext_record(archive::kExtPath, 1, std::string(100, 'P'));
  w.add_ext_record(archive::kExtPath, 2, "NEXT\\");
  w.add_ext_end();
  const Contents c = read(w.bytes());
  EXPECT_EQ(c.members[0].stored_path, std::string(79, 'P'));
  EXPECT_EQ(c.members[1].stored_path, "NEXT\\");
}

// The fixed seed gives the same text on every run, and eight repeated words make it pack well. The
// last word may run past the size, so the result is cut to it exactly.
Bytes text_of(std::size_t size) {
  static const std::string words[] = {"fractal ", "Julia ", "set ", "iteration ", "colour ", "map\n", "the ", "of "};
  std::mt19937 random(7);
  Bytes out;
  while (out.size() < size) {
    const std::string& w = words[random() % 8];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

// Takes the low byte of each draw from a fixed seed, giving repeatable data with no pattern for a
// packer to use.
Bytes random_of(std::size_t size) {
  std::mt19937 random(11);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// Packed data checked as test and extract check them.
TEST(MemberCheck, FindsEveryKindOfFault) {
  // One scratch serves every case in turn, so each check after the first runs on a scratch already
  // used, often for another method.
  packer::DecodeScratch scratch;
  const Bytes data = text_of(20000);
  // The CRC covers the unpacked data, so one value serves all the methods.
  const std::uint16_t crc = archive::UPDATECRC(0, data.data(), data.size());
  const auto size = static_cast<std::uint32_t>(data.size());
  const Bytes packed11 = encoders::encode11(data);
  const Bytes packed10 = encoders::encode10(data);
  Bytes flipped = packed11;
  flipped[flipped.size() / 2] ^= 0x10;
  struct Case {
    const char* name;
    std::uint8_t method;
    Bytes packed;
    bool cut;
    std::uint32_t size;
    std::uint16_t crc;
    packer::Verdict verdict;
  };
  // Each faulty case changes one thing from a sound one. The stored member has 20,000 bytes
  // against a header saying 20,001; the method 10 member unpacks to 20,000 against a header saying
  // 100. For the cut member the flag is set along with the shortened data.
  const std::vector<Case> cases = {
      {"method 11 sound", 11, packed11, false, size, crc, packer::Verdict::kSound},
      {"method 10 sound", 10, packed10, false, size, crc, packer::Verdict::kSound},
      {"stored sound", 2, data, false, size, crc, packer::Verdict::kSound},
      {"wrong CRC", 11, packed11, false, size, static_cast<std::uint16_t>(crc ^ 1), packer::Verdict::kCrcMismatch},
      {"wrong size", 2, data, false, size + 1, crc, packer::Verdict::kSizeMismatch},
      {"more data than the header says", 10, packed10, false, 100, crc, packer::Verdict::kSizeMismatch},
      {"cut short", 11, Bytes(packed11.begin(), packed11.begin() + 100), true, size, crc, packer::Verdict::kCutShort},
      {"unsupported method", 5, data, false, size, crc, packer::Verdict::kUnsupported},
  };
  for (const Case& k : cases) {
    const packer::Decoded d = packer::check_packed(k.method, k.packed, k.cut, k.size, k.crc, scratch);
    EXPECT_EQ(d.verdict, k.verdict) << k.name << ": " << d.reason;
    // Matters most where the header says 100 and the data holds 20,000: decoding must stop at the
    // header's size and not hand over the surplus.
    EXPECT_LE(d.data.size(), k.size) << k.name << ": output past the header's size";
  }
  // A flipped bit gives a fault of some kind, never a sound member.
  const packer::Decoded d = packer::check_packed(11, flipped, false, size, crc, scratch);
  // The exact verdict is left open, because a flipped bit may upset the decoding, the size or only
  // the CRC.
  EXPECT_NE(d.verdict, packer::Verdict::kSound);
}

TEST(DosNames, UpperCaseOrARefusalNamingTheFile) {
  // The folder part is dropped, letters go to upper case, and a dot with nothing after it
  // disappears, so "x." becomes "X". Eight and three characters are the longest that pass.
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"readme", "README"}, {"dir/nev.hlp", "NEV.HLP"}, {"A.B", "A.B"}, {"12345678.123", "12345678.123"},
      {"x.", "X"}, {"we~ird$!.#", "WE~IRD$!.#"},
  };
  for (const auto& [host, dos] : accepted) EXPECT_EQ(packer::dos_name_of(host), dos) << host;
  // Among these are a base of nine, an extension of four, a second dot and an empty base
  // (".profile"). Names are refused, not shortened, so two host files cannot silently fall
  // together under one cut name.
  const std::vector<std::string> refused = {
      "long-name.text", "123456789", "a.1234", "two.dots.x", ".profile", "with space", "star*", "caf\xc3\xa9",
      "tab\tname", "semi;colon",
  };
  for (const std::string& host : refused) {
    try {
      // The folder is added so that the check below proves the message shows the path as given,
      // not just its last part.
      packer::dos_name_of("folder/" + host);
      ADD_FAILURE() << host << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("folder/"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("8.3"), std::string::npos) << e.what();
    }
  }
}

// -m best picks the smallest of the three, estimating large members from
// samples.
TEST(MethodChoice, BestTakesTheSmallest) {
  // Working memory for pack_member, passed as a bare pointer: it must have kStateSize bytes and
  // outlive each call. All the calls below share it.
  std::vector<std::uint8_t> state(decoders::kStateSize);
  const auto best = [&](const Bytes& data) { return packer::pack_member(data, packer::MethodChoice::kBest, 1, state.data()); };
  EXPECT_EQ(best(bytes_of("hi")).method, 2) << "tiny file";
  EXPECT_EQ(best({}).method, 2) << "empty file";
  EXPECT_EQ(best(random_of(100000)).method, 2) << "random bytes";
  EXPECT_EQ(best(random_of(2 << 20)).method, 2) << "large random bytes";

  const Bytes text = text_of(50000);
  // Both sizes are measured here, so the test does not depend on which encoder wins. On a tie
  // method 11 is expected.
  const std::size_t size10 = encoders::encode10(text).size();
  const std::size_t size11 = encoders::encode11(text).size();
  const packer::Packing p = best(text);
  EXPECT_EQ(p.method, size10 < size11 ? 10 : 11) << size10 << " " << size11;
  EXPECT_EQ(p.packed.size(), std::min(size10, size11));

  const Bytes large = text_of(3 << 20);
  const packer::Packing q = best(large);
  // At 3 MiB the choice rests on an estimate, so either packing method will do, provided the
  // result is under half the size.
  EXPECT_NE(q.method, 2);
  EXPECT_LT(q.packed.size(), large.size() / 2);

  // A forced method is used even where storing would be smaller.
  EXPECT_EQ(packer::pack_member(bytes_of("x"), packer::MethodChoice::k11, 1, state.data()).method, 11);
}

}  // namespace

namespace {

// Archives damaged at random, byte by byte and by cutting, are read and
// checked member by member without a fault: whatever the damage, it ends up
// as a problem or a failed check.
TEST(Reader, RandomDamageNeverFaults) {
  ArchiveWriter w;
  const Bytes text = text_of(30000);
  const Bytes packed10 = encoders::encode10(text);
  const Bytes packed11 = encoders::encode11(text);
  const std::uint16_t crc = archive::UPDATECRC(0, text.data(), text.size());
  // The CRC and unpacked size describe the text and are the same for both methods; only the packed
  // size differs.
  const auto header = [&](std::uint8_t method, const char* name, const Bytes& packed) {
    archive::MemberInfo info{name, method, kStamp, crc, static_cast<std::uint32_t>(text.size())};
    w.add_entry(archive::make_header(info, static_cast<std::uint32_t>(packed.size())), packed);
  };
  header(10, "TEN.TXT", packed10);
  header(11, "ELEVEN.TXT", packed11);
  w.add_stored("STORED.TXT", text, kStamp);
  w.add_end_marker();
  w.add_ext_record(archive::kExtComment, 0, "comment");
  for (std::uint16_t n = 1; n <= 3; ++n) w.add_ext_record(archive::kExtPath, n, "DIR\\");
  w.add_ext_end();
  const Bytes sound = w.bytes();
  packer::DecodeScratch scratch;
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    // Each round damages a fresh copy, so damage does not pile up from round to round.
    Bytes bytes = sound;
    // One to eight bytes are overwritten. A draw may hit the same place twice or write the value
    // already there, so a round can leave the archive sound.
    for (int k = 0, n = 1 + static_cast<int>(random() % 8); k < n; ++k) {
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    }
    // Every third round also cuts the file, to a length from 1 up to the full size, never to
    // nothing.
    if (round % 3 == 0) bytes.resize(random() % bytes.size() + 1);
    const ArchiveBytes file("damaged.arc", bytes);
    packer::Location where;
    try {
      where = packer::locate_archive(file);
    } catch (const packer::ArchiveError&) {
      // Finding no archive is a proper outcome for damaged bytes. Any other exception is not
      // caught and fails the test.
      continue;
    }
    const Contents c = packer::read_contents(file, where);
    for (const packer::Member& m : c.members) {
      // A damaged header can claim more data than the file holds, so data_present must stay within
      // the bytes there are. This is asserted before check_member gets to use the range.
      ASSERT_LE(m.data_at + m.data_present, bytes.size());
      std::uint64_t given = 0;
      const packer::Checked d = packer::check_member(file, m, scratch, [&](std::span<const std::uint8_t> piece) {
        given += piece.size();
      });
      // The verdict is not looked at, since the damage may have missed this member. What must hold
      // either way is that the pieces handed out add up to the reported size and stay within the
      // header's.
      EXPECT_EQ(given, d.size);
      EXPECT_LE(d.size, m.header.unpacked_size());
    }
  }
}

}  // namespace
