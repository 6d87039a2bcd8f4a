// Positions in the archive file: DOS seeks take a signed 32-bit distance,
// the archive's positions and sizes are unsigned 32-bit numbers.
#include "expander/expander.h"

namespace expander {

std::uint32_t TELL(Expander& x, dos::Handle handle) {
  return x.dos.seek(handle, 0, dos::SeekFrom::kCurrent).value;
}

// DOS takes the distance as a signed 32-bit number; positions of 2 GB and
// more are reached in two steps.
void SEEKTO(Expander& x, dos::Handle handle, std::uint32_t position) {
  constexpr std::uint32_t kStep = 0x7FFFFFFF;
  x.dos.seek(handle, static_cast<std::int32_t>(position < kStep ? position : kStep),
             dos::SeekFrom::kStart);
  if (position > kStep) SEEKBY(x, handle, position - kStep);
}

void SEEKBY(Expander& x, dos::Handle handle, std::uint32_t distance) {
  constexpr std::uint32_t kStep = 0x7FFFFFFF;
  while (distance > kStep) {
    x.dos.seek(handle, static_cast<std::int32_t>(kStep), dos::SeekFrom::kCurrent);
    distance -= kStep;
  }
  x.dos.seek(handle, static_cast<std::int32_t>(distance), dos::SeekFrom::kCurrent);
}

}  // namespace expander
