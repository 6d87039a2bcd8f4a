/*
 * Holds the current DOS services and the run-time built on them; USEDOS sets both, and the other
 * functions reach through them, so it has to be called first.
 */
#include "install/runtime.h"

#include <memory>

#include "host/console/console.h"
#include "host/dos/program_services.h"

namespace install {

namespace {

dos::Services* services = nullptr;
std::unique_ptr<dos::ProgramServices> program;

}  // namespace

dos::Services& DOS() { return *services; }

void USEDOS(dos::Services& dos) {
  // Only the address is kept: the caller's object has to outlive the calls made through it.
  services = &dos;
  program = std::make_unique<dos::ProgramServices>(dos);
}

void CHDIR(const std::string& path) { program->change_directory(path); }
void MKDIR(const std::string& path) { program->make_directory(path); }
std::uint16_t IORESULT() { return program->io_result(); }

void EXEC(const std::string& path, const std::string& tail) {
  // Lives until exec returns or throws, so the console comes back either way.
  console::ChildProgramScope child;
  program->exec(path, tail);
}

std::uint16_t DOSERROR() { return program->dos_error(); }
std::uint16_t DOSEXITCODE() { return program->dos_exit_code(); }

std::string GETENV(const std::string& name) { return program->get_env(name); }
bool GETFATTR(const std::string& path) { return program->get_file_attributes(path).ok(); }
std::string PROGRAMPATH() { return program->program_path(); }

}  // namespace install
