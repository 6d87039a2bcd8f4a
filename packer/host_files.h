// Host files in and out, with errors as exceptions that name the file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/disk/pending_file.h"


namespace packer {

// "a FIFO", "a character device", ... for what is not a regular file.
const char* kind_of(mode_t mode);

// A file that holds more than it may.
struct TooLarge : std::runtime_error {
  TooLarge(const std::string& what, std::uint64_t bytes) : std::runtime_error(what), size(bytes) {}
  std::uint64_t size;
};

// The bytes of the regular file at path (relative to the folder handle at,
// or AT_FDCWD), with st set from the opened file.  The open never blocks
// (a FIFO or a device put there meanwhile is refused, not waited on) and,
// unless follow_link, does not follow a symbolic link.  Throws, naming
// shown, for anything but a regular file, and TooLarge when the file holds
// more than limit bytes (before reading it when its size says so).
std::vector<std::uint8_t> read_regular(int at, const std::string& path, bool follow_link, std::uint64_t limit,
                                       struct stat& st, const std::string& shown);

// The whole of a regular file given by the user (links followed).
std::vector<std::uint8_t> read_file(const std::string& path);

// A file that replaces path only when it is complete: a disk::PendingFile
// in path's folder, made unnamed where the filesystem can, so that a run
// that fails or is ended by any signal, SIGKILL included, leaves path as it
// was and nothing beside it.  Where the filesystem cannot make unnamed
// files, a temporary file beside path is used instead and removed on
// failure and on the signals that interrupt_cleanup watches.  What stands
// at path and is not a regular file (a symbolic link, a folder, a FIFO, a
// device such as /dev/null, a socket) is refused, when the file is begun
// and again when it is put in place, never replaced.  This class adds the
// buffering, the permissions (an existing file's are kept) and errors that
// name the file.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void write(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }
  // Flushes, gives the file the permissions of the file it replaces, or
  // the usual ones for a new file (with execute permission where it can be
  // read when executable) and puts it in place of path.
  void commit(bool executable);

 private:
  void flush();
  void write_out(std::span<const std::uint8_t> bytes);
  // What stands at path now: a regular file (its mode), nothing (0), or a
  // refusal thrown for anything else.
  mode_t standing() const;

  std::string path_;
  disk::PendingFile file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t size_ = 0;
};

// The whole of bytes as path, through a ReplacingFile.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable);

}  // namespace packer
