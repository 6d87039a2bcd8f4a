// The program and directory services as the installer's run-time library
// offers them on top of DOS: directory operations that never abort but
// leave a pending result, which the program reads and clears; the
// environment; running a program with DOSERROR and DOSEXITCODE; the full
// path of the running program.
//
// As in that library, a pending result blocks the directory operations that
// follow (they do nothing) until it has been read.  Critical device errors
// come back as pending results of 150 plus the error number, without any
// prompt: 152 for a drive whose host folder is missing or unreadable, 150
// for a write-protected (read-only) one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace dos {

class ProgramServices {
 public:
  explicit ProgramServices(Services& dos) : dos_(dos) {}

  // A path whose second character is ':' first makes that drive current
  // (pending kInvalidDrive when it cannot be); then, unless the path is only
  // the drive and colon, changes the directory.  An empty path does nothing.
  void change_directory(std::string_view path);
  // Makes one directory level.
  void make_directory(std::string_view path);
  // Reads and clears the pending result of the last directory operation.
  std::uint16_t io_result();

  // The attributes of a file (4300h), whatever result is pending.
  Result<std::uint8_t> get_file_attributes(std::string_view path) { return dos_.get_attributes(path); }
  // The value of an environment variable, empty when it is not set.
  std::string get_env(std::string_view name) { return dos_.environment(name); }

  // Runs a program and waits for it; the path is cut at 79 characters and
  // the tail at 126.  dos_error() then tells whether it could be started
  // (0 when it ran); dos_exit_code() how the last program that ran ended.
  void exec(std::string_view path, std::string_view tail);
  std::uint16_t dos_error() const { return dos_error_; }
  std::uint16_t dos_exit_code() { return dos_.exit_status(); }

  // The full DOS path the program was started by ("A:\INSTALL.EXE"), or
  // empty when the host cannot tell.
  std::string program_path();

 private:
  Services& dos_;
  std::uint16_t pending_ = kOk;
  std::uint16_t dos_error_ = kOk;
};

}  // namespace dos
