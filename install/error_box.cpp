// ERROR, the red box that shows up to three lines and waits for a key, and
// ERRORCHECK, which turns a pending directory-operation result into it.
#include <algorithm>

#include "cimenus/cimenus.h"
#include "install/install.h"
#include "install/runtime.h"

namespace install {

void ERROR(const std::string& LINE1, const std::string& LINE2, const std::string& LINE3, byte X,
           byte Y) {
  using namespace cimenus;
  int X_SIZE = static_cast<int>(std::max({LINE1.size(), LINE2.size(), LINE3.size()}));
  if (X_SIZE < 16) X_SIZE = 16;  // the width of " Press a key..." plus one
  int Y_SIZE = 2;
  if (!LINE2.empty()) ++Y_SIZE;
  if (!LINE3.empty()) ++Y_SIZE;
  if (X + X_SIZE + 3 > 78) X_SIZE = 78 - X - 3;

  OPENWINDOW("Error", X, Y, static_cast<byte>(X + X_SIZE + 3), static_cast<byte>(Y + Y_SIZE), 4, 15,
             0);
  TDISPLAYLN(" " + LINE1);
  if (!LINE2.empty()) TDISPLAYLN(" " + LINE2);
  if (!LINE3.empty()) TDISPLAYLN(" " + LINE3);
  TDISPLAYLN(" Press a key...");
  CURSORGO();

  while (KEYPRESSED()) KP = GET_KEY();  // keys typed ahead do not count
  do {
    KP = GET_KEY();
  } while (KEYPRESSED());
  if (KP == 0) KP = GET_KEY();
  REPLACESCREEN();
}

bool ERRORCHECK() {
  if (IORESULT() == 0) return true;
  ERROR("Disc error", "", "", 50, 16);
  return false;
}

}  // namespace install
