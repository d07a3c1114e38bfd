// The Qt side of the window layer: the widget that shows a window, the
// answerer that replaces message boxes in tests, a filter that the Qt-driven
// loop of the GUI thread applies before dispatching, and overrides that make
// tests independent of the display.
#pragma once

#include "win/user.h"

#include <functional>

class QWidget;

// The widget that shows hWnd, or null (hidden, never shown, message-only,
// or a window of a thread other than the GUI thread). Tests deliver
// synthetic Qt input events to it (QApplication::sendEvent) to drive the
// mouse and keyboard.
KV_USER_API QWidget* kvWidgetOfWindow(HWND hWnd);
// The window a widget shows, or null.
KV_USER_API HWND kvWindowOfWidget(const QWidget* widget);

// While set, MessageBoxA and MessageBoxIndirectA call it (on the calling
// thread) instead of showing a box and return its answer. An empty function
// removes it.
using KvMessageBoxAnswerer = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
KV_USER_API void kvSetMessageBoxAnswerer(KvMessageBoxAnswerer answerer);

// Called by the Qt-driven loop of the GUI thread for each message it takes
// off the queue, after the WH_GETMESSAGE hooks and before TranslateMessage
// and DispatchMessageA; returning true consumes the message (accelerators,
// dialog navigation). An empty function removes it.
using KvMessageFilter = std::function<bool(MSG* msg)>;
KV_USER_API void kvSetGuiMessageFilter(KvMessageFilter filter);

// Called once by the Qt-driven loop of the GUI thread for each
// PostQuitMessage it finds pending there (WM_QUIT itself stays queued for
// GetMessageA): the application's run loop ends Qt's loop from it. An empty
// function removes it.
using KvQuitHandler = std::function<void(int exitCode)>;
KV_USER_API void kvSetQuitHandler(KvQuitHandler handler);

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
