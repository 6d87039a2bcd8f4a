#include "packer/dos_names.h"

#include <cstring>
#include <stdexcept>

#include "packer/shown_text.h"

namespace packer {
namespace {

// Why base is no 8.3 name, or nullptr when it is one.
const char* fault_of(const std::string& base) {
  if (base.empty()) return "an empty name";
  for (char c : base) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7F) return "it holds a blank, a control character or a non-ASCII character";
    if (std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return "it holds a character DOS does not take in names";
  }
  const std::size_t dot = base.find('.');
  if (dot == 0) return "it has nothing before the dot";
  if (dot != std::string::npos && base.find('.', dot + 1) != std::string::npos) return "it has more than one dot";
  const std::size_t stem = dot == std::string::npos ? base.size() : dot;
  if (stem > 8) return "more than 8 characters before the dot";
  if (dot != std::string::npos && base.size() - dot - 1 > 3) return "more than 3 characters after the dot";
  return nullptr;
}

}  // namespace

std::string dos_name_of(const std::string& host_path, const char* what) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const char* fault = fault_of(base)) {
    throw std::runtime_error(shown_host(host_path) + ": this " + std::string(what) + "'s name \"" + shown_host(base) +
                             "\" does not fit a DOS 8.3 name (" + fault + "); rename it");
  }
  // A trailing dot means no extension.
  if (base.back() == '.') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return base;
}

}  // namespace packer
