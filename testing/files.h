// Small file helpers for tests; the ones that make something throw when
// they cannot.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

void make_folder(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
// The whole file, or "<absent>" when it cannot be opened, so that a missing
// file never passes for an empty one.
std::string read_file(const std::string& path);
// Whether anything, a dangling link too, stands at path.
bool exists(const std::string& path);

}  // namespace test_support
