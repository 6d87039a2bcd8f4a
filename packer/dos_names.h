// Member and own names: DOS 8.3 names in upper case.
#pragma once

#include <string>

namespace packer {

// The 8.3 name of a host file's base name, in upper case; throws when it
// cannot be one (too long, a second dot, a character DOS does not take).
std::string dos_name_of(const std::string& host_path);

}  // namespace packer
