// Radio groups of a dialog, kept by the dialog manager (dialog_manager.cpp).
#pragma once

#include "win/user.h"

#include <vector>

namespace kvuser {

// The controls of ctl's group in a dialog (from the WS_GROUP control that
// starts it to the one before the next WS_GROUP), in z-order.
std::vector<HWND> radioGroupOf(HWND ctl);

} // namespace kvuser
