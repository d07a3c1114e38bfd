// The Qt side of control windows, as the window's widget asks for it
// (controls/control.cpp).
#pragma once

#include "win/user.h"

#include <QRect>

class QWidget;

namespace kvuser {

void controlAttachWidget(HWND h, QWidget* frame);
void controlLayout(HWND h);
bool controlRepaint(HWND h, const QRect& r); // false: not a control with a widget
bool controlReplaying();                     // a Qt event of a control is being replayed to it

// A message loop waiting for the toolkit's events: what they bring is new
// input, even inside a replayed event.
struct QtWaitScope {
    QtWaitScope();
    ~QtWaitScope();
    QtWaitScope(const QtWaitScope&) = delete;
    QtWaitScope& operator=(const QtWaitScope&) = delete;
};

} // namespace kvuser
