/*
 * Turns video memory into text, row by row. The glyphs come from each cell's first byte and the
 * colour digits from the attribute byte after it. Memory is read as it stands, so a drawn mouse
 * pointer appears too.
 */
#include "host/console/screen_dump.h"

#include "host/console/video.h"
#include "host/cp437/cp437.h"

namespace console {
namespace {

// 25 lines of 80 hex digits, one for the four bits of each cell's attribute
// that lie `shift` bits up.
std::string nibble_dump(int shift) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::uint8_t* cells = video::screen();
  std::string dump;
  dump.reserve(static_cast<std::size_t>(video::kRows) * (video::kColumns + 1));
  for (int row = 0; row < video::kRows; ++row) {
    for (int column = 0; column < video::kColumns; ++column) {
      // Attribute 1Fh gives 'F' with shift 0 and '1' with shift 4.
      dump += kHex[(cells[video::offset(column, row) + 1] >> shift) & 0x0F];
    }
    dump += '\n';
  }
  return dump;
}

}  // namespace

std::string text_row(int row) {
  const std::uint8_t* cells = video::screen();
  std::string line;
  for (int column = 0; column < video::kColumns; ++column) {
    // A glyph may take several bytes, so a byte index into the line is not a column number.
    cp437::append_utf8(cells[video::offset(column, row)], line);
  }
  return line;
}

std::string text_dump() {
  std::string dump;
  for (int row = 0; row < video::kRows; ++row) dump += text_row(row) + '\n';
  return dump;
}

std::string foreground_dump() { return nibble_dump(0); }

std::string background_dump() { return nibble_dump(4); }

}  // namespace console
