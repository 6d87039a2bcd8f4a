// ARCOFFSET and OWNNAME as this stub's image carries them (the layout is in
// expander/archive/stubfields.h).
#pragma once

#include "expander/expander.h"

namespace expander {

void READSTUBFIELDS(Expander& x);

}  // namespace expander
