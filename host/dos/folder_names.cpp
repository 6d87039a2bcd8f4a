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

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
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

// FNV-1a over the names' lower-case letters: names differing only in case
// share their chain.
std::uint32_t case_blind_hash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<std::uint8_t>(lower(c))) * 16777619u;
  return hash;
}

}  // namespace

void FolderNames::Listing::add(std::string_view name) {
  names.emplace_back(name);
  if (names.size() > heads.size()) {
    rechain();
  } else {
    chain(static_cast<std::uint32_t>(names.size() - 1));
  }
}

void FolderNames::Listing::rechain() {
  std::size_t count = 16;
  while (count < names.size()) count *= 2;
  heads = std::vector<std::uint32_t>(count, kEndOfChain);
  next = std::vector<std::uint32_t>(count, kEndOfChain);
  for (std::uint32_t i = 0; i < names.size(); ++i) chain(i);
}

void FolderNames::Listing::chain(std::uint32_t i) {
  std::uint32_t* link = &heads[case_blind_hash(names[i]) & (heads.size() - 1)];
  while (*link != kEndOfChain && names[*link] < names[i]) link = &next[*link];
  next[i] = *link;
  *link = i;
}

std::uint32_t FolderNames::Listing::first_of_chain(std::string_view name) const {
  return heads.empty() ? kEndOfChain : heads[case_blind_hash(name) & (heads.size() - 1)];
}

std::uint32_t FolderNames::Listing::index_of(std::string_view name) const {
  std::uint32_t i = first_of_chain(name);
  while (i != kEndOfChain && names[i] != name) i = next[i];
  return i;
}

const std::vector<std::string>* FolderNames::spellings(const Listing* listing, std::string_view name) {
  if (listing == nullptr) return nullptr;
  spelt_.clear();
  for (std::uint32_t i = listing->first_of_chain(name); i != kEndOfChain; i = listing->next[i]) {
    if (same_but_case(listing->names[i], name)) spelt_.push_back(listing->names[i]);
  }
  return &spelt_;
}

FolderNames::Listing* FolderNames::find(const std::string& folder) {
  for (Listing& listing : listings_) {
    if (!listing.folder.empty() && listing.folder == folder) return &listing;
  }
  return nullptr;
}

const FolderNames::Listing* FolderNames::current(const std::string& folder, const struct stat& st,
                                                 bool read, int at) {
  const std::int64_t start = monotonic_now();
  Listing* slot = find(folder);
  if (slot != nullptr) {
    const Listing& kept = *slot;
    if (kept.device == st.st_dev && kept.inode == st.st_ino && same_time(kept.modified, st.st_mtim) &&
        same_time(kept.changed, st.st_ctim) && (!kept.racy || start < kept.trusted_until)) {
      return &kept;
    }
    slot->folder.clear();
  }
  if (!read) return nullptr;

  DIR* dir = nullptr;
  const int fd = at < 0 ? ::openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    dir = ::fdopendir(fd);
    if (dir == nullptr) ::close(fd);
  }
  if (dir == nullptr) return nullptr;
  if (slot == nullptr) {
    for (Listing& listing : listings_) {
      if (listing.folder.empty()) {
        slot = &listing;
        break;
      }
    }
  }
  if (slot == nullptr) {
    // All taken: the listings are dropped and the table starts again.
    for (Listing& listing : listings_) listing.folder.clear();
    slot = &listings_[0];
  }
  // The times are the stat's, taken before the names, so that a change
  // made during the reading shows as changed times next time.
  Listing& fresh = *slot;
  fresh.folder = folder;
  fresh.device = st.st_dev;
  fresh.inode = st.st_ino;
  fresh.modified = st.st_mtim;
  fresh.changed = st.st_ctim;
  // A later change moves both times to its own: one of them older than the
  // clock's steps is enough to show it.
  fresh.racy = recent(st.st_mtim) && recent(st.st_ctim);
  fresh.names.clear();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") fresh.names.emplace_back(name);
  }
  ::closedir(dir);
  fresh.rechain();
  const std::int64_t end = monotonic_now();
  fresh.read_cost = end - start;
  fresh.trusted_until = trust_from(end, fresh.read_cost);
  return &fresh;
}

const std::vector<std::string>* FolderNames::variants(const std::string& folder, const struct stat& now,
                                                      std::string_view name, int at) {
  return spellings(current(folder, now, true, at), name);
}

const std::vector<std::string>* FolderNames::kept_variants(const std::string& folder,
                                                           const struct stat& now, std::string_view name) {
  if (find(folder) == nullptr) return nullptr;
  return spellings(current(folder, now, false), name);
}

FolderNames::Listing* FolderNames::restamp(const std::string& folder, int at) {
  Listing* listing = find(folder);
  if (listing == nullptr) return nullptr;
  struct stat st;
  const int looked = at < 0 ? ::fstatat(AT_FDCWD, folder.c_str(), &st, 0) : ::fstat(at, &st);
  if (looked != 0 || st.st_dev != listing->device || st.st_ino != listing->inode) {
    listing->folder.clear();
    return nullptr;
  }
  listing->modified = st.st_mtim;
  listing->changed = st.st_ctim;
  // Trusted so far without a limit: from now on, for a while.  Already
  // limited: the limit stands, or a program that keeps creating files
  // would never see another's.
  if (!listing->racy) listing->trusted_until = trust_from(monotonic_now(), listing->read_cost);
  listing->racy = true;
  return listing;
}

void FolderNames::added(const std::string& folder, std::string_view name, int at) {
  Listing* listing = restamp(folder, at);
  if (listing == nullptr || name == "." || name == ".." || listing->index_of(name) != kEndOfChain) return;
  listing->add(name);
}

void FolderNames::removed(const std::string& folder, std::string_view name) {
  Listing* listing = restamp(folder);
  if (listing == nullptr) return;
  const std::uint32_t i = listing->index_of(name);
  if (i == kEndOfChain) return;
  listing->names[i] = std::move(listing->names.back());
  listing->names.pop_back();
  listing->rechain();
}

}  // namespace dos
