/*
 * Turns the paths given into the list of files to pack, each with its DOS name and the archive
 * folder it is stored in. collect_inputs runs one Walker over all paths; add_path works out the
 * stored folder, add_folder goes down through subfolders, and both hand files to add_file. Names
 * come from one table for each stored folder, so files from different host folders that land
 * together share it. Errors on a path throw at once, while names that do not fit are gathered and
 * thrown together by finish, which must come last.
 */
#include "packer/input_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "packer/dos_names.h"
#include "packer/host_files.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

constexpr std::size_t kStoredPathLimit = 79;  // what the expander keeps of a stored path

[[noreturn]] void fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(shown_host(path) + ": " + what + ": " + std::strerror(error));
}

// "." adds nothing: "." and "a" give "a", "/" and "a" give "/a", "src" and "a" give "src/a".
std::string joined(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A path's parts, without empty ones and ".".
std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = slash + 1;
  }
  return parts;
}

struct Entry {
  std::string name;
  struct stat st {};
  bool link = false;
};

class Walker {
 public:
  Walker(const InputOptions& options, Inputs& inputs) : options_(options), inputs_(inputs) {}

  void add_path(const std::string& path) {
    const std::string shown = shown_of(path);
    struct stat st {};
    // Follows links, so a link named by the user is taken as what it points to, unlike a link to a
    // folder met during the walk.
    if (fstatat(options_.base, path.c_str(), &st, 0) != 0) fail(shown, "cannot add it", errno);
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
      throw std::runtime_error(shown_host(shown) + ": " + kind_of(st.st_mode) +
                               ", not a regular file or a folder; refused");
    }
    // The stored path: the path as given, less a leading "/" and ".." parts.
    std::vector<std::string> parts = parts_of(path);
    // ".." parts are dropped, not resolved: "a/../b/c.txt" leaves a, b and c.txt, stored below a
    // and b. trimmed must be worked out before the erase, which makes up invalid.
    const auto up = std::remove(parts.begin(), parts.end(), "..");
    const bool trimmed = up != parts.end() || path.front() == '/';
    parts.erase(up, parts.end());
    std::string name_part;
    if (S_ISREG(st.st_mode) && !parts.empty()) {
      name_part = parts.back();
      parts.pop_back();
    }
    std::string stored;
    if (options_.with_paths) {
      // The key keeps a leading "/", so "/a" and "a" count as different host folders. Each round
      // adds one folder to key and stored path: "src/lib/x.c" passes the keys "src" and "src/lib".
      std::string host_key = path.front() == '/' ? "/" : "";
      for (const std::string& part : parts) {
        host_key = joined(host_key, part);
        stored = stored_below(stored, host_key, part, shown_of(host_key));
      }
      if (trimmed && !parts.empty()) {
        inputs_.warnings.push_back("note: " + shown_host(shown) + " is stored as " + shown_archive(stored) +
                                   ", without its leading \"/\" or \"..\" parts");
      }
    }
    if (S_ISDIR(st.st_mode)) {
      const int fd = openat(options_.base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) fail(shown, "cannot read the folder", errno);
      add_folder(fd, path, stored);
    } else {
      const std::string base = name_part.empty() ? path.substr(path.find_last_of('/') + 1) : name_part;
      add_file(path, base, stored, st, false);
    }
  }

  void finish() {
    if (bad_.empty()) return;
    std::string message = std::to_string(bad_.size()) + (bad_.size() == 1 ? " name does" : " names do") +
                          " not fit DOS 8.3 names; rename them, or give --dos-names to have short names made:";
    for (const std::string& line : bad_) message += "\n  " + line;
    throw std::runtime_error(message);
  }

 private:
  std::string shown_of(const std::string& path) const {
    return path.front() == '/' || options_.base_shown.empty() ? path : joined(options_.base_shown, path);
  }

  // The DOS name of what host_key names, in the archive folder stored.
  std::string give_name(const std::string& stored, const std::string& host_key, const std::string& base,
                        const std::string& shown, const char* what) {
    bool made = false;
    const std::string name = folders_[stored].give(host_key, base, options_.dos_names, made);
    if (made) {
      // The word in what is tested here as well as shown: "folder" brings the trailing backslash.
      inputs_.names_made.push_back(shown_archive(stored + name) + (std::strcmp(what, "folder") == 0 ? "\\" : "") +
                                   "  <-  " + shown_host(shown));
    } else if (const char* fault = options_.dos_names ? nullptr : dos_name_fault(base);
               fault != nullptr && reported_.insert(host_key).second) {
      // add_folder asks for a file's name twice, first to settle it and again through add_file;
      // reported_ lets the fault in only once for each host key.
      bad_.push_back(shown_host(shown) + ": this " + what + "'s name \"" + shown_host(base) +
                     "\" does not fit a DOS 8.3 name (" + fault + ")");
    }
    return name;
  }

  std::string stored_below(const std::string& stored, const std::string& host_key, const std::string& base,
                           const std::string& shown) {
    const std::string below = stored + give_name(stored, host_key, base, shown, "folder") + "\\";
    // The stored path ends with a backslash, so a name can be appended directly, and that
    // backslash counts: 79 characters pass, 80 are listed. The path is returned all the same, so
    // the walk goes on and finds further faults.
    if (below.size() > kStoredPathLimit) {
      bad_.push_back(shown_host(shown) + ": its stored path " + shown_archive(below) + " would be longer than " +
                     std::to_string(kStoredPathLimit) + " characters");
    }
    return below;
  }

  void add_file(const std::string& path, const std::string& base, const std::string& stored, const struct stat& st,
                bool via_link) {
    const std::string shown = shown_of(path);
    // Device and inode identify the archive under any name, also through a hard link or a symbolic
    // one, which st has followed.
    if (options_.exclude_valid && st.st_dev == options_.exclude_device && st.st_ino == options_.exclude_inode) {
      inputs_.warnings.push_back(shown_host(shown) + ": the archive being written; not taken in");
      return;
    }
    const std::string name = give_name(stored, path, base, shown, "file");
    inputs_.files.push_back({path, shown, via_link, static_cast<std::uint64_t>(st.st_size), name, stored});
  }

  // Takes over fd, the open folder at path.
  void add_folder(int fd, const std::string& path, const std::string& stored) {
    // On success the stream owns fd and closedir closes it; on failure fd is still ours and is
    // closed here, after errno is saved.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      const int error = errno;
      close(fd);
      fail(shown_of(path), "cannot read the folder", error);
    }
    // Lives to the end of the method, as the loops below still use fd; each level of nesting
    // therefore keeps one descriptor open.
    struct Closer {
      DIR* d;
      ~Closer() { closedir(d); }
    } closer{dir};
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.push_back({e->d_name});
      // readdir returns null both at the end and on an error, and only errno tells them apart, so
      // it is cleared again after push_back, which may have set it.
      errno = 0;
    }
    if (errno != 0) fail(shown_of(path), "cannot read the folder", errno);
    // readdir's order is not fixed; sorting makes the names made and the list's order repeatable.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    std::vector<Entry> kept;
    for (Entry& e : entries) {
      const std::string shown = shown_of(joined(path, e.name));
      if (fstatat(fd, e.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) fail(shown, "cannot add it", errno);
      if (S_ISLNK(e.st.st_mode)) {
        e.link = true;
        if (fstatat(fd, e.name.c_str(), &e.st, 0) != 0) {
          inputs_.warnings.push_back(shown_host(shown) + ": a link to nothing; passed over");
          continue;
        }
        // A link can point back to a folder above it, and following it would lead the walk round
        // in a loop.
        if (S_ISDIR(e.st.st_mode)) {
          inputs_.warnings.push_back(shown_host(shown) + ": a link to a folder; passed over");
          continue;
        }
      }
      if (!S_ISREG(e.st.st_mode) && !S_ISDIR(e.st.st_mode)) {
        inputs_.warnings.push_back(shown_host(shown) + ": " + kind_of(e.st.st_mode) +
                                   ", not a regular file or a folder; passed over");
        continue;
      }
      kept.push_back(std::move(e));
    }

    // Names that fit are given first, so that a name made for a long one
    // never takes the name of a file that had it already.
    const bool folders_named = options_.with_paths;
    // Without stored paths a folder has no name in the archive, so it is neither named nor
    // faulted.
    const auto named = [&](const Entry& e) { return S_ISREG(e.st.st_mode) || folders_named; };
    for (const bool fitting : {true, false}) {
      for (const Entry& e : kept) {
        if (!named(e) || (dos_name_fault(e.name) == nullptr) != fitting) continue;
        const std::string child = joined(path, e.name);
        if (S_ISDIR(e.st.st_mode)) {
          stored_of_folder_[child] = stored_below(stored, child, e.name, shown_of(child));
        } else {
          // The result is not needed here: the call claims the name in the right order, and
          // add_file asks again with the same key and counts on the same answer.
          give_name(stored, child, e.name, shown_of(child), "file");
        }
      }
    }
    for (const Entry& e : kept) {
      const std::string child = joined(path, e.name);
      if (S_ISREG(e.st.st_mode)) {
        add_file(child, e.name, stored, e.st, e.link);
        continue;
      }
      // O_NOFOLLOW refuses a link put in the folder's place since it was looked at.
      const int sub = openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) fail(shown_of(child), "cannot read the folder", errno);
      add_folder(sub, child, folders_named ? stored_of_folder_[child] : "");
    }
  }

  const InputOptions& options_;
  Inputs& inputs_;
  std::map<std::string, FolderNames> folders_;            // by stored path
  std::map<std::string, std::string> stored_of_folder_;  // host folder -> its stored path
  std::vector<std::string> bad_;
  std::set<std::string> reported_;  // host keys of the names in bad_
};

}  // namespace

Inputs collect_inputs(const std::vector<std::string>& paths, const InputOptions& options) {
  Inputs inputs;
  Walker walker(options, inputs);
  for (const std::string& path : paths) {
    // add_path and shown_of read the first character, which an empty path lacks.
    if (path.empty()) throw std::runtime_error("an empty path cannot be added");
    walker.add_path(path);
  }
  walker.finish();
  return inputs;
}

}  // namespace packer
