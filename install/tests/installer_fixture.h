// Whole runs of the installer on the scripted back end, on DOS drives that
// stand for folders of a fresh temporary directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "cimenus/tests/support.h"
#include "host/dos/host_services.h"
#include "testing/temp_folder.h"

namespace install_test {

namespace fs = std::filesystem;

// A temporary directory with one folder per drive letter given.
class Disks {
 public:
  explicit Disks(const std::string& letters = "AC");
  fs::path root() const { return root_; }
  fs::path drive(char letter) const { return root_ / std::string(1, letter); }
  // "A=/tmp/.../A;C=/tmp/.../C"
  std::string setting() const { return setting_; }

 private:
  test_support::TempFolder folder_;
  fs::path root_;
  std::string setting_;
};

struct RunOptions {
  std::string program = "A:\\INSTALL.EXE";  // the path the installer was started by
  std::uint16_t memory_paragraphs = 38400;
  std::string start_drive = "A";  // the current drive at start
};

// The DOS services of one run over `disks`.
std::unique_ptr<dos::HostServices> services(const Disks& disks, const RunOptions& options = {});

// Runs the installer with `script`; gives its exit code.
int run_installer(const Disks& disks, console::Script script, const RunOptions& options = {});

inline const std::string kGolden = INSTALL_GOLDEN_DIR;

}  // namespace install_test
