// Member, folder and own names: DOS 8.3 names in upper case.
#pragma once

#include <string>

namespace packer {

// The 8.3 name of a host file's base name, in upper case.  Throws, naming
// the file and what is wrong, when it cannot be one: an empty stem, more than
// 8 characters before the dot or 3 after it, a second dot, or a character
// that DOS does not take in names (blanks, controls, "*+,/:;<=>?[\]| and
// bytes above 7Fh, whose host encoding DOS would not share).  what names the
// kind of thing in the message ("file", "folder").
std::string dos_name_of(const std::string& host_path, const char* what = "file");

}  // namespace packer
