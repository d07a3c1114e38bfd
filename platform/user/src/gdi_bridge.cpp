// Between GDI objects and Qt.
#include "gdi_bridge.h"

#include "win/user.h"
#include "win/dib.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace kvuser {

// Carries pixels and fonts between GDI handles and Qt values. Bitmaps cross as 32-bit rows with
// straight alpha on the GDI side, and imageOfBitmap premultiplies them for Qt. Drawing runs in
// three steps: the DC's rectangle is copied into a memory DIB, a callback changes those pixels,
// and the result is blitted back. paintOnDc and drawMaskedImageOnDc differ just in that callback;
// both go through paintPixelsOnDc, which picks the thread's kept DIB or a one-off. Fonts are
// matched once per logical font and kept in a cache that all threads share.
QImage imageOfBitmap(HBITMAP hbm)
{
    BITMAP bm{};
    // GetObjectA gives 0 for a stale handle, so null, stale and empty bitmaps all end as a null
    // image.
    if (!hbm || !GetObjectA(hbm, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return {};
    int w = bm.bmWidth, h = bm.bmHeight;
    QImage img(w, h, QImage::Format_ARGB32);
    BITMAPINFO bmi = kvGdiTopDownDibInfo(w, h);
    HDC dc = CreateCompatibleDC(nullptr);
    // Writes straight into the QImage's own buffer. ARGB32 rows are w * 4 bytes with no padding,
    // so the rows need no copying afterwards.
    int lines = GetDIBits(dc, hbm, 0, static_cast<UINT>(h), img.bits(), &bmi, DIB_RGB_COLORS);
    DeleteDC(dc);
    // A new QImage is not cleared, so without any copied lines its pixels would be garbage.
    if (lines <= 0) return {};
    // Alpha only counts for 32-bit bitmaps that carry some.
    bool alpha = false;
    // Bitmaps of lower depth skip the scan and are made opaque below.
    if (bm.bmBitsPixel == 32) {
        for (int y = 0; y < h && !alpha; ++y) {
            auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(row[x])) {
                    alpha = true;
                    break;
                }
        }
    }
    if (!alpha)
        for (int y = 0; y < h; ++y) {
            // The OR sets alpha and leaves the colour alone: 0x00336699 becomes 0xFF336699.
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
    // The bitmap's colours are taken as straight alpha: 0x80FF0000 becomes 0x80800000 here.
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The caller owns the returned section and frees it with DeleteObject, as dropStrips does in
// imagelist.cpp.
HBITMAP bitmapOfImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    void* bits = nullptr;
    HBITMAP hbm = kvGdiCreateTopDownDib(nullptr, src.width(), src.height(), &bits);
    if (!hbm || !bits) return hbm;
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(static_cast<BYTE*>(bits) + static_cast<size_t>(y) * src.width() * 4, src.constScanLine(y),
                    static_cast<size_t>(src.width()) * 4);
    return hbm;
}

std::vector<BYTE> packedDibOfImage(const QImage& image)
{
    if (image.isNull()) return {};
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = src.width();
    // A positive height means the rows are stored bottom-up, which the copy loop below has to
    // match.
    h.biHeight = src.height();
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    size_t row = static_cast<size_t>(src.width()) * 4;
    h.biSizeImage = static_cast<DWORD>(row * static_cast<size_t>(src.height()));
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3780; // 96 DPI
    std::vector<BYTE> out(sizeof h + h.biSizeImage);
    std::memcpy(out.data(), &h, sizeof h);
    // Image row y goes to slot height - 1 - y. For a 2x3 image a row is 8 bytes and the whole is
    // 40 + 24 = 64 bytes, so row 0 lands last, at offset 40 + 16 = 56.
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(out.data() + sizeof h + static_cast<size_t>(src.height() - 1 - y) * row, src.constScanLine(y), row);
    return out;
}

namespace {

// The pixels a painting works on, kept for the next one on the same thread:
// toolbars draw one small image after another.
struct PaintScratch {
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    // The bitmap the DC was created with. It is selected back before the DIB is deleted, because
    // GDI does not delete a bitmap that is still selected.
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    // The size of the DIB, not of the current painting; w also serves as the row stride in pixels.
    int w = 0, h = 0;
    // Set while a callback runs. A painting started from inside that callback sees it and takes a
    // DIB of its own instead of overwriting these pixels.
    bool busy = false;
    // Reuses the DIB when it is large enough in both directions, otherwise replaces it. A 20x100
    // request makes 64x100; a later 80x16 is too wide for that and gets a new 80x64.
    bool fit(HDC like, int cw, int ch)
    {
        if (dc && w >= cw && h >= ch) return true;
        // Released before the new one is made, so a failure below leaves the scratch empty and the
        // next call starts afresh.
        release();
        const int nw = std::max(cw, 64), nh = std::max(ch, 64);
        void* b = nullptr;
        HBITMAP d = kvGdiCreateTopDownDib(like, nw, nh, &b);
        if (!d || !b) {
            if (d) DeleteObject(d);
            return false;
        }
        dc = CreateCompatibleDC(like);
        if (!dc) {
            DeleteObject(d);
            return false;
        }
        dib = d;
        bits = b;
        old = SelectObject(dc, dib);
        w = nw;
        h = nh;
        return true;
    }
    void release()
    {
        if (dc) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (dib) DeleteObject(dib);
        dc = nullptr;
        dib = nullptr;
        bits = nullptr;
        w = h = 0;
    }
};

using PixelPaint = std::function<void(uint32_t* bits, int stride)>;

// The stride counts pixels, not bytes, and may exceed w when the scratch DIB is wider than the
// painting. The result is that of the blit back to the DC.
bool paintThrough(HDC dc, const RECT& rc, int w, int h, HDC mem, void* bits, int stride, const PixelPaint& paint)
{
    // What the DC cannot give stays black, as in a fresh bitmap.
    for (int y = 0; y < h; ++y)
        std::memset(static_cast<uchar*>(bits) + size_t(y) * size_t(stride) * 4, 0, size_t(w) * 4);
    BitBlt(mem, 0, 0, w, h, dc, rc.left, rc.top, SRCCOPY);
    paint(static_cast<uint32_t*>(bits), stride);
    return BitBlt(dc, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY) != FALSE;
}

bool paintPixelsOnDc(HDC dc, const RECT& rc, const PixelPaint& paint)
{
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0 || !dc) return false;
    // Left to the thread's end with its handles: the GDI tables may be gone
    // by then.
    thread_local PaintScratch* scratch = new PaintScratch;
    // The limit keeps the scratch at 256x256 pixels or less, 256 KB for a thread. Larger or nested
    // paintings fall through to the one-off DIB.
    if (!scratch->busy && w <= 256 && h <= 256 && scratch->fit(dc, w, h)) {
        scratch->busy = true;
        const bool ok = paintThrough(dc, rc, w, h, scratch->dc, scratch->bits, scratch->w, paint);
        scratch->busy = false;
        return ok;
    }
    void* bits = nullptr;
    HBITMAP dib = kvGdiCreateTopDownDib(dc, w, h, &bits);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        return false;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, dib);
    // This DIB is exactly w pixels wide, so w is its stride.
    const bool ok = paintThrough(dc, rc, w, h, mem, bits, w, paint);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return ok;
}

} // namespace

bool paintOnDc(HDC dc, const RECT& rc, const std::function<void(QPainter&)>& paint)
{
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    return paintPixelsOnDc(dc, rc, [&](uint32_t* bits, int stride) {
        // RGB32 makes Qt treat the DC's pixels as opaque whatever their top byte holds. QImage
        // wants the stride in bytes, hence the factor of 4.
        QImage view(reinterpret_cast<uchar*>(bits), w, h, stride * 4, QImage::Format_RGB32);
        // Declared after the view, so it ends first, and both are gone before the pixels are
        // blitted back.
        QPainter p(&view);
        paint(p);
    });
}

bool drawMaskedImageOnDc(HDC dc, int x, int y, const QImage& image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const int w = image.width(), h = image.height();
    // Every pixel wholly opaque or wholly clear: laid over, the picture is
    // the image's pixels where it is opaque and the DC's elsewhere.
    for (int row = 0; row < h; ++row) {
        // The whole image is checked before the DC is touched. 0xFF336699 and 0 pass; 0x80400000
        // is half clear, and 0x00102030 would add its colour to the DC in a premultiplied blend,
        // so both are refused.
        const auto* p = reinterpret_cast<const uint32_t*>(image.constScanLine(row));
        for (int col = 0; col < w; ++col)
            if (const uint32_t a = p[col] >> 24; (a != 0 && a != 255) || (a == 0 && p[col] != 0)) return false;
    }
    const RECT rc{x, y, x + w, y + h};
    return paintPixelsOnDc(dc, rc, [&](uint32_t* bits, int stride) {
        for (int row = 0; row < h; ++row) {
            const auto* p = reinterpret_cast<const uint32_t*>(image.constScanLine(row));
            uint32_t* d = bits + size_t(row) * size_t(stride);
            for (int col = 0; col < w; ++col)
                if (p[col] >> 24) d[col] = p[col];
        }
    });
}

HFONT defaultGuiFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

QFont qfontOf(HFONT font)
{
    LOGFONTA lf{};
    // The size check also turns away handles to other kinds of GDI object.
    if (!font || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
        font = defaultGuiFont();
        if (!font || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return QFont();
    }
    // Cached by the logical font: matching asks fontconfig.
    static std::mutex mx;
    static std::map<std::string, QFont> cache;
    // The raw bytes of the description are the key, so different handles with the same LOGFONTA
    // share one entry.
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    {
        std::lock_guard lk(mx);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    QFont f;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    TEXTMETRICA tm{};
    // The installed family, not the name asked for: the toolkit resolves
    // names without the graphics layer's own aliases and would draw another
    // face than the one the dialog units and text extents were measured in.
    char family[256] = {};
    if (kvGetTextFaceFamily(dc, sizeof family, family) > 0)
        f.setFamily(QString::fromUtf8(family));
    else if (GetTextFaceA(dc, sizeof face, face) > 0)
        f.setFamily(QString::fromUtf8(face));
    // Height less internal leading is the character size: 16 with a leading of 3 gives 13 pixels.
    // Qt refuses sizes below 1.
    if (GetTextMetricsA(dc, &tm)) f.setPixelSize(std::max<int>(1, tm.tmHeight - tm.tmInternalLeading));
    SelectObject(dc, old);
    DeleteDC(dc);
    // A weight of 0 states no preference and becomes 400, the normal weight.
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight ? lf.lfWeight : 400, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferDefault);
    // The lock was not held while matching, so two threads may build the same font; emplace keeps
    // the first entry.
    std::lock_guard lk(mx);
    cache.emplace(key, f);
    return f;
}

QColor qcolorOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QColor sysColor(int index)
{
    return qcolorOf(GetSysColor(index));
}

} // namespace kvuser
