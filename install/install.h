// INSTALL: the installer's global state, its constants and procedures.  The
// main sequence runs once: start-up with its memory checks, the title, the
// choice of drive and directory, the copy-and-expand step when a drive was
// chosen, and the closing report.
#pragma once

#include <cstdint>
#include <string>

#include "host/dos/dos.h"

namespace install {

using byte = std::uint8_t;

// Globals of INSTALL.
extern bool INSTALLATIONOK;  // the copy and expand step succeeded
extern bool MONOCHROME;      // never set: the colour path is the one in use
extern byte DRIVETOGOTO;     // 0: cancelled; n: the drive with letter 64 + n
extern std::string NEVDIR;   // target directory, no leading or trailing backslash
extern std::string HOMEPATH;  // start directory, no trailing backslash

inline constexpr const char* NAME = "FRNEV041.EXE";
inline const std::string VERS = "4\xFA" "10";  // the middle dot is character 250

// The FRACVAR blocks and the installer's heap limit.
inline constexpr std::size_t kFracvarSmallBlock = 1024;
inline constexpr std::size_t kFracvarLargeBlock = 9216;
inline constexpr std::uint16_t kHeapMaxParagraphs = 4034;
// What the program keeps of the block the loader gives it: the program
// segment prefix (16 paragraphs), code and data (1,600) and the stack of
// 55,500 bytes (3,469).  The heap comes after, as a block of its own.
inline constexpr std::uint16_t kImageParagraphs = 16 + 1600 + 3469;

// Exit codes of a run that reached its closing report: 0 only when the
// installation succeeded, so that a script can tell.  (1 stays the code of
// the memory and window-stack failures, 255 that of a Ctrl-C.)
inline constexpr int kExitInstalled = 0;
inline constexpr int kExitFailed = 3;     // tried, and it did not succeed
inline constexpr int kExitCancelled = 4;  // no drive chosen: the user cancelled

// The whole program: start-up, main sequence, exit code.  Ends through
// cimenus::Halt for the memory and window-stack failures and gives their
// exit code.
int RUN(dos::Services& dos);

// Start-up of the shared-variables module: its two blocks or the memory
// message and exit code 1 (through cimenus::Halt).
void FRACVARINITIALISE();

// Part of the run-time set-up: the installer's heap, taken from DOS memory
// (at most kHeapMaxParagraphs, no minimum).
void TAKEHEAP(dos::Services& dos);

// Error box, I/O check, existence test, start directory.
void ERROR(const std::string& LINE1, const std::string& LINE2, const std::string& LINE3, byte X,
           byte Y);
bool ERRORCHECK();
bool EXIST(const std::string& FNAME);
void GETHOMEPATH();

// Drive and directory selection.
void CHOOSEDRIVE();
void CHOOSEANOTHER();

// Copy and expand.
void DOINSTALLATION();

// Title and closing screens.
void TITLESCREEN();
void CLOSINGSCREEN();

}  // namespace install
