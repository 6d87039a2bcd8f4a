// CRC-16/IBM (reflected polynomial A001h, start value 0, no final XOR), the
// check value every archive member carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

// The running CRC over count more bytes.  Eight bytes are folded per step
// through eight derived tables, so the check keeps pace with the disk.
std::uint16_t UPDATECRC(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count);

// One table look-up per byte: the plain definition, kept as the reference
// that the sliced form is checked against.
std::uint16_t crc16_bytewise(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count);

}  // namespace archive
