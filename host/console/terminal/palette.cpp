/*
 * Turns a PC attribute byte (foreground in bits 0-3, background in 4-6, blink in 7) into terminal
 * colours. The constructor settles once between sixteen colours, eight with bold for the bright
 * ones, and none. look() and sequence() branch on that same choice, so both forms of output agree.
 */
#include "host/console/terminal/palette.h"

#include "host/console/terminal/terminfo.h"

namespace console::terminal {

Palette::Palette() {
  colours_ = has_colors() && start_color() == OK;
  if (!colours_) return;
  // Pair 0 is ncurses' own default, so numbering starts at 1. The highest pair is 1 + 7 * 16 + 15
  // = 128 with sixteen foregrounds and 1 + 7 * 8 + 7 = 64 with eight; COLOR_PAIRS must exceed it.
  sixteen_ = COLORS >= 16 && COLOR_PAIRS > 128;
  if (!sixteen_ && COLOR_PAIRS <= 64) {
    colours_ = false;
    return;
  }
  const int foregrounds = sixteen_ ? 16 : 8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      init_pair(static_cast<short>(1 + background * foregrounds + foreground), terminal_colour(foreground),
                terminal_colour(background));
    }
  }
}

Palette::Look Palette::look(std::uint8_t attribute) const {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  Look result;
  if (attribute & 0x80) result.attributes |= A_BLINK;
  if (!colours_) {
    if (background != 0) result.attributes |= A_REVERSE;
    if (foreground & 8) result.attributes |= A_BOLD;
    return result;
  }
  if (sixteen_) {
    // Must match the constructor's numbering: 0x1E gives 1 + 16 + 14 = 31 here, or 1 + 8 + 6 = 15
    // plus bold below.
    result.pair = static_cast<short>(1 + background * 16 + foreground);
  } else {
    result.pair = static_cast<short>(1 + background * 8 + (foreground & 7));
    if (foreground & 8) result.attributes |= A_BOLD;
  }
  return result;
}

std::string Palette::sequence(std::uint8_t attribute) const {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string text = reset();
  if (attribute & 0x80) text += terminfo_text("blink");
  if (!colours_) {
    if (background != 0) text += terminfo_text("rev");
    if (foreground & 8) text += terminfo_text("bold");
    return text;
  }
  if (sixteen_) {
    text += terminfo_text("setaf", terminal_colour(foreground));
  } else {
    if (foreground & 8) text += terminfo_text("bold");
    text += terminfo_text("setaf", terminal_colour(foreground & 7));
  }
  text += terminfo_text("setab", terminal_colour(background));
  return text;
}

std::string Palette::reset() const { return terminfo_text("sgr0"); }

}  // namespace console::terminal
