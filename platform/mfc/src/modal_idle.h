// Idle messages of modal loops (dialog.cpp).
#pragma once

#include "win/types.h"

namespace kvfx {

// The modal dialog that idle messages go to.
void kickIdle(LONG count);

} // namespace kvfx
