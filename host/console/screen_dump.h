// Readable dumps of the 80 × 25 screen for golden comparisons: the
// characters as UTF-8 text, and the attributes as two grids of the same
// shape, one hex digit a cell for the foreground and one for the background,
// so that a diff points at the row and column of a change in each.
#pragma once

#include <string>

namespace console {

// 25 lines of 80 glyphs (UTF-8), each ended by '\n'.
std::string text_dump();

// 25 lines of 80 hex digits (upper case), each ended by '\n': a cell's
// foreground colour, the attribute's low four bits.  Column c of the text
// dump is character c here.
std::string foreground_dump();

// The same for a cell's background, the attribute's high four bits (8 and
// above: blinking on background 0 to 7).
std::string background_dump();

// One row of the text dump without its line end, for single-line checks
// (zero-based row).
std::string text_row(int row);

}  // namespace console
