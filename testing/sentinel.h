// A folder outside the output folder whose every entry (kind, content,
// link target, modification time) is recorded, so that a test can prove
// nothing outside was written, removed or touched.
#pragma once

#include <map>
#include <string>

namespace test_support {

class Sentinel {
 public:
  // Makes `folder` with a few files, a sub-folder and an old time on each.
  explicit Sentinel(std::string folder);
  const std::string& folder() const { return folder_; }
  // What differs from the record, one line per entry; empty when nothing.
  std::string changes() const;

 private:
  std::map<std::string, std::string> snapshot() const;
  std::string folder_;
  std::map<std::string, std::string> recorded_;
};

}  // namespace test_support
