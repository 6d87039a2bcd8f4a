// Drive letters and the host folders they stand for.
//
// The default drives: A: is the folder of the running program (the
// distribution medium), C: the home folder and Z: the host's root.  The
// setting DOSDRIVES goes over them letter by letter, in the form
// "D=/srv/games;a=/media/floppy;Z=": a letter in either case, "=", a host
// folder (a relative one is taken from the working directory) or nothing,
// which unmaps the letter; entries separated by semicolons.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

class DriveMap {
 public:
  static constexpr std::uint8_t kDrives = 26;

  // The letters the defaults map: A:, C: and Z:.
  static constexpr std::uint8_t kDefaultDrives[] = {0, 2, 25};

  // A map of only the setting's entries, taken as they stand (folders that
  // are missing are mapped all the same, malformed entries skipped): for
  // tests that set up a machine of their own.
  static DriveMap parse(std::string_view setting);
  static DriveMap defaults(std::string_view program_folder, std::string_view home);

  // Puts a DOSDRIVES setting over this map.  Every entry is checked first:
  // a malformed one, a letter outside A to Z or a folder that does not
  // exist refuses the whole setting, and the result is the message that
  // names the entry (the map is then unchanged).  Empty on success.
  std::string overlay(std::string_view setting);

  bool mapped(std::uint8_t drive) const { return drive < kDrives && !roots_[drive].empty(); }
  // The host folder of a mapped drive, as set (made absolute, without a
  // trailing slash unless it is "/").
  const std::string& root(std::uint8_t drive) const { return roots_[drive]; }
  // The map in the form of the setting, for a child program: every mapped
  // letter, and "X=" for each default letter that is unmapped, so that the
  // child's defaults with it overlaid give this map.
  std::string setting() const;

  // The drive whose root holds the host path (made absolute and free of
  // links by the caller): the longest matching root (with its links
  // resolved as they stand now), the lower letter on a tie.  `relative` gets the rest of the path, without a leading slash.
  struct Location {
    std::uint8_t drive;
    std::string relative;
  };
  std::optional<Location> locate(std::string_view real_path) const;

  // Maps the drive to the folder (made absolute); an empty folder unmaps it.
  void set(std::uint8_t drive, std::string_view folder);

 private:
  std::array<std::string, kDrives> roots_;
};

// Host path helpers shared by the stand-in.
std::string real_path(const std::string& path);  // empty when it does not exist
std::string folder_of(std::string_view path);    // up to, without, the last slash
// Whether `path` is `root` or lies below it (both free of links).
bool lies_within(std::string_view path, std::string_view root);

}  // namespace dos
