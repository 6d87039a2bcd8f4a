// DOINSTALLATION: makes the target directory current (creating it if need
// be), copies the archive there through the command interpreter, runs the
// copy to expand the product files in place, and deletes it when the
// expansion reported success.
#include "cimenus/cimenus.h"
#include "host/console/console.h"
#include "install/install.h"
#include "install/runtime.h"

namespace install {

void DOINSTALLATION() {
  const std::string D(1, static_cast<char>(64 + DRIVETOGOTO));
  const std::string source = HOMEPATH + "\\" + NAME;
  const std::string target = D + ":\\" + NEVDIR + "\\" + NAME;

  CHDIR(D + ":\\");
  if (!ERRORCHECK()) return;
  CHDIR(NEVDIR);
  if (IORESULT() != 0) {
    MKDIR(NEVDIR);
    CHDIR(NEVDIR);
  }
  if (!ERRORCHECK()) return;
  if (!EXIST(source)) return;

  cimenus::MOUSEHIDE();
  console::TEXTMODE(3);
  EXEC(GETENV("COMSPEC"), " /c copy " + source + " " + target + " > nul:");
  console::write_line();
  console::write_line("Expanding NEV files...");
  console::write_line();
  EXEC(target, "/WA");
  cimenus::CURSORGO();
  // An expander that could not be started at all counts as a failure too;
  // the exit status would otherwise be the copy's.
  if (DOSERROR() != 0 || DOSEXITCODE() != 0) {
    INSTALLATIONOK = false;
  } else {
    EXEC(GETENV("COMSPEC"), "/c del " + target);
    cimenus::CURSORGO();
    console::delay(500);
    if (ERRORCHECK() && DOSERROR() == 0) INSTALLATIONOK = true;
  }
  cimenus::CURSORGO();
}

}  // namespace install
