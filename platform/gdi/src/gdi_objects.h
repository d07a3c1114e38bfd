// The graphics objects: pens, brushes, bitmaps, regions and fonts, and the
// stock objects.
#pragma once

#include "gdi_handles.h"
#include "pixels.h"
#include "win/gdi.h"

#include <QImage>
#include <QRegion>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvgdi {

struct Brush;

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    bool ext = false;       // made by ExtCreatePen (GetObject gives EXTLOGPEN)
    DWORD style = PS_SOLID; // full style word (type, cap, join, dash)
    int width = 0;
    COLORREF color = 0;
    LOGBRUSH lb{BS_SOLID, 0, 0};
    std::vector<DWORD> user;      // PS_USERSTYLE entries
    std::shared_ptr<Brush> brush; // geometric pens filled with a brush
    bool dcPen = false;           // the stock DC_PEN: colour from the DC

    int dash() const { return static_cast<int>(style & PS_STYLE_MASK); }
    bool geometric() const; // drawn as a filled outline rather than a one-pixel line
};

struct Bitmap;

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG_PTR hatch = 0;
    bool dcBrush = false;
    // Pattern brushes: a copy of the bitmap taken when the brush is made.
    std::shared_ptr<Bitmap> pattern;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    int w = 0, h = 0, bpp = 32;
    bool dib = false;
    bool topDown = true;
    bool monoDdb = false;
    uint8_t* bits = nullptr; // owned (calloc); stride is 4-byte aligned
    size_t size = 0;
    int memStride = 0; // bytes per row in memory
    std::vector<uint32_t> palette;
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    DWORD compression = BI_RGB;
    uint32_t alpha = 0;
    void* selectedIn = nullptr;    // the DC it is selected into
    std::unique_ptr<QImage> image; // a QImage over the bits, made on request
    SIZE dimension{0, 0};

    Pixels view() const;
    int ddbWidthBytes() const { return ((w * bpp + 15) / 16) * 2; }
};

struct Region : Object {
    Region() : Object(Kind::Region) {}
    QRegion rgn;
};

namespace text {
struct Realized;
}
// A logical font; the face it stands for is matched on first use.
struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTA lf{};
    std::shared_ptr<text::Realized> realized; // under text::engineMutex()
};
std::shared_ptr<Font> stockFont(int i);
std::shared_ptr<Font> makeStockFont(int i); // a new stock font's object, not yet in the table

// Stock objects (made once, never deleted).
std::shared_ptr<Pen> stockPen(int i);
std::shared_ptr<Brush> stockBrush(int i);
std::shared_ptr<Bitmap> stockBitmap();

} // namespace kvgdi
