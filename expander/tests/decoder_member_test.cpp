// Packed members through EXPANDDATA's block loop: the decoder is called with
// the loop's own input blocks and output room, across buffer refills and
// flushes, and must give the member's bytes exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expander/decoder_table.h"
#include "expander/tests/harness.h"
#include "packer/encoders/method10.h"

namespace {

using archive::ArchiveWriter;
using expander_test::expanded;
using expander_test::Harness;
using expander_test::kStamp;

std::vector<std::uint8_t> sample(std::size_t n) {
  std::vector<std::uint8_t> v;
  const std::string words[] = {"Mandelbrot ", "Julia ", "iteration ", "\x90\x90\x90", "zoom ", "\n"};
  std::uint32_t s = 1;
  while (v.size() < n) {
    s = s * 1103515245u + 12345u;
    const std::string& w = words[(s >> 16) % 6];
    v.insert(v.end(), w.begin(), w.end());
    if ((s >> 8) % 7 == 0) v.insert(v.end(), (s >> 20) % 300, static_cast<std::uint8_t>(s));
  }
  v.resize(n);
  return v;
}

archive::HEADERTYPE header_for(const char* name, std::uint8_t method, const std::vector<std::uint8_t>& data,
                               const std::vector<std::uint8_t>& packed) {
  return archive::make_header({name, method, kStamp, archive::UPDATECRC(0, data.data(), data.size()),
                               static_cast<std::uint32_t>(data.size())},
                              static_cast<std::uint32_t>(packed.size()));
}

TEST(PackedMember, Method10) {
  ASSERT_NE(expander::DECODERFOR(archive::kMethod10), nullptr);
  struct Case {
    const char* what;
    std::size_t size;
    std::uint16_t free_paragraphs;  // small memory: small buffers, many refills and flushes
  };
  const std::vector<Case> cases = {
      {"empty", 0, 40000},
      {"a few bytes", 17, 40000},
      {"several large blocks", 400000, 40000},
      {"smallest buffers", 150000, 2514 + 878},
  };
  for (const Case& c : cases) {
    const auto data = sample(c.size);
    const auto packed = encoders::encode10(data);
    Harness h(c.free_paragraphs);
    ArchiveWriter w;
    w.add_entry(header_for("M10.BIN", archive::kMethod10, data, packed), packed);
    w.add_end_marker();
    h.set_archive(w);
    EXPECT_EQ(h.run(""), 0) << c.what;
    const auto* f = h.dos.file("M10.BIN");
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(f->data, data) << c.what;
  }
}

// Damaged packed data end in a CRC mismatch (or a clean end), never in a
// crash or a hang, and the next member still comes out.
TEST(PackedMember, Method10DamagedData) {
  const auto data = sample(50000);
  auto packed = encoders::encode10(data);
  for (std::size_t i = 100; i < packed.size(); i += 997) packed[i] ^= 0x5A;
  Harness h;
  ArchiveWriter w;
  w.add_entry(header_for("M10.BIN", archive::kMethod10, data, packed), packed);
  w.add_stored("NEXT.TXT", expander_test::bytes_of("next"), kStamp);
  w.add_end_marker();
  h.set_archive(w);
  EXPECT_EQ(h.run(""), 1);
  EXPECT_NE(h.dos.out.find("CRC mismatch, file damaged.\r\n"), std::string::npos);
  EXPECT_EQ(h.content("M10.BIN"), "<absent>");
  EXPECT_EQ(h.content("NEXT.TXT"), "next");
  EXPECT_EQ(h.dos.out.substr(h.dos.out.size() - expanded("NEXT.TXT").size()), expanded("NEXT.TXT"));
}

}  // namespace
