// A 32-bit DIB section on a memory DC and gradient records, for the fill
// painters' tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <vector>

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

// A gradient record with its stops after the fixed part.
struct Gradient {
    std::vector<BYTE> block;
    Gradient(INT type, INT steps, std::vector<std::pair<float, COLORREF>> stops, float angle = 0, float cx = 0.5f,
             float cy = 0.5f)
    {
        block.assign(sizeof(tagMORFILLSTYLEDATA) + sizeof(tagFILLSTOP) * stops.size(), 0);
        tagMORFILLSTYLEDATA* f = data();
        f->cbSize = static_cast<DWORD>(block.size());
        f->nType = type;
        f->gradient.nStops = static_cast<INT>(stops.size());
        f->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
        f->gradient.fCenterX = cx;
        f->gradient.fCenterY = cy;
        f->gradient.fAngle = angle;
        f->gradient.nSteps = steps;
        for (size_t i = 0; i < stops.size(); ++i) {
            tagFILLSTOP s{tagFILLCOLOR{0, stops[i].second, 0}, stops[i].first};
            std::memcpy(block.data() + sizeof(tagMORFILLSTYLEDATA) + sizeof(tagFILLSTOP) * i, &s, sizeof s);
        }
    }
    tagMORFILLSTYLEDATA* data() { return reinterpret_cast<tagMORFILLSTYLEDATA*>(block.data()); }
};

inline Gradient BlackToWhite(INT type, INT steps, float angle = 0)
{
    return Gradient(type, steps, {{0.0f, RGB(0, 0, 0)}, {1.0f, RGB(255, 255, 255)}}, angle);
}

} // namespace fill_test
