// A white DIB (32 bits a pixel unless told) selected into a memory DC of
// its own, for the rendering's tests that draw with GDI calls and read the
// pixels back (the GDI helpers, the stroker, the grid, the printer marks).
#pragma once

#include "win/dib.h"

#include <vector>

namespace render_test {

constexpr COLORREF kCanvasPaper = RGB(255, 255, 255);

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    int w, h;
    // The rows of the pixels, top row first, and the bytes of a row.
    BYTE* bits = nullptr;
    int stride;
    Canvas(int width, int height, WORD bitCount = 32) : w(width), h(height), stride((width * bitCount / 8 + 3) & ~3)
    {
        BITMAPINFO bmi = kvGdiTopDownDibInfo(w, h);
        bmi.bmiHeader.biBitCount = bitCount;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    bool Inked(int x, int y) const { return at(x, y) != kCanvasPaper; }
    // The inked columns of row y, the inked rows of column x, and the count
    // of inked pixels.
    std::vector<int> RowDots(int y) const
    {
        std::vector<int> xs;
        for (int x = 0; x < w; ++x)
            if (Inked(x, y)) xs.push_back(x);
        return xs;
    }
    std::vector<int> ColumnDots(int x) const
    {
        std::vector<int> ys;
        for (int y = 0; y < h; ++y)
            if (Inked(x, y)) ys.push_back(y);
        return ys;
    }
    int Changed() const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += Inked(x, y);
        return n;
    }
};

} // namespace render_test
