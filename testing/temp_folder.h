// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute path with every link resolved, so that paths the
  // code under test derives from it compare equal to it.
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace test_support
