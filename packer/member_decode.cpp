#include "packer/member_decode.h"

#include <algorithm>
#include <cstdio>

#include "expander/archive/crc16.h"
#include "expander/archive/header.h"
#include "expander/decoders/contract.h"

namespace packer {
namespace {

using DecodeFunction = std::uint16_t (*)(const std::uint8_t*, std::uint16_t*, std::uint8_t*, std::uint16_t*,
                                         std::uint8_t*, std::uint16_t);
using InitFunction = void (*)(std::uint8_t*);

struct Decoder {
  InitFunction init = nullptr;
  DecodeFunction decode = nullptr;
};

Decoder decoder_for(std::uint8_t method) {
  if (method == archive::kMethod10) return {decoders::INIT10, decoders::DECODE10};
  if (method == archive::kMethod11) return {decoders::INIT11, decoders::DECODE11};
  return {};
}

constexpr std::size_t kStep = 65535;      // the most a 16-bit count offers per call
constexpr int kStallLimit = 4;            // calls in a row that take and give nothing

std::string hex4(std::uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

}  // namespace

bool can_decode(std::uint8_t method) {
  return method == archive::kMethodStored || decoder_for(method).decode != nullptr;
}

Decoded decode_packed(std::uint8_t method, std::span<const std::uint8_t> packed, std::uint32_t limit,
                      std::uint8_t* state) {
  Decoded d;
  if (method == archive::kMethodStored) {
    d.data.assign(packed.begin(), packed.end());
    d.crc = archive::UPDATECRC(0, d.data.data(), d.data.size());
    return d;
  }
  const Decoder decoder = decoder_for(method);
  if (decoder.decode == nullptr) {
    d.verdict = Verdict::kUnsupported;
    d.reason = "method " + std::to_string(method) + " is not supported";
    return d;
  }
  // Room for the whole announced size and one step more, so that output
  // beyond the header's size is seen rather than written anywhere.
  d.data.resize(std::size_t{limit} + kStep);
  decoder.init(state);
  std::size_t in = 0;
  std::size_t out = 0;
  int stalls = 0;
  for (;;) {
    const std::size_t in_left = packed.size() - in;
    auto in_count = static_cast<std::uint16_t>(std::min(in_left, kStep));
    const std::uint16_t last = in_left <= kStep ? 1 : 0;
    // out is at most limit here, so a whole step of room is always left.
    auto out_count = static_cast<std::uint16_t>(kStep);
    const std::uint16_t done =
        decoder.decode(packed.data() + in, &in_count, d.data.data() + out, &out_count, state, last);
    in += in_count;
    out += out_count;
    if (done == 1) break;
    if (out > limit) {
      d.verdict = Verdict::kDecodeFailed;
      d.reason = "the data decode to more than the " + std::to_string(limit) + " bytes the header gives";
      break;
    }
    stalls = in_count == 0 && out_count == 0 ? stalls + 1 : 0;
    if (stalls >= kStallLimit) {
      d.verdict = Verdict::kDecodeFailed;
      d.reason = "the decoder found no end of data";
      break;
    }
  }
  d.data.resize(std::min<std::size_t>(out, d.data.size()));
  d.crc = archive::UPDATECRC(0, d.data.data(), d.data.size());
  return d;
}

Decoded check_member(std::uint8_t method, std::span<const std::uint8_t> packed, bool cut_short,
                     std::uint32_t unpacked_size, std::uint16_t crc, std::uint8_t* state) {
  Decoded d = decode_packed(method, packed, unpacked_size, state);
  if (d.verdict != Verdict::kSound) return d;
  if (cut_short) {
    d.verdict = Verdict::kCutShort;
    d.reason = "packed data cut short by the end of the file";
  } else if (d.data.size() != unpacked_size) {
    d.verdict = Verdict::kSizeMismatch;
    d.reason = "size mismatch: " + std::to_string(d.data.size()) + " bytes, the header gives " +
               std::to_string(unpacked_size);
  } else if (d.crc != crc) {
    d.verdict = Verdict::kCrcMismatch;
    d.reason = "CRC mismatch: the data give " + hex4(d.crc) + ", the header " + hex4(crc);
  }
  return d;
}

}  // namespace packer
