// Member files beneath an output folder: the DOS stand-in's side of the one
// way onto the disk (host/disk), with DOS names and error codes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/dos/file_info.h"
#include "host/dos/host_errors.h"
#include "host/dos/host_services.h"

namespace dos {
namespace {

// The host folder path ("SUB/DEEP") and the last name of a relative DOS
// path; "." and empty names drop out.  False for ".." or a drive.
bool split_relative(std::string_view relative, std::string& folders, std::string& leaf) {
  // The loop runs one step past the end and reads a backslash there, so the last name is finished
  // by the same branch as the others. A finished name moves the one before it from leaf to
  // folders: "SUB\DEEP\X.TXT" ends as folders "SUB/DEEP" and leaf "X.TXT".
  folders.clear();
  leaf.clear();
  std::string name;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    const char c = i < relative.size() ? relative[i] : '\\';
    if (c == '\0') break;
    if (c != '\\' && c != '/') {
      // A colon is refused wherever it stands, not just as the second character.
      if (c == ':') return false;
      name += c;
      continue;
    }
    if (name.empty() || name == ".") {
      name.clear();
      continue;
    }
    // Dot-dot is refused rather than resolved, so the result cannot climb above the tree's folder.
    if (name == "..") return false;
    if (!leaf.empty()) {
      if (!folders.empty()) folders += '/';
      folders += leaf;
    }
    leaf = std::move(name);
    name.clear();
  }
  // A path such as "" or ".\" names nothing and is refused.
  return !leaf.empty();
}

// An obstacle outranks the error number: it becomes access denied whatever errno says.
std::uint16_t error_of(const disk::Status& status, HostCall call = HostCall::kOther) {
  if (status.obstacle != Obstacle::kNone) return kAccessDenied;
  return dos_error_from_errno(status.error, call);
}

}  // namespace

// The index of the free slot is the Tree value handed out. The slot is filled last, so a failure
// on the way leaves it free.
Result<Tree> HostServices::open_tree(std::string_view path) {
  std::size_t free = 0;
  while (free < kTrees && trees_[free]) ++free;
  if (free == kTrees) return {0, kTooManyOpenFiles};
  const auto resolved = files_.resolve(path);
  if (!resolved.ok()) return {0, resolved.error == kFileNotFound ? std::uint16_t{kPathNotFound} : resolved.error};
  if (!resolved.value.exists) return {0, kPathNotFound};
  auto tree = std::make_unique<disk::Tree>(&spelling_);
  if (const int error = tree->open(resolved.value.host.c_str()); error != 0) {
    // The folder can vanish or be replaced between resolve() and open(), so these two errors still
    // mean path not found.
    return {0, error == ENOENT || error == ENOTDIR ? std::uint16_t{kPathNotFound} : dos_error_from_errno(error)};
  }
  trees_[free] = std::move(tree);
  return {static_cast<Tree>(free), kOk};
}

void HostServices::DosSpelling::spell(int folder, const char* name, char* out, std::size_t size) {
  const std::string spelt = files_.spelling_at(folder, name);
  // Needs size to be at least 1, as one byte is kept for the NUL: a size of 13 cuts a name of 20
  // characters to 12.
  const std::size_t n = spelt.size() < size ? spelt.size() : size - 1;
  spelt.copy(out, n);
  out[n] = '\0';
}

// Shared first half of find_beneath and create_beneath: returns the descriptor of the folder that
// holds the last name, or -1 with error set. The callers use the descriptor without closing it.
int HostServices::folder_beneath(Tree tree, std::string_view relative, bool make, std::string& folders,
                                 std::string& leaf, std::uint16_t& error, Obstacle& obstacle) {
  obstacle = Obstacle::kNone;
  if (tree >= kTrees || !trees_[tree]) {
    error = kInvalidHandle;
    return -1;
  }
  if (!split_relative(relative, folders, leaf)) {
    error = kPathNotFound;
    return -1;
  }
  disk::Status status;
  const int fd = trees_[tree]->folder(folders.c_str(), make, status);
  if (fd < 0) {
    obstacle = status.obstacle;
    // What is missing here is a folder on the way, hence path not found instead of file not found.
    error = status.error == ENOENT ? std::uint16_t{kPathNotFound} : error_of(status);
    return -1;
  }
  char spelt[disk::MemberFile::kNameMax];
  trees_[tree]->spelling(fd, leaf.c_str(), spelt, sizeof spelt);
  // From here on the callers work with the spelling the tree gave, not the one asked for.
  leaf = spelt;
  error = kOk;
  return fd;
}

Result<FoundFile> HostServices::find_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) {
  std::string folders, leaf;
  std::uint16_t error = kOk;
  // With make false, a look-up does not ask for missing folders to be created.
  const int fd = folder_beneath(tree, relative, false, folders, leaf, error, obstacle);
  if (fd < 0) return {{}, error};
  disk::Standing standing;
  const disk::Status status = disk::look(fd, leaf.c_str(), standing);
  obstacle = status.obstacle;
  if (!status.ok()) return {{}, error_of(status)};
  if (!standing.exists) return {{}, kFileNotFound};
  struct stat st;
  // The entry may go away after look(), which then counts as not found. A link is described
  // itself, not its target.
  if (::fstatat(fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {{}, kFileNotFound};
  return {found_file(leaf, st), kOk};
}

Result<Handle> HostServices::create_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) {
  // Handles 0 to 4 are the standard DOS ones. The search comes before the folders are made, so a
  // full table leaves the disk untouched.
  Handle handle = 5;
  while (handle < kHandles && handles_[handle] != kClosed) ++handle;
  if (handle == kHandles) return {0, kTooManyOpenFiles};
  MemberInHand member;
  std::uint16_t error = kOk;
  const int fd = folder_beneath(tree, relative, true, member.folders, member.leaf, error, obstacle);
  if (fd < 0) return {0, error};
  member.file = std::make_unique<disk::MemberFile>();
  const disk::Status status = member.file->begin(fd, member.leaf.c_str(), true);
  obstacle = status.obstacle;
  if (!status.ok()) return {0, error_of(status)};
  // close_beneath needs the tree and the folder path to find the folder again.
  member.tree = tree;
  // Must come before the move below, which empties member.file.
  handles_[handle] = member.file->fd();
  members_[handle] = std::move(member);
  return {handle, kOk};
}

std::uint16_t HostServices::close_beneath(Handle handle, bool keep, Obstacle& obstacle) {
  obstacle = Obstacle::kNone;
  if (handle >= kHandles || !members_[handle].file) return kInvalidHandle;
  // Both table entries are given up before the outcome is known, so the handle is free again even
  // when commit() fails.
  MemberInHand member = std::move(members_[handle]);
  handles_[handle] = kClosed;
  if (!keep) {
    member.file->discard();
    return kOk;
  }
  const disk::Status status = member.file->commit();
  obstacle = status.obstacle;
  // The errno is translated as that of a write.
  if (!status.ok()) return error_of(status, HostCall::kWrite);
  // Later look-ups in the folder know the new name without reading it.
  disk::Status found;
  // The tree must still be open here. The file is already committed, so failing to reach its
  // folder does not change the result.
  if (const int fd = trees_[member.tree]->folder(member.folders.c_str(), false, found); fd >= 0) {
    files_.added_at(fd, member.leaf);
  }
  return kOk;
}

}  // namespace dos
