// One member: whether it can and may be recreated, its output name, the
// existing-file prompt, the file's creation, and the clean-up afterwards.
#include <cstring>

#include "expander/archive/safety.h"
#include "expander/decoders/lookup.h"
#include "expander/expander.h"

namespace expander {
namespace {

using archive::is_separator;
using archive::SAFENAME;
using archive::SAFEPATH;

constexpr std::size_t kDirCopySize = 80;  // CREATEFILE's working copy: 79 characters and NUL

// Archive text shown in a refusal: control characters become "?", so that
// nothing from the archive steers the terminal.
void PRINTSHOWN(Expander& x, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    x.dos.put_char(c < 0x20 || c == 0x7F ? '?' : c);
  }
}

void refuse(Expander& x, const char* why, const char* what, std::size_t length) {
  PRINTSTR(x, "Skipped, ");
  PRINTSTR(x, why);
  PRINTSHOWN(x, what, length);
  PRINTSTR(x, "\r\n");
}

bool append(char* into, std::size_t& used, const char* text, std::size_t length) {
  if (used + length >= kOutNameSize) return false;
  std::memcpy(into + used, text, length);
  used += length;
  into[used] = '\0';
  return true;
}

// Whether a component below the output directory (every directory of the
// stored path, and the file itself) is an existing symbolic link.  The
// output directory itself is the user's choice and is taken as it is.
bool link_in_the_way(Expander& x, std::size_t below) {
  char prefix[kOutNameSize];
  const std::size_t length = std::strlen(x.OUTNAME);
  for (std::size_t end = below; end <= length; ++end) {
    const bool at_end = end == length;
    if (!at_end && !is_separator(x.OUTNAME[end])) continue;
    if (end == below || is_separator(x.OUTNAME[end - 1])) continue;  // empty component
    std::memcpy(prefix, x.OUTNAME, end);
    prefix[end] = '\0';
    const dos::Result<bool> link = x.dos.is_symbolic_link(prefix);
    if (!link.ok()) return false;  // absent: nothing deeper exists either
    if (link.value) return true;
  }
  return false;
}

// Builds OUTNAME from OUTDIR, the stored path (with /P) and the name; gives
// false after a refusal line when the member must be skipped.
bool BUILDOUTNAME(Expander& x, const char* outdir) {
  const char* name = reinterpret_cast<const char*>(x.HEADER.name());
  const int name_length = SAFENAME(x.HEADER.name());
  if (name_length < 0) {
    refuse(x, "unsafe name: ", name, archive::kNameField);
    return false;
  }
  const char* path = "";
  if (x.USEPATHS) {
    path = SAFEPATH(x.STOREDPATH);
    if (path == nullptr) {
      refuse(x, "unsafe stored path: ", x.STOREDPATH, kStoredPathSize);
      return false;
    }
  }
  std::size_t used = 0;
  x.OUTNAME[0] = '\0';
  const std::size_t dir_length = std::strlen(outdir);
  if (!append(x.OUTNAME, used, outdir, dir_length) ||
      !append(x.OUTNAME, used, path, std::strlen(path)) ||
      !append(x.OUTNAME, used, name, static_cast<std::size_t>(name_length))) {
    PRINTSTR(x, "Skipped, name too long: ");
    PRINTSTR(x, outdir);
    PRINTSHOWN(x, path, kStoredPathSize);
    PRINTSHOWN(x, name, static_cast<std::size_t>(name_length));
    PRINTSTR(x, "\r\n");
    return false;
  }
  if (link_in_the_way(x, dir_length)) {
    refuse(x, "symbolic link in the way: ", x.OUTNAME, kOutNameSize);
    return false;
  }
  return true;
}

}  // namespace

void EXTRACTMEMBER(Expander& x, const char* outdir) {
  const std::uint8_t method = x.HEADER.method();
  if (method != archive::kMethodStored && decoders::DECODERFOR(method) == nullptr) {
    PRINTSTR(x, "compression type ");
    PRINTNUM(x, method);
    PRINTLN(x, " not supported.");
    return;
  }
  if (!BUILDOUTNAME(x, outdir)) return;

  // Function 4Eh with mask 7 also finds read-only, hidden and system files;
  // any failure of the search counts as no file.
  const bool exists = x.dos.find_first(x.OUTNAME, 7).ok();
  if (exists && !x.OVERWRITE) {
    PRINTSTR(x, x.OUTNAME);
    PRINTSTR(x, " exists.  Overwrite it?");
    if (!ASKYESNO(x)) return;
  }
  const HandleOrFail handle = CREATEFILE(x, x.OUTNAME);
  if (handle == kFailed) return;
  x.OUTHANDLE = static_cast<dos::Handle>(handle);
  PRINTSTR(x, "Expanding ");
  PRINTSTR(x, x.OUTNAME);
  const bool ok = EXPANDDATA(x);
  x.dos.set_file_time(x.OUTHANDLE, x.HEADER.time(), x.HEADER.date());
  x.dos.close(x.OUTHANDLE);
  if (!ok) x.dos.remove(x.OUTNAME);
}

HandleOrFail CREATEFILE(Expander& x, const char* name) {
  dos::Result<dos::Handle> result = x.dos.create(name, 0);
  if (!result.ok() && result.error == dos::kPathNotFound) {
    // Make every directory on the way, level by level, cutting the copy at
    // each separator (a slash is one, as the DOS services take it too);
    // failures do no harm (a drive prefix, an empty leading part,
    // directories that exist).
    char copy[kDirCopySize];
    for (std::size_t i = 0; name[i] != '\0' && i < kDirCopySize - 1; ++i) {
      if (is_separator(name[i])) {
        copy[i] = '\0';
        x.dos.make_directory(copy);
      }
      copy[i] = name[i];
    }
    result = x.dos.create(name, 0);
  }
  return CHECKOPEN(x, result, name);
}

}  // namespace expander
