// The stub runs no programs: its DOS stand-in is built without the code
// that starts child processes (host_exec.cpp), and answers function 4Bh as
// DOS answers a function it lacks.  Without this the stub would carry the
// fork, the environment for the child and the signal passing, reached
// through the services' table of virtual functions but never called.
#include "host/dos/host_services.h"

namespace dos {

std::uint16_t HostServices::exec(std::string_view path, std::string_view tail) {
  (void)path;
  (void)tail;
  return kInvalidFunction;
}

}  // namespace dos
