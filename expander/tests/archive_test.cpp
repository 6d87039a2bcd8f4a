// The shared archive library: CRC-16, header check, DOS stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "expander/archive/crc16.h"
#include "expander/archive/dostime.h"
#include "expander/archive/header.h"
#include "expander/archive/writer.h"

namespace {

using archive::crc16_bytewise;
using archive::UPDATECRC;

TEST(Crc16, PublishedCheckValue) {
  const char* text = "123456789";
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  EXPECT_EQ(crc16_bytewise(0, p, 9), 0xBB3D);
  EXPECT_EQ(UPDATECRC(0, p, 9), 0xBB3D);
  EXPECT_EQ(UPDATECRC(0x1234, p, 0), 0x1234);
}

using Crc16Form = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::size_t);

struct NamedForm {
  const char* name;
  Crc16Form form;
};

// Every form this processor runs, each called directly, and the one that
// UPDATECRC chooses.
std::vector<NamedForm> crc16_forms() {
  std::vector<NamedForm> forms = {{"sliced", archive::crc16_sliced}, {"UPDATECRC", UPDATECRC}};
#if defined(__x86_64__)
  if (archive::crc16_folded_runs()) forms.push_back({"folded", archive::crc16_folded});
#endif
  return forms;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> data(n);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  return data;
}

// Every length up to a few KiB (all the tails of the wide steps) at every
// alignment of a 16-byte load, from a random start value each.
TEST(Crc16, EveryFormMatchesBytewiseAtEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  constexpr std::size_t kLongest = 4200;
  const auto data = random_bytes(kLongest + 16, rng);
  for (const auto& [name, form] : crc16_forms()) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      const auto start = static_cast<std::uint16_t>(rng());
      std::uint16_t reference = start;
      for (std::size_t length = 0; length <= kLongest; ++length) {
        ASSERT_EQ(form(start, data.data() + offset, length), reference)
            << name << " offset " << offset << " length " << length;
        reference = crc16_bytewise(reference, data.data() + offset + length, 1);
      }
    }
  }
}

// The running CRC over random splits of the data, short and long pieces
// mixed, is the CRC of the whole.
TEST(Crc16, EveryFormMatchesBytewiseOverRandomSplits) {
  std::mt19937 rng(11);
  const auto data = random_bytes(200000, rng);
  const std::uint16_t whole = crc16_bytewise(0, data.data(), data.size());
  for (const auto& [name, form] : crc16_forms()) {
    for (int split = 0; split < 20; ++split) {
      std::uint16_t crc = 0;
      for (std::size_t at = 0; at < data.size();) {
        const std::size_t longest = rng() % 4 == 0 ? 70000 : 300;
        const std::size_t n = std::min<std::size_t>(rng() % (longest + 1), data.size() - at);
        crc = form(crc, data.data() + at, n);
        at += n;
      }
      ASSERT_EQ(crc, whole) << name << " split " << split;
    }
  }
}

TEST(CheckHeader, Fields) {
  struct Case {
    const char* what;
    std::uint8_t marker, method;
    std::uint32_t packed, unpacked;
    bool good;
  };
  const std::vector<Case> cases = {
      {"stored member", 0x1A, 2, 10, 10, true},
      {"end marker, rest ignored", 0x1A, 0, 0xFFFFFFFF, 0xFFFFFFFF, true},
      {"unsupported method 1 passes", 0x1A, 1, 0, 0, true},
      {"method 11 passes", 0x1A, 11, 0, 0, true},
      {"method 12 is bad", 0x1A, 12, 0, 0, false},
      {"wrong marker", 0x1B, 2, 0, 0, false},
      {"packed size 2^31 - 1", 0x1A, 2, 0x7FFFFFFF, 0, true},
      {"packed size 2^31", 0x1A, 2, 0x80000000, 0, false},
      {"unpacked 30,081,023", 0x1A, 2, 0, 30081023, true},
      {"unpacked 30,081,024", 0x1A, 2, 0, 30081024, false},
  };
  for (const Case& c : cases) {
    archive::HEADERTYPE h = archive::make_header({"A.TXT", c.method, {}, 0, c.unpacked}, c.packed);
    h.set_marker(c.marker);
    EXPECT_EQ(archive::CHECKHEADER(h), c.good) << c.what;
  }
}

TEST(CheckHeader, ClearedHeaderFailsUnlessWholeEndMarker) {
  archive::HEADERTYPE h;
  archive::CLEARHEADER(h);
  EXPECT_FALSE(archive::CHECKHEADER(h));
  h.raw[0] = 0x1A;  // a read that got only the marker
  EXPECT_FALSE(archive::CHECKHEADER(h));
  h.raw[1] = 0x00;  // the end marker as the last two bytes of a file
  EXPECT_TRUE(archive::CHECKHEADER(h));
}

TEST(DosStamp, PackAndBack) {
  const archive::CivilTime t{2025, 4, 14, 13, 33, 31};
  const archive::DosStamp s = archive::pack_dos_stamp(t);
  EXPECT_EQ(s.date, (45 << 9) | (4 << 5) | 14);
  EXPECT_EQ(s.time, (13 << 11) | (33 << 5) | 15);
  const archive::CivilTime back = archive::unpack_dos_stamp(s);
  EXPECT_EQ(back.second, 30);  // two-second steps
  EXPECT_EQ(back.year, 2025);
  EXPECT_EQ(archive::pack_dos_stamp({1970, 1, 1, 0, 0, 0}).date, (0 << 9) | (1 << 5) | 1);
  const std::time_t now = 1760000000;
  const archive::DosStamp here = archive::dos_stamp_from_host(now);
  EXPECT_LE(std::abs(archive::host_time_from_dos(here) - now), 2);
}

}  // namespace
