// The usage text that /?, -h and --help print instead of expanding.
#include "expander/expander.h"

namespace expander {
namespace {

// One text, its lines ended as PRINTLN ends them, so that no table of
// pointers to its lines comes into the file.
constexpr char kUsage[] =
    " is a self-extracting archive: run, it recreates the files it\r\n"
    "holds, each checked against its CRC-16, and shows the archive's comment.\r\n"
    "\r\n"
    "Switches (upper or lower case; what follows the letter is ignored):\r\n"
    "  /W   replace existing files without asking\r\n"
    "  /P   recreate the folders stored with the files\r\n"
    "  /N   no \"Continue?\" question after the archive's comment\r\n"
    "  /?   this text (also -h and --help); nothing is expanded\r\n"
    "Any other word is the directory the files go to (default: the current\r\n"
    "one): a DOS path such as C:\\NEV, or a host path such as /tmp/out, ./out\r\n"
    "or ~/out, which lies on the drive that holds it (Z: is /). Folders on\r\n"
    "the way are made.\r\n"
    "\r\n"
    "Exit codes: 0 every file recreated, 1 a file damaged or not recreated,\r\n"
    "2 not enough memory, 7 a disk error.\r\n";

}  // namespace

void PRINTUSAGE(Expander& x) {
  PRINTSTR(x, x.OWNNAME[0] != '\0' ? x.OWNNAME : "This file");
  PRINTSTR(x, kUsage);
}

}  // namespace expander
