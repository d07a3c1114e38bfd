// The DCs of windows and the update regions that painting takes (paint.cpp).
#pragma once

#include "win/user.h"
#include "window_state.h"

#include <QRegion>

namespace kvuser {

struct DcRecord {
    HWND hwnd = nullptr;
    WindowPtr window; // keeps the surface alive
    bool screen = false;
    bool paint = false;
    QRegion paintRegion; // BeginPaint: the region the background is erased in
    // A window DC (GetWindowDC): window coordinates over the window's
    // non-client image, which it keeps alive.
    std::shared_ptr<QImage> ncImage;
};

void invalidateLocked(Window& w, const QRegion& r, bool erase);
bool paintRegionOfDc(HDC dc, QRegion* out); // BeginPaint DCs only
bool findPaintWindowLocked(DWORD tid, HWND filter, HWND* out);
// Asks for WM_NCPAINT before the window's next paint when it has a
// non-client area of its own drawing.
void invalidateNonClientLocked(Window& w);
// Sends WM_NCPAINT when one is pending (cleared first).
void sendPendingNcPaint(HWND h);

} // namespace kvuser
