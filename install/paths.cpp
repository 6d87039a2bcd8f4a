// EXIST and GETHOMEPATH: the file test and the directory the installer was
// started from.
#include "install/install.h"
#include "install/runtime.h"

namespace install {

bool EXIST(const std::string& FNAME) {
  // Asks for the attributes afresh; no pending result of an earlier
  // operation is looked at or changed.
  return GETFATTR(FNAME);
}

void GETHOMEPATH() {
  HOMEPATH = PROGRAMPATH().substr(0, 255);
  std::size_t COUNTER = HOMEPATH.size();
  while (COUNTER > 0 && HOMEPATH[COUNTER - 1] != '\\') --COUNTER;
  if (COUNTER > 0) HOMEPATH = HOMEPATH.substr(0, COUNTER - 1);
}

}  // namespace install
