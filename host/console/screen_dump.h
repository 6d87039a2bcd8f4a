// Readable dumps of the 80 × 25 screen for golden comparisons: the
// characters as UTF-8 text, and separately the attributes, one row per line,
// so that a screen change shows in a diff.
#pragma once

#include <string>

namespace console {

// 25 lines of 80 glyphs (UTF-8), each ended by '\n'.
std::string text_dump();

// 25 lines of 80 attributes as two hex digits each (160 characters, upper
// case), each ended by '\n'.  Column c of the text dump is at characters
// 2c, 2c + 1 here.
std::string attribute_dump();

// One row of the text dump without its line end, for single-line checks
// (zero-based row).
std::string text_row(int row);

}  // namespace console
