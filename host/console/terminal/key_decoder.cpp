#include "host/console/terminal/key_decoder.h"

#include <array>

#include "host/console/terminal/curses_api.h"
#include "host/cp437/cp437.h"

namespace console::terminal {
namespace {

using namespace bios::scan;

constexpr bios::Key extended(std::uint8_t scan) { return bios::Key{0, scan}; }

// Modified keys that terminfo names as extended capabilities.
struct NamedKey {
  const char* capability;
  std::uint8_t scan;
};
constexpr NamedKey kModifiedKeys[] = {
    {"kLFT5", kCtrlLeft},
    {"kRIT5", kCtrlRight},
    {"kPRV5", kCtrlPgUp},
    {"kNXT5", kCtrlPgDn},
};

// What common terminals send for the keys the programs act on.  A terminal
// does not always send what its description says: the cursor keys come in
// their normal form where the keypad mode was not taken up, and Home, End
// and the function keys differ between the xterm, rxvt, Linux console and
// VT220 families, which share descriptions in practice (TERM=xterm in a
// terminal of another family).  Each sequence the description does not bind
// is bound here too.
struct KnownSequence {
  const char* sequence;
  bios::Key key;
};
constexpr KnownSequence kKnownSequences[] = {
    {"\033[A", extended(kUp)},      {"\033[B", extended(kDown)},    {"\033[C", extended(kRight)},
    {"\033[D", extended(kLeft)},    {"\033OA", extended(kUp)},      {"\033OB", extended(kDown)},
    {"\033OC", extended(kRight)},   {"\033OD", extended(kLeft)},    {"\033[H", extended(kHome)},
    {"\033[F", extended(kEnd)},     {"\033OH", extended(kHome)},    {"\033OF", extended(kEnd)},
    {"\033[1~", extended(kHome)},   {"\033[4~", extended(kEnd)},    {"\033[7~", extended(kHome)},
    {"\033[8~", extended(kEnd)},    {"\033[2~", extended(kInsert)}, {"\033[3~", extended(kDelete)},
    {"\033[5~", extended(kPgUp)},   {"\033[6~", extended(kPgDn)},   {"\033OP", extended(kF1)},
    {"\033OQ", extended(kF1 + 1)},  {"\033OR", extended(kF1 + 2)},  {"\033OS", extended(kF1 + 3)},
    {"\033[11~", extended(kF1)},    {"\033[12~", extended(kF1 + 1)}, {"\033[13~", extended(kF1 + 2)},
    {"\033[14~", extended(kF1 + 3)}, {"\033[[A", extended(kF1)},    {"\033[[B", extended(kF1 + 1)},
    {"\033[[C", extended(kF1 + 2)}, {"\033[[D", extended(kF1 + 3)}, {"\033[[E", extended(kF1 + 4)},
    {"\033[15~", extended(kF1 + 4)}, {"\033[17~", extended(kF1 + 5)}, {"\033[18~", extended(kF1 + 6)},
    {"\033[19~", extended(kF1 + 7)}, {"\033[20~", extended(kF1 + 8)}, {"\033[21~", extended(kF10)},
    {"\033[1;2P", extended(kShiftF1)}, {"\033O2P", extended(kShiftF1)},
    {"\033[1;5D", extended(kCtrlLeft)}, {"\033[1;5C", extended(kCtrlRight)},
    {"\033[5;5~", extended(kCtrlPgUp)}, {"\033[6;5~", extended(kCtrlPgDn)},
    {"\033Od", extended(kCtrlLeft)},  {"\033Oc", extended(kCtrlRight)},  // rxvt
    {"\033[5^", extended(kCtrlPgUp)}, {"\033[6^", extended(kCtrlPgDn)},
};

// Scan codes of the letter keys, for Ctrl+letter (characters 1 to 26).
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Key codes of our own, for the mouse report's start and (counting up from
// it) for the sequences bound here: far above the codes ncurses hands out to
// a description's extended keys, which count up from KEY_MAX.
constexpr int kMouseStartCode = 0x7000;

}  // namespace

std::optional<std::uint8_t> cp437_from_unicode(char32_t u) {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = cp437::to_unicode(static_cast<std::uint8_t>(c));
    return t;
  }();
  if (u >= 0x20 && u < 0x7F) return static_cast<std::uint8_t>(u);
  for (int c = 0x80; c < 256; ++c) {
    if (table[static_cast<std::size_t>(c)] == u) return static_cast<std::uint8_t>(c);
  }
  return std::nullopt;
}

KeyDecoder::KeyDecoder() {
  codes_ = {
      {KEY_UP, extended(kUp)},         {KEY_DOWN, extended(kDown)},       {KEY_LEFT, extended(kLeft)},
      {KEY_RIGHT, extended(kRight)},   {KEY_HOME, extended(kHome)},       {KEY_END, extended(kEnd)},
      {KEY_PPAGE, extended(kPgUp)},    {KEY_NPAGE, extended(kPgDn)},      {KEY_IC, extended(kInsert)},
      {KEY_DC, extended(kDelete)},     {KEY_A1, extended(kHome)},         {KEY_A3, extended(kPgUp)},
      {KEY_B2, extended(kKeypad5)},          {KEY_C1, extended(kEnd)},          {KEY_C3, extended(kPgDn)},
      {KEY_BTAB, extended(kTab)},      {KEY_BACKSPACE, {8, kBackspace}},  {KEY_ENTER, {13, kEnter}},
      {KEY_F(11), extended(kF11)},     {KEY_F(12), extended(kF12)},
      // xterm and tmux send Shift+F1 as F13.
      {KEY_F(13), extended(kShiftF1)},
  };
  for (int n = 1; n <= 10; ++n) codes_[KEY_F(n)] = extended(static_cast<std::uint8_t>(kF1 + n - 1));

  for (const NamedKey& modified : kModifiedKeys) {
    const char* sequence = capability(modified.capability);
    if (sequence == nullptr) continue;
    const int code = key_defined(sequence);
    if (code > 0) codes_[code] = extended(modified.scan);
  }
  int next_own_code = kMouseStartCode + 1;
  for (const KnownSequence& known : kKnownSequences) {
    const int code = key_defined(known.sequence);
    if (code > 0) {
      // Bound by the description: a key ncurses names (KEY_UP) keeps its
      // meaning from the table above; a code of the description's own
      // extended keys gets this one.
      codes_.try_emplace(code, known.key);
    } else if (code == 0) {
      define_key(known.sequence, next_own_code);
      codes_[next_own_code++] = known.key;
    }
  }

  // The mouse report is read here rather than by ncurses, in the SGR form
  // whatever form the description names: drop the description's binding and
  // bind the SGR start.
  if (const char* kmous = capability("kmous")) define_key(kmous, 0);
  define_key("\033[<", kMouseStartCode);
  mouse_start_ = kMouseStartCode;
}

DecodedKey KeyDecoder::decode(int status, unsigned code) const {
  using Kind = DecodedKey::Kind;
  if (status == KEY_CODE_YES) {
    const int key_code = static_cast<int>(code);
    if (key_code == mouse_start_) return {Kind::kMouseStart, {}};
    if (key_code == KEY_RESIZE) return {Kind::kResize, {}};
    const auto found = codes_.find(key_code);
    if (found == codes_.end()) return {};
    return {Kind::kKey, found->second};
  }
  if (status != OK) return {};
  switch (code) {
    case 3: return {Kind::kBreak, {}};
    case 8:
    case 127: return {Kind::kKey, {8, kBackspace}};
    case 9: return {Kind::kKey, {9, kTab}};
    case 10:
    case 13: return {Kind::kKey, {13, kEnter}};
    case 27: return {Kind::kKey, {27, kEscape}};
    default: break;
  }
  if (code >= 1 && code <= 26) {
    return {Kind::kKey, {static_cast<std::uint8_t>(code), kLetterScan[code - 1]}};
  }
  if (const auto byte = cp437_from_unicode(static_cast<char32_t>(code))) {
    return {Kind::kKey, {*byte, 0}};
  }
  return {};
}

}  // namespace console::terminal
