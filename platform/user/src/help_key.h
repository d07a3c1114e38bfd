// F1: the help request of the window that has the keyboard (help_key.cpp).
#pragma once

#include "win/user.h"

#define WM_KEYF1 0x004D
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

namespace kvuser {

// A press of F1 that no accelerator took, with or without Shift and Ctrl
// (Alt+F1 is a system key and asks for nothing).
bool isHelpKey(const MSG& m);
// WM_KEYF1's default: WM_HELP to the window itself, about the window.
LRESULT sendHelpRequest(HWND h);
// WM_HELP's default: a child passes it to its parent, an owned window to
// its owner, until a window takes it.
LRESULT passHelpRequest(HWND h, LPARAM request);

} // namespace kvuser
