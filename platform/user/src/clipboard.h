// What the window layer tells the clipboard: the viewer chain
// (clipboard_viewer.cpp), the desktop's clipboard and windows going away
// (clipboard.cpp).
#pragma once

#include "win/user.h"

namespace kvuser {

void clipboardChanged();
// The clipboard (clipboard.cpp): the desktop's clipboard changed (GUI
// thread); a window is about to get WM_DESTROY.
void clipboardTakenOver();
void clipboardWindowDestroying(HWND h);

} // namespace kvuser
