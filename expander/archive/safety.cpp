/*
 * Vets a name field or a stored path one character at a time and refuses it whole rather than
 * repairing it, apart from the leading separators that SAFEPATH skips.
 */
#include "expander/archive/safety.h"

#include "expander/archive/header.h"

namespace archive {
namespace {

bool is_control(char c) {
  // Where char is signed, bytes from 80h up would be negative and pass for control characters
  // without this cast.
  const auto u = static_cast<std::uint8_t>(c);
  return u < 0x20 || u == 0x7F;
}

// The DOS wildcards: a name holding one would make the search for an
// existing file match other files.
bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool is_dotdot(const char* component, std::size_t length) {
  return length == 2 && component[0] == '.' && component[1] == '.';
}

bool is_dot_or_dotdot(const char* component, std::size_t length) {
  return (length == 1 && component[0] == '.') || is_dotdot(component, length);
}

}  // namespace

int SAFENAME(const std::uint8_t* field) {
  const char* name = reinterpret_cast<const char*>(field);
  std::size_t length = 0;
  while (length < kNameField && name[length] != '\0') ++length;
  // Reaching 13 means no NUL was found, so an accepted name has 1 to 12 characters.
  if (length == kNameField || length == 0) return -1;
  if (is_dot_or_dotdot(name, length)) return -1;
  for (std::size_t i = 0; i < length; ++i) {
    if (is_control(name[i]) || is_separator(name[i]) || is_wildcard(name[i]) || name[i] == ':') return -1;
  }
  return static_cast<int>(length);
}

const char* SAFEPATH(const char* path) {
  while (is_separator(*path)) ++path;
  std::size_t component = 0;  // length of the component in hand
  for (const char* p = path;; ++p) {
    if (*p == '\0' || is_separator(*p)) {
      // Tested at each separator and at the final NUL: "a/../b" is refused at its second slash,
      // while "a..b" is one component of four characters and passes.
      if (is_dotdot(p - component, component)) return nullptr;
      if (*p == '\0') return path;
      component = 0;
    } else if (is_control(*p) || is_wildcard(*p) || *p == ':') {
      return nullptr;
    } else {
      ++component;
    }
  }
}

}  // namespace archive
