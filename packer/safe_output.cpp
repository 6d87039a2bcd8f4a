/*
 * Puts members below the output folder through disk::Tree and disk::MemberFile and turns their
 * status results into exceptions. OutputTree resolves a folder list to a descriptor under its
 * mutex, and begin() hands back a MemberOutput that is then written and committed without that
 * mutex. Where a status is tested for both, the obstacle goes before the plain error, so that what
 * stands in the way surfaces as UnsafeTarget.
 */
#include "packer/safe_output.h"

#include <cerrno>
#include <cstring>

#include "host/disk/member_file.h"
#include "host/disk/tree.h"
#include "packer/shown_text.h"

namespace packer {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

[[noreturn]] void refuse(disk::Obstacle obstacle, const std::string& shown, bool want_folder) {
  if (want_folder && obstacle == disk::Obstacle::kFile) throw UnsafeTarget(shown + " is in the way and is not a folder");
  const char* name = disk::obstacle_name(obstacle);
  throw UnsafeTarget(std::string("a ") + name + " is in the way at " +
                     shown);
}

}  // namespace

// These are defaulted here because destroying the unique_ptr needs the whole disk::MemberFile
// type, which the header only declares.
MemberOutput::MemberOutput() = default;
MemberOutput::MemberOutput(MemberOutput&& other) noexcept = default;
MemberOutput& MemberOutput::operator=(MemberOutput&& other) noexcept = default;
MemberOutput::~MemberOutput() = default;

bool MemberOutput::active() const { return file_ && file_->active(); }

void MemberOutput::write(std::span<const std::uint8_t> data) {
  // A default-made or moved-from object has no file_, and this test keeps it from being
  // dereferenced.
  if (!active()) throw std::runtime_error("cannot write " + shown_ + ": not begun");
  const disk::Status s = file_->write(data.data(), data.size());
  if (!s.ok()) fail("cannot write " + shown_, s.error);
}

void MemberOutput::commit(std::time_t mtime) {
  if (!active()) throw std::runtime_error("cannot put " + shown_ + " in place: not begun");
  // The date goes on before the commit, so the file takes its name with its time already set, and
  // a failure here leaves the name untouched.
  disk::Status s = file_->date(mtime);
  if (!s.ok()) {
    file_->discard();
    fail("cannot date " + shown_, s.error);
  }
  s = file_->commit();
  if (s.obstacle != disk::Obstacle::kNone) refuse(s.obstacle, shown_, false);
  if (!s.ok()) fail("cannot put " + shown_ + " in place", s.error);
}

void MemberOutput::discard() {
  if (file_) file_->discard();
}

OutputTree::OutputTree(const std::string& root) : root_(root), tree_(std::make_unique<disk::Tree>()) {
  if (const int error = tree_->open(root.c_str()); error != 0) fail(shown_host(root) + ": cannot open the folder", error);
}

OutputTree::~OutputTree() = default;

// The root is host text and the rest is archive text in code page 437, hence the two conversions:
// root "out", folder "SUB" and name "A.TXT" give "out/SUB/A.TXT".
std::string OutputTree::shown(const std::vector<std::string>& folders, const std::string& name) const {
  std::string text = shown_host(root_);
  for (const std::string& f : folders) text += "/" + shown_archive(f);
  if (!name.empty()) text += "/" + shown_archive(name);
  return text;
}

// The caller must hold mutex_, and keeps it while using the descriptor. The result is an open
// folder, or -1 with missing set; everything else throws.
int OutputTree::folder(const std::vector<std::string>& folders, bool make, bool& missing) {
  std::string relative;
  for (const std::string& f : folders) relative += (relative.empty() ? "" : "/") + f;
  disk::Status s;
  const int fd = tree_->folder(relative.c_str(), make, s);
  missing = false;
  if (fd >= 0) return fd;
  if (s.obstacle != disk::Obstacle::kNone) refuse(s.obstacle, shown(folders), true);
  // Only a lookup takes ENOENT as an answer; when folders are to be made it is an error like the
  // rest.
  if (!make && s.error == ENOENT) {
    missing = true;
    return -1;
  }
  fail((make ? "cannot make the folder " : "cannot open the folder ") + shown(folders), s.error);
}

void OutputTree::make_folders(const std::vector<std::string>& folders) {
  std::lock_guard lock(mutex_);
  bool missing = false;
  folder(folders, true, missing);
}

bool OutputTree::exists(const std::vector<std::string>& folders, const std::string& name) {
  std::lock_guard lock(mutex_);
  bool missing = false;
  const int fd = folder(folders, false, missing);
  if (missing) return false;
  disk::Standing standing;
  const disk::Status s = disk::look(fd, name.c_str(), standing);
  if (s.obstacle != disk::Obstacle::kNone) refuse(s.obstacle, shown(folders, name), false);
  if (!s.ok()) fail("cannot look at " + shown(folders, name), s.error);
  return standing.exists;
}

MemberOutput OutputTree::begin(const std::vector<std::string>& folders, const std::string& name) {
  MemberOutput out;
  out.shown_ = shown(folders, name);
  out.file_ = std::make_unique<disk::MemberFile>();
  std::lock_guard lock(mutex_);
  bool missing = false;
  const int fd = folder(folders, true, missing);
  const disk::Status s = out.file_->begin(fd, name.c_str(), false);
  if (s.obstacle != disk::Obstacle::kNone) refuse(s.obstacle, out.shown_, false);
  if (!s.ok()) fail("cannot create " + out.shown_, s.error);
  return out;
}

}  // namespace packer
