// A small 32-bit DIB section selected into a memory DC, with an ASCII view of
// its pixels for fixtures of expected output.
#pragma once

#include "win/gdi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

struct Canvas {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    uint32_t* bits = nullptr;
    int w, h;
    bool topDown;

    Canvas(int width, int height, bool td = true, COLORREF fill = RGB(255, 255, 255)) : w(width), h(height), topDown(td)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = td ? -h : h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        oldBitmap = SelectObject(dc, bm);
        HBRUSH b = CreateSolidBrush(fill);
        RECT rc{0, 0, w, h};
        FillRect(dc, &rc, b);
        DeleteObject(b);
    }
    ~Canvas()
    {
        SelectObject(dc, oldBitmap);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }

    // One character per pixel: '.' white, '#' black, the legend for others, '?' unknown.
    std::string ascii(const std::map<COLORREF, char>& legend = {}) const
    {
        std::string s;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                COLORREF c = at(x, y);
                auto it = legend.find(c);
                if (it != legend.end())
                    s += it->second;
                else if (c == RGB(255, 255, 255))
                    s += '.';
                else if (c == RGB(0, 0, 0))
                    s += '#';
                else
                    s += '?';
            }
            s += '\n';
        }
        return s;
    }
};

// Joins fixture rows with line breaks, so that expectations read as pictures.
inline std::string rows(std::initializer_list<const char*> r)
{
    std::string s;
    for (const char* line : r) {
        s += line;
        s += '\n';
    }
    return s;
}
