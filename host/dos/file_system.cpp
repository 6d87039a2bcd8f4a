#include "host/dos/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace dos {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path != "/") path += '/';
  path += name;
  return path;
}

// The name in `folder` that `wanted` stands for: itself when it exists as
// spelt, else the first (in byte order) that differs only in case; empty
// when there is none.
std::string look_up(const std::string& folder, std::string_view wanted) {
  struct stat st;
  if (::lstat(join(folder, wanted).c_str(), &st) == 0) return std::string(wanted);
  std::string best;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (same_name(name, wanted) && (best.empty() || name < best)) best = name;
    }
    ::closedir(dir);
  }
  return best;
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
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower(x) == lower(y); });
}

FileSystem::FileSystem(DriveMap drives) : drives_(std::move(drives)) {
  if (!drives_.mapped(current_drive_)) {
    for (std::uint8_t drive = 0; drive < DriveMap::kDrives; ++drive) {
      if (drives_.mapped(drive)) {
        current_drive_ = drive;
        break;
      }
    }
  }
}

std::uint16_t FileSystem::drive_ready(std::uint8_t drive) const {
  const std::string real = real_path(drives_.root(drive));
  if (real.empty() || !is_directory(real) || ::access(real.c_str(), R_OK | X_OK) != 0) {
    return kDriveNotReady;
  }
  return kOk;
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
  if (const auto error = drive_ready(out.drive)) return {{}, error};

  // The names from the root, with "." and ".." taken out as DOS does.
  std::vector<std::string> wanted;
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) wanted = current_[out.drive];
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '/', '\\');
  for (auto& name : split(normal, '\\')) {
    if (name == ".") continue;
    if (name == "..") {
      if (!wanted.empty()) wanted.pop_back();
      continue;
    }
    wanted.push_back(std::move(name));
  }

  const std::string root = real_path(drives_.root(out.drive));
  out.host = root;
  out.exists = true;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const bool last = i + 1 == wanted.size();
    const std::string found = look_up(out.host, wanted[i]);
    if (found.empty()) {
      if (!last) return {{}, kPathNotFound};
      out.host = join(out.host, wanted[i]);
      out.names.push_back(wanted[i]);
      out.exists = false;
      break;
    }
    std::string next = join(out.host, found);
    struct stat st;
    if (::lstat(next.c_str(), &st) != 0) return {{}, kPathNotFound};
    if (S_ISLNK(st.st_mode) && !(last && !follow_last)) {
      // A link is followed only while it stays on the drive; a dangling
      // one could make a create land anywhere.
      next = real_path(next);
      if (next.empty() || !lies_within(next, root)) return {{}, kAccessDenied};
    }
    if (!last && !is_directory(next)) return {{}, kPathNotFound};
    out.host = std::move(next);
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
    const auto resolved = resolve(path);
    const bool directory = resolved.ok() && resolved.value.exists &&
                           path.size() >= 3 && path[1] == ':' && is_directory(resolved.value.host);
    if (first) {
      if (!directory || real_path(resolved.value.host) != here) return false;
      current_drive_ = resolved.value.drive;
      first = false;
    }
    if (directory) current_[resolved.value.drive] = resolved.value.names;
  }
  return true;
}

void FileSystem::adopt_working_directory(const std::string& cwd) {
  const std::string real = real_path(cwd);
  const auto location = real.empty() ? std::nullopt : drives_.locate(real);
  if (!location) return;
  current_drive_ = location->drive;
  current_[location->drive] = split(location->relative, '/');
}

}  // namespace dos
