#include "packer/dos_names.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace packer {

std::string dos_name_of(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  const std::string base = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  std::string name;
  for (char c : base) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  const std::size_t dot = name.find('.');
  const std::size_t stem = dot == std::string::npos ? name.size() : dot;
  const std::size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  bool ok = stem >= 1 && stem <= 8 && ext <= 3 && name.find('.', stem + 1) == std::string::npos;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7F || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) ok = false;
  }
  if (!ok) throw std::runtime_error(host_path + ": not a DOS 8.3 name");
  return name;
}

}  // namespace packer
