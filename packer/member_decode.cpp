/*
 * Decodes one member's packed bytes a block at a time and judges the result by size and CRC.
 * decode_member does the work: it pulls bytes through the input callback, copies them for a stored
 * member or runs the decoder over them, and hands the output to Limited, which keeps the running
 * size and CRC in the result to be returned. check_member and check_packed only supply callbacks,
 * for a file and for memory. The scratch buffers are overwritten by each call, so two calls must
 * not share them at once.
 */
#include "packer/member_decode.h"

#include <algorithm>
#include <cstdio>

#include "expander/archive/crc16.h"
#include "expander/archive/header.h"
#include "expander/decoders/contract.h"
#include "expander/decoders/lookup.h"
#include "packer/archive_reader.h"

namespace packer {
namespace {

constexpr int kStallLimit = 4;  // calls in a row that take and give nothing

std::string hex4(std::uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

// What the member's output does at its header's size: the output stops
// there, and a member that would go on fails.
class Limited {
 public:
  Limited(std::uint32_t limit, const PieceOutput& output, Checked& result)
      : limit_(limit), output_(output), r_(result) {}

  // Takes count bytes; false once the header's size is passed.
  bool take(const std::uint8_t* data, std::size_t count) {
    // r_.size never passes limit_, so this cannot wrap. With a limit of 100 and 90 bytes taken, a
    // piece of 25 has room for 10: those 10 are counted and given out, and the result is false.
    const std::uint64_t room = limit_ - r_.size;
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    r_.crc = archive::UPDATECRC(r_.crc, data, kept);
    if (output_ && kept != 0) output_({data, kept});
    r_.size += kept;
    if (kept < count) {
      r_.verdict = Verdict::kSizeMismatch;
      r_.reason = "the data decode to more than the " + std::to_string(limit_) + " bytes the header gives";
      return false;
    }
    return true;
  }

 private:
  std::uint32_t limit_;
  const PieceOutput& output_;
  Checked& r_;
};

}  // namespace

// state may read own_state because own_state is declared, and so initialised, first. A lent block
// stays the caller's and must outlive the scratch.
DecodeScratch::DecodeScratch(std::uint8_t* lent_state)
    : own_state(lent_state != nullptr ? nullptr : new std::uint8_t[decoders::kStateSize]),
      state(lent_state != nullptr ? lent_state : own_state.get()),
      in(new std::uint8_t[kBlock]),
      out(new std::uint8_t[kBlock]) {}

bool can_decode(std::uint8_t method) {
  return method == archive::kMethodStored || decoders::DECODERFOR(method) != nullptr;
}

Checked decode_member(std::uint8_t method, const PackedInput& input, std::uint64_t present, bool cut_short,
                      std::uint32_t unpacked_size, std::uint16_t crc, DecodeScratch& scratch,
                      const PieceOutput& output) {
  Checked r;
  const decoders::DECODER* decoder = decoders::DECODERFOR(method);
  if (method != archive::kMethodStored && decoder == nullptr) {
    r.verdict = Verdict::kUnsupported;
    r.reason = "method " + std::to_string(method) + " is not supported";
    return r;
  }
  Limited out(unpacked_size, output, r);
  std::uint64_t left = present;  // packed bytes not yet read
  if (decoder == nullptr) {
    while (left != 0) {
      const std::size_t n = input(scratch.in.get(), std::min<std::uint64_t>(left, DecodeScratch::kBlock));
      // Input that ends early is no error here; the size check at the end reports it.
      if (n == 0) break;
      left -= n;
      if (!out.take(scratch.in.get(), n)) return r;
    }
  } else {
    decoder->init(scratch.state);
    std::size_t in_at = 0;
    std::size_t in_end = 0;
    int stalls = 0;
    for (;;) {
      // Refilled only when the whole block is used up, since the decoder may leave bytes for its
      // next call.
      if (in_at == in_end && left != 0) {
        in_at = 0;
        in_end = input(scratch.in.get(), std::min<std::uint64_t>(left, DecodeScratch::kBlock));
        // Input that gives nothing counts as the end, so the decoder is told below that no more
        // will come.
        left = in_end == 0 ? 0 : left - in_end;
      }
      auto in_count = static_cast<std::uint16_t>(in_end - in_at);
      auto out_count = static_cast<std::uint16_t>(DecodeScratch::kBlock);
      // Both counts go in as what is offered and come back as what was used and written. The last
      // argument turns 1 once nothing is left to read, even while bytes of the block still wait.
      const std::uint16_t done = decoder->decode(scratch.in.get() + in_at, &in_count, scratch.out.get(), &out_count,
                                                 scratch.state, left == 0 ? 1 : 0);
      in_at += in_count;
      if (!out.take(scratch.out.get(), out_count)) return r;
      if (done == 1) break;
      // Any call that moves a byte starts the count again; the fourth idle call in a row fails the
      // member instead of looping for ever.
      stalls = in_count == 0 && out_count == 0 ? stalls + 1 : 0;
      if (stalls >= kStallLimit) {
        r.verdict = Verdict::kDecodeFailed;
        r.reason = "the decoder found no end of data";
        return r;
      }
    }
  }
  // Tested first, because missing input usually spoils the size and CRC too, and this names the
  // cause. Output past the limit or a stalled decoder has already returned with its own verdict.
  if (cut_short) {
    r.verdict = Verdict::kCutShort;
    r.reason = "packed data cut short by the end of the file";
  } else if (r.size != unpacked_size) {
    r.verdict = Verdict::kSizeMismatch;
    r.reason = "size mismatch: " + std::to_string(r.size) + " bytes, the header gives " + std::to_string(unpacked_size);
  } else if (r.crc != crc) {
    r.verdict = Verdict::kCrcMismatch;
    r.reason = "CRC mismatch: the data give " + hex4(r.crc) + ", the header " + hex4(crc);
  }
  return r;
}

Checked check_member(const ArchiveSource& file, const Member& m, DecodeScratch& scratch, const PieceOutput& output) {
  std::uint64_t at = m.data_at;
  const PackedInput input = [&](std::uint8_t* into, std::size_t count) {
    const std::size_t n = file.read_at(at, into, count);
    at += n;
    return n;
  };
  return decode_member(m.header.method(), input, m.data_present, m.data_present < m.header.packed_size(),
                       m.header.unpacked_size(), m.header.crc(), scratch, output);
}

Decoded check_packed(std::uint8_t method, std::span<const std::uint8_t> packed, bool cut_short,
                     std::uint32_t unpacked_size, std::uint16_t crc, DecodeScratch& scratch) {
  Decoded d;
  std::size_t at = 0;
  const PackedInput input = [&](std::uint8_t* into, std::size_t count) {
    const std::size_t n = std::min(count, packed.size() - at);
    std::copy_n(packed.data() + at, n, into);
    at += n;
    return n;
  };
  const PieceOutput output = [&](std::span<const std::uint8_t> piece) {
    d.data.insert(d.data.end(), piece.begin(), piece.end());
  };
  // Assigns the base part only, so the data that output gathered during the call stay in d.
  static_cast<Checked&>(d) = decode_member(method, input, packed.size(), cut_short, unpacked_size, crc, scratch, output);
  return d;
}

}  // namespace packer
