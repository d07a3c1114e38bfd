// Cursors and icons (cursor.cpp; from resources, resources.cpp).
#pragma once

#include "win/user.h"

#include <QImage>

namespace kvuser {

// A cursor or an icon (the same kind of handle, as in Win32).
struct CursorObj {
    int shape = 0; // Qt::CursorShape
    bool system = false;
    bool icon = false;
    QImage image; // CreateCursor, icons, cursors from resources
    int hotX = 0, hotY = 0;
};

void applyCursor();
// The whole screen the pointer can reach.
RECT virtualScreenRect();
// Moves p into the cursor clip, when there is one; true when it moved.
bool clampToCursorClipLocked(POINT* p);
bool cursorImage(HCURSOR cursor, QImage* image, int* hotX, int* hotY);
// A new icon or cursor handle for an image (ARGB32 premultiplied); shared
// ones (LR_SHARED, system icons) are never destroyed.
HICON addIconObject(const QImage& image, int hotX, int hotY, bool icon, bool shared = false);
HCURSOR loadModuleCursor(HINSTANCE inst, LPCSTR name);

} // namespace kvuser
