#include "packer/input_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "packer/dos_names.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

constexpr std::size_t kStoredPathLimit = 79;  // what the expander keeps of a stored path

[[noreturn]] void fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(shown_host(path) + ": " + what + ": " + std::strerror(error));
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

class Walker {
 public:
  Walker(const InputOptions& options, std::vector<InputFile>& files, std::vector<std::string>& warnings)
      : options_(options), files_(files), warnings_(warnings) {}

  void add_path(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) fail(path, "cannot add it", errno);
    if (S_ISDIR(st.st_mode)) {
      add_folder(path, "");
    } else if (S_ISREG(st.st_mode)) {
      add_file(path, "", st);
    } else {
      warnings_.push_back(shown_host(path) + ": not a file or a folder; passed over");
    }
  }

 private:
  void add_file(const std::string& path, const std::string& stored_path, const struct stat& st) {
    if (options_.exclude_valid && st.st_dev == options_.exclude_device && st.st_ino == options_.exclude_inode) {
      return;
    }
    files_.push_back({path, dos_name_of(path), stored_path});
  }

  void add_folder(const std::string& folder, const std::string& stored_path) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) fail(folder, "cannot read the folder", errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
      errno = 0;
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) fail(folder, "cannot read the folder", error);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = joined(folder, name);
      struct stat link {};
      if (lstat(path.c_str(), &link) != 0) fail(path, "cannot add it", errno);
      struct stat st = link;
      if (S_ISLNK(link.st_mode) && stat(path.c_str(), &st) != 0) {
        warnings_.push_back(shown_host(path) + ": a link to nothing; passed over");
        continue;
      }
      if (S_ISREG(st.st_mode)) {
        add_file(path, stored_path, st);
      } else if (S_ISDIR(st.st_mode) && S_ISLNK(link.st_mode)) {
        warnings_.push_back(shown_host(path) + ": a link to a folder; passed over");
      } else if (S_ISDIR(st.st_mode)) {
        std::string below;
        if (options_.with_paths) {
          below = stored_path + dos_name_of(path, "folder") + "\\";
          if (below.size() > kStoredPathLimit) {
            throw std::runtime_error(shown_host(path) + ": its stored path " + below + " would be longer than " +
                                     std::to_string(kStoredPathLimit) + " characters");
          }
        }
        add_folder(path, below);
      } else {
        warnings_.push_back(shown_host(path) + ": not a file or a folder; passed over");
      }
    }
  }

  const InputOptions& options_;
  std::vector<InputFile>& files_;
  std::vector<std::string>& warnings_;
};

}  // namespace

std::vector<InputFile> collect_inputs(const std::vector<std::string>& paths, const InputOptions& options,
                                      std::vector<std::string>& warnings) {
  std::vector<InputFile> files;
  Walker walker(options, files, warnings);
  for (const std::string& path : paths) walker.add_path(path);
  return files;
}

}  // namespace packer
