// GETIN: the one-line field editor.  The text lives in FIELDS so that a
// caller can pre-fill a field and read the result back; the field's kind
// decides which characters it takes, and the key that ends the edit becomes
// the result code.
#include "cimenus/cimenus.h"
#include "host/console/console.h"

namespace cimenus {

std::array<std::string, 16> FIELDS;
// Zero-based offset into the text, kept between GETIN calls so one field can tell the next where
// to start. 255 stands for the end, since GETIN cuts it to the text's length on entry.
byte CURSOR_X = 0;
// Cleared on each key, so after GETIN returns it speaks only for the key that ended the edit.
WHATTODO OTHERACTION = DONOTATHING;
std::uint16_t DUMMY = 0;

namespace {

constexpr char kCentredDot = static_cast<char>(250);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters after which a full stop is a decimal point.
bool starts_number(char c) {
  switch (c) {
    case ' ': case '(': case ')': case '*': case '+': case '-': case '/':
      return true;
    default:
      return is_digit(c);
  }
}

// ISTR matters only to FILENAME, which takes one full stop, and a colon only before any colon or
// stop. NUMBERS and MIXED take the centred dot but not a plain stop, so a stop typed after a
// letter is refused there.
bool accepted(byte DESIG, char c, const std::string& ISTR) {
  const bool number = c == '-' || is_digit(c) || c == kCentredDot;
  const bool letter = is_letter(c) || c == ' ';
  switch (DESIG) {
    case NUMBERS:
      return number;
    case LETTERS:
      return letter;
    case MIXED:
      return number || letter;
    case FILENAME:
      switch (static_cast<byte>(c)) {
        case 33: case 36: case 38: case 39: case 40: case 41: case 45: case 64:
        case 94: case 95: case 96: case 123: case 125: case 126: case '\\':
          return true;
        case ':':
          return ISTR.find_first_of(":.") == std::string::npos;
        case '.':
          return ISTR.find('.') == std::string::npos;
        default:
          return is_letter(c) || is_digit(c);
      }
    case ANY:
      return static_cast<byte>(c) >= 32;
    default:  // NONE
      return false;
  }
}

bool insert_mode() { return (FLAGSTATE & 0x80) != 0; }

void place_cursor(byte XPOS, byte YPOS) {
  console::GOTOXY(static_cast<byte>(XPOS + CURSOR_X), YPOS);
}

// Keys that move within the field and do not end the edit.
bool stays_in_field(byte scan) {
  // Left and Right at an edge of the text are turned into 72 and 80 before this test, so they do
  // end the edit.
  switch (scan) {
    case 75: case 77: case 71: case 79: case 82: case 115: case 116:
      return true;
    default:
      return false;
  }
}

void trim_blanks(std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) {
    s.clear();
    return;
  }
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

void ENPOINT(std::string& INSTR) {
  if (INSTR.find('.') == std::string::npos) return;
  // Starting from a digit makes a leading stop count as a decimal point: in ".5 A.B" the first
  // stop is changed, while the one after A stays.
  char LASTCHAR = '1';
  for (char& c : INSTR) {
    if (c == '.' && starts_number(LASTCHAR)) c = kCentredDot;
    LASTCHAR = c;
  }
}

void DEPOINT(std::string& INSTR) {
  for (char& c : INSTR) {
    if (c == kCentredDot) c = '.';
  }
}

void ADDISTR(std::string& ISTR, char NEWCHAR, std::uint16_t XPOS, std::uint16_t YPOS,
             byte& INDEX) {
  // Overwriting skips the character under the cursor. With "ABCD", INDEX 1 and X, insert mode
  // gives "AXBCD" and overwriting "AXCD". INDEX must not exceed the text's length, or substr
  // throws.
  const std::size_t rest = insert_mode() ? INDEX : INDEX + 1u;
  std::string next = ISTR.substr(0, INDEX);
  next += NEWCHAR;
  if (rest < ISTR.size()) next += ISTR.substr(rest);
  ISTR = next;
  ++INDEX;
  TDISPLAYAT(static_cast<byte>(XPOS), static_cast<byte>(YPOS), ISTR);
  console::GOTOXY(static_cast<byte>(XPOS + INDEX), static_cast<byte>(YPOS));
}

byte GETIN(byte XPOS, byte YPOS, byte FIELDNO, byte LEN, byte DESIG, bool UPLO) {
  std::string& field = FIELDS[FIELDNO];
  if (DESIG != FILENAME) ENPOINT(field);
  bool CHANGE = DESIG == ANY;
  std::string ISTR = field.substr(0, std::min<std::size_t>(LEN, 100));
  if (CURSOR_X > ISTR.size()) CURSOR_X = static_cast<byte>(ISTR.size());
  TDISPLAYAT(XPOS, YPOS, ISTR);
  place_cursor(XPOS, YPOS);

  for (;;) {
    CURSOR = true;
    KP = GET_KEY();
    CURSOR = false;
    const char LASTKEY = CURSOR_X == 0 ? '0' : ISTR[CURSOR_X - 1];
    if (DESIG != FILENAME && !FUNCKEY && KP == '.' && starts_number(LASTKEY)) KP = kCentredDot;
    OTHERACTION = DONOTATHING;

    const auto length = static_cast<byte>(ISTR.size());
    if (FUNCKEY) {
      switch (static_cast<byte>(KP)) {
        case 77:  // Right
          if (CURSOR_X == length) {
            // Leaving on the right acts as Down, and the zero offset starts the next field at its
            // first character.
            KP = 80;
            CURSOR_X = 0;
            OTHERACTION = TOSTART;
          } else {
            ++CURSOR_X;
          }
          break;
        case 75:  // Left
          if (CURSOR_X == 0) {
            KP = 72;
            CURSOR_X = 255;
            OTHERACTION = TOEND;
          } else {
            --CURSOR_X;
          }
          break;
        case 79:  // End
          CURSOR_X = length;
          break;
        case 71:  // Home
          CURSOR_X = 0;
          break;
        default:
          break;
      }
    }
    place_cursor(XPOS, YPOS);
    if (UPLO && !FUNCKEY && KP >= 'a' && KP <= 'z') KP = static_cast<char>(KP - 32);

    // The first printable key replaces the text that was there.
    if (!CHANGE && !FUNCKEY && static_cast<byte>(KP) >= 32) {
      // Only the first key can do this: moving the cursor first sets CHANGE and keeps the old
      // text, and ANY fields start with it set.
      ISTR.clear();
      TDISPLAYAT(XPOS, YPOS, STRN(LEN, ' '));
      console::GOTOXY(XPOS, YPOS);
      CURSOR_X = 0;
    }
    CHANGE = true;

    if (FUNCKEY && KP == 83 && CURSOR_X < ISTR.size()) {  // Delete inside the text
      ISTR.erase(CURSOR_X, 1);
      TDISPLAYAT(XPOS, YPOS, ISTR + " ");
      place_cursor(XPOS, YPOS);
      // 7 is a character no field kind accepts, so the handled key neither inserts anything nor
      // ends the edit. Delete at the end of the text stays 83 and leaves with PRESSEDDELETE.
      KP = 7;
      FUNCKEY = false;
    }
    if (KP == 8 && CURSOR_X > 0) {  // Backspace
      ISTR.erase(CURSOR_X - 1u, 1);
      --CURSOR_X;
      TDISPLAYAT(XPOS, YPOS, ISTR + " ");
      place_cursor(XPOS, YPOS);
      KP = 7;
    }
    // Inserting lengthens the text, so its length is the limit; overwriting is limited by the
    // cursor. With LEN 5 and five characters, overwriting still works at offset 4 but not at 5.
    const bool room = insert_mode() ? ISTR.size() < LEN : CURSOR_X < LEN;
    if (room && !FUNCKEY && accepted(DESIG, KP, ISTR)) ADDISTR(ISTR, KP, XPOS, YPOS, CURSOR_X);

    if ((FUNCKEY && !stays_in_field(static_cast<byte>(KP))) || KP == 13 || KP == 27 ||
        BUTTONS != 0 || (KP == 8 && DESIG == ANY && ISTR.empty())) {
      break;
    }
  }

  trim_blanks(ISTR);
  // The text is stored whichever key ended the edit, Escape included; Escape gives result 0.
  field = ISTR;
  byte result = KP == 13 ? RETURN : 0;
  if (KP == 8) result = BACK;
  if (FUNCKEY) {
    switch (static_cast<byte>(KP)) {
      case 72: result = UP; break;
      case 80: result = DOWN; break;
      case 75: result = LEFTM; break;
      case 77: result = RIGHTM; break;
      case 83: result = PRESSEDDELETE; break;
      case 73: case 132: result = HOME; break;
      case 81: case 118: result = ENND; break;
      default: break;
    }
  }
  // Undoes ENPOINT and the dots typed during the edit, so the caller reads plain full stops.
  if (DESIG != FILENAME) DEPOINT(field);
  return result;
}

}  // namespace cimenus
