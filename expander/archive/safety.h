// Checks that keep a member inside the output directory.
//
// A member's name and stored path come from the archive, that is from
// outside; before either becomes part of an output file name it must show
// that it cannot point anywhere but below the output directory.  The
// expander and the packer's extraction both apply them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

// The length of the name in a 13-byte name field, or -1 when the name is
// refused: no NUL in the field, empty, "." or "..", a control character, a
// drive colon, a path separator or a DOS wildcard.
int SAFENAME(const std::uint8_t* field);

// The stored path with its leading separators dropped (it is always taken
// relative to the output directory), or nullptr when it is refused: a drive
// colon, a ".." component, a control character or a DOS wildcard.
const char* SAFEPATH(const char* path);

// Whether c separates path components on this system's paths.
inline bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace archive
