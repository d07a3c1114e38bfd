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
};

void invalidateLocked(Window& w, const QRegion& r, bool erase);
bool paintRegionOfDc(HDC dc, QRegion* out); // BeginPaint DCs only
bool findPaintWindowLocked(DWORD tid, HWND filter, HWND* out);

} // namespace kvuser
