// A small program on the emulated console, to try the terminal back end by
// hand and to drive it from the terminal test: it shows each key as its
// character and scan code, each mouse poll, and the keyboard flag byte.
//
// Keys: Escape ends normally with a closing report; "e" ends with exit code
// 1; "c" runs a child program whose output scrolls as plain text, then ends;
// "s" crashes (SIGSEGV); "p" parks the cursor off the screen, "g" puts it at
// column 10, row 12.  Ctrl-C ends with exit code 255 (CHECKBREAK is on).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/console/bios.h"
#include "host/console/console.h"
#include "host/console/mouse.h"
#include "host/console/terminal.h"
#include "host/console/video.h"

namespace {

void put(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  std::uint8_t* cells = video::screen();
  cells[video::offset(column, row)] = character;
  cells[video::offset(column, row) + 1] = attribute;
}

void frame() {
  console::TEXTMODE(3);
  console::TEXTBACKGROUND(1);
  console::TEXTCOLOR(15);
  console::CLRSCR();
  for (int column = 1; column < 79; ++column) {
    put(column, 0, 0xCD, 0x1E);
    put(column, 24, 0xCD, 0x1E);
  }
  for (int row = 1; row < 24; ++row) {
    put(0, row, 0xBA, 0x1E);
    put(79, row, 0xBA, 0x1E);
  }
  put(0, 0, 0xC9, 0x1E);
  put(79, 0, 0xBB, 0x1E);
  put(0, 24, 0xC8, 0x1E);
  put(79, 24, 0xBC, 0x1E);  // the bottom-right cell, written without scrolling
  for (int column = 2; column < 78; ++column) put(column, 20, 0xB1, 0x32);
  console::GOTOXY(3, 2);
  console::write("Console demo \xFA box \xC4\xC5\xC4 shade \xB0\xB1\xB2 block \xDB\xDC\xDF");
  console::GOTOXY(3, 4);
  console::write("Esc: end   e: exit code 1   c: child program   s: crash");
  for (int colour = 0; colour < 16; ++colour) {
    console::TEXTATTR = static_cast<std::uint8_t>(colour | (colour == 0 ? 0x70 : 0x00));
    console::GOTOXY(3 + colour * 4, 6);
    console::write(" " + std::to_string(colour) + " ");
  }
  console::TEXTATTR = 0x1F;
}

void status(int row, const std::string& text) {
  console::GOTOXY(3, row);
  console::write(text + std::string(70 - text.size(), ' '));
}

void closing_report(const char* line) {
  mouse::hide();
  console::TEXTMODE(3);
  console::TEXTCOLOR(14);
  console::write_line("Console demo finished.");
  console::TEXTCOLOR(7);
  console::write_line(line);
}

}  // namespace

int main() {
  console::start_terminal();
  frame();
  const bool has_mouse = mouse::reset().ax != 0;
  if (has_mouse) mouse::show();
  console::CHECKBREAK = true;
  std::uint8_t last_flags = 0xFF;
  mouse::State last_mouse{0xFFFF, 0, 0};
  char line[80];
  for (;;) {
    const std::uint8_t flags = bios::shift_state();
    const mouse::State pointer = mouse::position();
    if (flags != last_flags || pointer.x != last_mouse.x || pointer.y != last_mouse.y ||
        pointer.buttons != last_mouse.buttons) {
      last_flags = flags;
      last_mouse = pointer;
      mouse::hide();
      std::snprintf(line, sizeof line, "flags=%02X mouse=%d,%d buttons=%d", flags, pointer.x / 8, pointer.y / 8,
                    pointer.buttons);
      status(10, line);
      mouse::show();
    }
    if (!console::key_waiting()) continue;
    std::uint8_t character = console::READKEY();
    std::uint8_t scan = 0;
    if (character == 0) scan = console::READKEY();
    mouse::hide();
    std::snprintf(line, sizeof line, "key char=%02X scan=%02X", character, scan);
    status(8, line);
    mouse::show();
    switch (character) {
      case 27:
        closing_report("Ended with Escape.");
        return 0;
      case 'e':
        closing_report("Ended with exit code 1.");
        std::exit(1);
      case 'c': {
        closing_report("Running a child program:");
        {
          console::ChildProgramScope child;
          if (std::system("printf 'child line 1\\nchild line 2\\n'") != 0) return 2;
        }
        console::write_line("Back from the child.");
        console::delay(100);
        return 0;
      }
      case 's':
        std::raise(SIGSEGV);
        return 3;
      case 'p':
        bios::set_cursor(82, 50);  // parked off the screen: hidden
        break;
      case 'g':
        console::GOTOXY(10, 12);
        break;
      default:
        break;
    }
  }
}
