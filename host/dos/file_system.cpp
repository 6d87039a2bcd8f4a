/*
 * Turns DOS paths into host paths, matching names without regard to case, and keeps the current
 * drive and a current directory for each drive. resolve() does the main work: it takes the drive's
 * root from ready_root(), then finds one name at a time with look_up(), handing on the stat of
 * each folder reached. change_directory() stores the names that resolve() found, and relative
 * paths start from them. current_setting() and adopt_current_setting() carry this state as text.
 * Although const, ready_root() updates the kept root checks, and added() and removed() pass name
 * changes on to the listings in names_.
 */
#include "host/dos/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace dos {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path != "/") path += '/';
  path += name;
  return path;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const auto end = text.find(separator);
    if (end != 0) parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

// The percent sign is escaped as well as the semicolon, so a name that holds the text "%3B"
// becomes "%253B" and comes back unchanged from decode().
std::string encode(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == ';') {
      out += "%3B";
    } else if (c == '%') {
      out += "%25";
    } else {
      out += c;
    }
  }
  return out;
}

// One pass from left to right: in "%253B" the first three bytes give a percent sign and are
// skipped, so the "3B" after them stays text. A percent sign before anything else is kept.
std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "%3B") {
      out += ';';
      i += 2;
    } else if (text.substr(i, 3) == "%25") {
      out += '%';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

FileSystem::FileSystem(DriveMap drives) : drives_(std::move(drives)) {
  // When the initial drive is not mapped, the lowest mapped letter takes its place. With none
  // mapped it stays, and resolve() answers kInvalidDrive.
  if (!drives_.mapped(current_drive_)) {
    for (std::uint8_t drive = 0; drive < DriveMap::kDrives; ++drive) {
      if (drives_.mapped(drive)) {
        current_drive_ = drive;
        break;
      }
    }
  }
}

// The drive must be mapped, which resolve() checks first. On success `st` describes the root
// folder, from whichever stat call came last, and look_up() is given it for the first name.
Result<std::string> FileSystem::ready_root(std::uint8_t drive, struct stat& st) const {
  // The root found last time still holds while the folder named in the map
  // and the folder reached by the resolved path are the same folder, with
  // the owner and mode the readable test was made with.
  RootCheck& kept = roots_[drive];
  const std::string& named = drives_.root(drive);
  const auto same = [&](const std::string& path) {
    return ::fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0 && st.st_dev == kept.device && st.st_ino == kept.inode &&
           st.st_mode == kept.mode && st.st_uid == kept.owner && st.st_gid == kept.group;
  };
  // Both paths are tested because a link in the named path can be pointed elsewhere, and the
  // resolved path can come to hold another folder. Where the two are the same text, one stat is
  // enough.
  if (!kept.real.empty() && same(named) && (kept.real == named || same(kept.real))) {
    return {kept.real, kOk};
  }
  kept.real = real_path(named);
  if (kept.real.empty() || ::fstatat(AT_FDCWD, kept.real.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode) ||
      ::access(kept.real.c_str(), R_OK | X_OK) != 0) {
    kept.real.clear();
    return {{}, kDriveNotReady};
  }
  kept.device = st.st_dev;
  kept.inode = st.st_ino;
  kept.mode = st.st_mode;
  kept.owner = st.st_uid;
  kept.group = st.st_gid;
  return {kept.real, kOk};
}

bool FileSystem::look_up(const std::string& folder, const struct stat& folder_stat,
                         std::string_view wanted, std::string& found, struct stat& st) const {
  const auto exists = [&](std::string_view name) {
    // Links are not followed, so `st` shows a link as a link and resolve() can decide whether to
    // go through it.
    if (::fstatat(AT_FDCWD, join(folder, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    found = name;
    return true;
  };
  // A trusted listing answers a new name without a miss on the disk;
  // without one, the name as spelt is tried before the folder is read.
  const std::vector<std::string>* spellings = names_.kept_variants(folder, folder_stat, wanted);
  if (spellings == nullptr) {
    if (exists(wanted)) return true;
    spellings = names_.variants(folder, folder_stat, wanted);
    if (spellings == nullptr) return false;
  }
  // The name as spelt first, then the others in byte order.
  for (const std::string& name : *spellings) {
    if (name == wanted) {
      if (exists(wanted)) return true;
      break;
    }
  }
  for (const std::string& name : *spellings) {
    if (name != wanted && exists(name)) return true;
  }
  return false;
}

std::vector<std::string> FileSystem::names_like(const std::string& folder, const struct stat& folder_stat,
                                               std::string_view name) const {
  const std::vector<std::string>* spellings = names_.variants(folder, folder_stat, name);
  return spellings ? *spellings : std::vector<std::string>();
}

namespace {

void append_decimal(std::string& text, std::uint64_t value) {
  char digits[20];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) text += digits[--n];
}

// The listing's name of a folder reached through a handle, "@DEVICE:INODE":
// no host path begins with "@".
std::string handle_key(const struct stat& st) {
  std::string key = "@";
  append_decimal(key, st.st_dev);
  key += ':';
  append_decimal(key, st.st_ino);
  return key;
}

}  // namespace

std::string FileSystem::spelling_at(int at, std::string_view name) const {
  const std::string wanted(name);
  struct stat st;
  // The name as given wins if it exists. Otherwise `st` is filled again, now from the folder's own
  // handle, for the listing's key.
  if (::fstatat(at, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || ::fstat(at, &st) != 0) return wanted;
  const std::vector<std::string>* spellings = names_.variants(handle_key(st), st, name, at);
  if (spellings == nullptr) return wanted;
  for (const std::string& spelt : *spellings) {
    struct stat found;
    if (spelt != wanted && ::fstatat(at, spelt.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) return spelt;
  }
  return wanted;
}

void FileSystem::added_at(int at, std::string_view name) const {
  struct stat st;
  if (::fstat(at, &st) == 0) names_.added(handle_key(st), name, at);
}

void FileSystem::added(const std::string& host_path) const {
  names_.added(folder_of(host_path), host_path.substr(host_path.rfind('/') + 1));
}

void FileSystem::removed(const std::string& host_path) const {
  names_.removed(folder_of(host_path), host_path.substr(host_path.rfind('/') + 1));
}

std::uint16_t FileSystem::select_drive(std::uint8_t drive) {
  if (!drives_.mapped(drive)) return kInvalidDrive;
  current_drive_ = drive;
  return kOk;
}

std::string FileSystem::current_directory(std::uint8_t drive) const {
  std::string text;
  if (drive >= DriveMap::kDrives) return text;
  for (const auto& name : current_[drive]) {
    if (!text.empty()) text += '\\';
    text += name;
  }
  return text;
}

Result<ResolvedPath> FileSystem::resolve(std::string_view path, bool follow_last) const {
  path = path.substr(0, path.find('\0'));
  ResolvedPath out;
  out.drive = current_drive_;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = lower(path[0]);
    if (letter < 'a' || letter > 'z') return {{}, kInvalidDrive};
    out.drive = static_cast<std::uint8_t>(letter - 'a');
    path.remove_prefix(2);
  }
  if (!drives_.mapped(out.drive)) return {{}, kInvalidDrive};
  struct stat here;  // of the folder reached so far
  const auto ready = ready_root(out.drive, here);
  if (!ready.ok()) return {{}, ready.error};

  // The names from the root, with "." and ".." taken out as DOS does.
  std::vector<std::string> wanted;
  // A path without a leading separator starts from the current directory of its own drive, so
  // "C:SUB" depends on C: even when another drive is current.
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) wanted = current_[out.drive];
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = at;
    while (end < path.size() && path[end] != '\\' && path[end] != '/') ++end;
    const std::string_view name = path.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // ".." is worked out on the text before the disk is asked: "\A\..\B" gives "\B" whether or
      // not A exists, and at the root it does nothing.
      if (!wanted.empty()) wanted.pop_back();
      continue;
    }
    wanted.emplace_back(name);
  }

  const std::string& root = ready.value;
  out.host = root;
  out.exists = true;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const bool last = i + 1 == wanted.size();
    std::string found;
    struct stat st;
    if (!look_up(out.host, here, wanted[i], found, st)) {
      // Only the last name may be missing: that is success with `exists` false and the host path
      // it would have, which a caller can use to create it.
      if (!last) return {{}, kPathNotFound};
      out.host = join(out.host, wanted[i]);
      out.names.push_back(wanted[i]);
      out.exists = false;
      break;
    }
    std::string next = join(out.host, found);
    if (S_ISLNK(st.st_mode) && !(last && !follow_last)) {
      // A link is followed only while it stays on the drive; a dangling
      // one could make a create land anywhere.
      next = real_path(next);
      if (next.empty() || !lies_within(next, root)) return {{}, kAccessDenied};
      // `st` still describes the link; the test below and the next look_up() need the folder it
      // leads to.
      if (!last && ::fstatat(AT_FDCWD, next.c_str(), &st, 0) != 0) return {{}, kPathNotFound};
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) return {{}, kPathNotFound};
      here = st;
    }
    out.host = std::move(next);
    // The DOS side keeps the link's own name while `host` moves to its target, so ".." later leads
    // back to the folder that holds the link.
    out.names.push_back(found);
  }
  return {std::move(out), kOk};
}

std::uint16_t FileSystem::change_directory(std::string_view path) {
  const auto resolved = resolve(path);
  if (!resolved.ok()) {
    return resolved.error == kFileNotFound ? std::uint16_t{kPathNotFound} : resolved.error;
  }
  if (!resolved.value.exists || !is_directory(resolved.value.host)) return kPathNotFound;
  // Only the named drive's directory changes, not the current drive. The names are kept as spelt
  // on the disk, not as typed.
  current_[resolved.value.drive] = resolved.value.names;
  return kOk;
}

Result<std::string> FileSystem::dos_path_of(const std::string& host_path) const {
  const std::string real = real_path(host_path);
  const auto location = real.empty() ? std::nullopt : drives_.locate(real);
  if (!location) return {{}, kFileNotFound};
  std::string path{static_cast<char>('A' + location->drive), ':', '\\'};
  for (const char c : location->relative) path += c == '/' ? '\\' : c;
  return {std::move(path), kOk};
}

std::string FileSystem::current_host_folder() const {
  const auto resolved = resolve("\\" + current_directory(current_drive_));
  return resolved.ok() && resolved.value.exists ? resolved.value.host : std::string();
}

std::string FileSystem::current_setting() const {
  std::string text;
  const auto add = [&](std::uint8_t drive) {
    if (!text.empty()) text += ';';
    text += static_cast<char>('A' + drive);
    text += ":\\";
    text += encode(current_directory(drive));
  };
  // The current drive is written first, even at its root, because adopt_current_setting() takes
  // the first entry as the current one. Other drives are left out when their list of names is
  // empty, which means the root. An example is "C:\GAMES;A:\DISK%3B1".
  add(current_drive_);
  for (std::uint8_t drive = 0; drive < DriveMap::kDrives; ++drive) {
    if (drive != current_drive_ && drives_.mapped(drive) && !current_[drive].empty()) add(drive);
  }
  return text;
}

bool FileSystem::adopt_current_setting(std::string_view setting, const std::string& cwd) {
  const auto entries = split(setting, ';');
  if (entries.empty()) return false;
  const std::string here = real_path(cwd);
  bool first = true;
  for (const auto& entry : entries) {
    const std::string path = decode(entry);
    auto resolved = resolve(path);
    const bool directory = resolved.ok() && resolved.value.exists &&
                           path.size() >= 3 && path[1] == ':' && is_directory(resolved.value.host);
    if (first) {
      // The first entry must name the real working directory; otherwise the text does not fit this
      // process and is refused before anything has changed. A later entry that does not lead to a
      // folder is just skipped.
      if (!directory || real_path(resolved.value.host) != here) return false;
      current_drive_ = resolved.value.drive;
      first = false;
    }
    if (directory) current_[resolved.value.drive] = std::move(resolved.value.names);
  }
  return true;
}

void FileSystem::adopt_working_directory(const std::string& cwd) {
  const std::string real = real_path(cwd);
  const auto location = real.empty() ? std::nullopt : drives_.locate(real);
  // A folder that no drive holds leaves the current drive and directories as they were; one that
  // is itself a drive's root gives an empty list of names.
  if (!location) return;
  current_drive_ = location->drive;
  current_[location->drive] = split(location->relative, '/');
}

}  // namespace dos
