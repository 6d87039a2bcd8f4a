// Host paths named on a command line ("/tmp/out", "~/out" as the shell
// expands it): the DOS path of the folder through the drive map.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "host/dos/host_services.h"

namespace dos {

Result<std::string> HostServices::dos_path_of_host_folder(std::string_view host_path) {
  std::string path(host_path);
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return {{}, kPathNotFound};
    std::string absolute = cwd;
    absolute += '/';
    absolute += path;
    path = std::move(absolute);
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  // The nearest folder on the way that exists, with its links resolved;
  // the root always does.
  std::size_t known = parts.size();
  std::string real;
  for (;; --known) {
    std::string prefix;
    for (std::size_t i = 0; i < known; ++i) {
      prefix += '/';
      prefix += parts[i];
    }
    real = real_path(prefix.empty() ? "/" : prefix);
    if (!real.empty() || known == 0) break;
  }
  if (real.empty()) return {{}, kPathNotFound};
  for (std::size_t i = known; i < parts.size(); ++i) {
    // Nothing can be gone up from below a folder that is not there.
    if (parts[i] == "..") return {{}, kPathNotFound};
  }
  // The folder's DOS path ("Z:\" or "Z:\TMP"), then the names still missing.
  Result<std::string> found = files_.dos_path_of(real);
  if (!found.ok()) return {{}, kPathNotFound};
  std::string& dos_path = found.value;
  for (std::size_t i = known; i < parts.size(); ++i) {
    if (dos_path.back() != '\\') dos_path += '\\';
    dos_path += parts[i];
  }

  struct stat st;
  const bool folder = ::fstatat(AT_FDCWD, real.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
  if (!folder) return {std::move(dos_path), kAccessDenied};
  return {std::move(dos_path), known == parts.size() ? std::uint16_t{kOk} : std::uint16_t{kFileNotFound}};
}

}  // namespace dos
