// Packed members through EXPANDDATA's block loop: the decoder is called with
// the loop's own input blocks and output room, across buffer refills and
// flushes, and must give the member's bytes exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expander/decoders/lookup.h"
#include "expander/tests/harness.h"
#include "packer/encoders/method10.h"
#include "packer/encoders/method11.h"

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

struct Method {
  const char* name;
  std::uint8_t method;
  std::vector<std::uint8_t> (*encode)(std::span<const std::uint8_t>);
};

const Method kMethods[] = {
    {"method 10", archive::kMethod10, encoders::encode10},
    {"method 11", archive::kMethod11, encoders::encode11},
};

TEST(PackedMember, ExpandsExactly) {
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
  for (const Method& m : kMethods) {
    ASSERT_NE(decoders::DECODERFOR(m.method), nullptr) << m.name;
    for (const Case& c : cases) {
      const auto data = sample(c.size);
      const auto packed = m.encode(data);
      Harness h(c.free_paragraphs);
      ArchiveWriter w;
      w.add_entry(header_for("PACKED.BIN", m.method, data, packed), packed);
      w.add_end_marker();
      h.set_archive(w);
      EXPECT_EQ(h.run(""), 0) << m.name << ", " << c.what;
      EXPECT_EQ(h.dos.out, expanded("PACKED.BIN")) << m.name << ", " << c.what;
      const auto* f = h.dos.file("PACKED.BIN");
      ASSERT_NE(f, nullptr) << m.name << ", " << c.what;
      EXPECT_EQ(f->data, data) << m.name << ", " << c.what;
    }
  }
}

// Damaged packed data end in a CRC mismatch, never in a crash or a hang,
// and the next member still comes out.
TEST(PackedMember, DamagedData) {
  for (const Method& m : kMethods) {
    const auto data = sample(50000);
    auto packed = m.encode(data);
    for (std::size_t i = 100; i < packed.size(); i += 997) packed[i] ^= 0x5A;
    Harness h;
    ArchiveWriter w;
    w.add_entry(header_for("PACKED.BIN", m.method, data, packed), packed);
    w.add_stored("NEXT.TXT", expander_test::bytes_of("next"), kStamp);
    w.add_end_marker();
    h.set_archive(w);
    EXPECT_EQ(h.run(""), 1) << m.name;
    EXPECT_NE(h.dos.out.find("CRC mismatch, file damaged.\r\n"), std::string::npos) << m.name;
    EXPECT_EQ(h.content("PACKED.BIN"), "<absent>") << m.name;
    EXPECT_EQ(h.content("NEXT.TXT"), "next") << m.name;
    EXPECT_TRUE(h.dos.out.ends_with(expanded("NEXT.TXT"))) << m.name;
  }
}

// A packed member that decodes to far more than its header declares (the
// CRC-16 of all of it in the header): the output stops at the declared
// size, which the disk's room proves, and the member is damaged.
TEST(PackedMember, OutputBeyondTheDeclaredSizeIsDamage) {
  const std::vector<std::uint8_t> zeros(5 << 20, 0);
  for (const Method& m : kMethods) {
    const std::vector<std::uint8_t> packed = m.encode(zeros);
    archive::HEADERTYPE header = header_for("BOMB.BIN", m.method, zeros, packed);
    header = archive::make_header({"BOMB.BIN", m.method, kStamp, header.crc(), 100},
                                  static_cast<std::uint32_t>(packed.size()));
    Harness h;
    ArchiveWriter w;
    w.add_entry(header, packed);
    w.add_end_marker();
    h.set_archive(w);
    h.dos.disk_room = 100;
    EXPECT_EQ(h.run(""), 1) << m.name;
    EXPECT_EQ(h.dos.out, "Expanding BOMB.BIN" + expander_test::bar(10) + std::string(10, '\b') +
                             "CRC mismatch, file damaged.\r\n")
        << m.name;
    EXPECT_EQ(h.content("BOMB.BIN"), "<absent>") << m.name;
  }
}

}  // namespace
