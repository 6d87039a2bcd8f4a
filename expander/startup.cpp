// Start-up: the command line, the memory blocks, finding the program's own
// file, and the order in which the run goes.
#include <cstring>
#include <string>

#include "expander/decoders/contract.h"
#include "expander/expander.h"

namespace expander {
namespace {

constexpr std::uint16_t kProgramParagraphs = 1024;  // 16 KB for code, data and stack
constexpr std::uint16_t kReserveParagraphs = 375;   // left free below each buffer
constexpr std::uint16_t kMinBufferParagraphs = 64;
constexpr std::uint16_t kMaxBufferParagraphs = 4064;

bool ends_command(char c) { return c == '\r' || c == '\0'; }
bool is_blank_or_below(char c) { return static_cast<std::uint8_t>(c) <= ' '; }

bool same_word(const char* word, std::size_t length, const char* text) {
  return std::strlen(text) == length && std::memcmp(word, text, length) == 0;
}

// Makes OUTDIR the directory word.  OUTDIR keeps 78 characters, or 79 when
// the word ends with "\" or ":", plus the "\" added and the NUL; a longer
// word is refused rather than cut, so that nothing lands in another
// directory.  Gives the write position.
std::size_t take_directory(Expander& x, const char* word, std::size_t length) {
  x.OUTDIRTOOLONG = false;
  x.OUTDIRUNMAPPED = false;
  const char last = word[length - 1];
  const bool has_end = last == '\\' || last == ':';
  if (length + (has_end ? 0 : 1) > kOutDirSize - 1) {
    x.OUTDIRTOOLONG = true;
    return 0;
  }
  std::memcpy(x.OUTDIR, word, length);
  std::size_t write = length;
  if (!has_end) x.OUTDIR[write++] = '\\';
  return write;
}

// A word that begins with "/" is a host path when it holds a further "/"
// from `from` on or names a folder that exists: "/tmp/out", "/tmp".  It
// becomes OUTDIR as the DOS path of that folder through the drive map.
bool take_host_path(Expander& x, const char* word, std::size_t length, std::size_t from, std::size_t& write) {
  const dos::Result<std::string> dos_path = x.dos.dos_path_of_host_folder(std::string_view(word, length));
  if (std::memchr(word + from, '/', length - from) == nullptr && !dos_path.ok()) return false;
  if (dos_path.value.empty()) {
    write = 0;
    x.OUTDIRTOOLONG = false;
    x.OUTDIRUNMAPPED = true;
  } else {
    write = take_directory(x, dos_path.value.c_str(), dos_path.value.size());
  }
  return true;
}

}  // namespace

void PARSECOMMANDLINE(Expander& x, const char* tail) {
  std::size_t write = 0;
  const char* p = tail;
  while (!ends_command(*p)) {
    if (is_blank_or_below(*p)) {
      ++p;
      continue;
    }
    const char* word = p;
    const char* end = p;
    while (!is_blank_or_below(*end)) ++end;
    const auto length = static_cast<std::size_t>(end - word);
    if (*p == '/') {
      ++p;
      auto letter = static_cast<std::uint8_t>(*p);
      if (letter >= 0x61) letter = static_cast<std::uint8_t>(letter - 0x20);
      const bool ours = letter == 'W' || letter == 'P' || letter == 'N' || letter == '?';
      // A longer word on one of our letters W, P, N is a host path all the
      // same when it looks like one ("/work/out", or "/nfs" that exists):
      // taken as /W it would replace files in the current folder unasked.
      // A "/" right behind the letter still ends a switch ("/W/P" is /W).
      if (letter > ' ' && letter != '?' && !(ours && length == 2) &&
          take_host_path(x, word, length, ours ? 3 : 1, write)) {
        p = end;
        continue;
      }
      if (ours) {
        if (letter == 'W') x.OVERWRITE = true;
        if (letter == 'P') x.USEPATHS = true;
        if (letter == 'N') x.NOPAUSE = true;
        if (letter == '?') x.SHOWHELP = true;
        ++p;
      } else if (letter > ' ') {
        const char named[] = {'/', *p, '\0'};
        PRINTSTR(x, "Unknown switch ");
        PRINTSTR(x, named);
        PRINTLN(x, " ignored (/? lists the switches)");
      }
      // Only a blank or the end closes a switch word: "/W/P" is "/W".
      while (*p != ' ' && !ends_command(*p)) ++p;
      continue;
    }
    p = end;
    if (same_word(word, length, "-h") || same_word(word, length, "--help")) {
      x.SHOWHELP = true;
      continue;
    }
    // A directory word; a later one replaces an earlier one.
    write = take_directory(x, word, length);
  }
  x.OUTDIR[write] = '\0';
}

std::uint8_t* ALLOCBUFFER(Expander& x, std::uint16_t divisor, std::uint16_t& size) {
  // Asking for 0FFFFh paragraphs fails and reports the largest free block.
  const dos::Result<dos::Segment> probe = x.dos.allocate(0xFFFF);
  std::uint16_t largest = probe.value;
  if (probe.ok()) {
    x.dos.release(probe.value);
    largest = 0xFFFF;
  }
  const std::uint16_t q = static_cast<std::uint16_t>(largest / divisor);
  if (q < kReserveParagraphs) {
    NOMEMORY(x);
    return nullptr;
  }
  std::uint16_t n = static_cast<std::uint16_t>((q - kReserveParagraphs) & ~31u);
  if (n < kMinBufferParagraphs) {
    NOMEMORY(x);
    return nullptr;
  }
  if (n > kMaxBufferParagraphs) n = kMaxBufferParagraphs;
  const dos::Result<dos::Segment> block = x.dos.allocate(n);
  if (!block.ok()) {  // never happens: n is below what DOS reported free
    NOMEMORY(x);
    return nullptr;
  }
  size = static_cast<std::uint16_t>(n * 16);
  return x.dos.memory(block.value);
}

// The host's own-path service stands for the path DOS 3 and later put
// behind the environment; when it fails, or under DOS 2, OWNNAME is opened
// in the current directory.
void FINDSELF(Expander& x, std::string& path) {
  if (x.dos.version().major >= 3) {
    dos::Result<std::string> own = x.dos.own_path();
    if (own.ok() && !own.value.empty()) {
      path = std::move(own.value);
      return;
    }
  }
  path = x.OWNNAME;
}

void EXPANDARCHIVE(Expander& x) {
  const auto paragraphs = static_cast<std::uint16_t>((decoders::STATESIZE() + 15u) / 16u);
  const dos::Result<dos::Segment> state = x.dos.allocate(paragraphs);
  if (!state.ok()) {
    NOMEMORY(x);
    return;
  }
  x.STATEBLOCK = x.dos.memory(state.value);
  x.INBUF = ALLOCBUFFER(x, 2, x.INSIZE);
  if (x.INBUF == nullptr) return;
  x.OUTBUF = ALLOCBUFFER(x, 1, x.OUTSIZE);
  if (x.OUTBUF == nullptr) return;

  std::string path;
  FINDSELF(x, path);
  const HandleOrFail first = OPENREAD(x, path.c_str());
  if (first == kFailed) return;
  x.ENTRYHANDLE = static_cast<dos::Handle>(first);
  SEEKTO(x, x.ENTRYHANDLE, x.ARCOFFSET);
  PREWALK(x);
  if (x.QUITNOW) return;

  const HandleOrFail second = OPENREAD(x, path.c_str());
  if (second == kFailed) return;
  x.ENTRYHANDLE = static_cast<dos::Handle>(second);
  WALKMEMBERS(x);
}

std::uint8_t RUNEXPANDER(Expander& x) {
  x.OVERWRITE = false;
  x.USEPATHS = false;
  x.NOPAUSE = false;
  x.SHOWHELP = false;
  const std::string tail = x.dos.command_tail();
  PARSECOMMANDLINE(x, tail.c_str());
  x.dos.resize(x.dos.program_segment(), kProgramParagraphs);
  x.SEVERITY = 0;
  if (x.SHOWHELP) {
    PRINTUSAGE(x);
    return 0;
  }
  if (x.OUTDIRTOOLONG) {
    PRINTLN(x, "Output directory name too long");
    x.SEVERITY = kSevDos;
    return x.SEVERITY;
  }
  if (x.OUTDIRUNMAPPED) {
    PRINTLN(x, "Output directory on no drive (DOSDRIVES maps folders to drives)");
    x.SEVERITY = kSevDos;
    return x.SEVERITY;
  }
  EXPANDARCHIVE(x);
  if (x.QUITNOW) return x.NOANSWER ? kSevCrc : 0;
  return x.SEVERITY;
}

}  // namespace expander
