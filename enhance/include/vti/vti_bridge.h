// VtiBridge.dll: the photo-enhancement bridge over PixTune for the suite's
// programs. Its one export, VtiGetInterface, fills the interface block.
#pragma once

#include "win/types.h"

// A 24-bit picture as the bitmap library holds it: bottom-up rows of blue,
// green and red, each padded to 32 bits. The functions change it in place.
struct VtiImage {
    INT width;
    INT height;
    BYTE* bits;
};

using VtiAutoEnhance = BOOL(WINAPI*)(VtiImage* image);
// colourCast, vivid, sharp: 0 or 1; filter: 0 none, 1 backlight, 2 under-
// exposure, 3 over-exposure, 4 low contrast.
using VtiManualEnhance = BOOL(WINAPI*)(VtiImage* image, int colourCast, int vivid, int sharp, int filter);

// The caller sets size to sizeof(VtiInterface) (its size on this platform)
// and reserved to 0; the bridge refuses another size.
struct VtiInterface {
    DWORD size;
    DWORD reserved;
    void* unused;
    VtiAutoEnhance autoEnhance;
    VtiManualEnhance manualEnhance;
};

using VtiGetInterfaceProc = BOOL(WINAPI*)(VtiInterface* block);
