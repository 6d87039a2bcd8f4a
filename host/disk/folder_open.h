// One folder opened beneath another, never through a symbolic link.
#pragma once

namespace disk {

// Opens the folder `name` (one name, no separator) beneath the folder
// handle `parent`: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where
// the kernel has it, openat with O_NOFOLLOW | O_DIRECTORY where it has not
// (ENOSYS) or a filter forbids it (EPERM).  A handle, or -1 with errno set
// (ELOOP for a link, ENOTDIR for anything else that is not a folder).
int open_folder_beneath(int parent, const char* name);

// Whether openat2 is tried (it is until a call finds it missing).  Tests
// turn it off to run the fall-back.
void use_openat2(bool on);
bool openat2_in_use();

// Whether `name` is one plain name: not empty, not "." or "..", without a
// slash.
bool plain_name(const char* name);

}  // namespace disk
