/*
 * Carries out DOS file, directory, memory and console calls with POSIX calls and a few helper
 * objects. A path is first turned into a host path by `files_`, and `open` then puts the host
 * descriptor in `handles_`, the table that `read`, `write`, `seek`, `set_file_time` and `close`
 * look up through `host_fd`. Memory calls go to `memory_` and character calls to `console_`.
 * Failures come back as DOS codes, mostly translated from errno, and not as exceptions. The
 * constructor must fill the handle table and the program segment before a program can use either.
 */
#include "host/dos/host_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "host/dos/file_info.h"
#include "host/dos/host_errors.h"

namespace dos {
namespace {

// Reads errno, so it has to run straight after the failing call, before another library call can
// overwrite it.
std::uint16_t last_error(HostCall call = HostCall::kOther) {
  return dos_error_from_errno(errno, call);
}

// kOk for a host call that gave 0, else the DOS code of its error.
std::uint16_t outcome(int host_result) { return host_result == 0 ? std::uint16_t{kOk} : last_error(); }

// DOS keeps times from 1980 to 2107 in two-second steps, in local time.
void to_dos_time(std::time_t when, std::uint16_t& time, std::uint16_t& date) {
  std::tm local{};
  ::localtime_r(&when, &local);
  // tm_year counts from 1900, and the packed year has seven bits counted from 1980, so years
  // outside 1980 to 2107 are clamped to the nearest end.
  const int year = local.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = 1 << 5 | 1;
  } else if (year > 2107) {
    // The latest moment the format can hold: 23:59:58 on 31 December 2107, with 29 standing for 58
    // seconds and 127 for the year.
    time = 23 << 11 | 59 << 5 | 29;
    date = 127 << 9 | 12 << 5 | 31;
  } else {
    // For 13:45:30 on 15 March 2024 the time is 13<<11 | 45<<5 | 15 = 0x6DAF and the date is 44<<9
    // | 3<<5 | 15 = 0x586F.
    time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  }
}

}  // namespace

// A dot-file is hidden; a file whose owner may not write it is read-only.
std::uint8_t attributes_of(std::string_view name, const struct stat& st) {
  std::uint8_t attributes = 0;
  if (!name.empty() && name[0] == '.') attributes |= kHidden;
  if (!(st.st_mode & S_IWUSR)) attributes |= kReadOnly;
  if (S_ISDIR(st.st_mode)) {
    attributes |= kDirectory;
  } else {
    attributes |= kArchive;
  }
  return attributes;
}

// `name` is moved into the result last, because `attributes_of` still has to look at its first
// character. A size beyond 32 bits is reported as 0xFFFFFFFF and does not wrap to a small number.
FoundFile found_file(std::string name, const struct stat& st) {
  FoundFile file;
  file.attributes = attributes_of(name, st);
  to_dos_time(st.st_mtime, file.time, file.date);
  file.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      static_cast<std::uint64_t>(st.st_size), 0xFFFFFFFFu));
  file.name = std::move(name);
  return file;
}

HostServices::HostServices(HostConfig&& config)
    : files_(std::move(config.drives)),
      memory_(config.memory_paragraphs),
      console_(config.input_fd, config.output_fd, config.raw_console),
      program_file_(std::move(config.program_file)),
      program_dos_path_(std::move(config.program_dos_path)),
      tail_(std::move(config.command_tail)) {
  handles_.fill(kClosed);
  handles_[0] = config.input_fd;
  handles_[1] = config.output_fd;
  handles_[2] = 2;
  // The inherited setting is tried first. When it is empty or not adopted, the host working
  // directory decides the current drive and directory.
  if (config.current.empty() ||
      !files_.adopt_current_setting(config.current, config.working_directory)) {
    files_.adopt_working_directory(config.working_directory);
  }
  // Trimmed before the copy, since the length has to fit the single byte at 80h and the text and
  // its CR must stay within the prefix.
  if (tail_.size() > kMaxCommandTail) tail_.resize(kMaxCommandTail);
  // The program segment prefix carries the tail at 80h, ended by a CR.
  std::uint8_t* psp = memory_.memory(memory_.program_segment());
  // CD 20 is the INT 20h instruction that DOS places at the start of a program segment prefix.
  psp[0] = 0xCD;
  psp[1] = 0x20;
  // A tail of " /S" stores 3 at 80h, the text at 81h to 83h and the CR at 84h; the CR is not
  // counted.
  psp[0x80] = static_cast<std::uint8_t>(tail_.size());
  std::copy(tail_.begin(), tail_.end(), psp + 0x81);
  psp[0x81 + tail_.size()] = '\r';
}

HostServices::~HostServices() {
  console_.flush();
  // Handles below 5 are skipped because they stand for the process's standard streams. Handles
  // with a member file are left to that object, which is destroyed along with `members_`.
  for (std::size_t handle = 5; handle < kHandles; ++handle) {
    if (handles_[handle] != kClosed && !members_[handle].file) ::close(handles_[handle]);
  }
}

Result<int> HostServices::host_fd(Handle handle) const {
  // The range test comes first, so an arbitrary number from a program never indexes past the
  // table.
  if (handle >= kHandles || handles_[handle] == kClosed) return {kClosed, kInvalidHandle};
  return {handles_[handle], kOk};
}

Result<std::string> HostServices::host_path(std::string_view path) const {
  const auto resolved = files_.resolve(path);
  if (!resolved.ok()) return {{}, resolved.error};
  if (!resolved.value.exists) return {{}, kFileNotFound};
  return {resolved.value.host, kOk};
}

Result<Handle> HostServices::open(std::string_view path, std::uint8_t access) {
  static constexpr int kModes[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // Only the low three bits choose the mode: 0 reads, 1 writes, 2 does both, and 3 to 7 are
  // refused. Higher bits are ignored, so 0x42 opens for reading and writing.
  if ((access & 7) > 2) return {0, kInvalidAccess};
  const auto resolved = files_.resolve(path);
  if (!resolved.ok()) return {0, resolved.error};
  if (!resolved.value.exists) return {0, kFileNotFound};
  // The slot is found before the host file is opened, so a full table leaves no descriptor behind.
  // The search starts at 5, so a closed standard handle is not given out again.
  Handle handle = 5;
  while (handle < kHandles && handles_[handle] != kClosed) ++handle;
  if (handle == kHandles) return {0, kTooManyOpenFiles};
  struct stat st;
  // The host would open a folder for reading, so it is refused here. If the status call fails,
  // `openat` below reports the error.
  if (::fstatat(AT_FDCWD, resolved.value.host.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
    return {0, kAccessDenied};
  }
  const int fd = ::openat(AT_FDCWD, resolved.value.host.c_str(), kModes[access & 7] | O_CLOEXEC);
  if (fd < 0) return {0, last_error()};
  handles_[handle] = fd;
  return {handle, kOk};
}

std::uint16_t HostServices::close(Handle handle) {
  const auto fd = host_fd(handle);
  if (!fd.ok()) return fd.error;
  // Handles from `create_beneath` finish through `close_beneath`, with `keep` false. A plain close
  // has no way to return an obstacle, so it is dropped.
  if (members_[handle].file) {
    Obstacle ignored;
    return close_beneath(handle, false, ignored);
  }
  // The slot is freed before the host close, so the handle is unused afterwards even when an error
  // is returned.
  handles_[handle] = kClosed;
  if (handle < 5) return kOk;  // the host's standard streams stay open
  return outcome(::close(fd.value));
}

Result<std::uint16_t> HostServices::read(Handle handle, void* buffer, std::uint16_t count) {
  const auto fd = host_fd(handle);
  if (!fd.ok()) return {0, fd.error};
  // Pending console output goes out first, so that a prompt is visible before the program waits
  // for input.
  if (handle < 3) console_.flush();
  std::size_t done = 0;
  // A host read may return less than asked, for instance from a pipe. Looping until `count` or end
  // of file keeps a short result from looking like the end.
  while (done < count) {
    const ssize_t got = ::read(fd.value, static_cast<char*>(buffer) + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Bytes already read are returned as a success with a short count; the error is reported
      // only when nothing was read.
      if (done > 0) break;
      return {0, last_error(HostCall::kRead)};
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    if (handle < 3) break;  // a device gives what it has
  }
  return {static_cast<std::uint16_t>(done), kOk};
}

Result<std::uint16_t> HostServices::write(Handle handle, const void* buffer, std::uint16_t count) {
  const auto fd = host_fd(handle);
  if (!fd.ok()) return {0, fd.error};
  if (handle < 3) console_.flush();
  if (count == 0) {
    // As on DOS, writing nothing sets the file's length to the position.
    struct stat st;
    if (::fstat(fd.value, &st) == 0 && S_ISREG(st.st_mode)) {
      // The length can change either way: at position 100 a 300-byte file is cut to 100, and at
      // position 500 it grows to 500.
      const off_t here = ::lseek(fd.value, 0, SEEK_CUR);
      // (A file that ends there already is left as it is.)
      if (here < 0 || (here != st.st_size && ::ftruncate(fd.value, here) != 0)) {
        return {0, last_error(HostCall::kWrite)};
      }
    }
    return {0, kOk};
  }
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd.value, static_cast<const char*>(buffer) + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Some bytes stored: DOS reports the short count (a full disk).
      if (done > 0) break;
      // A result of 0 does not set errno, so it gets a fixed code.
      return {0, put == 0 ? std::uint16_t{kWriteFault} : last_error(HostCall::kWrite)};
    }
    done += static_cast<std::size_t>(put);
  }
  return {static_cast<std::uint16_t>(done), kOk};
}

Result<std::uint32_t> HostServices::seek(Handle handle, std::int32_t offset, SeekFrom from) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const auto fd = host_fd(handle);
  if (!fd.ok()) return {0, fd.error};
  const auto index = static_cast<std::size_t>(from);
  if (index > 2) return {0, kInvalidFunction};
  const off_t position = ::lseek(fd.value, offset, kWhence[index]);
  // The host gives EINVAL for a position before the start of the file, such as offset -10 from
  // position 4.
  if (position < 0) return {0, errno == EINVAL ? std::uint16_t{kInvalidFunction} : last_error()};
  return {static_cast<std::uint32_t>(position), kOk};
}

std::uint16_t HostServices::set_file_time(Handle handle, std::uint16_t time, std::uint16_t date) {
  const auto fd = host_fd(handle);
  if (!fd.ok()) return fd.error;
  std::tm local{};
  // Undoes the packing of `to_dos_time`: date 0x586F gives year 44 + 80 = 124 (2024), month index
  // 2 (March) and day 15.
  local.tm_year = (date >> 9) + 80;
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  // A negative value makes `mktime` work out whether daylight saving time applied on that date.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return kInvalidFunction;
  // The first entry is the access time, left alone; the second is the modification time, which
  // `found_file` reads back.
  const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return outcome(::futimens(fd.value, times));
}

std::uint16_t HostServices::make_directory(std::string_view path) {
  const auto resolved = files_.resolve(path);
  if (!resolved.ok()) return path_error(resolved.error);
  if (resolved.value.exists || resolved.value.names.empty()) return kAccessDenied;
  if (::mkdirat(AT_FDCWD, resolved.value.host.c_str(), 0777) != 0) return last_error();
  // `files_` is told only once the folder exists, so a failed call does not record a name that is
  // not there.
  files_.added(resolved.value.host);
  return kOk;
}

std::uint16_t HostServices::change_directory(std::string_view path) {
  return files_.change_directory(path);
}

std::uint8_t HostServices::current_drive() { return files_.current_drive(); }

std::uint16_t HostServices::select_drive(std::uint8_t drive) { return files_.select_drive(drive); }

Result<std::string> HostServices::current_directory(std::uint8_t drive) {
  if (!files_.drives().mapped(drive)) return {{}, kInvalidDrive};
  return {files_.current_directory(drive), kOk};
}

Version HostServices::version() { return {5, 0}; }

Result<std::string> HostServices::own_path() {
  // The path the program was run by wins; mapping the executable's host path through the drives is
  // the fallback.
  if (!program_dos_path_.empty()) return {program_dos_path_, kOk};
  if (program_file_.empty()) return {{}, kFileNotFound};
  return files_.dos_path_of(program_file_);
}

std::string HostServices::command_tail() { return tail_; }

std::string HostServices::environment(std::string_view name) {
  // The copy supplies the terminating zero that `getenv` needs and a string_view need not have. An
  // unset variable and an empty one both give "".
  const char* value = std::getenv(std::string(name).c_str());
  return value ? value : "";
}

Result<Segment> HostServices::allocate(std::uint16_t paragraphs) { return memory_.allocate(paragraphs); }

std::uint16_t HostServices::resize(Segment block, std::uint16_t paragraphs) {
  return memory_.resize(block, paragraphs);
}

std::uint16_t HostServices::release(Segment block) { return memory_.release(block); }

Segment HostServices::program_segment() { return memory_.program_segment(); }

std::uint8_t* HostServices::memory(Segment segment) { return memory_.memory(segment); }

void HostServices::put_char(std::uint8_t c) { console_.put_char(c); }

Result<std::uint8_t> HostServices::get_char_echo() { return console_.get_char_echo(); }

std::uint16_t HostServices::exit_status() { return exit_status_; }

}  // namespace dos
