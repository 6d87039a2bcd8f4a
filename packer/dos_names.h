// Member and folder names: DOS 8.3 names in upper case, as they are or made
// from a longer name the way DOS made short names.
#pragma once

#include <map>
#include <string>

namespace packer {

// Why base is no 8.3 name ("more than 3 characters after the dot", ...), or
// nullptr when it is one: an empty stem, more than 8 characters before the
// dot or 3 after it, a second dot, or a character that DOS does not take in
// names (blanks, controls, "*+,/:;<=>?[\]| and bytes above 7Fh, whose host
// encoding DOS would not share).
const char* dos_name_fault(const std::string& base);

// base, which fits 8.3, as its DOS name: upper case, a trailing dot gone.
std::string dos_form(const std::string& base);

// The 8.3 name of a host file's base name, in upper case.  Throws, naming
// the file and what is wrong, when it cannot be one.  what names the kind
// of thing in the message ("file", "folder").
std::string dos_name_of(const std::string& host_path, const char* what = "file");

// The n-th short name made from a long one: upper case; blanks and dots of
// the stem left out and the characters DOS does not take as "_"; the stem
// cut to leave room for "~n" within 8 characters (six plus "~1" to "~9");
// the extension, after the last dot, cut to 3.
std::string short_name(const std::string& base, unsigned n);

// The names given within one archive folder, compared without regard to
// case.  Each host entry keeps the name it was first given.
class FolderNames {
 public:
  // The name of the entry known as key, whose host name is base.  A name
  // that fits and is free is taken as it is; otherwise, when make_names is
  // set, the first free short name; otherwise the name as it would be
  // (upper case), which the caller reports.  made is set when a short name
  // was made.
  std::string give(const std::string& key, const std::string& base, bool make_names, bool& made);

 private:
  std::map<std::string, std::string> taken_;  // name -> key of the entry that has it
  std::map<std::string, std::string> given_;  // key -> name
};

}  // namespace packer
