#include "bench/corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace bench {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// No NUL, and fewer than one byte in a hundred a control character other
// than line ends, tabs and form feeds.
bool looks_like_text(const Bytes& data) {
  if (data.empty()) return false;
  std::size_t odd = 0;
  for (std::uint8_t b : data) {
    if (b == 0) return false;
    if (b < 0x20 && b != '\n' && b != '\t' && b != '\r' && b != '\f') ++odd;
  }
  return odd * 100 < data.size();
}

bool looks_like_elf(const Bytes& data) {
  return data.size() > 4 && data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F';
}

// The regular files in `roots` (below them too when `recursive`; links and
// .gz files left out) that `wanted` takes, joined and cut at `size`.
Bytes gather(const std::vector<const char*>& roots, bool recursive, bool (*wanted)(const Bytes&),
             std::size_t size) {
  std::vector<fs::path> files;
  for (const char* root : roots) {
    std::error_code ec;
    auto add = [&](const fs::directory_entry& e) {
      if (e.is_regular_file(ec) && !e.is_symlink(ec) && e.path().extension() != ".gz") files.push_back(e.path());
    };
    if (recursive) {
      for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec)) add(*it);
    } else {
      for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec)) add(*it);
    }
  }
  std::sort(files.begin(), files.end());
  Bytes out;
  for (const fs::path& path : files) {
    if (out.size() >= size) break;
    const Bytes data = read_file(path);
    if (wanted(data)) out.insert(out.end(), data.begin(), data.end());
  }
  if (out.size() > size) out.resize(size);
  return out;
}

}  // namespace

Bytes gather_text(std::size_t size) {
  return gather({"/usr/share/common-licenses", "/usr/share/doc"}, true, looks_like_text, size);
}

Bytes gather_elf(std::size_t size) { return gather({"/usr/bin"}, false, looks_like_elf, size); }

}  // namespace bench
