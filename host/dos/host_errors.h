// Host errors as DOS error codes.
#pragma once

#include <cstdint>

namespace dos {

// What the failed host call was doing; a medium fault reads differently in
// a read and in a write.
enum class HostCall : std::uint8_t { kOther, kRead, kWrite };

// The DOS code for host error `err`.  ENOENT gives "file not found": the
// path resolver has already made sure that every folder on the way exists,
// which is how "path not found" is told apart.
std::uint16_t dos_error_from_errno(int err, HostCall call = HostCall::kOther);

// A missing file where a folder was looked for is a missing path.
std::uint16_t path_error(std::uint16_t error);

}  // namespace dos
