#include "packer/archive_report.h"

#include <cstdio>

#include "packer/shown_text.h"

namespace packer {

std::string shown_member(const Member& m) { return shown_archive(m.stored_path + m.name); }

bool report_problems(const std::string& path, const Contents& contents) {
  std::fflush(stdout);
  for (const std::string& p : contents.problems) {
    std::fprintf(stderr, "packer: %s: %s\n", shown_host(path).c_str(), p.c_str());
  }
  return !contents.problems.empty();
}

std::string placement_text(const Location& where) {
  const std::string at = std::to_string(where.offset);
  switch (where.placement) {
    case Placement::kPlain:
      return "archive";
    case Placement::kStub:
      return "self-extracting file, archive at offset " + at + " (from the stub's ARCOFFSET)";
    case Placement::kMzLength:
      return "DOS program with an archive behind it, at offset " + at;
    case Placement::kScanned:
      return "archive found at offset " + at + " (the first valid header)";
  }
  return "archive";
}

}  // namespace packer
