// DOS paths on host folders: the current drive, one current directory per
// drive, and the resolution of a DOS path to the host file it names.
//
// A DOS path is an optional drive letter and colon, then names separated by
// backslashes or slashes; it ends at a NUL.  "." and ".." are taken as DOS
// takes them, and ".." stops at the drive's root.  Each name is looked up
// without regard to case among the names that exist; a name that does not
// exist keeps the spelling given, so new files are created as named.  No
// path leads out of its drive's root, neither through ".." nor through a
// symbolic link that points elsewhere.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"
#include "host/dos/drive_map.h"
#include "host/dos/folder_names.h"

namespace dos {

struct ResolvedPath {
  std::uint8_t drive = 0;
  std::vector<std::string> names;  // from the root, as they stand in the folders
  std::string host;                // the host path, links followed
  bool exists = false;             // whether the last name exists
};

class FileSystem {
 public:
  explicit FileSystem(DriveMap drives);

  const DriveMap& drives() const { return drives_; }

  std::uint8_t current_drive() const { return current_drive_; }
  std::uint16_t select_drive(std::uint8_t drive);
  // The current directory of a drive: names joined by backslashes, without
  // drive and leading backslash.
  std::string current_directory(std::uint8_t drive) const;
  // Makes an existing directory the current one of its drive (not the
  // current drive), as function 3Bh does.
  std::uint16_t change_directory(std::string_view path);

  // Every folder on the way must exist (kPathNotFound otherwise); the last
  // name may be missing, which `exists` tells.  A drive that is not mapped
  // gives kInvalidDrive; one whose host folder is missing or unreadable
  // gives kDriveNotReady.  An empty path names the current directory.
  // With `follow_last` false a link in the last place is left as it is
  // (`host` is the link itself), for calls that act on the link.
  Result<ResolvedPath> resolve(std::string_view path, bool follow_last = true) const;

  // The DOS path ("C:\NEV\FRNEV041.EXE") of a host path, through the drive
  // whose root holds it; an error when no drive does.
  Result<std::string> dos_path_of(const std::string& host_path) const;

  // The host folder of the current directory of the current drive, or empty.
  std::string current_host_folder() const;

  // Current drive and directories to and from the text handed to a child:
  // entries "L:\DIR" separated by semicolons, the current drive's first;
  // ';' and '%' in names are written as %3B and %25.
  std::string current_setting() const;
  // Takes the setting when its first entry names the host folder `cwd`
  // (otherwise it is stale and ignored) and gives whether it did.
  bool adopt_current_setting(std::string_view setting, const std::string& cwd);
  // Makes the drive and directory holding host folder `cwd` current.
  void adopt_working_directory(const std::string& cwd);

  // The names in host folder `folder` that differ from `name` at most in
  // case, in byte order.
  // `folder_stat` is its stat, taken just before.
  std::vector<std::string> names_like(const std::string& folder, const struct stat& folder_stat,
                                      std::string_view name) const;
  // The name that `name` stands for in the folder open as handle `at`
  // (for member files beneath a folder handle): itself when it stands
  // there, else the first, in byte order, that differs only in case.
  std::string spelling_at(int at, std::string_view name) const;
  // The caller made `name` in the folder open as handle `at`.
  void added_at(int at, std::string_view name) const;
  // The caller made, or removed, the file or folder at `host_path` (the
  // `host` of a resolved path), so that later look-ups see it without
  // reading the folder again.
  void added(const std::string& host_path) const;
  void removed(const std::string& host_path) const;

 private:
  // The root of a mapped drive, links resolved, and its stat in `st`; or
  // kDriveNotReady when its host folder is missing or unreadable.
  Result<std::string> ready_root(std::uint8_t drive, struct stat& st) const;
  // The name in `folder` that `wanted` stands for: itself when it exists as
  // spelt, else the first (in byte order) that differs only in case and
  // still exists.
  // Gives whether there is one, its name, and its lstat.
  // `folder_stat` is the folder's stat, taken just before.
  bool look_up(const std::string& folder, const struct stat& folder_stat, std::string_view wanted,
               std::string& found, struct stat& st) const;

  // A drive's root as last resolved, and the folder it was then.
  struct RootCheck {
    std::string real;  // empty: not resolved yet
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
  };

  DriveMap drives_;
  std::uint8_t current_drive_ = 2;
  std::array<std::vector<std::string>, DriveMap::kDrives> current_;
  // What look-ups learn of the folders, kept for the next ones; a cache, so
  // const calls may fill it (a FileSystem serves one thread).
  mutable FolderNames names_;
  mutable std::array<RootCheck, DriveMap::kDrives> roots_;
};

// ASCII case-insensitive comparison, as DOS compares names.
bool same_name(std::string_view a, std::string_view b);

}  // namespace dos
