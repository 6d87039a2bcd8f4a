#include "packer/encoders/method10_runs.h"

#include <algorithm>

#include "expander/decoders/method10_state.h"

namespace encoders::method10 {

using decoders::method10::kRepeatMark;

std::vector<std::uint8_t> run_length_code(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + data.size() / 64 + 16);
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t b = data[i];
    if (b == kRepeatMark) {
      // 90h 00h stands for 90h itself and leaves the byte that repeats
      // alone, so runs of 90h are not shortened.
      out.push_back(kRepeatMark);
      out.push_back(0);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == b) ++run;
    i += run;
    out.push_back(b);
    std::size_t more = run - 1;
    // 90h n adds n - 1 copies in two bytes: worth it from three copies on.
    // A second 90h n after the first goes on repeating the same byte.
    while (more >= 3) {
      const std::size_t copies = std::min<std::size_t>(more, 254);
      out.push_back(kRepeatMark);
      out.push_back(static_cast<std::uint8_t>(copies + 1));
      more -= copies;
    }
    out.insert(out.end(), more, b);
  }
  return out;
}

}  // namespace encoders::method10
