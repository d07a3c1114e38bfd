// A 32-bit DIB section on a memory DC, and the gradient records, for the fill
// painters' tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "gradient_record.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"
#include "win/dib.h"

namespace fill_test {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMarker = RGB(12, 200, 34); // background no ramp produces

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    HGDIOBJ oldPen;
    int w, h;
    Canvas(int width, int height, COLORREF background = kMarker) : w(width), h(height)
    {
        bitmap = kvGdiCreateTopDownDib(nullptr, w, h, nullptr);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        Clear(background);
        // The shape fill dispatcher selects the null pen before a painter.
        oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    }
    ~Canvas()
    {
        SelectObject(dc, oldPen);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    void Clear(COLORREF colour)
    {
        HBRUSH b = CreateSolidBrush(colour);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> out;
        out.reserve(static_cast<size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(at(x, y));
        return out;
    }
    // Red channels as text, for failure messages.
    std::string Dump() const
    {
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                char cell[8];
                std::snprintf(cell, sizeof cell, at(x, y) == kMarker ? "   ." : "%4d", GetRValue(at(x, y)));
                out += cell;
            }
            out += '\n';
        }
        return out;
    }
    std::set<COLORREF> Colours() const
    {
        const std::vector<COLORREF> p = Pixels();
        return std::set<COLORREF>(p.begin(), p.end());
    }
};

} // namespace fill_test
