/*
 * Gives tests a uniquely named host folder that is deleted with its object, and small helpers to
 * fill and inspect it; failures while making or writing throw, those while deleting are ignored.
 */
#include "host/dos/tests/temp_folder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dos::testing {

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/dos-test-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  char real[4096];
  path_ = ::realpath(pattern.c_str(), real) ? real : pattern;
}

// Goes depth first, because remove needs a folder to be empty; links are removed, not followed.
TempFolder::~TempFolder() {
  ::nftw(
      path_.c_str(),
      [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); },
      16, FTW_DEPTH | FTW_PHYS);
}

void make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) throw std::runtime_error("mkdir " + path);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// lstat does not follow links, so a dangling one counts as existing.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace dos::testing
