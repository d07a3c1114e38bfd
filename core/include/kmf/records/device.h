// The device-type record of a draw context: what kind of device is drawn on
// and at which redraw quality.
#pragma once

#include <cstddef>

#include "win/types.h"

struct tagDEVICETYPE {
    DWORD dwType; // low byte: DEVKIND_*; DEVTYPE_GDIPENS: metafile pens as GDI pens
    DWORD dwReserved;
    DWORD dwQuality; // REDRAW_*
    DWORD dwReserved2;
};
static_assert(sizeof(tagDEVICETYPE) == 16 && offsetof(tagDEVICETYPE, dwQuality) == 8);

enum : DWORD {
    DEVKIND_SCREEN = 1,
    DEVKIND_BITMAP = 2,
    DEVKIND_PRINTER = 3,
    DEVKIND_WMF = 4,
    DEVKIND_EMF = 5,
    DEVTYPE_GDIPENS = 0x100,
};
enum : DWORD {
    REDRAW_WIREFRAME = 1,
    REDRAW_LOW = 2,
    REDRAW_GOOD = 3,
    REDRAW_FULL = 4,
    REDRAW_TRANSPARENCY = 5,
    REDRAW_ANTIALIAS = 6,
};
