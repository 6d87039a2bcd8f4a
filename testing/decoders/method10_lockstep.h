// Two method-10 decoders side by side: the same input and room on every
// call, at a split chosen call by call, and the first difference in result,
// consumed or written count, output or (if asked) state.  The streams to
// run them on: packed data that reach every mode and a full dictionary,
// and the same streams damaged.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "packer/encoders/method10.h"

namespace decoders::method10::testing {

using Bytes = std::vector<std::uint8_t>;

// A decoder under the call contract: the arguments and result of DECODE10.
using Decode = std::function<int(const std::uint8_t* in, std::uint16_t* in_count,
                                 std::uint8_t* out, std::uint16_t* out_count, bool last)>;

// Input bytes and room offered on a call, by the call's number.
struct Split {
  std::function<std::size_t(std::size_t call)> piece;
  std::function<std::size_t(std::size_t call)> room;
};

// Random pieces of 1 to max_piece bytes and rooms of 1 to max_room bytes.
inline Split random_split(std::uint32_t seed, std::size_t max_piece, std::size_t max_room) {
  auto random = std::make_shared<std::mt19937>(seed);
  return {[random, max_piece](std::size_t) { return 1 + (*random)() % max_piece; },
          [random, max_room](std::size_t) { return 1 + (*random)() % max_room; }};
}

// What a run gives: empty when the two agree to the end.
struct Lockstep {
  std::string difference;
  std::size_t calls = 0;
  std::size_t output = 0;  // bytes each wrote
};

// The bytes looked at past the room offered, which must stay as they were.
inline constexpr std::size_t kGuard = 32;

// Runs a and b on stream until both end the member or output_cap bytes are
// written; same_state, if given, is asked after every call.
inline Lockstep lockstep(const Bytes& stream, const Decode& a, const Decode& b, const Split& split,
                         const std::function<bool()>& same_state = {},
                         std::size_t output_cap = std::size_t{1} << 20) {
  Lockstep run;
  Bytes room_a, room_b;
  std::size_t offset = 0;
  for (;; ++run.calls) {
    const std::size_t offered =
        std::min({split.piece(run.calls), stream.size() - offset, std::size_t{0xFFFF}});
    const std::size_t room = std::clamp<std::size_t>(split.room(run.calls), 1, 0xFFFF);
    room_a.assign(room + kGuard, 0x5A);
    room_b.assign(room + kGuard, 0xA5);
    const bool last = offset + offered == stream.size();
    auto in_a = static_cast<std::uint16_t>(offered), in_b = in_a;
    auto out_a = static_cast<std::uint16_t>(room), out_b = out_a;
    const int done_a = a(stream.data() + offset, &in_a, room_a.data(), &out_a, last);
    const int done_b = b(stream.data() + offset, &in_b, room_b.data(), &out_b, last);
    const std::string at = " at call " + std::to_string(run.calls) + ", input offset " +
                           std::to_string(offset) + ", output " + std::to_string(run.output);
    if (done_a != done_b) return {"results " + std::to_string(done_a) + " and " + std::to_string(done_b) + at};
    if (in_a != in_b) return {"consumed " + std::to_string(in_a) + " and " + std::to_string(in_b) + at};
    if (out_a != out_b) return {"written " + std::to_string(out_a) + " and " + std::to_string(out_b) + at};
    if (in_a > offered || out_a > room) return {"counts past the offer" + at};
    const auto untouched = [room](const Bytes& r, std::uint8_t pattern) {
      return std::all_of(r.begin() + static_cast<std::ptrdiff_t>(room), r.end(),
                         [pattern](std::uint8_t x) { return x == pattern; });
    };
    if (!untouched(room_a, 0x5A) || !untouched(room_b, 0xA5)) return {"stored past the room" + at};
    if (!std::equal(room_a.begin(), room_a.begin() + out_a, room_b.begin())) return {"output" + at};
    if (same_state && !same_state()) return {"state" + at};
    // The contract: a call that stops with room left has taken all input.
    if (done_a == 0 && out_a < room && in_a != offered) return {"stopped with room and input" + at};
    offset += in_a;
    run.output += out_a;
    if (done_a == 1 || run.output >= output_cap) return run;
    if (last && offered == 0 && out_a < room) return {"no end with nothing more to offer" + at};
  }
}

// ---- Streams ----------------------------------------------------------------

// Text of made-up words, some far more common than others, so that strings
// repeat and grow: enough of it fills the dictionary and goes to mode 0.
inline Bytes word_text(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 1500; ++i) {
    std::string w;
    const int n = 2 + static_cast<int>(random() % 7);
    for (int k = 0; k < n; ++k) w += static_cast<char>('a' + random() % 12);
    words.push_back(w);
  }
  Bytes out;
  while (out.size() < size) {
    const double u = std::generate_canonical<double, 32>(random);
    const std::string& w = words[static_cast<std::size_t>(u * u * u * static_cast<double>(words.size()))];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(random() % 10 == 0 ? '\n' : ' ');
    // Now and then a run, and a 90h, for the run-length stage.
    if (random() % 50 == 0) out.insert(out.end(), 3 + random() % 300, static_cast<std::uint8_t>(random()));
    if (random() % 80 == 0) out.push_back(0x90);
  }
  out.resize(size);
  return out;
}

struct Stream {
  std::string name;
  Bytes packed;
};

// Packed members of every kind: short, binary, full of runs and 90h, and
// long text that fills the dictionary in mode 0.
inline std::vector<Stream> sound_streams() {
  std::mt19937 random(1010);
  Bytes noise(6000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random() % 7 == 0 ? 0x90 : random());
  Bytes runs;
  for (int i = 0; i < 400; ++i) runs.insert(runs.end(), 1 + random() % 600, static_cast<std::uint8_t>(random() % 3 == 0 ? 0x90 : random()));
  return {
      {"Empty", encoders::encode10({})},
      {"ShortText", encoders::encode10(word_text(700, 1))},
      {"Noise", encoders::encode10(noise)},
      {"Runs", encoders::encode10(runs)},
      {"LongText", encoders::encode10(word_text(400000, 2))},
  };
}

// The stream with bits flipped, bytes overwritten, a piece cut out or
// garbage in its middle, by seed.
inline Bytes damaged(Bytes packed, std::uint32_t seed) {
  std::mt19937 random(seed);
  if (packed.empty()) packed.push_back(0);
  const auto at = [&] { return random() % packed.size(); };
  switch (seed % 4) {
    case 0:
      for (int i = 0; i < 8; ++i) packed[at()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      break;
    case 1:
      for (int i = 0; i < 3; ++i) packed[at()] = static_cast<std::uint8_t>(random());
      break;
    case 2: {
      const std::size_t from = at();
      packed.erase(packed.begin() + static_cast<std::ptrdiff_t>(from),
                   packed.begin() + static_cast<std::ptrdiff_t>(std::min(packed.size(), from + 1 + random() % 64)));
      break;
    }
    default: {
      Bytes garbage(1 + random() % 200);
      for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
      packed.insert(packed.begin() + static_cast<std::ptrdiff_t>(at()), garbage.begin(), garbage.end());
      break;
    }
  }
  return packed;
}

}  // namespace decoders::method10::testing
