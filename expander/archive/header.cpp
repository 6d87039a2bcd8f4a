#include "expander/archive/header.h"

#include <cstring>

namespace archive {

void CLEARHEADER(HEADERTYPE& header) {
  std::memset(header.raw, 0xFF, HEADERTYPE::kSize);
  header.raw[0] = 0;
}

bool CHECKHEADER(const HEADERTYPE& header) {
  if (header.marker() != kEntryMarker) return false;
  if (header.method() > kMethod11) return false;
  if (header.method() == kMethodEnd) return true;
  // Packed sizes of 2^31 and more would turn negative in a seek.
  if (static_cast<std::int16_t>(header.packed_size() >> 16) < 0) return false;
  if ((header.unpacked_size() >> 16) > (kMaxUnpacked >> 16)) return false;
  return true;
}

}  // namespace archive
