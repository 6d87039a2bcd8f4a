// MENU: a framed list of up to sixteen items with a highlight bar, hot keys
// and mouse clicks.  The window stays open on return; the caller closes it.
#include <algorithm>

#include "cimenus/cimenus.h"
#include "host/console/console.h"

namespace cimenus {
namespace {

// Lays out the items, opens a window sized to fit them and runs a key loop until one is chosen.
// The hot keys are taken from the raw text first, then letter case is settled, and the items are
// padded once the width is known. MenuState holds the text, hot keys and colours that the drawing
// methods share. In the loop, a choice by key or click becomes a carriage return (13) in KP1 with
// the item number in c, so there is one way out.
constexpr char kHotMarker = static_cast<char>(170);  // the next character is the hot key
constexpr char kKeepCase = '@';                      // the next character keeps its case

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

struct MenuState {
  // Index 0 stays unused so that item numbers serve as indices; NOE can therefore be at most 16.
  std::array<std::string, 17> OPTIONS;  // 1 to 16
  std::array<char, 17> HOTKEYS{};
  byte FC = 0, HC = 0, BC = 0;

  // Draws item NUMBER from the cursor in the normal colours.
  void DISPLAYITEM(byte NUMBER) const {
    const std::string& item = OPTIONS[NUMBER];
    const std::size_t m = item.find(kHotMarker);
    if (m != std::string::npos) {
      console::TEXTCOLOR(FC);
      TDISPLAY(item.substr(0, m));
      console::TEXTCOLOR(HC);
      // The hot character comes from HOTKEYS, as it stood before the case rules; m + 2 below skips
      // both it and its marker.
      TDISPLAY(std::string(1, HOTKEYS[NUMBER]));
      console::TEXTCOLOR(FC);
      if (m + 2 < item.size()) TDISPLAY(item.substr(m + 2));
    } else {
      console::TEXTCOLOR(HC);
      TDISPLAY(item.substr(0, 1));
      console::TEXTCOLOR(FC);
      if (item.size() > 1) TDISPLAY(item.substr(1, 99));
    }
  }

  void unhighlight(byte n) const {
    console::GOTOXY(1, static_cast<byte>(n + 1));
    console::TEXTBACKGROUND(BC);
    // The bar starts in column 1, one column left of the item, so this blank wipes its end.
    TDISPLAY(" ");
    DISPLAYITEM(n);
  }

  void highlight(byte n) const {
    console::GOTOXY(1, static_cast<byte>(n + 1));
    console::TEXTBACKGROUND(0);
    console::TEXTCOLOR(15);
    std::string shown = OPTIONS[n];
    const std::size_t m = shown.find(kHotMarker);
    if (m != std::string::npos) shown.erase(m, 1);
    TDISPLAY(" " + shown);
  }
};

// Drops every keep-case marker; the character that moves into a marker's
// place is not examined, so "@@" leaves one.
void remove_keep_case_markers(std::string& item) {
  for (std::size_t p = 0; p < item.size(); ++p) {
    if (item[p] == kKeepCase) item.erase(p, 1);
  }
}

}  // namespace

byte MENU(const std::string& TITLE, const MenuItems& CS, const std::string& HELP,
          byte NOE, byte XP, byte YP, byte BC, byte FC, byte OC, byte HC, byte FIRST) {
  MenuState s;
  s.FC = FC;
  s.HC = HC;
  s.BC = BC;

  const std::string title = " " + TITLE + " ";
  for (int i = 1; i <= 16; ++i) s.OPTIONS[i] = CS[i - 1];
  std::size_t MAXEL = title.size();
  char LAST = ' ';
  for (byte i = 1; i <= NOE; ++i) {
    std::string& item = s.OPTIONS[i];
    const std::size_t marker = item.find(kHotMarker);
    // MENU compares this with an upper-cased key, so a letter must be given as a capital to be
    // chosen.
    s.HOTKEYS[i] = (marker != std::string::npos && marker + 1 < item.size()) ? item[marker + 1]
                   : item.empty()                                           ? ' '
                                                                            : item[0];
    MAXEL = std::max(MAXEL, item.size());
    if (!item.empty()) item[0] = upper(item[0]);
    for (std::size_t p = 1; p < item.size(); ++p) {
      // In a first item "ABC@D", B and C are lowered but D, right after the marker, keeps its
      // case; with the marker removed the item reads "AbcD".
      if (LAST != kKeepCase && LAST != kHotMarker) item[p] = lower(item[p]);
      LAST = item[p];
    }
    remove_keep_case_markers(item);
  }
  MAXEL += 2;

  HELPUP(HELP);
  // The title "Which drive?" gives 12 + 2 + 2 = 16, so a menu at column 52 reaches column 68. Six
  // items from row 13 end at row 20, with a blank row above and below them.
  OPENWINDOW(title, XP, YP, static_cast<byte>(XP + MAXEL), static_cast<byte>(YP + NOE + 1), BC,
             FC, OC);
  console::TEXTBACKGROUND(BC);
  for (byte i = 1; i <= NOE; ++i) {
    // The trailing blanks let the bar run across the menu instead of stopping at the text.
    if (s.OPTIONS[i].size() < MAXEL) s.OPTIONS[i].append(MAXEL - s.OPTIONS[i].size(), ' ');
  }
  for (byte i = 1; i <= NOE; ++i) {
    console::GOTOXY(2, static_cast<byte>(i + 1));
    s.DISPLAYITEM(i);
  }

  byte c = FIRST;
  char KP1 = 0;
  do {
    s.highlight(c);
    KP1 = upper(GET_KEY());
    // The console window is the menu's interior; the frame counts as outside.
    const std::int32_t left = console::WINDMIN & 0xFF, top = console::WINDMIN >> 8;
    const std::int32_t right = console::WINDMAX & 0xFF, bottom = console::WINDMAX >> 8;

    const bool outside = MOUSEX < left || MOUSEX > right || MOUSEY < top || MOUSEY > bottom;
    // Cancelling returns the last item's number, so that item should be the one that means cancel.
    // With FUNCKEY set, 27 would be a scan code and not Escape.
    if ((BUTTONS == 1 && outside) || BUTTONS == 2 || (KP1 == 27 && !FUNCKEY)) {
      KP1 = 13;
      s.unhighlight(c);
      c = NOE;
    }
    // The strict comparisons leave out the interior's first and last columns.
    if (BUTTONS == 1 && MOUSEX > left && MOUSEX < right) {
      // Item i lies on row top + i: with top 12, a click on row 16 picks item 4.
      const std::int32_t CLICKCHOICE = MOUSEY - top;
      if (CLICKCHOICE >= 1 && CLICKCHOICE <= NOE) {
        KP1 = 13;
        s.unhighlight(c);
        c = static_cast<byte>(CLICKCHOICE);
      }
    }
    if (FUNCKEY) {
      // 72 and 80 are Up and Down, which wrap at the ends; 73 and 81 are Page Up and Page Down.
      switch (static_cast<byte>(KP1)) {
        case 72:
          s.unhighlight(c);
          c = (c == 1) ? NOE : static_cast<byte>(c - 1);
          break;
        case 80:
          s.unhighlight(c);
          c = (c == NOE) ? 1 : static_cast<byte>(c + 1);
          break;
        case 73:
          s.unhighlight(c);
          c = 1;
          break;
        case 81:
          s.unhighlight(c);
          c = NOE;
          break;
        default:
          break;
      }
      // Left (75) and Right (77) leave a second-level menu with the same result as Escape.
      if ((KP1 == 75 || KP1 == 77) && MENUDEPTH == 2) {
        c = NOE;
        KP1 = 13;
        FUNCKEY = false;
      }
    }
    if (!FUNCKEY) {
      s.unhighlight(c);
      for (byte j = 1; j <= NOE; ++j) {
        // The first match wins, because KP1 is 13 from then on: "c" picks "C:" and not a later
        // "Cancel".
        if (s.HOTKEYS[j] == KP1) {
          c = j;
          KP1 = 13;
        }
      }
    }
  } while (KP1 != 13);

  s.highlight(c);
  CURSORGO();
  return c;
}

}  // namespace cimenus
