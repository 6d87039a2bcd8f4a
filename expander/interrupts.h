// The stub's handling of the signals that end it (see interrupts.cpp).
#pragma once

namespace expander {

// Once, before the walk.
void CATCHSIGNALS();

}  // namespace expander
