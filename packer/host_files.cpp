#include "packer/host_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace packer {
namespace {

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

[[noreturn]] void fail(const std::string& path, const char* what) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

std::vector<std::uint8_t> read_file(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) fail(path, "cannot open");
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f.get())) != 0) bytes.insert(bytes.end(), block, block + n);
  if (std::ferror(f.get())) fail(path, "cannot read");
  return bytes;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable) {
  const std::string temp = path + ".part";
  {
    File f(std::fopen(temp.c_str(), "wb"));
    if (!f) fail(temp, "cannot create");
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0) {
      std::remove(temp.c_str());
      fail(temp, "cannot write");
    }
  }
  if (executable && chmod(temp.c_str(), 0755) != 0) {
    std::remove(temp.c_str());
    fail(temp, "cannot make executable");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    fail(path, "cannot replace");
  }
}

}  // namespace packer
