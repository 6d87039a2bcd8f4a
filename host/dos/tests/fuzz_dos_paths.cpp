// Fuzzes DOS path resolution: whatever the path, a resolved host path lies
// within its drive's root, and so does every folder it reaches through
// links.  The tree, made once, has links that point in and out of the drive.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/dos/file_system.h"

namespace {

// Each input goes to the resolver as it is. A refusal ends the run, while an accepted path is
// checked twice: first as text, then by where it leads once links are followed. The first input
// builds the tree and the resolver, which later inputs share, and the tree is removed when the
// process exits.
std::string base;

// FTW_DEPTH visits the contents before their folder, as a folder must be empty to be removed.
// FTW_PHYS keeps the walk from following links; without it, the link "top" would lead the removal
// to the host's root.
void remove_tree() {
  ::nftw(base.c_str(), [](const char* name, const struct stat*, int, FTW*) { return ::remove(name); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

std::string make_tree() {
  char pattern[] = "/tmp/dos-fuzz-XXXXXX";
  base = ::mkdtemp(pattern);
  std::atexit(remove_tree);
  const std::string root = base + "/c";
  ::mkdir(root.c_str(), 0777);
  ::mkdir((root + "/Sub").c_str(), 0777);
  ::mkdir((root + "/Sub/Deeper").c_str(), 0777);
  ::mkdir((base + "/outside").c_str(), 0777);
  if (std::FILE* file = std::fopen((root + "/Sub/File.txt").c_str(), "w")) std::fclose(file);
  [[maybe_unused]] int ignored = ::symlink("../outside", (root + "/out").c_str());
  ignored = ::symlink("Sub", (root + "/in").c_str());
  // From c/Sub the three steps lead to c, then the base folder, then /tmp, well off the drive.
  ignored = ::symlink("../../..", (root + "/Sub/up").c_str());
  ignored = ::symlink("/", (root + "/Sub/Deeper/top").c_str());
  ignored = ::symlink("missing", (root + "/dangle").c_str());
  return root;
}

const std::string& root() {
  // Links in the path to the tree are resolved here, as both checks compare against a real path.
  static const std::string path = dos::real_path(make_tree());
  return path;
}

void check(bool ok, const std::string& path) {
  if (!ok) {
    std::fprintf(stderr, "resolved outside the drive: %s\n", path.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static dos::FileSystem files = [] {
    dos::FileSystem made(dos::DriveMap::parse("C=" + root()));
    // Starting two levels down gives relative inputs folders to climb through and links close at
    // hand.
    made.change_directory("C:\\SUB\\DEEPER");
    return made;
  }();
  const std::string path(reinterpret_cast<const char*>(data), size);
  const auto resolved = files.resolve(path);
  if (!resolved.ok()) return 0;
  const std::string& host = resolved.value.host;
  check(dos::lies_within(host, root()), host);
  // A name that does not exist yet has no real path, so the folder that would hold it is checked
  // instead.
  const std::string reached = dos::real_path(resolved.value.exists ? host : dos::folder_of(host));
  check(reached.empty() || dos::lies_within(reached, root()), reached);
  return 0;
}
