// Console and open services shared by the whole expander.
#include "expander/expander.h"

namespace expander {
namespace {

// The texts of the DOS errors that have one, each behind its code's byte
// and ended by a NUL, in one text without a table of pointers: the code 0
// ends them and serves every other code.
constexpr char kErrorTexts[] =
    "\x0F" "Invalid drive\0"             // 15
    "\x64" "Disk read error\0"           // 100
    "\x65" "Disk full or write error\0"  // 101
    "\x00" "Disk Error";

}  // namespace

void PRINTSTR(Expander& x, const char* text) {
  for (; *text != '\0'; ++text) x.dos.put_char(static_cast<std::uint8_t>(*text));
}

void PRINTLN(Expander& x, const char* text) {
  PRINTSTR(x, text);
  PRINTSTR(x, "\r\n");
}

void PRINTNUM(Expander& x, std::uint32_t value) {
  char digits[11];
  char* p = digits + sizeof digits;
  *--p = '\0';
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  PRINTSTR(x, p);
}

// The end of standard input (or a read that fails) counts as no: with nobody
// to answer, an existing file is left alone and the expansion does not go on
// past the archive comment.  As nobody said no, the run does not count as
// sound: a script that gave no input must not take it for success.
bool ASKYESNO(Expander& x) {
  PRINTSTR(x, " [Y/N]:");
  bool yes = false;
  for (;;) {
    const dos::Result<std::uint8_t> key = x.dos.get_char_echo();
    if (!key.ok()) {
      PRINTSTR(x, " no answer, taken as N");
      x.NOANSWER = true;
      if (x.SEVERITY < kSevCrc) x.SEVERITY = kSevCrc;
      break;
    }
    if (key.value == 'Y' || key.value == 'y') {
      yes = true;
      break;
    }
    if (key.value == 'N' || key.value == 'n') break;
  }
  PRINTSTR(x, "\r\n");
  return yes;
}

void REPORTERROR(Expander& x, std::uint16_t code) {
  x.SEVERITY = kSevDos;
  const auto low = static_cast<std::uint8_t>(code);
  const char* row = kErrorTexts;
  while (*row != '\0' && static_cast<std::uint8_t>(*row) != low) {
    while (*row != '\0') ++row;
    ++row;
  }
  PRINTLN(x, row + 1);
}

void NOMEMORY(Expander& x) {
  PRINTLN(x, "Insufficient Memory");
  if (x.SEVERITY < kSevMemory) x.SEVERITY = kSevMemory;
}

HandleOrFail CHECKOPEN(Expander& x, dos::Result<dos::Handle> result, const char* name) {
  if (result.ok()) return result.value;
  if (result.error >= 1 && result.error <= 5) {
    PRINTSTR(x, "Could not open ");
    PRINTLN(x, name);
  } else {
    REPORTERROR(x, result.error);
  }
  return kFailed;
}

HandleOrFail OPENREAD(Expander& x, const char* name) {
  return CHECKOPEN(x, x.dos.open(name, 0), name);
}

}  // namespace expander
