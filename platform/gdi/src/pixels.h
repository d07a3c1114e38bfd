// Pixel buffers: views of pixel memory in any of the bitmap depths.
#pragma once

#include "win/gdi.h"

#include <cstddef>
#include <cstdint>

namespace kvgdi {

// A view of pixel memory: any of 1, 4, 8, 16, 24 and 32 bits per pixel, top-down
// or bottom-up. Pixel values are the raw bits of a pixel (palette indices for
// 8 bits and below, 0x00RRGGBB for 24 and standard 32 bits).
struct Pixels {
    uint8_t* row0 = nullptr; // the top row (y = 0)
    ptrdiff_t stride = 0;    // bytes from row y to y + 1; negative for bottom-up memory
    int w = 0, h = 0, bpp = 32;
    const uint32_t* pal = nullptr; // 0x00RRGGBB entries for bpp <= 8
    int palSize = 0;
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF}; // 16 and 32 bits
    uint32_t alpha = 0;                                 // or'ed into every 32-bit pixel written
    bool monoDdb = false;                               // a device-dependent monochrome bitmap

    bool valid() const { return row0 != nullptr && w > 0 && h > 0; }
    uint8_t* row(int y) const { return row0 + stride * y; }
    uint32_t valueMask() const;
    uint32_t get(int x, int y) const;
    void put(int x, int y, uint32_t v) const;
    uint32_t toPixel(COLORREF c) const;
    COLORREF toColor(uint32_t v) const;
};

} // namespace kvgdi
