// CRC-16/IBM (reflected polynomial A001h, start value 0, no final XOR), the
// check value every archive member carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

// The running CRC over count more bytes, by the fastest of the forms below
// that this processor runs (chosen once, on the first call).
std::uint16_t UPDATECRC(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count);

// One table look-up per byte: the plain definition, kept as the reference
// that the other forms are checked against.
std::uint16_t crc16_bytewise(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count);

// Eight bytes a step through eight derived tables: the portable form.
std::uint16_t crc16_sliced(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count);

#if defined(__x86_64__)
// 128 bytes a step by carry-less multiplication, for x86-64 processors with
// PCLMULQDQ; call it only where crc16_folded_runs() says so.
std::uint16_t crc16_folded(std::uint16_t crc, const std::uint8_t* buffer, std::size_t count);
bool crc16_folded_runs();
#endif

}  // namespace archive
