// The Qt side of the window layer: the widget that shows a window, and the
// filter and quit handler of the Qt-driven loop of the GUI thread. The seams
// that only tests use are in win/user_testing.h.
#pragma once

#include "win/user.h"

#include <functional>

class QImage;
class QWidget;

// False, after one line on stderr that says what to do, when the program
// has no display server to open windows on (none named, or the X display
// named refuses connections for a second); a program's main asks before it
// starts the toolkit, which would abort instead.
KV_USER_API bool kvDesktopAvailable(const char* program);

// The widget that shows hWnd, or null (hidden, never shown, message-only,
// or a window of a thread other than the GUI thread). Tests deliver
// synthetic Qt input events to it (QApplication::sendEvent) to drive the
// mouse and keyboard.
KV_USER_API QWidget* kvWidgetOfWindow(HWND hWnd);
// The window a widget shows, or null.
KV_USER_API HWND kvWindowOfWidget(const QWidget* widget);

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

// The picture and hot spot of a cursor or icon made from an image (from
// resources, CreateIconIndirect, CreateCursor); false for a system shape
// or an unknown handle. The drag-and-drop layer shows a drop source's
// cursor with it.
KV_USER_API bool kvCursorImage(HCURSOR cursor, QImage* image, int* hotX, int* hotY);
