// Block transfers over pixels: the source converted to the destination's
// pixels, stretched to the nearest pixel (or under HALFTONE), mirrored and
// clipped, combined with the pattern and the destination by a ternary raster
// operation.
#pragma once

#include "draw_target.h"
#include "inks.h"
#include "pixels.h"
#include "win/gdi.h"

#include <cstdint>

namespace kvgdi {

// The DC attributes a transfer reads: the source's background colour (colour
// to monochrome), the destination's text and background colours (monochrome
// to colour) and its stretch mode.
struct BlitColours {
    COLORREF srcBk = 0xFFFFFF, text = 0, bk = 0xFFFFFF;
    int stretchMode = BLACKONWHITE;
};

// The destination rectangle in device coordinates and the source one in
// source pixels; a negative extent mirrors.
struct BlitRect {
    int64_t x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0, sw = 0, sh = 0;
};

// The transfer into t of the ternary raster operation code. src may be null
// when the code does not read the source; pattern is the brush's ink when the
// code reads the pattern (an ink of none reads as zero).
void blitPixels(const Target& t, const Pixels* src, const BlitColours& colours, const Ink& pattern, const BlitRect& r,
                uint8_t code);

} // namespace kvgdi
