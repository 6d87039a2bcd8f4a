// The expander's program-wide state and its procedures.
//
// One Expander holds what the program keeps in its globals (one instance per
// run); every procedure works on it and reaches DOS only through the
// injected dos::Services, so that tests can put a fake in front.
#pragma once

#include <cstdint>
#include <string>

#include "expander/archive/header.h"
#include "expander/walk/walk.h"
#include "host/dos/dos.h"
#ifdef NEV_DOS_BOUND_TO_HOST
#include "host/dos/host_services.h"  // what dos::Services names in the stub
#endif

namespace expander {

using archive::EXTHEADERTYPE;
using archive::HEADERTYPE;

// A file handle, or -1 after a failed open or create.
using HandleOrFail = std::int32_t;
inline constexpr HandleOrFail kFailed = -1;

inline constexpr std::size_t kOutDirSize = 80;
using walk::kStoredPathSize;
inline constexpr std::size_t kOutNameSize = 160;
inline constexpr std::size_t kOwnNameSize = 13;

// Exit codes, the values SEVERITY takes.
inline constexpr std::uint8_t kSevCrc = 1;  // also a member skipped or refused

inline constexpr std::uint8_t kSevMemory = 2;
inline constexpr std::uint8_t kSevDos = 7;

// The reader's state (HEADER, EXTHEADER, MEMBERNO, STOREDPATH, QUIET,
// HEADERPOS) comes with the walk.
struct Expander : walk::WalkState {
  explicit Expander(dos::Services& services) : dos(services) {}

  dos::Services& dos;

  // Stored in the stub's image.
  std::uint32_t ARCOFFSET = 0;
  char OWNNAME[kOwnNameSize + 1] = {};  // one more byte: always NUL-terminated

  // Start-up and command line.
  bool OVERWRITE = false;
  bool USEPATHS = false;
  bool NOPAUSE = false;
  char OUTDIR[kOutDirSize] = {};
  bool OUTDIRTOOLONG = false;  // a directory word did not fit; nothing is expanded
  bool OUTDIRUNMAPPED = false;  // a host path on no drive; nothing is expanded
  bool SHOWHELP = false;        // /?, -h or --help: the usage text, nothing expanded
  std::uint8_t SEVERITY = 0;
  std::uint8_t* STATEBLOCK = nullptr;
  std::uint8_t* INBUF = nullptr;
  std::uint16_t INSIZE = 0;
  std::uint8_t* OUTBUF = nullptr;
  std::uint16_t OUTSIZE = 0;

  // Archive reader.
  dos::Handle ENTRYHANDLE = 0;
  dos::Handle EXTHANDLE = 0;

  // Member extraction.
  char OUTNAME[kOutNameSize] = {};
  dos::Handle OUTHANDLE = 0;
  // OUTDIR's handle, opened when the first member needs it and kept: every
  // member is looked for, made and put in place beneath it.
  bool HAVETREE = false;
  dos::Tree OUTTREE = 0;

  // Set when the user declines to go on after the archive comment: the
  // program ends at once with exit code 0, or 1 when the no was only the
  // end of the input (NOANSWER: a question found nobody to answer it).
  bool QUITNOW = false;
  bool NOANSWER = false;
};

// Console services: every character through DOS function 02h.
void PRINTSTR(Expander& x, const char* text);
void PRINTLN(Expander& x, const char* text);
void PRINTNUM(Expander& x, std::uint32_t value);
bool ASKYESNO(Expander& x);
void REPORTERROR(Expander& x, std::uint16_t code);
void NOMEMORY(Expander& x);
HandleOrFail CHECKOPEN(Expander& x, dos::Result<dos::Handle> result, const char* name);
HandleOrFail OPENREAD(Expander& x, const char* name);

// Start-up.
void PARSECOMMANDLINE(Expander& x, const char* tail);
// What the file is, its switches, the directory word and the exit codes.
void PRINTUSAGE(Expander& x);
// Gives the block and its size in bytes, or nullptr after NOMEMORY.
std::uint8_t* ALLOCBUFFER(Expander& x, std::uint16_t divisor, std::uint16_t& size);
// The path of the running file.
void FINDSELF(Expander& x, std::string& path);
void EXPANDARCHIVE(Expander& x);
// The whole run from the command tail on; gives the exit code.
std::uint8_t RUNEXPANDER(Expander& x);

// Archive walk over the DOS services.  PREWALK runs the first pass on
// ENTRYHANDLE, which then becomes EXTHANDLE, and sets QUITNOW when the user
// declines to go on; WALKMEMBERS walks the members on the new ENTRYHANDLE.
void PREWALK(Expander& x);
void WALKMEMBERS(Expander& x);

// Member extraction.
void EXTRACTMEMBER(Expander& x, const char* outdir);
// Creates the member file for OUTNAME, whose part behind outdir lies
// beneath OUTDIR's handle; the file takes its name only when
// close_beneath() keeps it.
HandleOrFail CREATEFILE(Expander& x, const char* outdir);
bool EXPANDDATA(Expander& x);
std::uint16_t FLUSHOUT(Expander& x, const std::uint8_t* data, std::uint16_t& fill);
void PROGRESS(Expander& x, std::uint32_t done, std::uint32_t total, std::uint16_t cells_in_all,
              std::uint16_t& cells_drawn);

// Seeks that take a whole 32-bit position or distance.
std::uint32_t TELL(Expander& x, dos::Handle handle);
void SEEKTO(Expander& x, dos::Handle handle, std::uint32_t position);
void SEEKBY(Expander& x, dos::Handle handle, std::uint32_t distance);

}  // namespace expander
