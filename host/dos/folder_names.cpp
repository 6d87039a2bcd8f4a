#include "host/dos/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace dos {
namespace {

// A folder whose times lie this close to the reading may change again
// without its times showing it: file systems keep times in steps (two
// seconds on some removable media), and the kernel takes them from a coarse
// clock.
constexpr time_t kRacySeconds = 2;
// How long such a listing is trusted: this long, or ten times what reading
// the folder took, so that a folder being filled is read again now and then
// but the readings stay a small part of the time.
constexpr std::int64_t kRacyTrust = 20'000'000;  // ns
constexpr std::int64_t kCostsPerTrust = 10;

std::string key_of(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return key;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool at_or_after(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

bool recent(const timespec& when) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  now.tv_sec -= kRacySeconds;
  return at_or_after(when, now);
}

std::int64_t monotonic_now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t trust_from(std::int64_t now, std::int64_t read_cost) {
  return now + std::max(kRacyTrust, kCostsPerTrust * read_cost);
}

// Keeps the spellings of one name in byte order, without repeats.
void insert(std::vector<std::string>& spellings, std::string_view name) {
  const auto at = std::lower_bound(spellings.begin(), spellings.end(), name);
  if (at == spellings.end() || *at != name) spellings.emplace(at, name);
}

const std::vector<std::string> kNone;

}  // namespace

const std::vector<std::string>* FolderNames::spellings(const Listing* listing, std::string_view name) {
  if (listing == nullptr) return nullptr;
  const auto found = listing->names.find(key_of(name));
  return found == listing->names.end() ? &kNone : &found->second;
}

std::vector<FolderNames::Listing>::iterator FolderNames::find(const std::string& folder) {
  return std::find_if(listings_.begin(), listings_.end(),
                      [&](const Listing& listing) { return listing.folder == folder; });
}

const FolderNames::Listing* FolderNames::current(const std::string& folder, const struct stat& st,
                                                 bool read, int at) {
  const std::int64_t start = monotonic_now();
  const auto found = find(folder);
  if (found != listings_.end()) {
    const Listing& kept = *found;
    if (kept.device == st.st_dev && kept.inode == st.st_ino && same_time(kept.modified, st.st_mtim) &&
        same_time(kept.changed, st.st_ctim) && (!kept.racy || start < kept.trusted_until)) {
      return &kept;
    }
    listings_.erase(found);
  }
  if (!read) return nullptr;

  // The times are taken before the names, so that a change made during the
  // reading shows as changed times next time.
  Listing fresh;
  fresh.folder = folder;
  fresh.device = st.st_dev;
  fresh.inode = st.st_ino;
  fresh.modified = st.st_mtim;
  fresh.changed = st.st_ctim;
  // A later change moves both times to its own: one of them older than the
  // clock's steps is enough to show it.
  fresh.racy = recent(st.st_mtim) && recent(st.st_ctim);
  DIR* dir = nullptr;
  if (at < 0) {
    dir = ::opendir(folder.c_str());
  } else if (const int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    dir = ::fdopendir(fd);
    if (dir == nullptr) ::close(fd);
  }
  if (dir == nullptr) return nullptr;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    insert(fresh.names[key_of(name)], name);
  }
  ::closedir(dir);
  const std::int64_t end = monotonic_now();
  fresh.read_cost = end - start;
  fresh.trusted_until = trust_from(end, fresh.read_cost);
  if (listings_.size() >= kFolders) listings_.clear();
  listings_.push_back(std::move(fresh));
  return &listings_.back();
}

const std::vector<std::string>* FolderNames::variants(const std::string& folder, const struct stat& now,
                                                      std::string_view name, int at) {
  return spellings(current(folder, now, true, at), name);
}

const std::vector<std::string>* FolderNames::kept_variants(const std::string& folder,
                                                           const struct stat& now, std::string_view name) {
  if (find(folder) == listings_.end()) return nullptr;
  return spellings(current(folder, now, false), name);
}

FolderNames::Listing* FolderNames::restamp(const std::string& folder, int at) {
  const auto found = find(folder);
  if (found == listings_.end()) return nullptr;
  Listing& listing = *found;
  struct stat st;
  const int looked = at < 0 ? ::stat(folder.c_str(), &st) : ::fstat(at, &st);
  if (looked != 0 || st.st_dev != listing.device || st.st_ino != listing.inode) {
    listings_.erase(found);
    return nullptr;
  }
  listing.modified = st.st_mtim;
  listing.changed = st.st_ctim;
  // Trusted so far without a limit: from now on, for a while.  Already
  // limited: the limit stands, or a program that keeps creating files
  // would never see another's.
  if (!listing.racy) listing.trusted_until = trust_from(monotonic_now(), listing.read_cost);
  listing.racy = true;
  return &listing;
}

void FolderNames::added(const std::string& folder, std::string_view name, int at) {
  Listing* listing = restamp(folder, at);
  if (listing == nullptr || name == "." || name == "..") return;
  insert(listing->names[key_of(name)], name);
}

void FolderNames::removed(const std::string& folder, std::string_view name) {
  Listing* listing = restamp(folder);
  if (listing == nullptr) return;
  const auto found = listing->names.find(key_of(name));
  if (found == listing->names.end()) return;
  auto& spellings = found->second;
  spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
  if (spellings.empty()) listing->names.erase(found);
}

}  // namespace dos
