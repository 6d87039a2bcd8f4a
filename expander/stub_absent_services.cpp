// What the stub's DOS stand-in is built without, answered as DOS answers a
// function it lacks.  The stub runs no programs (host_exec.cpp: the fork,
// the child's environment, the signal passing) and names no file by its
// DOS path except to open its own archive and make folders: it creates,
// removes and finds files through a tree's handle instead
// (host_named_files.cpp).  Reached through the services' table of virtual
// functions, these would otherwise come along though never called.
#include "host/dos/host_services.h"

namespace dos {

std::uint16_t HostServices::exec(std::string_view, std::string_view) { return kInvalidFunction; }

Result<Handle> HostServices::create(std::string_view, std::uint8_t) { return {0, kInvalidFunction}; }

std::uint16_t HostServices::remove(std::string_view) { return kInvalidFunction; }

Result<FoundFile> HostServices::find_first(std::string_view, std::uint8_t) {
  return {{}, kInvalidFunction};
}

Result<std::uint8_t> HostServices::get_attributes(std::string_view) { return {0, kInvalidFunction}; }

}  // namespace dos
