// The extents a mapping mode brings and the isotropic mode's adjustment, as
// the device contexts apply them, for code that follows a device's state
// without drawing on it (a metafile import reading the records it converts).
#pragma once

#include "win/gdi.h"

KV_EXTERN_C
{
    // The window and viewport extents SetMapMode(mode) gives on the device:
    // one pixel a unit for MM_TEXT, the mode's length on the device for the
    // metric and English modes and MM_TWIPS, the metric extents for
    // MM_ISOTROPIC. FALSE, nothing written, for MM_ANISOTROPIC (it keeps the
    // extents in effect) and for a mode out of range.
    KV_EXPORT BOOL kvMapModeExtents(HDC device, INT mode, SIZE * window, SIZE * viewport);
    // The isotropic mode's viewport: the extent of the axis whose logical
    // units come out longer on the device shrinks until a unit is as long
    // across as down. FALSE, nothing changed, for a zero window extent.
    KV_EXPORT BOOL kvIsotropicViewport(HDC device, SIZE window, SIZE * viewport);
}
