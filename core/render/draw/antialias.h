// The coverage blends of the anti-aliased painter and the 65-level row blend
// of grey glyphs, on bottom-up bitmap-library images. Destination rectangles
// are target pixels, inclusive, top-down; the mask's top-left N*w x N*h area
// is counted and left clear. Each call keeps its scratch rows to itself.
#pragma once

#include "win/gdi.h"

namespace kmf::draw {

void BlendCoverageColor(int n, COLORREF colour, short mask, short target, short clip, const RECT& dest, int clipX,
                        int clipY);
void BlendCoverageImage(int n, short fillImage, short mask, short target, short clip, const RECT& dest, int clipX,
                        int clipY);
// levels 0 to 64 (cleared as read) over count 24-bit pixels.
void BlendGrayRow(COLORREF colour, BYTE* levels, BYTE* pixels, int count);

} // namespace kmf::draw
