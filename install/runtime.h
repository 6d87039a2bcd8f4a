// The run-time services the installer uses beyond the library, on the DOS
// stand-in's program services: directory operations that leave a pending
// result instead of failing, running a child program with DOSERROR and
// DOSEXITCODE, the environment, file attributes and the program's own path.
#pragma once

#include <cstdint>
#include <string>

#include "host/dos/dos.h"

namespace install {

// The DOS services of this run (set by RUN) and the run-time on top of them.
dos::Services& DOS();
void USEDOS(dos::Services& dos);

void CHDIR(const std::string& path);  // with drive selection
void MKDIR(const std::string& path);
std::uint16_t IORESULT();  // reads and clears the pending result

// Runs a program and waits for it, the console handed over to it meanwhile.
void EXEC(const std::string& path, const std::string& tail);
std::uint16_t DOSERROR();     // 0 when the last EXEC could start its program
std::uint16_t DOSEXITCODE();  // low byte the exit code, high byte how it ended

std::string GETENV(const std::string& name);
bool GETFATTR(const std::string& path);  // the file's attributes could be read
std::string PROGRAMPATH();               // empty when not known

}  // namespace install
