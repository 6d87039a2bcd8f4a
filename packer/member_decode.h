// Decoding one member's packed data through the shared block decoders, a
// block at a time, with the CRC-16 and the size checked against its header.
// The output goes piece by piece to the caller and is never held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace packer {

class ArchiveSource;
struct Member;

enum class Verdict {
  kSound,
  kUnsupported,   // a method this build does not decode
  kCutShort,      // the file ends inside the packed data
  kDecodeFailed,  // the decoder stopped making progress
  kSizeMismatch,  // fewer bytes than the header gives, or more (stopped at its size)
  kCrcMismatch,
};

struct Checked {
  Verdict verdict = Verdict::kSound;
  std::string reason;  // for anything but kSound: what went wrong, for the user
  std::uint16_t crc = 0;
  std::uint64_t size = 0;  // bytes given to the output, at most the header's size
};

// A thread's working memory for decoding: the state block and one block of
// input and of output, reused member after member.
// A state block of the caller's (decoders::kStateSize bytes) may be lent.
struct DecodeScratch {
  static constexpr std::size_t kBlock = 65535;  // the most a 16-bit count offers per call
  explicit DecodeScratch(std::uint8_t* lent_state = nullptr);
  std::unique_ptr<std::uint8_t[]> own_state;
  std::uint8_t* state;
  std::unique_ptr<std::uint8_t[]> in;
  std::unique_ptr<std::uint8_t[]> out;
};

// Reads the next count packed bytes at most into into; gives how many (0
// when the file has no more).
using PackedInput = std::function<std::size_t(std::uint8_t* into, std::size_t count)>;
// Takes the next piece of the member's output.
using PieceOutput = std::function<void(std::span<const std::uint8_t>)>;

// Whether this build decodes method (2, 10 and 11).
bool can_decode(std::uint8_t method);

// Decodes present packed bytes (cut_short: fewer than the header's packed
// size) with method and checks the output against unpacked_size and crc.
// Output beyond unpacked_size is not given to output; the member fails.
Checked decode_member(std::uint8_t method, const PackedInput& input, std::uint64_t present, bool cut_short,
                      std::uint32_t unpacked_size, std::uint16_t crc, DecodeScratch& scratch,
                      const PieceOutput& output);

// decode_member for a member of an archive file, read in blocks.
Checked check_member(const ArchiveSource& file, const Member& m, DecodeScratch& scratch,
                     const PieceOutput& output = {});

// decode_member over packed bytes in memory; the output is kept in data.
struct Decoded : Checked {
  std::vector<std::uint8_t> data;
};
Decoded check_packed(std::uint8_t method, std::span<const std::uint8_t> packed, bool cut_short,
                     std::uint32_t unpacked_size, std::uint16_t crc, DecodeScratch& scratch);

}  // namespace packer
