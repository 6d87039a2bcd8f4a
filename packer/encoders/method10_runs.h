// The run-length stage of method 10: a byte 90h in the data becomes 90h 00h,
// and a run of one byte becomes the byte followed by 90h n, which stands for
// n - 1 more copies of it, wherever that is shorter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace encoders::method10 {

std::vector<std::uint8_t> run_length_code(std::span<const std::uint8_t> data);

}  // namespace encoders::method10
