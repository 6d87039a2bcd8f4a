// The whole expander, start-up to exit, on an archive from outside.
//
// The input is two option bytes and then the archive that stands behind a
// stand-in stub image in C:\SFX.EXE, on the in-memory DOS of the expander's
// tests:
//   byte 0  bit 0 /W, bit 1 /P, bit 2 /N; bits 3-4 the output directory
//           (absolute, relative, absent so that it must be made, written
//           with slashes in lower case); bits 5-6 the memory (ample, small
//           buffers, too little); bit 7 a nearly full disk;
//   byte 1  the answers to the first eight prompts, one bit each (y or n);
//           later prompts meet the end of input, which counts as no.
// The run must end, with exit code 0, 1, 2 or 7, without a sanitizer report;
// every file created or deleted and every directory made lies below the
// output directory and not through the symbolic link placed in it (the
// directory itself and its parents may be tried, as CREATEFILE does), no
// file outside it changes, and no output file is left open.
//
// Then the archive is run once more with /P /N /W into a fresh directory,
// with memory and disk to spare, and compared with what the packer reads in
// it: the expander looks for the same members under the same stored paths,
// in the same order, and shows the same comments.
//
//   fuzz_expander -max_total_time=300 -timeout=10
//   NEV_FUZZ_SHOW=1 fuzz_expander crash-...   (replays one input, shows the console)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expander/archive/crc16.h"
#include "expander/archive/writer.h"
#include "expander/archive/safety.h"
#include "expander/decoders/lookup.h"
#include "expander/expander.h"
#include "expander/tests/memory_dos.h"
#include "packer/archive_reader.h"
#include "packer/encoders/method10.h"
#include "packer/encoders/method11.h"

// UBSan reports in the libraries are recoverable in the fuzz build; here
// every one of them is a finding.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kStubSize = 64;
constexpr char kOutDir[] = "C:\\OUT";      // normalised; every output lands below it
constexpr char kLink[] = "C:\\OUT\\LINK";  // a symbolic link that could lead anywhere
const char* const kOutWords[] = {"C:\\OUT\\", "OUT", "C:\\OUT", "c:/out/"};

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_expander: %s: %s\n", what, detail.c_str());
  std::abort();
}

bool starts_path(const std::string& path, const std::string& prefix) {
  return path.compare(0, prefix.size(), prefix) == 0 &&
         (path.size() == prefix.size() || path[prefix.size()] == '\\');
}

// The in-memory DOS with every path that changes the disk checked, and a
// bound on the DOS calls a run may make: a loop that keeps calling DOS
// without getting anywhere fails here rather than at the time-out.
class WatchedDos : public expander_test::MemoryDos {
 public:
  WatchedDos(std::uint16_t free_paragraphs, std::uint64_t budget)
      : MemoryDos(free_paragraphs), budget_(budget) {}

  bool link_placed = false;
  std::vector<std::string> looked_for;  // the existing-file searches below OUTDIR, one per member that gets that far

  dos::Result<dos::Handle> create(std::string_view path, std::uint8_t attributes) override {
    tick();
    must_be_below("create", path);
    return MemoryDos::create(path, attributes);
  }
  std::uint16_t remove(std::string_view path) override {
    tick();
    must_be_below("delete", path);
    return MemoryDos::remove(path);
  }
  std::uint16_t make_directory(std::string_view path) override {
    tick();
    const std::string n = normal(path);
    const bool parent_or_self = n.size() == 3 || starts_path(kOutDir, n);
    if (!parent_or_self) must_be_below("make directory", path);
    return MemoryDos::make_directory(path);
  }
  dos::Result<dos::Handle> open(std::string_view path, std::uint8_t access) override {
    tick();
    return MemoryDos::open(path, access);
  }
  dos::Result<std::uint16_t> read(dos::Handle h, void* buffer, std::uint16_t count) override {
    tick();
    return MemoryDos::read(h, buffer, count);
  }
  dos::Result<std::uint16_t> write(dos::Handle h, const void* buffer, std::uint16_t count) override {
    tick();
    return MemoryDos::write(h, buffer, count);
  }
  dos::Result<std::uint32_t> seek(dos::Handle h, std::int32_t offset, dos::SeekFrom from) override {
    tick();
    return MemoryDos::seek(h, offset, from);
  }
  dos::Result<dos::FoundFile> find_first(std::string_view pattern, std::uint8_t mask) override {
    tick();
    return MemoryDos::find_first(pattern, mask);
  }
  dos::Result<dos::FoundFile> find_beneath(dos::Tree tree, std::string_view relative,
                                           dos::Obstacle& obstacle) override {
    tick();
    looked_for.emplace_back(relative);
    return MemoryDos::find_beneath(tree, relative, obstacle);
  }
  void put_char(std::uint8_t c) override {
    tick();
    MemoryDos::put_char(c);
  }
  dos::Result<std::uint8_t> get_char_echo() override {
    tick();
    return MemoryDos::get_char_echo();
  }

 private:
  void tick() {
    if (++calls_ > budget_) fail("no end in sight", std::to_string(calls_) + " DOS calls");
  }
  void must_be_below(const char* what, std::string_view path) const {
    const std::string n = normal(path);
    if (!starts_path(n, kOutDir) || n == kOutDir) fail(what, "outside the output directory: " + n);
    if (link_placed && starts_path(n, kLink)) fail(what, "through a symbolic link: " + n);
  }

  std::uint64_t budget_;
  std::uint64_t calls_ = 0;
};

// Text that packs into a few hundred bytes and still varies.
Bytes sample(std::size_t n, std::uint32_t s) {
  static const std::string_view kWords[] = {"Mandelbrot ", "Julia ", "orbit ", "\x90\x90", "zoom ", "\r\n"};
  Bytes v;
  while (v.size() < n) {
    s = s * 1103515245u + 12345u;
    const std::string_view w = kWords[(s >> 16) % 6];
    v.insert(v.end(), w.begin(), w.end());
    if ((s >> 8) % 9 == 0) v.insert(v.end(), (s >> 20) % 200, static_cast<std::uint8_t>(s));
  }
  v.resize(n);
  return v;
}

void add_packed(archive::ArchiveWriter& w, std::string_view name, std::uint8_t method, const Bytes& plain) {
  const Bytes packed = method == archive::kMethod10 ? encoders::encode10(plain) : encoders::encode11(plain);
  w.add_entry(archive::make_header({name, method, {0x5A8E, 0x6C2F}, archive::UPDATECRC(0, plain.data(), plain.size()),
                                    static_cast<std::uint32_t>(plain.size())},
                                   static_cast<std::uint32_t>(packed.size())),
              packed);
}

Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

// Output names compared as DOS compares them: in upper case, either slash.
std::string normal_outname(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Sound archives and a few damaged ones, built once; the mutator starts
// from them now and then, with random options.
const std::vector<Bytes>& seeds() {
  static const std::vector<Bytes> all = [] {
    std::vector<Bytes> v;
    constexpr archive::DosStamp stamp{0x5A8E, 0x6C2F};
    {  // stored members, comments and stored paths, one over an existing file
      archive::ArchiveWriter w;
      w.add_stored("README.TXT", text("Nevaline\r\n"), stamp);
      w.add_stored("OLD.TXT", text("new text"), stamp);
      w.add_stored("EMPTY", {}, stamp);
      w.add_end_marker();
      w.add_ext_record(archive::kExtComment, 0, "Fractals ahead.");
      w.add_ext_record(archive::kExtPath, 1, "DOCS\\");
      w.add_ext_record(archive::kExtComment, 2, "replaces the old one");
      w.add_ext_record(archive::kExtPath, 2, "\\A\\B\\");
      w.add_ext_record(7, 3, "passed over");
      w.add_ext_end();
      v.push_back(w.bytes());
    }
    {  // both packing methods, across several buffer fills in small memory
      archive::ArchiveWriter w;
      add_packed(w, "NEV.EXE", archive::kMethod10, sample(3000, 1));
      add_packed(w, "NEV.HLP", archive::kMethod11, sample(3000, 2));
      add_packed(w, "TINY", archive::kMethod11, text("a"));
      w.add_end_marker();
      w.add_ext_record(archive::kExtPath, 1, "");
      w.add_ext_record(archive::kExtPath, 2, "SUB\\");
      w.add_ext_end();
      v.push_back(w.bytes());
    }
    {  // damage: garbage before an entry, a bad method, no end marker
      archive::ArchiveWriter w;
      w.add_raw(text("junk\x1a junk"));
      w.add_stored("ONE", text("1"), stamp);
      archive::HEADERTYPE bad = archive::make_header({"BAD", 12, stamp, 0, 1}, 1);
      w.add_entry(bad, text("x"));
      w.add_stored("TWO", text("22"), stamp);
      archive::HEADERTYPE odd = archive::make_header({"ODD", 3, stamp, 0, 2}, 2);
      w.add_entry(odd, text("zz"));
      v.push_back(w.bytes());
    }
    {  // names and paths that must not lead anywhere else
      archive::ArchiveWriter w;
      w.add_stored("..", text("up"), stamp);
      w.add_stored("LINK", text("link"), stamp);
      w.add_stored("A.TXT", text("a"), stamp);
      w.add_stored("B.TXT", text("b"), stamp);
      w.add_stored("C.TXT", text("c"), stamp);
      w.add_stored("RO.TXT", text("r"), stamp);
      w.add_end_marker();
      w.add_ext_record(archive::kExtPath, 3, "..\\");
      w.add_ext_record(archive::kExtPath, 4, "LINK\\");
      w.add_ext_record(archive::kExtPath, 5, "SUB\\..\\..\\");
      w.add_ext_end();
      v.push_back(w.bytes());
    }
    return v;
  }();
  return all;
}

std::uint16_t free_paragraphs(unsigned choice) {
  switch (choice) {
    case 2: return 2514 + 1000 + 500;  // state block, then buffers of about 1 KiB
    case 3: return 2514 + 800;         // the output buffer does not fit
    default: return 40000;
  }
}

// The member's output name as the expander builds it with /P into
// C:\OUT\, or empty when the expander refuses the member before it looks
// for an existing file.
std::string expected_outname(const packer::Member& m) {
  const std::uint8_t method = m.header.method();
  if (method != archive::kMethodStored && decoders::DECODERFOR(method) == nullptr) return {};
  const int length = archive::SAFENAME(m.header.name());
  const char* path = archive::SAFEPATH(m.stored_path.c_str());
  if (length < 0 || path == nullptr) return {};
  return path + std::string(reinterpret_cast<const char*>(m.header.name()), length);
}

// The archive run again where nothing else gets in the way, against the
// packer's reading of it.
void compare_with_packer(const Bytes& image) {
  WatchedDos dos(40000, 200000 + 400 * std::uint64_t{image.size()});
  dos.disk_room = 64u << 20;
  dos.put_file("C:\\SFX.EXE", image);
  dos.put_dir("C:\\OUT");
  dos.tail = "C:\\OUT\\ /P /N /W\r";
  expander::Expander x(dos);
  x.ARCOFFSET = kStubSize;
  std::strcpy(x.OWNNAME, "SFX.EXE");
  const std::uint8_t code = expander::RUNEXPANDER(x);

  const packer::ArchiveBytes file("SFX.EXE", image);
  const packer::Contents c = packer::read_contents(file, {kStubSize, packer::Placement::kStub});
  std::vector<std::string> expected;
  for (const packer::Member& m : c.members) {
    const std::string name = normal_outname(expected_outname(m));
    if (!name.empty()) expected.push_back(name);
  }
  std::vector<std::string> seen;
  for (const std::string& p : dos.looked_for) seen.push_back(normal_outname(p));
  // A member that stops the walk (a disk full, decoding beyond what it
  // declares) leaves the rest unseen.
  const bool whole = code < expander::kSevMemory;
  if (whole ? seen != expected : (seen.size() > expected.size() || !std::equal(seen.begin(), seen.end(), expected.begin()))) {
    std::string detail = "exit " + std::to_string(code) + "; the expander:";
    for (const std::string& n : seen) detail += " " + n;
    detail += "; the packer:";
    for (const std::string& n : expected) detail += " " + n;
    fail("the expander and the packer disagree on the members", detail);
  }
  // The archive comments come first, each with its line end; the members'
  // comments follow in archive order.
  std::string archive_comments;
  for (const packer::Comment& comment : c.archive_comments) archive_comments += packer::text_of(file, comment) + "\r\n";
  if (dos.out.compare(0, archive_comments.size(), archive_comments) != 0) {
    fail("the expander and the packer disagree on the archive comment", dos.out);
  }
  std::size_t from = archive_comments.size();
  for (const packer::Member& m : c.members) {
    for (const packer::Comment& comment : m.comments) {
      const std::string text = packer::text_of(file, comment);
      const std::size_t at = dos.out.find(text + "\r\n", from);
      if (at == std::string::npos) {
        if (whole) fail("a member comment the expander did not show", text);
        return;
      }
      from = at + text.size() + 2;
    }
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 8 == 0) {
    const Bytes& archive = seeds()[random() % seeds().size()];
    if (archive.size() + 2 <= max_size) {
      data[0] = static_cast<std::uint8_t>(random());
      data[1] = static_cast<std::uint8_t>(random());
      std::memcpy(data + 2, archive.data(), archive.size());
      return archive.size() + 2;
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  const std::uint8_t answers = data[1];
  const std::span<const std::uint8_t> archive(data + 2, size - 2);

  // Each archive byte may cost a few hundred calls (a header found in
  // garbage, its name on the console, a block read); decoding is bounded by
  // the disk below.
  WatchedDos dos(free_paragraphs((options >> 5) & 3), 200000 + 400 * std::uint64_t{size});
  dos.disk_room = (options & 0x80) != 0 ? 3000u : 4u << 20;

  Bytes image(kStubSize, 'S');
  image[0] = 'M';
  image[1] = 'Z';
  image.insert(image.end(), archive.begin(), archive.end());
  dos.put_file("C:\\SFX.EXE", image);
  const Bytes keep = text("outside");
  dos.put_file("C:\\KEEP.TXT", keep);
  dos.put_file("C:\\OUTSIDE.TXT", keep);
  const unsigned out_word = (options >> 3) & 3;
  if (out_word != 2) {
    dos.put_dir("C:\\OUT");
    dos.put_dir("C:\\OUT\\SUB");
    dos.put_file("C:\\OUT\\OLD.TXT", text("old text"));
    dos.put_file("C:\\OUT\\RO.TXT", text("read-only"), dos::kReadOnly);
    dos.put_link(kLink);
    dos.link_placed = true;
  }
  for (int i = 0; i < 8; ++i) dos.in.push_back((answers >> i & 1) != 0 ? 'y' : 'n');
  dos.tail = std::string(kOutWords[out_word]);
  if ((options & 1) != 0) dos.tail += " /W";
  if ((options & 2) != 0) dos.tail += " /p";
  if ((options & 4) != 0) dos.tail += " /N";
  dos.tail += "\r";

  expander::Expander x(dos);
  x.ARCOFFSET = kStubSize;
  std::strcpy(x.OWNNAME, "SFX.EXE");
  const std::uint8_t code = expander::RUNEXPANDER(x);
  // When a finding is replayed, NEV_FUZZ_SHOW=1 shows what the user saw.
  static const bool show = std::getenv("NEV_FUZZ_SHOW") != nullptr;
  if (show) std::fprintf(stderr, "%s\n[exit code %u]\n", dos.out.c_str(), code);

  if (code != 0 && code != 1 && code != 2 && code != 7) fail("exit code", std::to_string(code));
  // The two archive handles stay open to the end; no output file may.
  if (dos.open_handles() > 2) fail("files left open", std::to_string(dos.open_handles()));
  for (const std::string& path : dos.file_paths()) {
    if (starts_path(path, kOutDir)) continue;
    if (path == "C:\\SFX.EXE" || path == "C:\\KEEP.TXT" || path == "C:\\OUTSIDE.TXT") continue;
    fail("left outside the output directory", path);
  }
  if (dos.file("C:\\KEEP.TXT")->data != keep || dos.file("C:\\OUTSIDE.TXT")->data != keep ||
      dos.file("C:\\SFX.EXE")->data != image) {
    fail("changed outside the output directory", "C:\\");
  }
  compare_with_packer(image);
  return 0;
}
