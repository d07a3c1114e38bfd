// Top-down 32-bit DIBs: rows from the top, four bytes a pixel (blue, green,
// red and a fourth byte), the layout of the drawing surfaces the suite makes
// and of the pixels it reads back with GetDIBits.
#pragma once

#include "win/gdi.h"

// The description of a top-down 32-bit BI_RGB DIB of width x height pixels.
inline BITMAPINFO kvGdiTopDownDibInfo(INT width, INT height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A DIB section of that layout (CreateDIBSection with dc, which may be null);
// *bits gets its pixels when bits is not null. Null when it cannot be made.
inline HBITMAP kvGdiCreateTopDownDib(HDC dc, INT width, INT height, void** bits)
{
    const BITMAPINFO info = kvGdiTopDownDibInfo(width, height);
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bits) *bits = pixels;
    return bitmap;
}
