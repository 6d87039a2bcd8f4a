// The DOS services on this host: drives mapped to host folders, DOS handles
// on host files, an emulated 640 KB of conventional memory, the console, and
// programs run as host processes.
//
// Settings, read from the environment when the process starts:
//   DOSDRIVES      drives over the defaults (A: the running program's
//                  folder, C: $HOME, Z: /), e.g. "D=/srv/games;Z=" maps D:
//                  and unmaps Z:; a setting with an entry that is wrong is
//                  refused (see DriveMap::overlay)
//   DOSMEMORY      the program's memory block at start, in paragraphs, or in
//                  KB with a K after the number (default 38400 = 600 KB).
//                  Every split of a block costs a one-paragraph control
//                  block, so after a shrink to 1,024 paragraphs and one
//                  block of n the largest free block is DOSMEMORY - 1,026 - n
//                  (the expander's ALLOCBUFFER(2) sees q = 439 at 4418 and
//                  q = 438 at 4416)
//   DOSRAWCONSOLE  "1": console bytes are written as they are, in code page
//                  437, instead of as UTF-8
//   COMSPEC        when it is not set, it is set to the DOS path of this
//                  project's command interpreter (COMMAND.COM); not in the
//                  stub, which runs no programs
// At start the current drive and directory are those whose host folder
// holds the working directory (the longest matching root); outside every
// drive, C: (or the first drive mapped) at its root.  Attributes: a name
// beginning with a dot is hidden, a file whose owner may not write it is
// read-only, every plain file has the archive bit; nothing is a system file.
//
// Set by exec() for the program it starts (none of them is meant to be
// set by hand):
//   DOSCURRENT     current drive and directories of the parent
//   DOSTAIL        "<parent pid>:<command tail>", the exact tail
//   DOSPROGRAM     "<parent pid>:<DOS path>", the path the program was run by
// DOSTAIL and DOSPROGRAM are taken only from the parent that set them and
// are removed from the environment once read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/disk/member_file.h"
#include "host/disk/tree.h"
#include "host/dos/console.h"
#include "host/dos/dos.h"
#include "host/dos/file_system.h"
#include "host/dos/memory_arena.h"

namespace dos {

// Everything the host services take from the process they run in, so that
// tests can set up a machine of their own.
struct HostConfig {
  DriveMap drives;
  std::string working_directory;  // host folder; gives the current drive and directory
  std::string current;            // a DOSCURRENT text; wins over the folder when it agrees
  std::string program_file;       // host path of the running program
  std::string program_dos_path;   // the DOS path it was run by, when known
  std::string command_tail;
  std::uint16_t memory_paragraphs = MemoryArena::kDefaultProgramParagraphs;
  bool raw_console = false;
  int input_fd = 0;
  int output_fd = 1;
  // Why the settings cannot be used (a DOSDRIVES entry), empty when they can.
  std::string refused;

  // The settings of this process, from its environment and arguments.
  static HostConfig from_process(int argc, const char* const* argv);
};

// DOSMEMORY's value in paragraphs ("4418", "600K"); the default when it is
// empty or not a number.
std::uint16_t parse_memory_setting(std::string_view text);

#ifdef NEV_DOS_BOUND_TO_HOST
class HostServices final {
#else
class HostServices final : public Services {
#endif
 public:
  explicit HostServices(HostConfig&& config);
  ~HostServices() NEV_DOS_OVERRIDE;

  Result<Handle> create(std::string_view path, std::uint8_t attributes) NEV_DOS_OVERRIDE;
  Result<Handle> open(std::string_view path, std::uint8_t access) NEV_DOS_OVERRIDE;
  std::uint16_t close(Handle handle) NEV_DOS_OVERRIDE;
  Result<std::uint16_t> read(Handle handle, void* buffer, std::uint16_t count) NEV_DOS_OVERRIDE;
  Result<std::uint16_t> write(Handle handle, const void* buffer, std::uint16_t count) NEV_DOS_OVERRIDE;
  std::uint16_t remove(std::string_view path) NEV_DOS_OVERRIDE;
  Result<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekFrom from) NEV_DOS_OVERRIDE;
  Result<FoundFile> find_first(std::string_view pattern, std::uint8_t attribute_mask) NEV_DOS_OVERRIDE;
  std::uint16_t set_file_time(Handle handle, std::uint16_t time, std::uint16_t date) NEV_DOS_OVERRIDE;
  Result<std::uint8_t> get_attributes(std::string_view path) NEV_DOS_OVERRIDE;
  Result<Tree> open_tree(std::string_view path) NEV_DOS_OVERRIDE;
  Result<FoundFile> find_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) NEV_DOS_OVERRIDE;
  Result<Handle> create_beneath(Tree tree, std::string_view relative, Obstacle& obstacle) NEV_DOS_OVERRIDE;
  std::uint16_t close_beneath(Handle handle, bool keep, Obstacle& obstacle) NEV_DOS_OVERRIDE;

  std::uint16_t make_directory(std::string_view path) NEV_DOS_OVERRIDE;
  std::uint16_t change_directory(std::string_view path) NEV_DOS_OVERRIDE;
  std::uint8_t current_drive() NEV_DOS_OVERRIDE;
  std::uint16_t select_drive(std::uint8_t drive) NEV_DOS_OVERRIDE;
  Result<std::string> current_directory(std::uint8_t drive) NEV_DOS_OVERRIDE;

  Version version() NEV_DOS_OVERRIDE;
  Result<std::string> own_path() NEV_DOS_OVERRIDE;
  std::string command_tail() NEV_DOS_OVERRIDE;
  Result<std::string> dos_path_of_host_folder(std::string_view host_path) NEV_DOS_OVERRIDE;  // host_paths.cpp
  std::string environment(std::string_view name) NEV_DOS_OVERRIDE;

  Result<Segment> allocate(std::uint16_t paragraphs) NEV_DOS_OVERRIDE;
  std::uint16_t resize(Segment block, std::uint16_t paragraphs) NEV_DOS_OVERRIDE;
  std::uint16_t release(Segment block) NEV_DOS_OVERRIDE;
  Segment program_segment() NEV_DOS_OVERRIDE;
  std::uint8_t* memory(Segment segment) NEV_DOS_OVERRIDE;

  void put_char(std::uint8_t c) NEV_DOS_OVERRIDE;
  Result<std::uint8_t> get_char_echo() NEV_DOS_OVERRIDE;

  std::uint16_t exec(std::string_view path, std::string_view tail) NEV_DOS_OVERRIDE;
  std::uint16_t exit_status() NEV_DOS_OVERRIDE;

  // Host-side helpers for the stand-ins (the command interpreter).
  // The host file a DOS path names, when it exists.
  Result<std::string> host_path(std::string_view path) const;
  const FileSystem& file_system() const { return files_; }
  void flush_console() { console_.flush(); }

 private:
  static constexpr std::size_t kHandles = 20;  // the DOS handle table of a program
  static constexpr std::size_t kTrees = 2;
  static constexpr int kClosed = -1;  // a handle not in use
  Result<int> host_fd(Handle handle) const;
  // The folder of relative beneath tree (made with make) and, in `leaf`,
  // the name there that relative's last name stands for; -1 with the DOS
  // error in `error` or the obstacle.
  int folder_beneath(Tree tree, std::string_view relative, bool make, std::string& folders, std::string& leaf,
                     std::uint16_t& error, Obstacle& obstacle);

  FileSystem files_;
  MemoryArena memory_;
  Console console_;
  std::array<int, kHandles> handles_{};
  // A handle from create_beneath(): its file, and where it goes.
  struct MemberInHand {
    std::unique_ptr<disk::MemberFile> file;
    Tree tree = 0;
    std::string folders;  // below the tree, "SUB/DEEP"
    std::string leaf;     // the name, as it stands or will stand there
  };
  // DOS names in folders reached through handles, without regard to case.
  class DosSpelling final : public disk::Spelling {
   public:
    explicit DosSpelling(const FileSystem& files) : files_(files) {}
    void spell(int folder, const char* name, char* out, std::size_t size) override;

   private:
    const FileSystem& files_;
  };
  std::array<MemberInHand, kHandles> members_;
  std::array<std::unique_ptr<disk::Tree>, kTrees> trees_;
  DosSpelling spelling_{files_};
  std::string program_file_;
  std::string program_dos_path_;
  std::string tail_;
  std::uint16_t exit_status_ = 0;
};

// A Ctrl-C acted on while a program waits for a child in exec() ends it
// with exit code 255, as DOS ends a program on Ctrl-C.  The hook, when set,
// runs first (after the child has ended), so that the program can put the
// terminal back.
using BreakHook = void (*)();
void set_break_hook(BreakHook hook);

// The services of this process, set up from its environment and arguments
// on first use (from /proc/self/cmdline when initialise() was not called;
// the stub calls it first, and its copy has no such fallback).
HostServices& host();
// Sets up host() from main's arguments; later calls change nothing.  False
// when the settings are refused: the reason, naming the entry, has been
// written to standard error, and the program is to end with a non-zero
// code before it does anything else (host() must not be used).
[[nodiscard]] bool initialise(int argc, const char* const* argv);

}  // namespace dos
