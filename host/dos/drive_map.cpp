/*
 * Holds the table that turns drive letters into absolute host folders, and converts it from and to
 * its text form. parse() and overlay() both walk the setting with for_each_entry(), check each
 * piece with read_entry() and store it through set(); the first drops what it cannot read, the
 * second works on a copy that replaces the map only when nothing was refused. Roots are kept as
 * named, with their links unresolved, so locate() resolves them at the time of each call before it
 * compares paths.
 */
#include "host/dos/drive_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

namespace dos {

// Any failure of realpath, such as a loop of links or a folder that may not be searched, gives the
// same empty string as a missing path.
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

// The byte after the root must be a slash, so "/srv/games2" does not lie within "/srv/games". The
// root "/" needs its own case because it already ends in the slash that the general test looks
// for.
bool lies_within(std::string_view path, std::string_view root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

namespace {

// One entry of the setting: "X=FOLDER" or "X=".
struct Entry {
  std::uint8_t drive = 0;
  std::string_view folder;
};

// The entry, or the reason it is not one.
std::optional<Entry> read_entry(std::string_view text, std::string* why) {
  if (text.size() < 2 || text[1] != '=') {
    if (why) *why = "is not LETTER=FOLDER (D=/srv/games maps D:, D= unmaps it)";
    return std::nullopt;
  }
  // Clearing bit 20h folds lower case to upper: 'd' (64h) becomes 'D' (44h).
  const char letter = static_cast<char>(text[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') {
    if (why) *why = "names no drive: the letter must be A to Z";
    return std::nullopt;
  }
  return Entry{static_cast<std::uint8_t>(letter - 'A'), text.substr(2)};
}

// Calls `each` for every entry of the setting with its text; empty entries
// (";;", a last ";") are passed over.
template <typename Each>
void for_each_entry(std::string_view setting, Each each) {
  while (!setting.empty()) {
    const auto end = setting.find(';');
    const std::string_view entry = setting.substr(0, end);
    // With no semicolon left, end is npos and end + 1 would wrap to 0, taking the same text again
    // for ever, hence the separate case.
    setting = end == std::string_view::npos ? std::string_view() : setting.substr(end + 1);
    if (!entry.empty()) each(entry);
  }
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void DriveMap::set(std::uint8_t drive, std::string_view folder) {
  if (drive >= kDrives) return;
  roots_[drive].clear();
  if (folder.empty()) return;
  std::string root(folder);
  if (root[0] != '/') {
    char cwd[PATH_MAX];
    // The drive was cleared above, so a failure here leaves it unmapped, which overlay() sees as
    // an empty root and refuses.
    if (!::getcwd(cwd, sizeof cwd)) return;
    std::string absolute = cwd;
    absolute += '/';
    absolute += root;
    root = std::move(absolute);
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  roots_[drive] = root;
}

DriveMap DriveMap::parse(std::string_view setting) {
  DriveMap map;
  for_each_entry(setting, [&](std::string_view text) {
    if (const auto entry = read_entry(text, nullptr)) map.set(entry->drive, entry->folder);
  });
  return map;
}

std::string DriveMap::overlay(std::string_view setting) {
  DriveMap result = *this;
  std::string refusal;
  for_each_entry(setting, [&](std::string_view text) {
    // The first refusal stands; later entries are neither checked nor applied.
    if (!refusal.empty()) return;
    std::string why;
    const auto entry = read_entry(text, &why);
    if (entry) {
      result.set(entry->drive, entry->folder);
      const std::string& root = result.roots_[entry->drive];
      if (entry->folder.empty() || (!root.empty() && is_folder(root))) return;
      why = "names no folder: ";
      why += root.empty() ? entry->folder : std::string_view(root);
      why += " does not exist or is not a folder";
    }
    // (Built piece by piece: a chain of + makes a string for every step.)
    refusal = "DOSDRIVES entry \"";
    refusal += text;
    refusal += "\" ";
    refusal += why;
  });
  bool any_mapped = false;
  for (std::uint8_t drive = 0; drive < kDrives; ++drive) any_mapped = any_mapped || result.mapped(drive);
  if (refusal.empty() && !any_mapped) {
    refusal = "DOSDRIVES \"";
    refusal += setting;
    refusal += "\" leaves no drive mapped";
  }
  if (refusal.empty()) *this = std::move(result);
  return refusal;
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
    const bool by_default =
        std::find(std::begin(kDefaultDrives), std::end(kDefaultDrives), drive) != std::end(kDefaultDrives);
    if (roots_[drive].empty() && !by_default) continue;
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
    // The drives are tried in rising order and only a longer root wins, so with C: at "/home/u"
    // and Z: at "/", "/home/u/docs" gives C: and "docs".
    if (best && root.size() <= best_length) continue;
    std::string_view rest = path.substr(root == "/" ? 0 : root.size());
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    best = Location{drive, std::string(rest)};
    best_length = root.size();
  }
  return best;
}

}  // namespace dos
