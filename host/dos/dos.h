// The DOS services that the programs of this package call, with DOS
// semantics: handles, 16-byte paragraphs, drive letters, backslash paths and
// DOS error codes.  On this host, drive letters stand for host folders and
// conventional memory is an emulated arena, so the programs' own rules run
// unchanged on top.
//
// Services is an interface so that tests can put a fault-injecting fake in
// front of the host implementation.  The stub, which only ever runs on the
// host, is built with NEV_DOS_BOUND_TO_HOST: there Services names the host
// implementation itself (host_services.h), whose calls are plain member
// calls, with no table of virtual functions to keep every service in the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/disk/status.h"

// What the host implementation's services say of themselves: overrides of
// the interface's, or in the stub the services themselves.
#ifdef NEV_DOS_BOUND_TO_HOST
#define NEV_DOS_OVERRIDE
#else
#define NEV_DOS_OVERRIDE override
#endif

namespace dos {

// DOS error codes as the services return them (0 is success).
enum ErrorCode : std::uint16_t {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidBlock = 9,
  kInvalidFormat = 11,     // a program file the host cannot run
  kInvalidAccess = 12,     // an open access code other than 0, 1, 2
  kInvalidDrive = 15,
  kNoMoreFiles = 18,
  kReadFault = 100,        // a read that failed on the medium
  kWriteFault = 101,       // a write that failed or stored fewer bytes
  kCriticalErrorBase = 150,  // critical device error n is reported as 150 + n
  kDriveNotReady = 152,
};

template <typename T>
struct Result {
  T value{};
  std::uint16_t error = kOk;
  bool ok() const { return error == kOk; }
};

using Handle = std::uint16_t;
using Segment = std::uint16_t;

enum class SeekFrom : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

// File attribute bits.
enum Attribute : std::uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolume = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

// What a directory search reports of the file it found.
struct FoundFile {
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;  // DOS packed time
  std::uint16_t date = 0;  // DOS packed date
  std::uint32_t size = 0;
  std::string name;        // the name as it stands in the folder
};

// What stands in the way of a member file (host extension): a symbolic
// link, a folder, a FIFO, a device or a socket at its name, or a link or a
// file where one of its folders belongs.
using Obstacle = disk::Obstacle;

// An output folder opened once by open_tree() (host extension).
using Tree = std::uint16_t;

// High byte of exit_status(): how a program ended.
enum EndedBy : std::uint8_t {
  kEndedNormally = 0,
  kEndedByBreak = 1,          // Ctrl-C, or on this host any signal
  kEndedByCriticalError = 2,
  kEndedResident = 3,
};

// Longest program path and command tail that exec() passes on.
inline constexpr std::size_t kMaxProgramPath = 79;
inline constexpr std::size_t kMaxCommandTail = 126;

struct Version {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

#ifdef NEV_DOS_BOUND_TO_HOST
class HostServices;
using Services = HostServices;
#else
class Services {
 public:
  virtual ~Services() = default;

  // Files.  Paths are DOS paths: an optional drive letter and colon, then
  // names separated by backslashes (a slash is taken as well).
  virtual Result<Handle> create(std::string_view path, std::uint8_t attributes) = 0;  // 3Ch
  virtual Result<Handle> open(std::string_view path, std::uint8_t access) = 0;         // 3Dh
  virtual std::uint16_t close(Handle handle) = 0;                                      // 3Eh
  virtual Result<std::uint16_t> read(Handle handle, void* buffer, std::uint16_t count) = 0;         // 3Fh
  virtual Result<std::uint16_t> write(Handle handle, const void* buffer, std::uint16_t count) = 0;  // 40h
  virtual std::uint16_t remove(std::string_view path) = 0;                                            // 41h
  virtual Result<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekFrom from) = 0;          // 42h
  virtual Result<FoundFile> find_first(std::string_view pattern, std::uint8_t attribute_mask) = 0;    // 4Eh
  virtual std::uint16_t set_file_time(Handle handle, std::uint16_t time, std::uint16_t date) = 0;   // 5701h
  virtual Result<std::uint8_t> get_attributes(std::string_view path) = 0;                             // 4300h
  // Member files below an output folder (host extensions: DOS has neither
  // symbolic links nor a rename that replaces a file).  open_tree() opens
  // the folder that path names, once and as named; the calls after it
  // work beneath that handle, opening the folders of a relative path
  // ("SUB\A.TXT") one level at a time without following a link, so that
  // nothing changed under a path leads them elsewhere.  What stands in the
  // way is told in `obstacle` (the result's error is then kAccessDenied).
  // A double that writes no member files keeps these defaults.
  virtual Result<Tree> open_tree(std::string_view path) {
    (void)path;
    return {0, kInvalidFunction};
  }
  // The regular file at relative, or kFileNotFound (kPathNotFound when a
  // folder on the way is missing); no folder is made.
  virtual Result<FoundFile> find_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) {
    (void)tree;
    (void)relative;
    obstacle = Obstacle::kNone;
    return {{}, kInvalidFunction};
  }
  // A new file for relative, the folders on the way made where missing.
  // It is written and dated through its handle like any file but takes its
  // name only at close_beneath(); an existing read-only file is not
  // replaced (kAccessDenied), as function 3Ch refuses to truncate one.
  virtual Result<Handle> create_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) {
    (void)tree;
    (void)relative;
    obstacle = Obstacle::kNone;
    return {0, kInvalidFunction};
  }
  // Closes a handle from create_beneath(): with keep, its file replaces
  // the one at its name, which stays as it was on any failure; without,
  // the file is removed.  close() of such a handle is close_beneath()
  // without keep.
  virtual std::uint16_t close_beneath(Handle handle, bool keep, Obstacle& obstacle) {
    (void)handle;
    (void)keep;
    obstacle = Obstacle::kNone;
    return kInvalidHandle;
  }

  // Drives and directories.  Drive numbers count from 0 for A.
  virtual std::uint16_t make_directory(std::string_view path) = 0;    // 39h
  virtual std::uint16_t change_directory(std::string_view path) = 0;  // 3Bh
  virtual std::uint8_t current_drive() = 0;                           // 19h
  virtual std::uint16_t select_drive(std::uint8_t drive) = 0;         // 0Eh, kInvalidDrive if unmapped
  // 47h: the current directory of a drive, without drive and leading backslash.
  virtual Result<std::string> current_directory(std::uint8_t drive) = 0;

  // The running program.
  virtual Version version() = 0;               // 30h
  // The full DOS path under which the program was started (the path that DOS
  // 3 and later put behind the environment); an error when it is not known.
  virtual Result<std::string> own_path() = 0;
  virtual std::string command_tail() = 0;      // the tail at 81h, up to but without its CR
  // Host extension, for a folder that a command line names by its host
  // path ("/tmp/out"): the DOS path of that folder through the drive map,
  // on the drive whose root holds it ("Z:\tmp\out").  kOk when the folder
  // exists; kFileNotFound, with the path all the same, when it does not
  // exist yet (it is placed through its nearest parent that does);
  // kAccessDenied, with the path, when a file stands there; kPathNotFound,
  // without a path, when no drive holds it.  A double that has no host
  // keeps this default.
  virtual Result<std::string> dos_path_of_host_folder(std::string_view host_path) {
    (void)host_path;
    return {{}, kPathNotFound};
  }
  virtual std::string environment(std::string_view name) = 0;  // empty when not set

  // Conventional memory, in 16-byte paragraphs.  A failed allocate reports
  // kInsufficientMemory with the largest block that is free as its value.
  virtual Result<Segment> allocate(std::uint16_t paragraphs) = 0;           // 48h
  virtual std::uint16_t resize(Segment block, std::uint16_t paragraphs) = 0;  // 4Ah
  virtual std::uint16_t release(Segment block) = 0;                          // 49h
  virtual Segment program_segment() = 0;                                     // 62h
  virtual std::uint8_t* memory(Segment segment) = 0;  // the bytes at segment:0000

  // Standard input and output, one character at a time.
  virtual void put_char(std::uint8_t c) = 0;            // 02h
  virtual Result<std::uint8_t> get_char_echo() = 0;     // 01h; an error at the end of input

  // Programs.  4Bh: load and run a program and wait for it to end; 0 when it
  // ran, otherwise the DOS error code of why it could not be started (2, 3,
  // 5, 8, 11).  The path is cut at 79 characters and the tail at 126, the
  // tail is passed through exactly.  A double that runs no programs keeps
  // these defaults, which answer as DOS does for a function it lacks.
  virtual std::uint16_t exec(std::string_view path, std::string_view tail) {
    (void)path;
    (void)tail;
    return kInvalidFunction;
  }
  // 4Dh: how the last program run ended: low byte its exit code, high byte
  // how it ended (kEndedNormally, kEndedByBreak, ...).
  virtual std::uint16_t exit_status() { return 0; }
};
#endif

}  // namespace dos
