// Packing one member: with the method asked for, or with whichever of
// methods 2, 10 and 11 gives the fewest bytes.  Whatever is packed is
// decoded again and compared with the original before it is used, so that a
// fault in an encoder can never put a damaged member into an archive.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace packer {

enum class MethodChoice { kBest, kStored, k10, k11 };

struct Packing {
  std::uint8_t method = 2;
  std::vector<std::uint8_t> packed;  // empty for method 2: the data are stored as they are
  std::string warning;               // set when a method's output failed its check and another was used
};

// Members up to this size are packed whole with every method; larger ones
// are first estimated on samples.
inline constexpr std::size_t kWholeTrialLimit = 256 * 1024;

// Packs data; level is method 11's effort (1 to encoders::kMaxLevel11),
// state a decoder state block for the check.  Throws when a forced
// method's output does not decode back.  done, when given, is told of the
// work done in shares of data's size, which add up to it by the time
// pack_member returns.
Packing pack_member(std::span<const std::uint8_t> data, MethodChoice choice, int level, std::uint8_t* state,
                    const std::function<void(std::uint64_t)>& done = {});

}  // namespace packer
