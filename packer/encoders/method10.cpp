// The dictionary coder of method 10 over the run-length coded bytes.
//
// At each position the encoder sends the longest string its mirror of the
// decoder's dictionary holds, then makes the same update the decoder will
// make after reading it.  A new entry joins the previous string to the
// first byte of the current one, so it exists only after the current code;
// every code sent is therefore one the decoder already knows.
#include "packer/encoders/method10.h"

#include <memory>
#include <utility>

#include "packer/encoders/method10_model.h"
#include "packer/encoders/method10_runs.h"

namespace encoders {
namespace {

using decoders::method10::literal_byte;
using decoders::method10::literal_code;

// Fields go out from their bit 0 on, filling each byte from its least
// significant bit on.
class BitWriter {
 public:
  void put(std::uint32_t value, int count) {
    buffer_ |= static_cast<std::uint64_t>(value) << held_;
    held_ += count;
    while (held_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      held_ -= 8;
    }
  }
  std::vector<std::uint8_t> finish() {
    if (held_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
    return std::move(out_);
  }
  void reserve(std::size_t n) { out_.reserve(n); }

 private:
  std::vector<std::uint8_t> out_;
  std::uint64_t buffer_ = 0;
  int held_ = 0;
};

// Writes one code number as the current mode and width have it.
void put_code(BitWriter& bits, const method10::Model& model, int code) {
  const int w = model.width();
  if (model.mode() == 0) {
    const int value = code < 0 ? 255 - literal_byte(code) : code + 256;
    bits.put(static_cast<std::uint32_t>(value), w);
  } else if (code < 0) {
    bits.put(static_cast<std::uint32_t>(literal_byte(code)) << 1, 9);
  } else {
    bits.put((static_cast<std::uint32_t>(code) << 1) | 1, 1 + w);
  }
}

}  // namespace

std::vector<std::uint8_t> encode10(std::span<const std::uint8_t> data) { return encode10(data, {}); }

std::vector<std::uint8_t> encode10(std::span<const std::uint8_t> data, const Progress& progress) {
  const std::vector<std::uint8_t> runs = method10::run_length_code(data);
  Meter meter(progress, data.size(), runs.size());
  std::size_t told = 0;
  auto model = std::make_unique<method10::Model>();
  BitWriter bits;
  bits.reserve(runs.size() / 2 + 16);

  std::size_t pos = 0;
  while (pos < runs.size()) {
    if (pos - told >= kProgressStep) {
      meter.add(pos - told);
      told = pos;
    }
    const std::uint8_t first = runs[pos];
    int code = literal_code(first);
    std::size_t length = 1;
    while (pos + length < runs.size()) {
      const int longer = model->child(code, runs[pos + length]);
      if (longer == 0) break;
      code = longer;
      ++length;
    }
    put_code(bits, *model, code);
    model->mark_used(code);
    model->learn(code, first);
    pos += length;
  }
  put_code(bits, *model, 0);
  return bits.finish();
}

}  // namespace encoders
