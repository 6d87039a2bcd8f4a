/*
 * Turns what the reader collected into text for the user: problems go to standard error, comments
 * to standard output, and comment text is read from the file piece by piece as it is printed.
 */
#include "packer/archive_report.h"

#include <cstdio>
#include <string>

#include "packer/shown_text.h"

namespace packer {

std::string shown_member(const Member& m) { return shown_archive(m.stored_path + m.name); }

bool report_problems(const std::string& path, const Contents& contents) {
  // Standard output is buffered, so without the flush the problems could appear ahead of output
  // printed before them.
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

void print_comment(const ArchiveSource& file, const Comment& comment, const char* indent) {
  // Lives outside the lambda, so a line that runs across two pieces is indented once, and the end
  // knows whether a line end is still due.
  bool line_start = true;
  std::string out;
  for_each_piece(file, comment, [&](std::string_view piece) {
    out.clear();
    for (const char c : shown_archive(piece, true)) {
      if (line_start) out += indent;
      out.push_back(c);
      line_start = c == '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  });
  if (!line_start) std::putchar('\n');
}

void show_comment(const ArchiveSource& file, const Comment& comment) {
  for_each_piece(file, comment, [](std::string_view piece) { std::fputs(shown_archive(piece, true).c_str(), stdout); });
  std::putchar('\n');
}

}  // namespace packer
