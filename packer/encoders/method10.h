// The method-10 encoder: a run-length stage, then the adaptive dictionary
// coder whose stream DECODE10 reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packer/encoders/progress.h"

namespace encoders {

// Packs data with method 10; the result ends with the end-of-data code and
// is padded to a whole byte.
std::vector<std::uint8_t> encode10(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> encode10(std::span<const std::uint8_t> data, const Progress& progress);

}  // namespace encoders
