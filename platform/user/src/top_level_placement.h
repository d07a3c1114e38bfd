// Where a top-level window stands on the desktop. Its rectangle's corner is
// that of the frame the window manager draws around it (the frame is the
// window's caption and border), so a window at (0, 0) keeps its title bar on
// the screen; the frame stays inside the work area when it fits there.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace kvuser {

// The frame's top-left corner for a window whose rectangle starts at want and
// whose widget has the given size, inside workArea (top-left first when the
// frame is larger than the work area).
inline QPoint placeFrameInWorkArea(QPoint want, QSize widget, const QMargins& frame, const QRect& workArea)
{
    if (!workArea.isValid()) return want;
    const int outerW = widget.width() + frame.left() + frame.right();
    const int outerH = widget.height() + frame.top() + frame.bottom();
    const int x = std::max(workArea.left(), std::min(want.x(), workArea.left() + workArea.width() - outerW));
    const int y = std::max(workArea.top(), std::min(want.y(), workArea.top() + workArea.height() - outerH));
    return {x, y};
}

} // namespace kvuser
