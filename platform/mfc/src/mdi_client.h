// The MDI client window of the multiple-document frame (mdi_client.cpp).
#pragma once

#include "win/user.h"

namespace kvfx {

// The class of the window that holds the child frames and answers WM_MDI*.
LPCSTR mdiClientClassName();
// Where the client puts its next child when the creator leaves it the choice.
RECT mdiDefaultChildRect(HWND client);
// The Select Window dialog over all the client's children; the chosen one, or null.
HWND mdiSelectWindow(HWND owner, HWND client);

} // namespace kvfx
