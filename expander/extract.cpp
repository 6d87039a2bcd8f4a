// One member: whether it can and may be recreated, its output name, the
// existing-file prompt, the file's creation beneath OUTDIR's handle, and
// its taking the name once it is sound.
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

// A member not recreated is a failure the exit code tells.
void MEMBERLOST(Expander& x) {
  if (x.SEVERITY < kSevCrc) x.SEVERITY = kSevCrc;
}

// What stands at the member's name, or where one of its folders belongs:
// "Skipped, symbolic link in the way: OUT\LINK\A.TXT".
void REFUSEOBSTACLE(Expander& x, dos::Obstacle obstacle) {
  PRINTSTR(x, "Skipped, ");
  PRINTSTR(x, disk::obstacle_name(obstacle));
  PRINTSTR(x, " in the way: ");
  PRINTSHOWN(x, x.OUTNAME, kOutNameSize);
  PRINTSTR(x, "\r\n");
  MEMBERLOST(x);
}

// Opens OUTDIR's handle once.  With make, a missing OUTDIR is made first,
// level by level along the user's own path (a drive prefix, an empty
// leading part and folders that exist fail harmlessly).  Gives kOk or the
// DOS error of the open.
std::uint16_t OPENTREE(Expander& x, const char* outdir, bool make) {
  if (x.HAVETREE) return dos::kOk;
  dos::Result<dos::Tree> tree = x.dos.open_tree(outdir);
  if (!tree.ok() && tree.error == dos::kPathNotFound && make) {
    char copy[kDirCopySize];
    for (std::size_t i = 0; outdir[i] != '\0' && i < kDirCopySize - 1; ++i) {
      if (is_separator(outdir[i])) {
        copy[i] = '\0';
        x.dos.make_directory(copy);
      }
      copy[i] = outdir[i];
    }
    tree = x.dos.open_tree(outdir);
  }
  if (!tree.ok()) return tree.error;
  x.OUTTREE = tree.value;
  x.HAVETREE = true;
  return dos::kOk;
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
  return true;
}

}  // namespace

void EXTRACTMEMBER(Expander& x, const char* outdir) {
  const std::uint8_t method = x.HEADER.method();
  if (method != archive::kMethodStored && decoders::DECODERFOR(method) == nullptr) {
    PRINTSTR(x, "compression type ");
    PRINTNUM(x, method);
    PRINTLN(x, " not supported.");
    MEMBERLOST(x);
    return;
  }
  if (!BUILDOUTNAME(x, outdir)) {
    MEMBERLOST(x);
    return;
  }
  const char* relative = x.OUTNAME + std::strlen(outdir);

  // Any regular file counts, read-only, hidden and system ones too; a
  // missing OUTDIR holds none.
  bool exists = false;
  if (OPENTREE(x, outdir, false) == dos::kOk) {
    dos::Obstacle obstacle = dos::Obstacle::kNone;
    exists = x.dos.find_beneath(x.OUTTREE, relative, obstacle).ok();
    if (obstacle != dos::Obstacle::kNone) {
      REFUSEOBSTACLE(x, obstacle);
      return;
    }
  }
  if (exists && !x.OVERWRITE) {
    PRINTSTR(x, x.OUTNAME);
    PRINTSTR(x, " exists.  Overwrite it?");
    if (!ASKYESNO(x)) return;
  }
  const HandleOrFail handle = CREATEFILE(x, outdir);
  if (handle == kFailed) {
    MEMBERLOST(x);
    return;
  }
  x.OUTHANDLE = static_cast<dos::Handle>(handle);
  PRINTSTR(x, "Expanding ");
  PRINTSTR(x, x.OUTNAME);
  const bool ok = EXPANDDATA(x);
  x.dos.set_file_time(x.OUTHANDLE, x.HEADER.time(), x.HEADER.date());
  // The new file takes the name only when sound; a failed one goes, and
  // the file that stood at the name stays as it was.
  dos::Obstacle obstacle = dos::Obstacle::kNone;
  const std::uint16_t put = x.dos.close_beneath(x.OUTHANDLE, ok, obstacle);
  if (!ok || put == dos::kOk) return;
  if (obstacle != dos::Obstacle::kNone) {
    REFUSEOBSTACLE(x, obstacle);
  } else if (put <= dos::kAccessDenied) {
    CHECKOPEN(x, {0, put}, x.OUTNAME);
    MEMBERLOST(x);
  } else {
    REPORTERROR(x, put);
  }
}

HandleOrFail CREATEFILE(Expander& x, const char* outdir) {
  dos::Result<dos::Handle> result{0, OPENTREE(x, outdir, true)};
  if (result.error == dos::kOk) {
    dos::Obstacle obstacle = dos::Obstacle::kNone;
    result = x.dos.create_beneath(x.OUTTREE, x.OUTNAME + std::strlen(outdir), obstacle);
    if (obstacle != dos::Obstacle::kNone) {
      REFUSEOBSTACLE(x, obstacle);
      return kFailed;
    }
  }
  return CHECKOPEN(x, result, x.OUTNAME);
}

}  // namespace expander
