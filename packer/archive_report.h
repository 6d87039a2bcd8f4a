// What list, test and extract share: opening the archive, reporting the
// damage met on the way, and how members are named in their output.
#pragma once

#include <string>

#include "packer/archive_reader.h"

namespace packer {

// The archive file opened, its archive found and walked.
struct OpenedArchive {
  explicit OpenedArchive(const std::string& path)
      : file(path), where(locate_archive(file)), contents(read_contents(file, where)) {}
  ArchiveFile file;
  Location where;
  Contents contents;
};

// The member as the user sees it: stored path and name in the archive's own
// form (FORMULAS\JULIA.FRM), printable.
std::string shown_member(const Member& m);

// One line on standard error per piece of damage; gives whether there was any.
bool report_problems(const std::string& path, const Contents& contents);

// Each line of the comment behind indent, as the listing shows it.
void print_comment(const ArchiveSource& file, const Comment& comment, const char* indent);
// The comment as the expander shows it before it expands: its text, then a
// line end.
void show_comment(const ArchiveSource& file, const Comment& comment);

// Where the archive lies in its file, for the listing's first line.
std::string placement_text(const Location& where);

}  // namespace packer
