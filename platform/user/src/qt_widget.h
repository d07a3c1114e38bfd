// The widget that shows a window (qt_widget.cpp).
#pragma once

#include "win/user.h"
#include "window_state.h"

#include <QRect>

class QWidget;

namespace kvuser {

void widgetCreate(HWND h); // GUI thread, without the lock
void widgetSync(HWND h);   // geometry, visibility, title, enabled
void widgetDestroy(KvWidget* w);
void widgetReparent(HWND h);
void widgetRestack(HWND parent); // child widgets follow the z-order of the windows
void widgetRepaint(HWND h, const QRect& r);
// Painted and put on the screen before it returns (on the GUI thread; from
// another thread as widgetRepaint).
void widgetRepaintNow(HWND h, const QRect& r);
void widgetSetFocus(HWND h);
void widgetActivate(HWND h);
QWidget* widgetOfLocked(const Window& w);
// The window's widget lets what lies below show through, or the mouse pass.
void frameSetTransparent(QWidget* frame, bool paint, bool mouse);

} // namespace kvuser
