#include "packer/method_choice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "expander/archive/crc16.h"
#include "expander/archive/header.h"
#include "packer/member_decode.h"
#include "packer/encoders/method10.h"
#include "packer/encoders/method11.h"

namespace packer {
namespace {

constexpr std::size_t kSamples = 4;
constexpr std::size_t kSampleSize = 64 * 1024;
// A method is worth a whole encoding when the samples shrink by more than
// this (parts per thousand) ...
constexpr std::size_t kWorthPermille = 990;
// ... and the runner-up gets one too when it comes this close to the best.
constexpr std::size_t kCloseRacePermille = 1030;

// Packs data with method 10 or 11.
std::vector<std::uint8_t> encode(std::uint8_t method, std::span<const std::uint8_t> data, int level,
                                 const encoders::Progress& progress = {}) {
  if (method == archive::kMethod10) return encoders::encode10(data, progress);
  return encoders::encode11_at_level(data, level, progress);
}

// Tells done of the work in steps: parts shares of total, then the rest;
// the check's share as it goes.
class Shares {
 public:
  Shares(const std::function<void(std::uint64_t)>& done, std::uint64_t total, std::size_t parts)
      : done_(done), total_(total), parts_(std::max<std::size_t>(parts, 1)) {}
  ~Shares() { report(total_ - told_); }
  Shares(const Shares&) = delete;
  Shares& operator=(const Shares&) = delete;
  // Ends the step under way: its share, less what along() told of it.
  void step() {
    const std::uint64_t share = total_ / parts_;
    report(std::min(share - std::min(share, in_step_), total_ - told_));
    in_step_ = 0;
  }
  // piece more bytes of the data gone through in the step under way.
  void along(std::uint64_t piece) {
    carry_ += piece;
    const std::uint64_t whole = std::min(carry_ / parts_, total_ - told_);
    carry_ %= parts_;
    in_step_ += whole;
    report(whole);
  }

 private:
  void report(std::uint64_t bytes) {
    told_ += bytes;
    if (done_ && bytes != 0) done_(bytes);
  }
  const std::function<void(std::uint64_t)>& done_;
  std::uint64_t total_;
  std::size_t parts_;
  std::uint64_t told_ = 0;
  std::uint64_t carry_ = 0;
  std::uint64_t in_step_ = 0;  // what along() told of the step under way
};

// Whether packed decodes to data exactly, compared piece by piece as the
// decoder gives it; each piece counts as work done.
bool decodes_back(std::uint8_t method, const std::vector<std::uint8_t>& packed,
                  std::span<const std::uint8_t> data, std::uint8_t* state, Shares& shares) {
  DecodeScratch scratch(state);
  std::size_t read = 0;
  const PackedInput input = [&](std::uint8_t* into, std::size_t count) {
    const std::size_t n = std::min(count, packed.size() - read);
    std::memcpy(into, packed.data() + read, n);
    read += n;
    return n;
  };
  std::size_t compared = 0;
  bool same = true;
  const PieceOutput output = [&](std::span<const std::uint8_t> piece) {
    same = same && std::memcmp(piece.data(), data.data() + compared, piece.size()) == 0;
    compared += piece.size();
    shares.along(piece.size());
  };
  const Checked c = decode_member(method, input, packed.size(), false, static_cast<std::uint32_t>(data.size()),
                                  archive::UPDATECRC(0, data.data(), data.size()), scratch, output);
  return c.verdict == Verdict::kSound && same;
}

// The methods that pack, as against storing.
const std::vector<std::uint8_t> kPackingMethods = {archive::kMethod10, archive::kMethod11};

// Estimated packed size of data for each method, from samples spread
// evenly over it; gives the methods in order of their estimate, keeping only
// those worth a whole encoding.
std::vector<std::uint8_t> promising_methods(std::span<const std::uint8_t> data,
                                            const std::vector<std::uint8_t>& methods) {
  struct Estimate {
    std::uint8_t method;
    std::size_t size;
  };
  std::vector<Estimate> estimates;
  std::size_t sampled = 0;
  for (std::uint8_t m : methods) {
    std::size_t total = 0;
    sampled = 0;
    for (std::size_t k = 0; k < kSamples; ++k) {
      const std::size_t at = (data.size() - kSampleSize) * k / (kSamples - 1);
      total += encode(m, data.subspan(at, kSampleSize), 1).size();
      sampled += kSampleSize;
    }
    estimates.push_back({m, total});
  }
  std::sort(estimates.begin(), estimates.end(),
            [](const Estimate& a, const Estimate& b) { return a.size < b.size; });
  std::vector<std::uint8_t> chosen;
  for (const Estimate& e : estimates) {
    if (e.size * 1000 >= sampled * kWorthPermille) break;
    if (!chosen.empty() && e.size * 1000 > estimates.front().size * kCloseRacePermille) break;
    chosen.push_back(e.method);
  }
  return chosen;
}

}  // namespace

Packing pack_member(std::span<const std::uint8_t> data, MethodChoice choice, int level, std::uint8_t* state,
                    const std::function<void(std::uint64_t)>& done) {
  if (choice == MethodChoice::kStored) {
    Shares all(done, data.size(), 1);
    return {};
  }
  if (choice != MethodChoice::kBest) {
    const std::uint8_t m = choice == MethodChoice::k10 ? archive::kMethod10 : archive::kMethod11;
    Shares shares(done, data.size(), 2);  // the encoding, then the check
    Packing p{m, encode(m, data, level, [&](std::uint64_t bytes) { shares.along(bytes); }), {}};
    shares.step();
    if (!decodes_back(m, p.packed, data, state, shares)) {
      throw std::runtime_error("the method " + std::to_string(m) + " encoder gave data that do not decode back");
    }
    return p;
  }

  const std::vector<std::uint8_t>& methods = kPackingMethods;
  const std::vector<std::uint8_t> trials =
      data.size() <= kWholeTrialLimit ? methods : promising_methods(data, methods);
  Shares shares(done, data.size(), trials.size() + 1);  // each trial, then the check
  std::vector<Packing> results;
  for (std::uint8_t m : trials) {
    results.push_back({m, encode(m, data, level, [&](std::uint64_t bytes) { shares.along(bytes); }), {}});
    shares.step();
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const Packing& a, const Packing& b) { return a.packed.size() < b.packed.size(); });
  std::string warning;
  for (Packing& p : results) {
    if (p.packed.size() >= data.size()) break;  // stored is no larger
    if (decodes_back(p.method, p.packed, data, state, shares)) {
      if (!warning.empty()) p.warning = warning + "packed with method " + std::to_string(p.method) + " instead";
      return std::move(p);
    }
    warning += "the method " + std::to_string(p.method) + " encoder gave data that do not decode back; ";
  }
  Packing stored;
  if (!warning.empty()) stored.warning = warning + "stored instead";
  return stored;
}

}  // namespace packer
