/*
 * Every lookup reads the equipment word afresh, so changing its adapter bits moves the machine's
 * one video buffer to the other segment without copying a byte.
 */
#include "host/console/video.h"

#include "host/console/bios.h"
#include "host/console/machine.h"

namespace video {

std::uint16_t active_segment() {
  const bool monochrome =
      (bios::equipment_word() & bios::kInitialVideoModeMask) == bios::kInitialVideoMonochrome;
  return monochrome ? kMonochromeSegment : kColourSegment;
}

std::uint8_t* memory(std::uint16_t segment) {
  return segment == active_segment() ? screen() : nullptr;
}

std::uint8_t* screen() { return console::detail::machine().video.data(); }

}  // namespace video
