// The real stub, joined to archives with packer sfx and run as a child
// process on the host's DOS stand-in: drives in a temporary folder, keys on
// standard input, the console compared byte for byte in raw code page 437.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "expander/archive/writer.h"
#include "expander/tests/harness.h"
#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

#ifndef DT_RELR  // headers older than glibc 2.36
#define DT_RELRSZ 35
#define DT_RELR 36
#define DT_RELRENT 37
#endif

namespace {

namespace fs = std::filesystem;
using archive::ArchiveWriter;
using expander_test::bytes_of;
using expander_test::expanded;
using expander_test::kStamp;
using test_support::read_file;
using test_support::run_child;

// Binary mode keeps the bytes as given, and opening truncates, so a file that exists is replaced
// whole. An empty vector still leaves a file of 0 bytes, which the packer test needs for its
// member EMPTY.
void spit(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A: is the distribution medium holding SFX.EXE, C: the current drive.
class Sfx : public ::testing::Test {
 protected:
  // These folders must stand before a child runs: run starts the stub in /c and maps A: and C: to
  // the first two. No drive maps /outside, so it serves as the part of the host beyond the DOS
  // drives.
  void SetUp() override {
    for (const char* d : {"/a", "/c", "/outside"}) fs::create_directory(root() + d);
  }
  std::string root() const { return temp_.path(); }
  std::string c(const std::string& rel) const { return root() + "/c/" + rel; }
  std::string sfx() const { return root() + "/a/SFX.EXE"; }

  // Takes the writer's bytes as they stand, so the archive must be complete by now. ASSERT needs a
  // function returning void, and on failure it leaves join alone, not the calling test.
  void join(const ArchiveWriter& w) {
    spit(root() + "/archive", w.bytes());
    const auto r = run_child(NEV_PACKER, {"sfx", "--name", "SFX.EXE", root() + "/archive", sfx()}, "", root());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
  }

  // env is taken by value so that the drive map and the raw console can be appended to a caller's
  // own settings, such as DOSMEMORY. The child starts in the folder mapped as C:, so a relative
  // name like OUT lands in c("OUT").
  test_support::ChildResult run(const std::vector<std::string>& args, const std::string& keys = "",
                                std::vector<std::pair<std::string, std::string>> env = {}) {
    env.emplace_back("DOSDRIVES", "A=" + root() + "/a;C=" + root() + "/c");
    env.emplace_back("DOSRAWCONSOLE", "1");
    return run_child(sfx(), args, keys, root() + "/c", env);
  }

  test_support::TempFolder temp_;
};

TEST_F(Sfx, CommentPathsAndStamps) {
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_stored("B.TXT", bytes_of("beta"), kStamp);
  w.add_end_marker();
  // The second argument is the number a record belongs to: 0 for the archive as a whole, 1 for
  // A.TXT, 2 for B.TXT. This text ends in a line break and the stub adds another, hence the blank
  // line before the prompt.
  w.add_ext_record(archive::kExtComment, 0, "NEV 4.10 demonstration\r\n");
  w.add_ext_record(archive::kExtPath, 1, "");
  // The leading backslash does not send the file to the root of the drive: under /P the path is
  // joined below OUT, giving OUT\PICS\B.TXT. The empty path of member 1 leaves A.TXT in OUT
  // itself.
  w.add_ext_record(archive::kExtPath, 2, "\\PICS\\");
  w.add_ext_end();
  join(w);
  const auto r = run({"/P", "OUT"}, "y");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "NEV 4.10 demonstration\r\n\r\nContinue? [Y/N]:y\r\n" + expanded("OUT\\A.TXT") +
                       expanded("OUT\\PICS\\B.TXT"));
  EXPECT_EQ(read_file(c("OUT/A.TXT")), "alpha");
  EXPECT_EQ(read_file(c("OUT/PICS/B.TXT")), "beta");
  struct stat st {};
  ASSERT_EQ(stat(c("OUT/PICS/B.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, archive::host_time_from_dos(kStamp));
}

// A Linux user's words: the help forms print the usage and expand nothing;
// host paths, absolute or relative, are the folders they name, on the drive
// that holds them; an unknown letter is named and otherwise ignored.
TEST_F(Sfx, HelpAndHostPaths) {
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_end_marker();
  join(w);
  const std::string cwd = c("w");
  fs::create_directory(cwd);
  // This bypasses run, which would map C: in DOSDRIVES. Here HOME alone names the folder that is
  // to become C:, and the child starts one level below it, so that "../three" lands in c("three").
  const auto run_in_w = [&](const std::vector<std::string>& args) {
    return run_child(sfx(), args, "", cwd, {{"DOSDRIVES", "A=" + root() + "/a"}, {"HOME", root() + "/c"},
                                            {"DOSRAWCONSOLE", "1"}});
  };
  // The help forms must be tried before the cases below, which fill cwd and would make is_empty
  // fail. rfind from position 0 can match at the front alone, so it asks whether the output begins
  // with the usage.
  for (const std::string help : {"--help", "-h", "/?"}) {
    const auto r = run_in_w({help});
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.out.rfind("SFX.EXE is a self-extracting archive", 0), 0u) << help << ": " << r.out;
    EXPECT_TRUE(fs::is_empty(cwd)) << help << " expanded something";
  }
  // The folder stands last in args, so args.back() can label the trace. An empty shown skips the
  // check of the name; the two cases that leave it empty expand into /outside, which lies under
  // neither A: nor HOME.
  struct Case {
    std::vector<std::string> args;
    std::string lands;   // host folder the member must land in
    std::string shown;   // the DOS name it is shown under
  };
  const std::vector<Case> cases = {
      {{root() + "/outside/one"}, root() + "/outside/one", ""},
      {{"/W", root() + "/outside"}, root() + "/outside", ""},
      {{"./two"}, cwd + "/two", "./two\\A.TXT"},
      {{"../three"}, c("three"), "../three\\A.TXT"},
      {{root() + "/c/four"}, c("four"), "C:\\four\\A.TXT"},  // ~/four: $HOME is C:
      {{root() + "/a/five/"}, root() + "/a/five", "A:\\five\\A.TXT"},
  };
  // No keys are supplied, and a prompt without keys counts as no. The cases therefore need a
  // folder each: a second A.TXT in the same place would bring up the overwrite prompt.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args.back());
    const auto r = run_in_w(k.args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_file(k.lands + "/A.TXT"), "alpha") << r.out;
    if (!k.shown.empty()) {
      EXPECT_NE(r.out.find("Expanding " + k.shown), std::string::npos) << r.out;
    }
  }
  // The unknown switch comes first, which shows that the one behind it is still read. The notice
  // must be followed directly by the expansion, and with no folder named A.TXT lands in cwd.
  const auto r = run_in_w({"/Q", "/WA"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Unknown switch /Q ignored (/? lists the switches)\r\n" + expanded("A.TXT"), 0), 0u)
      << r.out;
  EXPECT_EQ(read_file(cwd + "/A.TXT"), "alpha");
}

TEST_F(Sfx, OverwritePromptOnStandardInput) {
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("new"), kStamp);
  w.add_end_marker();
  join(w);
  const std::string prompt = "A.TXT exists.  Overwrite it? [Y/N]:";
  spit(c("A.TXT"), bytes_of("old"));
  auto r = run({}, "n");
  EXPECT_EQ(r.out, prompt + "n\r\n");
  EXPECT_EQ(read_file(c("A.TXT")), "old");
  EXPECT_EQ(r.code, 0);
  r = run({});  // no keys at all: no, and not a success for a script
  EXPECT_EQ(r.out, prompt + " no answer, taken as N\r\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(read_file(c("A.TXT")), "old");
  r = run({}, "Y");
  EXPECT_EQ(r.out, prompt + "Y\r\n" + expanded("A.TXT"));
  EXPECT_EQ(read_file(c("A.TXT")), "new");
  r = run({"/WA"});
  EXPECT_EQ(r.out, expanded("A.TXT"));
  EXPECT_EQ(r.code, 0);
}

TEST_F(Sfx, DamageAndExitCodes) {
  ArchiveWriter w;
  // The CRC 0x1234 does not belong to "hello", while both sizes are the true 5. The header is thus
  // accepted and the data are read to the end, which fills the bar to 10; the 10 backspaces then
  // let the message overwrite it.
  archive::HEADERTYPE bad = archive::make_header({"BAD.TXT", archive::kMethodStored, kStamp, 0x1234, 5}, 5);
  w.add_entry(bad, bytes_of("hello"));
  w.add_raw(bytes_of("junk"));
  w.add_stored("GOOD.TXT", bytes_of("good"), kStamp);
  w.add_end_marker();
  w.add_ext_end();
  join(w);
  const auto r = run({});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Expanding BAD.TXT" + expander_test::bar(10) + std::string(10, '\b') +
                       "CRC mismatch, file damaged.\r\n" + expander_test::kWarning +
                       "Skipped 4 bytes.\r\n" + expanded("GOOD.TXT"));
  EXPECT_EQ(read_file(c("BAD.TXT")), "<absent>");
  EXPECT_EQ(read_file(c("GOOD.TXT")), "good");
}

// The stub must give up before its first member: the message stands without an "Expanding" line,
// no file is left, and the code is 2, apart from the 1 that damage gives.
TEST_F(Sfx, InsufficientMemory) {
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_end_marker();
  join(w);
  const auto r = run({}, "", {{"DOSMEMORY", "3000"}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "Insufficient Memory\r\n");
  EXPECT_EQ(read_file(c("A.TXT")), "<absent>");
}

// Links that stand below the output directory already are not written
// through, nor is a stored path that climbs out of it.
TEST_F(Sfx, NothingWrittenOutsideTheOutputDirectory) {
  fs::create_directories(c("OUT"));
  // Two kinds of link are laid out before the stub runs: LINK is a folder in the middle of a
  // stored path, A.TXT is the output file itself.
  fs::create_directory_symlink(root() + "/outside", c("OUT/LINK"));
  spit(root() + "/outside/VICTIM", bytes_of("keep"));
  fs::create_symlink(root() + "/outside/VICTIM", c("OUT/A.TXT"));
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("evil"), kStamp);
  w.add_stored("B.TXT", bytes_of("evil"), kStamp);
  w.add_stored("C.TXT", bytes_of("evil"), kStamp);
  w.add_stored("D.TXT", bytes_of("fine"), kStamp);
  w.add_end_marker();
  w.add_ext_record(archive::kExtPath, 2, "LINK\\");
  // From c/OUT the two steps up reach root(), so this path names the real /outside. D.TXT has no
  // path record and comes last, to show that the walk goes on after three refusals.
  w.add_ext_record(archive::kExtPath, 3, "..\\..\\outside\\");
  w.add_ext_end();
  join(w);
  const auto r = run({"OUT", "/P", "/W"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "Skipped, symbolic link in the way: OUT\\A.TXT\r\n"
            "Skipped, symbolic link in the way: OUT\\LINK\\B.TXT\r\n"
            "Skipped, unsafe stored path: ..\\..\\outside\\\r\n" +
                expanded("OUT\\D.TXT"));
  EXPECT_EQ(read_file(root() + "/outside/VICTIM"), "keep");
  // VICTIM is the one entry expected; a B.TXT or C.TXT written there would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(root() + "/outside"), fs::directory_iterator()), 1);
  EXPECT_EQ(read_file(c("OUT/D.TXT")), "fine");
}

// run cannot be used here, since it sets DOSRAWCONSOLE. A shade or block takes three bytes in
// UTF-8 but one column on screen, so ten backspaces carry the cursor back over the bar, first to
// fill it and then to write "Finished. " over it.
TEST_F(Sfx, ConsoleInUtf8WithoutTheRawSwitch) {
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha"), kStamp);
  w.add_end_marker();
  join(w);
  const auto r = run_child(sfx(), {}, "", root() + "/c",
                           {{"DOSDRIVES", "A=" + root() + "/a;C=" + root() + "/c"}});
  EXPECT_EQ(r.out, "Expanding A.TXT \u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591\u2591"
                   "\b\b\b\b\b\b\b\b\b\b\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"
                   "\b\b\b\b\b\b\b\b\b\bFinished. \r\n");
}

// The packer appends its input without asking for a valid archive, so junk will do. With no --name
// the own name comes from the output file in capitals: frnev041.exe gives FRNEV041.EXE.
TEST(SfxJoin, ArchiveAppendedByteForByte) {
  test_support::TempFolder t;
  std::vector<std::uint8_t> junk = bytes_of("not an archive at all \x1A\x00\xFE");
  spit(t.path() + "/junk", junk);
  auto r = run_child(NEV_PACKER, {"sfx", t.path() + "/junk", t.path() + "/frnev041.exe"}, "", t.path());
  ASSERT_EQ(r.code, 0);
  const std::string stub = read_file(NEV_STUB);
  const std::string joined = read_file(t.path() + "/frnev041.exe");
  // This has to hold before going on: it keeps the index of the loop below inside joined and
  // places the seam for substr.
  ASSERT_EQ(joined.size(), stub.size() + junk.size());
  EXPECT_EQ(joined.substr(stub.size()), std::string(junk.begin(), junk.end()));
  EXPECT_EQ(access((t.path() + "/frnev041.exe").c_str(), X_OK), 0);
  // The stub's own bytes change only in ARCOFFSET and OWNNAME.
  std::size_t differ = 0;
  for (std::size_t i = 0; i < stub.size(); ++i) differ += stub[i] != joined[i];
  EXPECT_GT(differ, 0u);
  // 4 bytes of offset and 12 of name, as FRNEV041.EXE is 8 + 1 + 3 long. It is an upper bound
  // because an old and a new byte may happen to agree.
  EXPECT_LE(differ, 4u + 12u);
  const std::string ownname_and_offset = std::string("FRNEV041.EXE");
  EXPECT_NE(joined.find(ownname_and_offset), std::string::npos);

  // Refusals: no stub, an own name that is no 8.3 name.
  r = run_child(NEV_PACKER, {"sfx", "--stub", t.path() + "/junk", t.path() + "/junk", t.path() + "/x.exe"}, "",
                t.path());
  EXPECT_NE(r.code, 0);
  // TOOLONGNAME has 11 characters where 8 are allowed. Both refused calls name the same x.exe, so
  // one look for it at the end covers them.
  r = run_child(NEV_PACKER, {"sfx", "--name", "TOOLONGNAME.EXE", t.path() + "/junk", t.path() + "/x.exe"}, "",
                t.path());
  EXPECT_NE(r.code, 0);
  EXPECT_FALSE(fs::exists(t.path() + "/x.exe"));
}

template <typename T>
T at(const std::string& image, std::size_t offset) {
  T value{};
  // A read that does not fit leaves the value zeroed. The offset is compared first because
  // image.size() - offset is unsigned: with 10 bytes and offset 12 it would wrap to a huge number
  // and let the copy through. memcpy is used since the offset need not be aligned for T.
  if (offset <= image.size() && sizeof value <= image.size() - offset) std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

// What the loader reads of a 64-bit ELF program: the shared libraries it
// must find, the symbol versions it must be given, how the program asks to
// be bound and protected.  Every read is bounded by the image, so that a
// damaged file gives strange answers, never a crash.
struct LoaderView {
  bool elf64 = false;
  bool pie = false;    // a position-independent executable
  bool relro = false;  // a segment made read-only after relocation
  bool bind_now = false;
  bool packed_relocations = false;  // DT_RELR, which glibc reads from 2.36 on
  std::vector<std::string> needed;
  std::vector<std::string> versions;  // the versions asked of the libraries
};

LoaderView loader_view(const std::string& image) {
  LoaderView view;
  const auto file = at<Elf64_Ehdr>(image, 0);
  if (std::memcmp(file.e_ident, ELFMAG, SELFMAG) != 0 || file.e_ident[EI_CLASS] != ELFCLASS64) return view;
  view.elf64 = true;
  std::vector<Elf64_Phdr> segments;
  for (unsigned i = 0; i < file.e_phnum; ++i) segments.push_back(at<Elf64_Phdr>(image, file.e_phoff + i * sizeof(Elf64_Phdr)));
  const auto offset_of = [&](Elf64_Addr address) -> std::size_t {
    for (const auto& s : segments) {
      if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz) return address - s.p_vaddr + s.p_offset;
    }
    return image.size();
  };
  std::vector<Elf64_Xword> names;
  Elf64_Addr strings = 0;
  Elf64_Addr verneed = 0;
  Elf64_Xword verneed_count = 0;
  Elf64_Xword flags_1 = 0;
  for (const auto& s : segments) {
    if (s.p_type == PT_GNU_RELRO) view.relro = true;
    if (s.p_type != PT_DYNAMIC) continue;
    for (std::size_t at_entry = s.p_offset; at_entry + sizeof(Elf64_Dyn) <= s.p_offset + s.p_filesz; at_entry += sizeof(Elf64_Dyn)) {
      const auto entry = at<Elf64_Dyn>(image, at_entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_NEEDED) names.push_back(entry.d_un.d_val);
      if (entry.d_tag == DT_STRTAB) strings = entry.d_un.d_ptr;
      if (entry.d_tag == DT_VERNEED) verneed = entry.d_un.d_ptr;
      if (entry.d_tag == DT_VERNEEDNUM) verneed_count = entry.d_un.d_val;
      if (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW) != 0) view.bind_now = true;
      if (entry.d_tag == DT_FLAGS_1) flags_1 = entry.d_un.d_val;
      if (entry.d_tag == DT_RELR || entry.d_tag == DT_RELRSZ || entry.d_tag == DT_RELRENT) view.packed_relocations = true;
    }
  }
  view.pie = file.e_type == ET_DYN && (flags_1 & DF_1_PIE) != 0;
  if ((flags_1 & DF_1_NOW) != 0) view.bind_now = true;
  const std::size_t text = offset_of(strings);
  const auto string_at = [&](Elf64_Xword name) {
    if (text >= image.size() || name >= image.size() - text) return std::string("?");
    const std::size_t start = text + name;
    const std::size_t end = image.find('\0', start);
    return image.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  for (const Elf64_Xword name : names) view.needed.push_back(string_at(name));
  // Each library's record, then its versions: a chain each, cut short on
  // a count no real file reaches.
  std::size_t record = offset_of(verneed);
  for (Elf64_Xword n = 0; n < verneed_count && n < 64 && record < image.size(); ++n) {
    const auto library = at<Elf64_Verneed>(image, record);
    std::size_t aux = record + library.vn_aux;
    for (unsigned k = 0; k < library.vn_cnt && k < 64 && aux < image.size(); ++k) {
      const auto version = at<Elf64_Vernaux>(image, aux);
      view.versions.push_back(string_at(version.vna_name));
      if (version.vna_next == 0) break;
      aux += version.vna_next;
    }
    if (library.vn_next == 0) break;
    record += library.vn_next;
  }
  return view;
}

// Whether a glibc symbol version is one that glibc 2.34 has: "GLIBC_"
// followed by a release of 2.34 or before; anything else (a later release,
// GLIBC_ABI_DT_RELR, GLIBC_PRIVATE, a broken name) is not.
bool on_glibc_2_34(std::string_view version) {
  constexpr std::string_view kPrefix = "GLIBC_";
  if (version.substr(0, kPrefix.size()) != kPrefix) return false;
  version.remove_prefix(kPrefix.size());
  unsigned parts[2] = {0, 0};
  for (unsigned& part : parts) {
    std::size_t digits = 0;
    while (digits < version.size() && digits < 4 && version[digits] >= '0' && version[digits] <= '9') {
      part = part * 10 + static_cast<unsigned>(version[digits] - '0');
      ++digits;
    }
    if (digits == 0) return false;
    version.remove_prefix(digits);
    if (&part == &parts[0]) {
      if (version.empty() || version[0] != '.') return false;
      version.remove_prefix(1);
    }
  }
  // A third part ("2.2.5") is a patch release of the second.
  if (!version.empty() && (version[0] != '.' || version.size() == 1)) return false;
  return parts[0] < 2 || (parts[0] == 2 && parts[1] <= 34);
}

TEST(SfxJoin, VersionRule) {
  struct Case {
    std::string_view version;
    bool on_2_34;
  };
  const Case cases[] = {
      {"GLIBC_2.2.5", true},  {"GLIBC_2.34", true},  {"GLIBC_2.17", true},  {"GLIBC_1.0", true},
      {"GLIBC_2.35", false},  {"GLIBC_2.36", false}, {"GLIBC_2.100", false}, {"GLIBC_3.0", false},
      {"GLIBC_ABI_DT_RELR", false}, {"GLIBC_PRIVATE", false}, {"GLIBC_2.", false}, {"GLIBC_2", false},
      {"GLIBC_", false},      {"GLIBC_2.34.", false}, {"GLIBC_2.3x", false}, {"GCC_3.0", false},
      {"", false},            {"GLIBC_99999.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(on_glibc_2_34(c.version), c.on_2_34) << c.version;
}

// The stub runs with the C library alone (the C++ runtime it uses is linked
// in), on glibc 2.34 and later, protected as a program should be, and stays
// within 64 KiB.
TEST(SfxJoin, StubIsSelfContainedAndSmall) {
  if (NEV_SANITIZED) GTEST_SKIP() << "sanitizer builds link the shared runtime the sanitizers need";
  const std::string stub = read_file(NEV_STUB);
  const LoaderView view = loader_view(stub);
  ASSERT_TRUE(view.elf64);
  EXPECT_EQ(view.needed, std::vector<std::string>{"libc.so.6"});
  EXPECT_FALSE(view.versions.empty()) << "no symbol versions found: the dynamic section was not read";
  for (const std::string& version : view.versions) EXPECT_TRUE(on_glibc_2_34(version)) << version;
  EXPECT_FALSE(view.packed_relocations);
  EXPECT_TRUE(view.pie);
  EXPECT_TRUE(view.relro);
  EXPECT_TRUE(view.bind_now);
  EXPECT_LE(stub.size(), 64u * 1024u);
}

// A damaged image reads as strange answers, never a crash: cut anywhere,
// or with its tables pointing outside it (the sanitizer build watches the
// reads).
TEST(SfxJoin, LoaderViewOfDamagedImages) {
  const std::string stub = read_file(NEV_STUB);
  for (std::size_t size = 0; size < stub.size(); size += 997) (void)loader_view(stub.substr(0, size));
  // The program headers and version tables near the start, then every part.
  std::string scrambled = stub;
  for (std::size_t i = 0x40; i < scrambled.size() && i < 0x1000; i += 7) scrambled[i] = static_cast<char>(0xFF);
  (void)loader_view(scrambled);
  for (std::size_t i = 0x40; i < scrambled.size(); i += 61) scrambled[i] = static_cast<char>(0x80);
  (void)loader_view(scrambled);
  EXPECT_FALSE(loader_view("").elf64);
}

TEST(SfxJoin, StubWithoutArchive) {
  test_support::TempFolder t;
  const auto r = run_child(NEV_STUB, {}, "", t.path(), {{"DOSDRIVES", "C=" + t.path()}});
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.out, "No archive attached\r\n");
}

// packer a -m 2: stored members, an empty path record each, FEh 00h; the
// stub expands what it wrote.
TEST(PackerAdd, RoundTripThroughTheStub) {
  test_support::TempFolder t;
  fs::create_directories(t.path() + "/src");
  fs::create_directories(t.path() + "/c");
  spit(t.path() + "/src/read.me", bytes_of("read me"));
  spit(t.path() + "/src/EMPTY", {});
  auto r = run_child(NEV_PACKER, {"a", "-m", "2", t.path() + "/x.arc", t.path() + "/src/read.me", t.path() + "/src/EMPTY"},
                     "", t.path());
  ASSERT_EQ(r.code, 0);
  // The expected archive is built with the writer and compared as a whole file. The stamps are
  // read back from the source files, since their times are those of this very run.
  ArchiveWriter w;
  struct stat st {};
  stat((t.path() + "/src/read.me").c_str(), &st);
  w.add_stored("READ.ME", bytes_of("read me"), archive::dos_stamp_from_host(st.st_mtime));
  stat((t.path() + "/src/EMPTY").c_str(), &st);
  w.add_stored("EMPTY", {}, archive::dos_stamp_from_host(st.st_mtime));
  w.add_end_marker();
  w.add_ext_record(archive::kExtPath, 1, "");
  w.add_ext_record(archive::kExtPath, 2, "");
  w.add_ext_end();
  const std::string written = read_file(t.path() + "/x.arc");
  EXPECT_EQ(written, std::string(w.bytes().begin(), w.bytes().end()));

  r = run_child(NEV_PACKER, {"sfx", t.path() + "/x.arc", t.path() + "/X.EXE"}, "", t.path());
  ASSERT_EQ(r.code, 0);
  // Outside every drive (the default A: and Z: unmapped) the stub has no
  // DOS path of its own and looks for OWNNAME in the current directory,
  // which does not hold it.
  r = run_child(t.path() + "/X.EXE", {}, "", t.path() + "/c",
                {{"DOSDRIVES", "C=" + t.path() + "/c;A=;Z="}, {"DOSRAWCONSOLE", "1"}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Could not open X.EXE\r\n");
  // Now A: maps the folder that holds X.EXE, so the stub has a DOS path to open itself by, and the
  // members land in the current directory. The empty member gets the same full line as any other.
  r = run_child(t.path() + "/X.EXE", {}, "", t.path() + "/c",
                {{"DOSDRIVES", "A=" + t.path() + ";C=" + t.path() + "/c"}, {"DOSRAWCONSOLE", "1"}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expanded("READ.ME") + expanded("EMPTY"));
  EXPECT_EQ(read_file(t.path() + "/c/READ.ME"), "read me");

  // Names that are no 8.3 names are refused, and nothing is written.
  spit(t.path() + "/src/long-name.text", bytes_of("x"));
  r = run_child(NEV_PACKER, {"a", t.path() + "/y.arc", t.path() + "/src/long-name.text"}, "", t.path());
  EXPECT_NE(r.code, 0);
  EXPECT_FALSE(fs::exists(t.path() + "/y.arc"));
}

}  // namespace
