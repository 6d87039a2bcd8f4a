// The expander on the host's DOS stand-in with faults put in front of it:
// a disk that fills and a medium that cannot be read, with real files in a
// temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "expander/tests/harness.h"
#include "host/dos/faulty_services.h"
#include "host/dos/host_services.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using archive::ArchiveWriter;
using expander_test::bar;
using expander_test::bytes_of;
using expander_test::kStamp;

constexpr std::uint32_t kStubSize = 64;

class HostFault : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root() + "/c");
    ArchiveWriter w;
    std::vector<std::uint8_t> big(200000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    w.add_stored("A.BIN", big, kStamp);
    w.add_stored("B.TXT", bytes_of("beta"), kStamp);
    w.add_end_marker();
    w.add_ext_end();
    std::ofstream f(root() + "/c/SFX.EXE", std::ios::binary);
    f << std::string(kStubSize, 'S');
    f.write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.bytes().size()));
  }

  std::string root() const { return temp_.path(); }

  // Runs the expander over the host services behind `faults`; gives the
  // console bytes.
  std::string run(const std::function<void(dos::FaultyServices&)>& faults, std::uint8_t& code) {
    const std::string console = root() + "/console";
    const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    {
      dos::HostConfig config;
      config.drives = dos::DriveMap::parse("C=" + root() + "/c");
      config.working_directory = root() + "/c";
      config.program_dos_path = "C:\\SFX.EXE";
      config.raw_console = true;
      config.input_fd = in;
      config.output_fd = out;
      dos::HostServices host(std::move(config));
      dos::FaultyServices faulty(host);
      faults(faulty);
      expander::Expander x(faulty);
      x.ARCOFFSET = kStubSize;
      code = expander::RUNEXPANDER(x);
      host.flush_console();
    }
    ::close(out);
    ::close(in);
    std::ifstream f(console, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  test_support::TempFolder temp_;
};

TEST_F(HostFault, DiskFullDeletesThePartialFileAndStops) {
  std::uint8_t code = 0;
  const std::string out = run([](dos::FaultyServices& f) { f.fill_disk_after(100000); }, code);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(out, "Expanding A.BIN" + bar(3) + "Disk full or write error\r\n");
  EXPECT_FALSE(fs::exists(root() + "/c/A.BIN"));
  EXPECT_FALSE(fs::exists(root() + "/c/B.TXT"));
}

TEST_F(HostFault, ReadErrorInTheDataDeletesTheFileAndStops) {
  // The first pass reads 64 bytes (two headers, the end marker with FEh 00h
  // behind it, then FEh 00h again as the records); the walk 29 more for the
  // first header, then the first block of data.
  std::uint8_t code = 0;
  const std::string out = run([](dos::FaultyServices& f) { f.fail_reads_after(64 + 29 + 65024 + 100); }, code);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(out, "Expanding A.BIN" + bar(3) + "Disk read error\r\n");
  EXPECT_FALSE(fs::exists(root() + "/c/A.BIN"));
  EXPECT_FALSE(fs::exists(root() + "/c/B.TXT"));
}

TEST_F(HostFault, CreateFailures) {
  struct Case {
    const char* what;
    std::uint16_t error;
    std::string out;
    std::uint8_t code;
  };
  const std::vector<Case> cases = {
      {"access denied skips the member", dos::kAccessDenied,
       "Could not open A.BIN\r\n" + expander_test::expanded("B.TXT"), 1},
      {"a drive not ready stops the walk", dos::kDriveNotReady, "Disk Error\r\n", 7},
  };
  for (const Case& c : cases) {
    std::uint8_t code = 0;
    const std::string out = run([&](dos::FaultyServices& f) { f.fail_create(c.error, "A.BIN"); }, code);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    EXPECT_FALSE(fs::exists(root() + "/c/A.BIN")) << c.what;
    fs::remove(root() + "/c/B.TXT");
  }
}

}  // namespace
