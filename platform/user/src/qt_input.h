// Qt input events as the window layer's input messages (qt_input.cpp).
#pragma once

#include "win/user.h"

#include <QPoint>

class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace kvuser {

// Input events of the widget of hwnd as messages; kind: 0 move, 1 press,
// 2 release, 3 double click.
// at: the point in hwnd's window rectangle when the event's own is not;
// out: what was posted (a control keeps the Qt event for its default handling).
struct PostedInput {
    HWND target = nullptr;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    bool posted = false;
};
void mouseInput(HWND hwnd, QMouseEvent* e, int kind, const QPoint* at = nullptr, PostedInput* out = nullptr);
void wheelInput(HWND hwnd, QWheelEvent* e, const QPoint* at = nullptr, PostedInput* out = nullptr);
// out given: the key goes to hwnd itself, not to the focus window.
void keyInput(HWND hwnd, QKeyEvent* e, bool up, PostedInput* out = nullptr);
// A key a menu's own loop took: the key states follow it (a Shift released
// over a menu is up when the chosen command runs), and no message is posted.
void consumedKeyInput(QKeyEvent* e, bool up);
// An input method's committed text: a WM_IME_CHAR per character (its code
// point) to the focus window; what is still being composed stays the method's.
void imeInput(HWND hwnd, QInputMethodEvent* e);

} // namespace kvuser
