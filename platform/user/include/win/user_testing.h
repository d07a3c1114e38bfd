// Seams of the window layer that only tests use: the answerer that replaces
// message boxes, the screen size that makes tests independent of the
// display, and what tests read back of windows and cursors.
#pragma once

#include "win/user.h"

#include <functional>

// While set, MessageBoxA and MessageBoxIndirectA call it (on the calling
// thread) instead of showing a box and return its answer. An empty function
// removes it.
using KvMessageBoxAnswerer = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
KV_USER_API void kvSetMessageBoxAnswerer(KvMessageBoxAnswerer answerer);

// The number of MessageBeep calls of the process so far.
KV_USER_API int kvBeepCountForTesting();

// Screen size that SM_CXSCREEN / SM_CYSCREEN and maximising use instead of
// the primary screen's; 0, 0 goes back to the screen.
KV_USER_API void kvSetScreenSizeOverride(int cx, int cy);

// The Qt cursor shape (Qt::CursorShape) of a cursor handle, -1 for a stale
// handle; Qt::BitmapCursor for cursors made by CreateCursor.
KV_USER_API int kvCursorShapeOf(HCURSOR cursor);

// The backing image of a window's client area (ARGB32 premultiplied), or
// null; tests read pixels from it. Valid until the window is resized or
// destroyed.
class QImage;
KV_USER_API const QImage* kvWindowSurface(HWND hWnd);
