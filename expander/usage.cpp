// The usage text that /?, -h and --help print instead of expanding.
#include "expander/expander.h"

namespace expander {
namespace {

// The first entry starts with a space and no subject because PRINTUSAGE puts the program's name
// before it on the same line; keep it first and keep the space.
constexpr const char* kUsage[] = {
    " is a self-extracting archive: run, it recreates the files it",
    "holds, each checked against its CRC-16, and shows the archive's comment.",
    "",
    "Switches (upper or lower case; what follows the letter is ignored):",
    "  /W   replace existing files without asking",
    "  /P   recreate the folders stored with the files",
    "  /N   no \"Continue?\" question after the archive's comment",
    "  /?   this text (also -h and --help); nothing is expanded",
    "Any other word is the directory the files go to (default: the current",
    "one): a DOS path such as C:\\NEV, or a host path such as /tmp/out, ./out",
    "or ~/out, which lies on the drive that holds it (Z: is /). Folders on",
    "the way are made.",
    "",
    "Exit codes: 0 every file recreated, 1 a file damaged or not recreated,",
    "2 not enough memory, 7 a disk error.",
};

}  // namespace

void PRINTUSAGE(Expander& x) {
  // No line end here, so the name runs into the first entry: SFX.EXE gives "SFX.EXE is a
  // self-extracting archive: run, ...". An empty OWNNAME still leaves a whole sentence.
  PRINTSTR(x, x.OWNNAME[0] != '\0' ? x.OWNNAME : "This file");
  // The loop takes its bounds from the array, so entries can be added or removed without a count
  // to update.
  for (const char* line : kUsage) PRINTLN(x, line);
}

}  // namespace expander
