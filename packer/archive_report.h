// What list, test and extract share: opening the archive, reporting the
// damage met on the way, and how members are named in their output.
#pragma once

#include <string>

#include "packer/archive_reader.h"

namespace packer {

// The member as the user sees it: stored path and name, printable.
std::string shown_member(const Member& m);

// One line on standard error per piece of damage; gives whether there was any.
bool report_problems(const ArchiveImage& image, const Contents& contents);

// Where the archive lies in its file, for the listing's first line.
std::string placement_text(const ArchiveImage& image);

}  // namespace packer
