// DECODE11 on arbitrary bytes in arbitrary splits, against the plain model.
//
// The first bytes of the fuzzer's input choose the split (input piece sizes
// and output room per call) and whether the member starts with a sound
// head; the rest is the packed member, or the codes behind that head.  The
// head is one of three trees (short codes, codes of 8 and 9 bits, a comb
// with codes up to 40 bits) and matches that take the output past 4,096
// bytes, so that arbitrary codes also meet the decoder's fast loop.  Under
// AddressSanitizer the decoder must stay inside the offered buffers and
// STATEBLOCK (the offered room is exact, the state block its own
// allocation), never report more than it was offered, end every member, and
// give the model's output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "testing/decoders/method11_reference.h"
#include "testing/decoders/method11_streams.h"

namespace m11 = decoders::method11;

namespace {

const m11::testing::Tree& head_tree(int which) {
  static const auto trees = [] {
    std::vector<int> short_codes = {'a', 'b', ' ', '\n', m11::kEndOfData};
    std::vector<int> all;
    std::vector<int> comb;
    for (int s = 0; s <= m11::kEndOfData; ++s) all.push_back(s);
    for (int s = 'A'; s < 'A' + 30; ++s) comb.push_back(s);
    comb.push_back(m11::kEndOfData);
    for (int length : {3, 4, 5, 9, 17, 33, 60, 254, 255}) {
      short_codes.push_back(m11::length_symbol(length));
      all.push_back(m11::length_symbol(length));
      comb.push_back(m11::length_symbol(length));
    }
    return std::vector<m11::testing::Tree>{m11::testing::Tree(short_codes), m11::testing::Tree(all),
                                           m11::testing::Tree(comb, true)};
  }();
  return trees[static_cast<std::size_t>(which)];
}

// The tree's header and 17 matches of 255 bytes at distance 1: 4,335 spaces.
std::vector<std::uint8_t> sound_head(int which) {
  const m11::testing::Tree& tree = head_tree(which);
  m11::testing::BitWriter w;
  tree.write_header(w);
  for (int i = 0; i < 17; ++i) {
    tree.write_symbol(w, m11::length_symbol(255));
    m11::testing::write_distance(w, 1, static_cast<std::uint32_t>(60 + 255 * i));
  }
  return w.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t piece = 1 + data[0] % 64;            // input bytes per block
  const std::uint16_t room = static_cast<std::uint16_t>(256 + (data[1] | data[2] << 8) % 3841);
  const bool vary_room = (data[3] & 1) != 0;
  const int head = (data[3] >> 1) % 4;  // 3: none
  std::vector<std::uint8_t> packed;
  if (head < 3) packed = sound_head(head);
  packed.insert(packed.end(), data + 4, data + size);

  auto room_of = [&](int call) {
    return vary_room ? static_cast<std::uint16_t>(256 + (room * (call + 1)) % 3841) : room;
  };
  std::vector<std::uint8_t> block;
  const m11::testing::Decoded got =
      m11::testing::drive(m11::testing::real_decoder(block), packed, [&](int) { return piece; }, room_of);

  m11::reference::Decoder model;
  const m11::testing::Decoded want = m11::testing::drive(
      [&model](const std::uint8_t* in, std::uint16_t* in_count, std::uint8_t* out, std::uint16_t* out_count,
               bool last) { return model.decode(in, in_count, out, out_count, last); },
      packed, [](int) { return std::size_t{65024}; }, [](int) { return std::uint16_t{4096}; });

  if (got.result != 1 || want.result != 1 || !got.within_offers || got.output != want.output) std::abort();
  return 0;
}
