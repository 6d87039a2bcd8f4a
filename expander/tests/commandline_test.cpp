// Start-up: switches and the output directory, the buffer sizes, finding
// the program's own file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "expander/tests/harness.h"

namespace {

using expander::Expander;
using expander_test::Harness;
using expander_test::MemoryDos;

// Each row is one command tail as DOS hands it over, with its leading space. The rows pin how
// words are split: a switch word counts by its first letter alone and runs on to the next space,
// so a tab or a further slash inside it is swallowed, while a tab does end a directory word.
TEST(ParseCommandLine, Words) {
  struct Case {
    const char* what;
    std::string tail;
    bool overwrite, usepaths, nopause;
    std::string outdir;
  };
  // 78 characters and the appended backslash make 79, the longest directory that is accepted. The
  // last row reaches the same 79 with a backslash already typed, so none is added.
  const std::string d78(78, 'D');
  const std::vector<Case> cases = {
      {"installer's /WA is exactly /W", " /WA", true, false, false, ""},
      {"nothing", "", false, false, false, ""},
      {"lower case switch", " /w", true, false, false, ""},
      {"rest of switch word skipped", " /Wxyz", true, false, false, ""},
      {"unknown switch and lone slash ignored", " /X / /", false, false, false, ""},
      {"/W/P is only /W", " /W/P", true, false, false, ""},
      {"/P", " /p", false, true, false, ""},
      {"/N sets NOPAUSE", " /N", false, false, true, ""},
      {"drive prefix kept bare", " C:", false, false, false, "C:"},
      {"full prefix unchanged", " C:\\OUT\\", false, false, false, "C:\\OUT\\"},
      {"backslash appended", " OUT", false, false, false, "OUT\\"},
      {"later word replaces earlier", " ONE TWO", false, false, false, "TWO\\"},
      {"directory then switches", " OUT /P /W", true, true, false, "OUT\\"},
      {"switches then directory", " /P /W OUT", true, true, false, "OUT\\"},
      {"a tab does not end a switch word", " /W\tOUT", true, false, false, ""},
      {"a tab ends a directory word", " OUT\t/P", false, true, false, "OUT\\"},
      {"carriage return ends the tail", " /W\r/P OUT", true, false, false, ""},
      {"78 characters fit with the backslash", " " + d78, false, false, false, d78 + "\\"},
      {"79 fit when ending in a backslash", " " + d78 + "\\", false, false, false, d78 + "\\"},
  };
  for (const Case& c : cases) {
    // A new DOS and Expander for each row, so that no switch or directory set by one row is still
    // there in the next.
    MemoryDos dos;
    Expander x(dos);
    expander::PARSECOMMANDLINE(x, c.tail.c_str());
    EXPECT_EQ(x.OVERWRITE, c.overwrite) << c.what;
    EXPECT_EQ(x.USEPATHS, c.usepaths) << c.what;
    EXPECT_EQ(x.NOPAUSE, c.nopause) << c.what;
    EXPECT_EQ(std::string(x.OUTDIR), c.outdir) << c.what;
    // Holds for the two rows of 79 characters too, which stand right at the limit.
    EXPECT_FALSE(x.OUTDIRTOOLONG) << c.what;
  }
}

// A DOS whose host has folders at some host paths, as the drive map places
// them: kOk for one that exists, kFileNotFound for one to be made.
struct HostFoldersDos : MemoryDos {
  // Keyed by the host path as typed, without a trailing slash. The value pairs the DOS path with a
  // status, and a path can be usable although its status is not kOk.
  std::map<std::string, dos::Result<std::string>> folders;
  dos::Result<std::string> dos_path_of_host_folder(std::string_view host_path) override {
    // The lookup is for the exact path, with no search of parent folders, so a folder and a path
    // below it each need an entry of their own.
    const auto it = folders.find(std::string(host_path));
    // A path not listed lies on no drive. That answer makes /lost/out unmapped, and it leaves
    // /Wxyz to be read as the switch /W.
    return it == folders.end() ? dos::Result<std::string>{{}, dos::kPathNotFound} : it->second;
  }
};

// The words a Linux user types by habit: the help forms, host paths, and
// letters that are no switch of ours.
TEST(ParseCommandLine, HelpHostPathsAndUnknownLetters) {
  struct Case {
    const char* what;
    std::string tail;
    bool help, overwrite, usepaths;
    std::string outdir;
    std::string out;  // what parsing prints
    // Defaults to false, so only the row for a host path on no drive has to name it.
    bool unmapped = false;
  };
  // Shared by two rows. In the one with lone slashes the text must still appear just once, which
  // shows that those slashes print nothing.
  const std::string unknown_x = "Unknown switch /x ignored (/? lists the switches)\r\n";
  // The hard cases are words that begin with one of the switch letters. /work/out is a path
  // because of its second slash, and /nfs is one because the folder exists, but /W/P stays a
  // switch although it has a second slash, as no drive holds such a path.
  const std::vector<Case> cases = {
      {"/? is help", " /?", true, false, false, "", ""},
      {"-h is help", " -h", true, false, false, "", ""},
      {"--help is help beside switches", " --help /W", true, true, false, "", ""},
      {"help keeps the directory word", " OUT -h", true, false, false, "OUT\\", ""},
      {"-help is a directory word", " -help", false, false, false, "-help\\", ""},
      {"/WA is /W, silently", " /WA", false, true, false, "", ""},
      {"/Pq is /P", " /Pq", false, false, true, "", ""},
      {"a longer word on one of our letters is a host path with a further /", " /work/out", false, false,
       false, "Z:\\work\\out\\", ""},
      {"... or when it names a folder", " /nfs /P", false, false, true, "Z:\\nfs\\", ""},
      {"... which is made on the way", " /nfs/games", false, false, false, "Z:\\nfs\\games\\", ""},
      {"/W/P stays /W", " /W/P", false, true, false, "", ""},
      {"/Wxyz stays /W where no such folder is", " /Wxyz", false, true, false, "", ""},
      {"an unknown letter is named", " /x", false, false, false, "", unknown_x},
      {"only the unknown letter is named, a lone / is not", " /x / /", false, false, false, "", unknown_x},
      {"host path to be made", " /tmp/out", false, false, false, "Z:\\tmp\\out\\", ""},
      {"host path of an existing folder", " /tmp /W", false, true, false, "Z:\\tmp\\", ""},
      {"host path at a drive's root", " /srv/games", false, false, false, "D:\\", ""},
      {"a file is no folder: host path only with a further /", " /etc/passwd", false, false, false,
       "Z:\\etc\\passwd\\", ""},
      {"host path on no drive", " /lost/out", false, false, false, "", "", true},
      {"a later word replaces a host path", " /tmp/out ONE", false, false, false, "ONE\\", ""},
      {"a host path replaces an earlier word", " ONE /tmp/out", false, false, false, "Z:\\tmp\\out\\", ""},
      {"./out is a directory word", " ./out", false, false, false, "./out\\", ""},
      {"../out is a directory word", " ../out /P", false, false, true, "../out\\", ""},
  };
  for (const Case& c : cases) {
    HostFoldersDos dos;
    dos.folders["/tmp/out"] = {"Z:\\tmp\\out", dos::kFileNotFound};
    dos.folders["/tmp"] = {"Z:\\tmp", dos::kOk};
    dos.folders["/srv/games"] = {"D:\\", dos::kOk};
    dos.folders["/etc/passwd"] = {"Z:\\etc\\passwd", dos::kAccessDenied};
    dos.folders["/nfs/games"] = {"Z:\\nfs\\games", dos::kFileNotFound};
    dos.folders["/nfs"] = {"Z:\\nfs", dos::kOk};
    dos.folders["/work/out"] = {"Z:\\work\\out", dos::kFileNotFound};
    Expander x(dos);
    expander::PARSECOMMANDLINE(x, c.tail.c_str());
    EXPECT_EQ(x.SHOWHELP, c.help) << c.what;
    EXPECT_EQ(x.OVERWRITE, c.overwrite) << c.what;
    EXPECT_EQ(x.USEPATHS, c.usepaths) << c.what;
    EXPECT_EQ(std::string(x.OUTDIR), c.outdir) << c.what;
    // Compared in every row, so an empty text demands silence. That includes the unmapped path:
    // parsing only sets the flag, and the line about it comes later, from the run.
    EXPECT_EQ(dos.out, c.out) << c.what;
    EXPECT_EQ(x.OUTDIRUNMAPPED, c.unmapped) << c.what;
  }
}

// Help is all a help form gives: exit code 0 and nothing expanded.  A host
// path on no drive expands nothing either, with a line that says why.
TEST(Startup, HelpAndUnmappedHostPath) {
  Harness h;
  archive::ArchiveWriter w;
  w.add_stored("A.TXT", expander_test::bytes_of("a"), expander_test::kStamp);
  w.add_end_marker();
  h.set_archive(w);
  for (const char* tail : {" /?", " -h", " --help", " /W --help OUT"}) {
    // The output adds up over runs of the same harness and must be emptied before each one.
    h.dos.out.clear();
    EXPECT_EQ(h.run(tail), 0) << tail;
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the text.
    EXPECT_EQ(h.dos.out.rfind("SFX.EXE is a self-extracting archive", 0), 0u) << h.dos.out;
    for (const char* text : {"/W ", "/P ", "/N ", "/tmp/out", "Exit codes: 0"}) {
      EXPECT_NE(h.dos.out.find(text), std::string::npos) << tail << ": no " << text;
    }
    // The one file is SFX.EXE itself; a second would mean that A.TXT had been expanded.
    EXPECT_EQ(h.dos.file_count(), 1u) << tail;
  }
  h.dos.out.clear();
  EXPECT_EQ(h.run(" /lost/out"), 7);
  EXPECT_EQ(h.dos.out, "Output directory on no drive (DOSDRIVES maps folders to drives)\r\n");
  EXPECT_EQ(h.dos.file_count(), 1u);
}

// A directory word that does not fit is refused, not cut; nothing is
// expanded then.  A later word that fits replaces it.
TEST(ParseCommandLine, TooLongDirectoryWord) {
  // One character over the limit: with its backslash the word would take 80.
  const std::string d79(79, 'D');
  {
    // The refused word leaves OUTDIR empty rather than cut short, and parsing goes on to the
    // switch behind it.
    MemoryDos dos;
    Expander x(dos);
    expander::PARSECOMMANDLINE(x, (" " + d79 + " /W").c_str());
    EXPECT_TRUE(x.OUTDIRTOOLONG);
    EXPECT_TRUE(x.OVERWRITE);
    EXPECT_STREQ(x.OUTDIR, "");
  }
  {
    // The flag belongs to the last directory word, so OUT clears what the 81-character word before
    // it had set.
    MemoryDos dos;
    Expander x(dos);
    expander::PARSECOMMANDLINE(x, (" " + d79 + "\\\\ OUT").c_str());
    EXPECT_FALSE(x.OUTDIRTOOLONG);
    EXPECT_STREQ(x.OUTDIR, "OUT\\");
  }
  Harness h;
  archive::ArchiveWriter w;
  w.add_stored("A.TXT", expander_test::bytes_of("a"), expander_test::kStamp);
  w.add_end_marker();
  h.set_archive(w);
  EXPECT_EQ(h.run(" " + d79), 7);
  EXPECT_EQ(h.dos.out, "Output directory name too long\r\n");
  EXPECT_EQ(h.dos.file_count(), 1u);
}

// The rows agree with this sum: q is the free paragraphs divided by the divisor; take off 375,
// round down to a multiple of 32, and refuse fewer than 64. So 439 leaves 64 paragraphs, or 1024
// bytes, while 438 leaves 63, rounded to 32 and refused. 479 leaves 104, rounded to 96, or 1536
// bytes. The cap of 65,024 bytes keeps the size within 16 bits.
TEST(AllocBuffer, SizesFromFreeMemory) {
  struct Case {
    const char* what;
    std::uint16_t free_paragraphs, divisor;
    std::uint16_t size;  // 0: refused
  };
  const std::vector<Case> cases = {
      {"q = 439 gives 64 paragraphs", 439, 1, 1024},
      {"q = 438 would give 32", 438, 1, 0},
      {"q below 375", 374, 1, 0},
      {"divided by two", 878, 2, 1024},
      {"rounded down to 32 paragraphs", 375 + 64 + 40, 1, (64 + 32) * 16},
      {"capped at 65,024 bytes", 30000, 1, 65024},
  };
  for (const Case& c : cases) {
    MemoryDos dos(c.free_paragraphs);
    Expander x(dos);
    dos.resize(dos.program_segment(), 1024);
    std::uint16_t size = 0;
    std::uint8_t* block = expander::ALLOCBUFFER(x, c.divisor, size);
    // A null block is the sign of refusal; the size is not looked at then.
    if (c.size == 0) {
      EXPECT_EQ(block, nullptr) << c.what;
      EXPECT_EQ(dos.out, "Insufficient Memory\r\n") << c.what;
      EXPECT_EQ(x.SEVERITY, 2) << c.what;
    } else {
      EXPECT_NE(block, nullptr) << c.what;
      EXPECT_EQ(size, c.size) << c.what;
      EXPECT_EQ(dos.out, "") << c.what;
    }
  }
}

// Too little memory for the state block or the input buffer (the output
// buffer, taken from what is left, is never the smaller): one line, exit
// code 2, nothing expanded.
TEST(Startup, InsufficientMemory) {
  // The first value is one paragraph short of the 2514 that the state block needs. The second
  // covers that block but leaves 877, and half of it is 438, the quotient refused in the
  // AllocBuffer table.
  const std::vector<std::uint16_t> frees = {2513, 2514 + 877};
  for (std::uint16_t free : frees) {
    Harness h(free);
    archive::ArchiveWriter w;
    w.add_stored("A.TXT", expander_test::bytes_of("a"), expander_test::kStamp);
    w.add_end_marker();
    h.set_archive(w);
    EXPECT_EQ(h.run(" /W"), 2) << free;
    EXPECT_EQ(h.dos.out, "Insufficient Memory\r\n") << free;
    EXPECT_EQ(h.content("A.TXT"), "<absent>") << free;
  }
  // One paragraph more leaves 878, half of which is 439, the least that gives a buffer. The run
  // must then succeed, which fixes the limit from both sides.
  Harness enough(2514 + 878);
  archive::ArchiveWriter w;
  w.add_stored("A.TXT", expander_test::bytes_of("a"), expander_test::kStamp);
  w.add_end_marker();
  enough.set_archive(w);
  EXPECT_EQ(enough.run(" /W"), 0);
  EXPECT_EQ(enough.content("A.TXT"), "a");
}

// The program's file is moved about while the DOS version and the own-path service vary, so that
// each row shows which of the two names was opened.
TEST(FindSelf, OwnPathThenOwnName) {
  struct Case {
    const char* what;
    std::uint8_t major;
    bool own_path_works;
    const char* file_at;  // where the self-extracting file lies
    std::string out;
    std::uint8_t code;
  };
  const std::string ok = expander_test::expanded("A.TXT");
  const std::vector<Case> cases = {
      {"own path under DOS 3 and later", 5, true, "C:\\DIST\\SFX.EXE", ok, 0},
      {"DOS 2 opens OWNNAME in the current directory", 2, true, "C:\\SFX.EXE", ok, 0},
      {"DOS 2 run from elsewhere does not find itself", 2, true, "C:\\DIST\\SFX.EXE",
       "Could not open SFX.EXE\r\n", 0},
      {"own-path service fails: OWNNAME", 5, false, "C:\\SFX.EXE", ok, 0},
  };
  for (const Case& c : cases) {
    Harness h;
    archive::ArchiveWriter w;
    w.add_stored("A.TXT", expander_test::bytes_of("a"), expander_test::kStamp);
    w.add_end_marker();
    h.set_archive(w);
    // The harness puts the program at C:\SFX.EXE. For another place it is copied first, since the
    // bytes come from the old entry, and then removed, or opening by OWNNAME would still find it.
    if (std::string(c.file_at) != "C:\\SFX.EXE") {
      h.dos.put_dir("C:\\DIST");
      h.dos.put_file(c.file_at, h.dos.file("C:\\SFX.EXE")->data);
      h.dos.remove("C:\\SFX.EXE");
    }
    h.dos.dos_version = {c.major, 0};
    // The service gives the right path in the DOS 2 rows as well. The row that fails to find the
    // file in C:\DIST therefore proves that the path is not used under that version.
    h.dos.own = c.own_path_works ? dos::Result<std::string>{c.file_at, 0}
                                 : dos::Result<std::string>{"", dos::kInvalidFunction};
    EXPECT_EQ(h.run(""), c.code) << c.what;
    EXPECT_EQ(h.dos.out, c.out) << c.what;
  }
}

TEST(FindSelf, OwnFileOpenFailsWithOtherCode) {
  Harness h;
  // The error is forced for this one path, and its own DOS message and exit code 7 must come out,
  // without a second try by OWNNAME. No archive is set, as the run ends before it would read one.
  h.dos.own = {"Q:\\SFX.EXE", 0};
  h.dos.open_fails["Q:\\SFX.EXE"] = dos::kInvalidDrive;
  EXPECT_EQ(h.run(""), 7);
  EXPECT_EQ(h.dos.out, "Invalid drive\r\n");
}

}  // namespace
