// The services that name a file by its DOS path and are not needed to
// unpack an archive: creating and removing a file, the directory search
// and reading a file's attributes.  The stub is built without this file
// (it reaches the disk through a tree's handle instead).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/dos/file_info.h"
#include "host/dos/host_errors.h"
#include "host/dos/host_services.h"

namespace dos {
namespace {

std::uint16_t last_error() { return dos_error_from_errno(errno); }

bool matches(std::string_view pattern, std::string_view name) {
  // "*" any run, "?" one character, without regard to case; "*.*" is every
  // name, with or without a dot, as on DOS.
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  const auto same = [](char a, char b) { return same_name({&a, 1}, {&b, 1}); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether a search with `mask` reports a file with `attributes`: hidden,
// system and directory entries only when the mask asks for them.
bool wanted_by(std::uint8_t mask, std::uint8_t attributes) {
  return (attributes & (kHidden | kSystem | kDirectory) & ~mask) == 0;
}

}  // namespace

Result<Handle> HostServices::create(std::string_view path, std::uint8_t attributes) {
  const auto resolved = files_.resolve(path);
  if (!resolved.ok()) return {0, resolved.error};
  const auto slot = std::find(handles_.begin() + 5, handles_.end(), kClosed);
  if (slot == handles_.end()) return {0, kTooManyOpenFiles};
  struct stat st;
  if (resolved.value.exists && ::stat(resolved.value.host.c_str(), &st) == 0) {
    // DOS refuses to truncate a read-only file or a directory, even for
    // a user whom the host would let do it.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return {0, kAccessDenied};
  }
  const mode_t mode = (attributes & kReadOnly) ? 0444 : 0666;
  const int fd = ::open(resolved.value.host.c_str(),
                        O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return {0, last_error()};
  if (!resolved.value.exists) files_.added(resolved.value.host);
  *slot = fd;
  return {static_cast<Handle>(slot - handles_.begin()), kOk};
}

std::uint16_t HostServices::remove(std::string_view path) {
  const auto resolved = files_.resolve(path, false);
  if (!resolved.ok()) return resolved.error;
  if (!resolved.value.exists) return kFileNotFound;
  struct stat st;
  if (::lstat(resolved.value.host.c_str(), &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // A link goes, not the file it points to.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return kAccessDenied;
  if (::unlink(resolved.value.host.c_str()) != 0) return last_error();
  files_.removed(resolved.value.host);
  return kOk;
}

Result<FoundFile> HostServices::find_first(std::string_view pattern, std::uint8_t mask) {
  pattern = pattern.substr(0, pattern.find('\0'));
  // The folder part must exist; the last name is a pattern.
  const auto cut = pattern.find_last_of("\\/:");
  const std::string_view folder = cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1);
  const std::string_view name = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (name.empty()) return {{}, kNoMoreFiles};
  auto where = files_.resolve(std::string(folder) + ".");
  if (!where.ok()) return {{}, path_error(where.error)};
  struct stat st;
  if (::stat(where.value.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return {{}, kPathNotFound};
  }
  if (mask == kVolume) return {{}, kNoMoreFiles};  // host folders carry no label

  const std::string& host = where.value.host;
  const auto stat_of = [&](std::string_view found) {
    return ::stat((host + (host == "/" ? "" : "/") + std::string(found)).c_str(), &st) == 0;
  };
  if (name.find_first_of("*?") == std::string_view::npos) {
    // A plain name: its spellings come from the folder's kept listing.
    for (auto& found : files_.names_like(host, st, name)) {
      if (!stat_of(found)) continue;  // dangling link
      FoundFile file = found_file(std::move(found), st);
      if (wanted_by(mask, file.attributes)) return {std::move(file), kOk};
    }
    return {{}, kFileNotFound};
  }
  std::string best;
  FoundFile best_file;
  if (DIR* dir = ::opendir(host.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view found = entry->d_name;
      if (found == "." || found == ".." || !matches(name, found)) continue;
      if (!best.empty() && found >= best) continue;
      if (!stat_of(found)) continue;  // dangling link
      FoundFile file = found_file(std::string(found), st);
      if (!wanted_by(mask, file.attributes)) continue;
      best = found;
      best_file = std::move(file);
    }
    ::closedir(dir);
  }
  if (best.empty()) return {{}, kFileNotFound};
  return {std::move(best_file), kOk};
}

Result<std::uint8_t> HostServices::get_attributes(std::string_view path) {
  const auto resolved = files_.resolve(path);
  if (!resolved.ok()) return {0, resolved.error};
  if (!resolved.value.exists) return {0, kFileNotFound};
  struct stat st;
  if (::stat(resolved.value.host.c_str(), &st) != 0) return {0, last_error()};
  const std::string name = resolved.value.names.empty() ? std::string() : resolved.value.names.back();
  return {attributes_of(name, st), kOk};
}

}  // namespace dos
