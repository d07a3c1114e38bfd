// Icons and cursors as Qt images, and icons loaded by resource text
// (resources.cpp).
#pragma once

#include "win/user.h"

#include <QImage>

namespace kvuser {

// The image of an icon or cursor handle (null for a stale handle).
QImage iconImage(HICON icon);
// A module's icon or bitmap named by a resource text ("#12", a name).
HICON loadIconResource(HINSTANCE inst, LPCSTR name, int cx, int cy);

} // namespace kvuser
