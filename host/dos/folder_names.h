// The names in host folders, grouped without regard to case and kept between
// calls, so that a folder is read once per change instead of once for every
// name looked up in it (a program creating 2,000 files in one folder would
// otherwise read it 2,000 times).
//
// A listing is trusted while the folder's device, inode, change and
// modification times are those it was read at, and the stand-in's own
// creates and removes keep it up to date.  A folder changed shortly before
// the reading (file systems keep times in coarse steps) or by the stand-in
// itself can change again without its times showing it; such a listing is
// trusted only for a short while, then read again.  A name that another
// process makes meanwhile is missed for at most that while, in the race any
// look-up has with a create of its own anyway.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class FolderNames {
 public:
  // Folders kept at a time; beyond that, the listings are dropped.
  static constexpr std::size_t kFolders = 64;

  // The names in `folder` that differ from `name` at most in case, in byte
  // order ("." and ".." never); nullptr when the folder cannot be read.
  // `now` is the folder's stat, taken by the caller just before.  The list
  // holds until the next call.  kept_variants() answers only from a listing
  // still trusted (nullptr otherwise), and reads no folder.
  //
  // With a folder handle `at` (not -1), the folder is read and looked at
  // through it, and `folder` is only the listing's name.
  const std::vector<std::string>* variants(const std::string& folder, const struct stat& now,
                                           std::string_view name, int at = -1);
  const std::vector<std::string>* kept_variants(const std::string& folder, const struct stat& now,
                                                std::string_view name);

  // The stand-in made, or removed, `name` in `folder` (through `at`, as
  // above).
  void added(const std::string& folder, std::string_view name, int at = -1);
  void removed(const std::string& folder, std::string_view name);

 private:
  static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;

  // A folder's names, in the order the folder gave them, each chained in
  // byte order with the others whose case-blind hash falls in the same
  // bucket: a look-up without regard to case walks one short chain, however
  // many names the folder holds.
  struct Listing {
    std::string folder;  // empty while the slot is free
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool racy = false;             // trusted only until trusted_until
    std::int64_t trusted_until = 0;  // monotonic clock, nanoseconds
    std::int64_t read_cost = 0;      // nanoseconds the reading took
    std::vector<std::string> names;
    std::vector<std::uint32_t> heads;  // a power of two of them, at least as many as names
    std::vector<std::uint32_t> next;   // as many as heads: for each name, the next of its chain

    void add(std::string_view name);
    // The chains made anew, after a name went or the names outgrew the heads.
    void rechain();
    // Puts names[i] in its place in its chain.
    void chain(std::uint32_t i);
    // The first name of the chain that holds every spelling of `name`.
    std::uint32_t first_of_chain(std::string_view name) const;
    // The name spelt exactly so, or kEndOfChain.
    std::uint32_t index_of(std::string_view name) const;
  };

  // The trusted listing of `folder`; with `read`, the folder is read when
  // there is none.  nullptr when there is none or the folder cannot be read.
  const Listing* current(const std::string& folder, const struct stat& now, bool read, int at = -1);
  // After a change of the stand-in's own: the folder's new times.
  Listing* restamp(const std::string& folder, int at = -1);

  Listing* find(const std::string& folder);
  // The names of the listing that differ from `name` at most in case, in
  // byte order (as their chain keeps them), into spelt_.
  const std::vector<std::string>* spellings(const Listing* listing, std::string_view name);

  std::array<Listing, kFolders> listings_;  // a few folders, searched in turn; "" marks a free one
  std::vector<std::string> spelt_;          // what the last look-up gave
};

}  // namespace dos
