#include "testing/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace test_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nev-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(pattern, failed);
  path_ = failed ? pattern : real.string();
}

TempFolder::~TempFolder() {
  // remove_all does not follow links: a link to a folder outside goes, not
  // what it points at.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
