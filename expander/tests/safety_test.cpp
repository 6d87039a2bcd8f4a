// Names and stored paths from the archive never lead a write outside the
// output directory: refused with a line of their own, the member skipped,
// the walk going on, the exit code 1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expander/tests/harness.h"

namespace {

using archive::ArchiveWriter;
using expander_test::bytes_of;
using expander_test::expanded;
using expander_test::Harness;
using expander_test::kStamp;

// An archive whose first member has the given 13-byte name field and stored
// path, and whose second member B.TXT is sound.
std::vector<std::uint8_t> archive_with(std::string_view name_field, std::string_view path) {
  ArchiveWriter w;
  // The checksum and both sizes fit "evil", so a refusal can come only from the name or path. The
  // name is left empty here because the field is filled by hand below, byte for byte.
  archive::HEADERTYPE h = archive::make_header(
      {"", archive::kMethodStored, kStamp, archive::UPDATECRC(0, bytes_of("evil").data(), 4), 4}, 4);
  // Zeros first, so a shorter name ends in NUL. A name of 13 characters such as "ABCDEFGH.TXTX"
  // fills the field and leaves no NUL at all.
  std::memset(h.name(), 0, archive::kNameField);
  std::memcpy(h.name(), name_field.data(), std::min(name_field.size(), archive::kNameField));
  w.add_entry(h, bytes_of("evil"));
  // A good member after the bad one shows whether the walk went on.
  w.add_stored("B.TXT", bytes_of("beta"), kStamp);
  w.add_end_marker();
  // Members count from 1, so the path belongs to the first one; B.TXT has none and goes straight
  // into the output directory.
  w.add_ext_record(archive::kExtPath, 1, path);
  w.add_ext_end();
  return w.bytes();
}

TEST(Safety, UnsafeNamesAndPathsRefused) {
  struct Case {
    const char* what;
    std::string name, path, line;
  };
  // Name cases leave the path empty and path cases use the good name A.TXT, so each tests one
  // thing. "SUB\..\..\" goes down one level and up two, which ends above the start although it
  // begins harmlessly.
  const std::vector<Case> cases = {
      {"parent as the name", "..", "", "Skipped, unsafe name: .."},
      {"dot as the name", ".", "", "Skipped, unsafe name: ."},
      {"backslash in the name", "..\\X.TXT", "", "Skipped, unsafe name: ..\\X.TXT"},
      {"slash in the name", "SUB/X.TXT", "", "Skipped, unsafe name: SUB/X.TXT"},
      {"drive in the name", "C:X.TXT", "", "Skipped, unsafe name: C:X.TXT"},
      {"control character shown as ?", "A\x1B[2J.TXT", "", "Skipped, unsafe name: A?[2J.TXT"},
      {"no NUL in 13 bytes", "ABCDEFGH.TXTX", "", "Skipped, unsafe name: ABCDEFGH.TXTX"},
      {"empty name", "", "", "Skipped, unsafe name: "},
      {"wildcard in the name", "*.TXT", "", "Skipped, unsafe name: *.TXT"},
      {"wildcard in the path", "A.TXT", "S?B\\", "Skipped, unsafe stored path: S?B\\"},
      {"parent in the path", "A.TXT", "..\\", "Skipped, unsafe stored path: ..\\"},
      {"parent deeper in the path", "A.TXT", "SUB\\..\\..\\", "Skipped, unsafe stored path: SUB\\..\\..\\"},
      {"parent after slashes", "A.TXT", "//../", "Skipped, unsafe stored path: //../"},
      {"parent at the end of the path", "A.TXT", "SUB\\..", "Skipped, unsafe stored path: SUB\\.."},
      {"drive in the path", "A.TXT", "C:\\WINDOWS\\", "Skipped, unsafe stored path: C:\\WINDOWS\\"},
      {"control character in the path", "A.TXT", "S\x07UB\\", "Skipped, unsafe stored path: S?UB\\"},
  };
  for (const Case& c : cases) {
    // A new disk and console for each case, so files and output do not carry over.
    Harness h;
    h.set_archive(archive_with(c.name, c.path));
    EXPECT_EQ(h.run(" OUT /P /W"), 1) << c.what;
    // The whole output is compared, so an extra line fails the test as surely as a missing one.
    EXPECT_EQ(h.dos.out, c.line + "\r\n" + expanded("OUT\\B.TXT")) << c.what;
    // Counts files on the whole disk, so a member written anywhere, outside OUT too, would make
    // three.
    EXPECT_EQ(h.dos.file_count(), 2u) << c.what;  // the archive and B.TXT only
  }
}

TEST(Safety, SoundPathsStayBelowTheOutputDirectory) {
  struct Case {
    const char* what;
    std::string path, outname;
  };
  // The expected names keep slashes and dots as they were stored, since that is how they are
  // shown. The in-memory disk resolves them: "OUT\SUB/A.TXT" is found as "C:\OUT\SUB\A.TXT", and
  // "..." is an ordinary folder name.
  const std::vector<Case> cases = {
      {"leading backslashes dropped", "\\\\SUB\\", "OUT\\SUB\\A.TXT"},
      {"leading slash dropped, slashes separate", "/SUB/", "OUT\\SUB/A.TXT"},
      {"dots in names are names", "..X\\...\\", "OUT\\..X\\...\\A.TXT"},
      {"current directory components", ".\\SUB\\.\\", "OUT\\.\\SUB\\.\\A.TXT"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.set_archive(archive_with("A.TXT", c.path));
    // Nothing is skipped here, so the code is 0 and both members are listed in archive order.
    EXPECT_EQ(h.run(" OUT /P"), 0) << c.what;
    EXPECT_EQ(h.dos.out, expanded(c.outname) + expanded("OUT\\B.TXT")) << c.what;
    EXPECT_EQ(h.content(c.outname), "evil") << c.what;
  }
}

// OUTNAME holds 159 characters: a longer name is refused whole.
TEST(Safety, OutputNameOverTheLimit) {
  // With 78 characters for the directory, the stored path alone decides which side of the limit a
  // name falls on.
  const std::string dir(78, 'D');
  const std::string path = std::string(70, 'P') + "\\";  // 78 + 1 + 71 + 5 = 155
  {
    Harness h;
    h.set_archive(archive_with("A.TXT", path));
    h.dos.put_dir(dir);
    h.dos.put_dir(dir + "\\" + path);
    // 155 characters fit within 159, so the member is written under its full name.
    EXPECT_EQ(h.run(" " + dir + " /P"), 0);
    EXPECT_EQ(h.content(dir + "\\" + path + "A.TXT"), "evil");
  }
  // 162 is three over the limit. B.TXT needs only 78 + 1 + 5 = 84, so it is still written after
  // the refusal.
  const std::string longer = std::string(74, 'P') + "\\";  // 78 + 1 + 75 + 8 = 162
  Harness h;
  h.set_archive(archive_with("ABCD.TXT", longer));
  EXPECT_EQ(h.run(" " + dir + " /P"), 1);
  // The refused name is printed in full, not cut to what the buffer holds.
  EXPECT_EQ(h.dos.out, "Skipped, name too long: " + dir + "\\" + longer + "ABCD.TXT\r\n" +
                           expanded(dir + "\\B.TXT"));
}

// A symbolic link already below the output directory is not written
// through, whether it stands for a directory on the way or for the file.
TEST(Safety, SymbolicLinksBelowTheOutputDirectory) {
  struct Case {
    const char* what;
    std::string link, path, line;
  };
  // The first two cases stop at a folder on the way, the third at the final name. In the deeper
  // one, X lies beyond the link and must not be reached.
  const std::vector<Case> cases = {
      {"directory on the way", "OUT\\LINK", "LINK\\", "Skipped, symbolic link in the way: OUT\\LINK\\A.TXT"},
      {"deeper directory", "OUT\\SUB\\LINK", "SUB\\LINK\\X\\",
       "Skipped, symbolic link in the way: OUT\\SUB\\LINK\\X\\A.TXT"},
      {"the file itself", "OUT\\A.TXT", "", "Skipped, symbolic link in the way: OUT\\A.TXT"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.set_archive(archive_with("A.TXT", c.path));
    // The real folders exist beforehand, leaving the link as the only thing in the way.
    h.dos.put_dir("OUT");
    h.dos.put_dir("OUT\\SUB");
    // A link is recorded apart from folders and files, so the disk reports it as a link and not as
    // a missing folder.
    h.dos.put_link(c.link);
    EXPECT_EQ(h.run(" OUT /P /W"), 1) << c.what;
    // The line names the member's whole output path, not the link that stopped it.
    EXPECT_EQ(h.dos.out, c.line + "\r\n" + expanded("OUT\\B.TXT")) << c.what;
  }
}

}  // namespace
