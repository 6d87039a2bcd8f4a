// CHOOSEDRIVE and CHOOSEANOTHER: the drive menu, the prompt for any other
// drive letter, and the directory field.  The result is DRIVETOGOTO (0 when
// the user cancelled) and NEVDIR.
#include "cimenus/cimenus.h"
#include "host/console/console.h"
#include "install/install.h"

namespace install {

namespace {

void colour(int c) {
  if (!MONOCHROME) console::TEXTCOLOR(c);
}

}  // namespace

// The menu position doubles as the drive number: C: is item 3, and DOINSTALLATION turns 64 + 3
// back into the letter C. Cancelling leaves 0, for which RUN skips the installation.
void CHOOSEDRIVE() {
  using namespace cimenus;
  console::TEXTCOLOR(15);
  TDISPLAYAT(3, 9, "Please select which disc to install to:");
  colour(7);
  TDISPLAYAT(3, 12, "NEV requires around 800K of space for");
  TDISPLAYAT(3, 13, "program files. Therefore the drive");
  TDISPLAYAT(3, 14, "selected should either be a floppy");
  TDISPLAYAT(3, 15, "drive with a capacity of 800K+ or a");
  TDISPLAYAT(3, 16, "hard drive with sufficient free space.");

  const MenuItems items{"A:", "B:", "C:", "D:", "Other", "Cancel"};
  const byte CHOICE = MENU("Which drive?", items, "Installation", 6, 52, 13, 3, 0, 15, 14, 3);
  DRIVETOGOTO = CHOICE;
  if (CHOICE == 5) CHOOSEANOTHER();
  // Tests CHOICE and not DRIVETOGOTO, since the letter F entered in CHOOSEANOTHER also gives 6 and
  // must be kept.
  if (CHOICE == 6) DRIVETOGOTO = 0;

  if (DRIVETOGOTO > 0) {
    OPENWINDOW("Directory", 24, 14, 58, 17, 6, 15, 1);
    HELPUP("Please enter name of directory to use...");
    console::GOTOXY(3, 1);
    colour(11);
    TDISPLAYLN("Please enter directory name...");
    colour(14);
    FIELDS[1] = "\\NEV";
    CURSOR_X = 255;
    DUMMY = GETIN(3, 3, 1, 12, FILENAME, true);
    REPLACESCREEN();
    KP = 0;
    // Another key ending the field, or an empty name, cancels the whole choice, drive included.
    if ((DUMMY == RETURN || DUMMY == UP || DUMMY == DOWN) && !FIELDS[1].empty()) {
      NEVDIR = FIELDS[1];
      if (NEVDIR.front() == '\\') NEVDIR.erase(0, 1);
      if (!NEVDIR.empty() && NEVDIR.back() == '\\') NEVDIR.pop_back();
    } else {
      DRIVETOGOTO = 0;
    }
  }
  REPLACESCREEN();
}

void CHOOSEANOTHER() {
  using namespace cimenus;
  OPENWINDOW("Choose drive", 40, 17, 78, 20, 6, 15, 1);
  HELPUP("Please enter the drive onto which to install NEV, e.g. D E etc.");
  bool OK = false;
  do {
    console::GOTOXY(5, 1);
    colour(11);
    TDISPLAYLN("Please enter the drive...");
    colour(14);
    FIELDS[1].clear();
    DUMMY = GETIN(18, 3, 1, 1, LETTERS, true);
    OK = !FIELDS[1].empty();
    // ERROR leaves the key that closes its box in KP, so Escape pressed there ends the loop as
    // well.
    if (!OK && KP != 27) ERROR("Press a key for drive letter", "or ESCAPE to exit.", "", 25, 15);
  } while (!OK && KP != 27);
  // E is character 69, which gives 5; with no letter entered, 0 stands for cancelled.
  DRIVETOGOTO = OK ? static_cast<byte>(static_cast<byte>(FIELDS[1][0]) - 64) : 0;
  REPLACESCREEN();
}

}  // namespace install
