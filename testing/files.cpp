/*
 * Creates, reads and looks up files by path, holding no state between calls.
 */
#include "testing/files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

void make_folder(const std::string& path) {
  // mkdir makes one level only and fails on an existing folder, so both a missing parent and a
  // repeated call throw.
  if (::mkdir(path.c_str(), 0777) != 0) throw std::runtime_error("mkdir " + path);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this check covers it.
  if (!out) throw std::runtime_error("write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<absent>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace test_support
