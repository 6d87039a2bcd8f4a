// The record that packer sfx fills in for each self-extracting file.  It is
// volatile so that the compiler takes nothing of it from its initial value:
// the bytes are whatever the joining tool wrote into the file.
#include "expander/stubfields.h"

#include <cstring>

#include "expander/archive/bytes.h"
#include "expander/archive/stubfields.h"

namespace {

__attribute__((section(".nevsfx"), used)) volatile archive::STUBFIELDS NEVSTUBFIELDS = {
    {'N', 'E', 'V', '-', 'S', 'F', 'X', '-', 'F', 'I', 'E', 'L', 'D', 'S', '\x01', '\0'},
    {0, 0, 0, 0},
    {},
    {},
};

}  // namespace

namespace expander {

void READSTUBFIELDS(Expander& x) {
  std::uint8_t offset[4];
  for (std::size_t i = 0; i < 4; ++i) offset[i] = NEVSTUBFIELDS.ARCOFFSET[i];
  x.ARCOFFSET = archive::load32(offset);
  // 13 bytes that need not hold a NUL: OWNNAME has a fourteenth, always zero.
  for (std::size_t i = 0; i < kOwnNameSize; ++i) x.OWNNAME[i] = NEVSTUBFIELDS.OWNNAME[i];
  x.OWNNAME[kOwnNameSize] = '\0';
}

}  // namespace expander
