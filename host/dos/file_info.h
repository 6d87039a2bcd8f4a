// What a directory search reports of a host file: its DOS attributes (a
// dot-file is hidden, a file its owner may not write is read-only), its
// time and date in DOS form, its size and name.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace dos {

std::uint8_t attributes_of(std::string_view name, const struct stat& st);
FoundFile found_file(std::string name, const struct stat& st);

}  // namespace dos
