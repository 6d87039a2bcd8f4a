#include "host/dos/drive_map.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace dos {

std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool lies_within(std::string_view path, std::string_view root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

void DriveMap::set(std::uint8_t drive, std::string_view folder) {
  if (drive >= kDrives || folder.empty()) return;
  std::string root(folder);
  if (root[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return;
    root = std::string(cwd) + "/" + root;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  roots_[drive] = root;
}

DriveMap DriveMap::parse(std::string_view setting) {
  DriveMap map;
  while (!setting.empty()) {
    const auto end = setting.find(';');
    const std::string_view entry = setting.substr(0, end);
    setting = end == std::string_view::npos ? std::string_view() : setting.substr(end + 1);
    if (entry.size() < 3 || entry[1] != '=') continue;
    const char letter = entry[0];
    if (letter >= 'a' && letter <= 'z') {
      map.set(static_cast<std::uint8_t>(letter - 'a'), entry.substr(2));
    } else if (letter >= 'A' && letter <= 'Z') {
      map.set(static_cast<std::uint8_t>(letter - 'A'), entry.substr(2));
    }
  }
  return map;
}

DriveMap DriveMap::defaults(std::string_view program_folder, std::string_view home) {
  DriveMap map;
  map.set(0, program_folder);
  map.set(2, home);
  map.set(25, "/");
  return map;
}

std::string DriveMap::setting() const {
  std::string text;
  for (std::uint8_t drive = 0; drive < kDrives; ++drive) {
    if (roots_[drive].empty()) continue;
    if (!text.empty()) text += ';';
    text += static_cast<char>('A' + drive);
    text += '=';
    text += roots_[drive];
  }
  return text;
}

std::optional<DriveMap::Location> DriveMap::locate(std::string_view path) const {
  std::optional<Location> best;
  std::size_t best_length = 0;
  for (std::uint8_t drive = 0; drive < kDrives; ++drive) {
    if (roots_[drive].empty()) continue;
    const std::string root = real_path(roots_[drive]);
    if (root.empty() || !lies_within(path, root)) continue;
    if (best && root.size() <= best_length) continue;
    std::string_view rest = path.substr(root == "/" ? 0 : root.size());
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    best = Location{drive, std::string(rest)};
    best_length = root.size();
  }
  return best;
}

}  // namespace dos
