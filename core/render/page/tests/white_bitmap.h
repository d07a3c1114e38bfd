// A white 24-bit DIB of w x h and its pixels, for the page renderer's tests
// that draw pages into bitmaps.
#pragma once

#include "win/gdi.h"

#include <cstring>

namespace render_test {

struct Bitmap {
    HBITMAP bitmap = nullptr;
    BYTE* bits = nullptr;
    int width, height;
    Bitmap(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        std::memset(bits, 0xFF, static_cast<size_t>((w * 3 + 3) & ~3) * h);
    }
    ~Bitmap() { DeleteObject(bitmap); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    COLORREF at(int x, int y) const
    {
        GdiFlush();
        const BYTE* p = bits + static_cast<size_t>((width * 3 + 3) & ~3) * y + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
};

} // namespace render_test
