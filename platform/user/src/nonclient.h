// The non-client area: frame insets, menu bar and scroll bars (nonclient.cpp).
#pragma once

#include "win/user.h"

#include <QRect>

class QPainter;
class QScrollBar;

namespace kvuser {

// The client area within the window's rectangle from its styles, menu bar and
// scroll bars; true when the insets changed.
bool recalcNonClient(HWND h);
RECT defaultNcInsets(HWND h); // what DefWindowProcA answers
int menuBarHeight();
void widgetSyncNonClient(HWND h); // menu bar and scroll bar widgets of the window's widget
void paintNonClient(HWND h, QPainter& p, const QRect& widgetRect);
// The scroll bar state of a window (SB_HORZ, SB_VERT) or of a scroll bar
// control (SB_CTL): the new position (clamped), and whether the range is empty.
int storeScrollInfo(HWND h, int bar, const SCROLLINFO* si, bool* empty);
BOOL loadScrollInfo(HWND h, int bar, SCROLLINFO* si);
void bindControlScrollBar(QScrollBar* bar, HWND control);
void applyControlScrollBar(QScrollBar* bar, HWND control);

} // namespace kvuser
