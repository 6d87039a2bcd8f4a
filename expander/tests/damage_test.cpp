// Archives damaged at random (bytes changed, cut short, bytes put in): the
// expander must end with one of its exit codes, and whatever it writes
// stays below the output directory.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "expander/tests/harness.h"

namespace {

using archive::ArchiveWriter;
using expander_test::bytes_of;
using expander_test::Harness;
using expander_test::kStamp;

// Makes one well-formed archive and runs the expander on 400 damaged copies of it, each with one
// to four edits. The path records already climb with .. or start with two backslashes, so the
// members try to leave the output directory even before the damage. The runs pass /P to make those
// paths count.
std::vector<std::uint8_t> sound_archive() {
  ArchiveWriter w;
  w.add_stored("A.TXT", bytes_of("alpha alpha alpha"), kStamp);
  w.add_stored("B.BIN", std::vector<std::uint8_t>(3000, 0x1A), kStamp);
  w.add_stored("C.TXT", bytes_of("gamma"), kStamp);
  w.add_end_marker();
  w.add_ext_record(archive::kExtComment, 0, "comment\r\n");
  w.add_ext_record(archive::kExtPath, 1, "..\\..\\");
  w.add_ext_record(archive::kExtComment, 2, "about B");
  w.add_ext_record(archive::kExtPath, 2, "SUB\\DEEP\\");
  w.add_ext_record(archive::kExtPath, 3, "\\\\SUB\\");
  w.add_ext_end();
  return w.bytes();
}

TEST(Damage, RandomDamageStaysInsideTheOutputDirectory) {
  const std::vector<std::uint8_t> sound = sound_archive();
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    // The seed alone fixes the damage, so the number in a failure message is enough to repeat it.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes = sound;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // A cut at offset 0 leaves no bytes, and a further remainder by size zero would be undefined,
    // so the edits stop there. The empty archive is still run.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: bytes[at] = "\x1A\xFE\x00\x02\\./:"[rng() % 8]; break;
        case 2: bytes.resize(at); break;
        default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), rng() % 40, 0x1A); break;
      }
    }
    Harness h;
    h.set_archive(bytes);
    const std::uint8_t code = h.run(" OUT /P /N");
    EXPECT_TRUE(code == 0 || code == 1 || code == 7) << "seed " << seed << " exit " << int(code);
    for (const std::string& path : h.dos.file_paths()) {
      EXPECT_TRUE(path == "C:\\SFX.EXE" || path.rfind("C:\\OUT\\", 0) == 0)
          << "seed " << seed << " wrote " << path;
    }
  }
}

}  // namespace
