// The fault-injecting double in front of the host services.
#include "host/dos/faulty_services.h"

#include <gtest/gtest.h>

#include "host/dos/host_services.h"
#include "testing/files.h"
#include "testing/temp_folder.h"

namespace dos {
namespace {

using test_support::TempFolder;
using test_support::read_file;
using test_support::write_file;

// Runs real file calls in a temporary C: folder through a wrapper that hands them to the host
// services until a chosen limit or file name makes one fail. Each test sets a fault first, then
// makes calls in order, since the byte counts add up from one call to the next.
class FaultyServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(tmp / "IN.BIN", "0123456789");
    HostConfig config;
    config.drives = DriveMap::parse("C=" + tmp.path());
    config.working_directory = tmp.path();
    host = std::make_unique<HostServices>(std::move(config));
    faulty = std::make_unique<FaultyServices>(*host);
  }

  // Members are destroyed in reverse order: the wrapper goes before the services it was built on,
  // and the folder goes last.
  TempFolder tmp;
  std::unique_ptr<HostServices> host;
  std::unique_ptr<FaultyServices> faulty;
};

TEST_F(FaultyServicesTest, DiskFillsAfterNBytes) {
  faulty->fill_disk_after(5);
  const auto out = faulty->create("C:\\OUT.BIN", 0);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(faulty->write(out.value, "abc", 3).value, 3);
  // Three of the five bytes are used, so only "de" of these four still fits.
  const auto short_write = faulty->write(out.value, "defg", 4);
  EXPECT_TRUE(short_write.ok()) << "a full disk shows as a short count";
  EXPECT_EQ(short_write.value, 2);
  EXPECT_EQ(faulty->write(out.value, "h", 1).value, 0);
  faulty->close(out.value);
  EXPECT_EQ(read_file(tmp / "OUT.BIN"), "abcde");
  EXPECT_EQ(faulty->bytes_written(), 5u);
}

TEST_F(FaultyServicesTest, ReadFailsPastTheLimitAndAfter) {
  faulty->fail_reads_after(4);
  const auto in = faulty->open("C:\\IN.BIN", 0);
  ASSERT_TRUE(in.ok());
  char buffer[8];
  EXPECT_EQ(faulty->read(in.value, buffer, 3).value, 3);
  // Three bytes are read and the limit is four. Asking for three more would pass it, and the whole
  // read fails instead of giving the one byte left.
  EXPECT_EQ(faulty->read(in.value, buffer, 3).error, kReadFault);
  // One byte would fit under the limit, but a failure lasts until the limit is set again.
  EXPECT_EQ(faulty->read(in.value, buffer, 1).error, kReadFault);
  faulty->fail_reads_after(FaultyServices::kNever, kReadFault);
  EXPECT_TRUE(faulty->read(in.value, buffer, 1).ok());
}

TEST_F(FaultyServicesTest, CreateFailsWithTheChosenCode) {
  // The name is compared with the last part of the path, without regard to case.
  faulty->fail_create(kTooManyOpenFiles, "victim.txt");
  EXPECT_EQ(faulty->create("C:\\SUB\\VICTIM.TXT", 0).error, kTooManyOpenFiles);
  const auto other = faulty->create("C:\\OTHER.TXT", 0);
  EXPECT_TRUE(other.ok());
  faulty->close(other.value);
  faulty->fail_create(kPathNotFound);
  EXPECT_EQ(faulty->create("C:\\OTHER.TXT", 0).error, kPathNotFound);
  EXPECT_EQ(faulty->open("C:\\OTHER.TXT", 0).error, kOk) << "other calls pass through";
}

}  // namespace
}  // namespace dos
