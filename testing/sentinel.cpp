/*
 * Builds a small tree, records each entry as one line of text keyed by path, and later compares a
 * new snapshot with that record. The constructor must finish writing and setting times before it
 * takes the record, since changes() measures everything against it.
 */
#include "testing/sentinel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/files.h"

namespace test_support {
namespace fs = std::filesystem;

Sentinel::Sentinel(std::string folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_ + "/inner");
  write_file(folder_ + "/KEEP.TXT", "sentinel");
  write_file(folder_ + "/A.TXT", "outside a");
  write_file(folder_ + "/inner/B.TXT", "outside b");
  // Times are set after all the writes because creating an entry updates its folder's time; ""
  // stands for the folder itself.
  for (const char* name : {"/KEEP.TXT", "/A.TXT", "/inner/B.TXT", "/inner", ""}) {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (folder_ + name).c_str(), old, AT_SYMLINK_NOFOLLOW);
  }
  recorded_ = snapshot();
}

std::map<std::string, std::string> Sentinel::snapshot() const {
  std::map<std::string, std::string> entries;
  const auto record = [&](const fs::path& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    // With mode 0644, A.TXT is recorded as "33188 1000000000.0 outside a", so a rewrite with the
    // same bytes still shows by its time.
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " ";
    if (S_ISREG(st.st_mode)) what += read_file(path);
    if (S_ISLNK(st.st_mode)) what += fs::read_symlink(path).string();
    entries[path.string()] = what;
  };
  // The iterator does not yield its starting folder, so that is recorded separately.
  record(folder_);
  for (const auto& e : fs::recursive_directory_iterator(folder_)) record(e.path());
  return entries;
}

std::string Sentinel::changes() const {
  const auto now = snapshot();
  std::string text;
  for (const auto& [path, what] : recorded_) {
    const auto it = now.find(path);
    if (it == now.end()) {
      text += "removed " + path + "\n";
    } else if (it->second != what) {
      text += "changed " + path + "\n";
    }
  }
  // The first pass cannot see paths missing from the record; this one finds them.
  for (const auto& [path, what] : now) {
    if (recorded_.count(path) == 0) text += "added " + path + "\n";
  }
  return text;
}

}  // namespace test_support
