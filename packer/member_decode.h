// Decoding one member's packed data through the shared block decoders, with
// the CRC-16 and the size checked against its header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace packer {

enum class Verdict {
  kSound,
  kUnsupported,   // a method this build does not decode
  kCutShort,      // the file ends inside the packed data
  kDecodeFailed,  // the decoder stopped making progress, or gave more than the header says
  kSizeMismatch,
  kCrcMismatch,
};

struct Decoded {
  Verdict verdict = Verdict::kSound;
  std::string reason;  // for anything but kSound: what went wrong, for the user
  std::uint16_t crc = 0;
  std::vector<std::uint8_t> data;  // the decoded bytes, up to where decoding stopped
};

// Whether this build decodes method (2, and 10 or 11 when their decoder is built).
bool can_decode(std::uint8_t method);

// Decodes packed with method; the result holds at most limit bytes, and
// decoding past limit counts as a failure.  The state block is the caller's
// (decoders::kStateSize bytes), so that a thread reuses its own.
Decoded decode_packed(std::uint8_t method, std::span<const std::uint8_t> packed, std::uint32_t limit,
                      std::uint8_t* state);

// decode_packed, then the size and CRC-16 against the header's; cut_short
// tells that packed is shorter than the header's packed size.
Decoded check_member(std::uint8_t method, std::span<const std::uint8_t> packed, bool cut_short,
                     std::uint32_t unpacked_size, std::uint16_t crc, std::uint8_t* state);

}  // namespace packer
