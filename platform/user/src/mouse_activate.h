// Mouse activation: a press asks its window first (mouse_activate.cpp).
#pragma once

#include "win/user.h"

namespace kvuser {

// WM_MOUSEACTIVATE to h for a press msg at hit-test code ht; true when the
// answer eats the press (MA_ACTIVATEANDEAT, MA_NOACTIVATEANDEAT).
bool mouseActivationEats(HWND h, WPARAM ht, UINT msg);

} // namespace kvuser
