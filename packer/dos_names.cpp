/*
 * Checks host names against the DOS 8.3 form and makes names that fit. One set of refused
 * characters serves both sides: the check rejects them, while the cleaning step replaces them or
 * leaves them out. A single path is either converted or refused with an exception; FolderNames
 * instead keeps state for one folder, so the order of its calls decides which entry gets a
 * contested name.
 */
#include "packer/dos_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "packer/shown_text.h"

namespace packer {
namespace {

// The dot is not in the set, as the callers treat it by position.
bool refused_character(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' || u >= 0x7F || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper case, blanks (and dots, when drop_dots) left out, refused characters as "_".
std::string cleaned(const std::string& part, bool drop_dots) {
  std::string out;
  for (char c : part) {
    if (c == ' ' || (drop_dots && c == '.')) continue;
    out.push_back(refused_character(c) ? '_' : upper(c));
  }
  return out;
}

}  // namespace

const char* dos_name_fault(const std::string& base) {
  if (base.empty()) return "an empty name";
  for (char c : base) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7F) return "it holds a blank, a control character or a non-ASCII character";
    if (refused_character(c)) return "it holds a character DOS does not take in names";
  }
  const std::size_t dot = base.find('.');
  if (dot == 0) return "it has nothing before the dot";
  if (dot != std::string::npos && base.find('.', dot + 1) != std::string::npos) return "it has more than one dot";
  const std::size_t stem = dot == std::string::npos ? base.size() : dot;
  if (stem > 8) return "more than 8 characters before the dot";
  if (dot != std::string::npos && base.size() - dot - 1 > 3) return "more than 3 characters after the dot";
  return nullptr;
}

std::string dos_form(const std::string& base) {
  std::string name = base;
  // dos_name_fault lets "README." pass, so the dot goes here and it compares equal to "README".
  if (!name.empty() && name.back() == '.') name.pop_back();  // a trailing dot means no extension
  for (char& c : name) c = upper(c);
  return name;
}

// For example, "Long File.text" with n = 1 is cleaned to LONGFILE and TEX, cut to LONGFI, and
// becomes LONGFI~1.TEX.
std::string short_name(const std::string& base, unsigned n) {
  std::string name = base;
  const std::size_t lead = name.find_first_not_of('.');
  name.erase(0, lead == std::string::npos ? name.size() : lead);  // ".profile" has no extension
  const std::size_t dot = name.find_last_of('.');
  std::string stem = cleaned(name.substr(0, dot), true);
  std::string extension = dot == std::string::npos ? "" : cleaned(name.substr(dot + 1), true).substr(0, 3);
  // A base of nothing but dots or blanks leaves no stem; "..." with n = 1 becomes "_~1".
  if (stem.empty()) stem.push_back('_');
  char tail[16];
  const auto tail_size = static_cast<std::size_t>(std::snprintf(tail, sizeof tail, "~%u", n));
  // A longer number takes room from the stem: ~10 leaves five characters. The limit of 7 keeps at
  // least one and stops the subtraction from wrapping.
  stem.resize(std::min(stem.size(), 8 - std::min<std::size_t>(tail_size, 7)));
  stem += tail;
  if (!extension.empty()) stem += "." + extension;
  return stem;
}

std::string dos_name_of(const std::string& host_path, const char* what) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const char* fault = dos_name_fault(base)) {
    throw std::runtime_error(shown_host(host_path) + ": this " + std::string(what) + "'s name \"" + shown_host(base) +
                             "\" does not fit a DOS 8.3 name (" + fault + "); rename it");
  }
  return dos_form(base);
}

std::string FolderNames::give(const std::string& key, const std::string& base, bool make_names, bool& made) {
  made = false;
  // A known key returns before made can be set, so made is true just on the call that made the
  // name.
  if (const auto it = given_.find(key); it != given_.end()) return it->second;
  const bool fits = dos_name_fault(base) == nullptr;
  std::string name = fits ? dos_form(base) : cleaned(base, false);
  if (!fits || taken_.count(name) != 0) {
    // Nothing is recorded on this path, so the name stays free and the key is judged afresh next
    // time.
    if (!make_names) return name;  // the caller reports it: a name that does not fit, or one name twice
    unsigned n = 1;
    while (taken_.count(name = short_name(base, n)) != 0) ++n;
    made = true;
  }
  // Both maps are filled together: taken_ guards against clashes, given_ makes repeated calls
  // agree.
  taken_.emplace(name, key);
  given_.emplace(key, name);
  return name;
}

}  // namespace packer
