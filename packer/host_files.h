// Whole host files in and out, with errors as exceptions that name the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packer {

std::vector<std::uint8_t> read_file(const std::string& path);
// Writes through a temporary file beside path and renames it into place, so
// that a failed run leaves no half-written file.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool executable);

}  // namespace packer
