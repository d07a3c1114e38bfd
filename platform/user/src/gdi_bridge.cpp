// Between GDI objects and Qt.
#include "gdi_bridge.h"

#include "win/user.h"
#include "win/dib.h"

#include <QPainter>

#include <cstring>
#include <map>
#include <mutex>

namespace kvuser {

QImage imageOfBitmap(HBITMAP hbm)
{
    BITMAP bm{};
    if (!hbm || !GetObjectA(hbm, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return {};
    int w = bm.bmWidth, h = bm.bmHeight;
    QImage img(w, h, QImage::Format_ARGB32);
    BITMAPINFO bmi = kvGdiTopDownDibInfo(w, h);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, hbm, 0, static_cast<UINT>(h), img.bits(), &bmi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines <= 0) return {};
    // Alpha only counts for 32-bit bitmaps that carry some.
    bool alpha = false;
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
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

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
    h.biHeight = src.height();
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    size_t row = static_cast<size_t>(src.width()) * 4;
    h.biSizeImage = static_cast<DWORD>(row * static_cast<size_t>(src.height()));
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3780; // 96 DPI
    std::vector<BYTE> out(sizeof h + h.biSizeImage);
    std::memcpy(out.data(), &h, sizeof h);
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(out.data() + sizeof h + static_cast<size_t>(src.height() - 1 - y) * row, src.constScanLine(y), row);
    return out;
}

bool paintOnDc(HDC dc, const RECT& rc, const std::function<void(QPainter&)>& paint)
{
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0 || !dc) return false;
    void* bits = nullptr;
    HBITMAP dib = kvGdiCreateTopDownDib(dc, w, h, &bits);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        return false;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, dc, rc.left, rc.top, SRCCOPY);
    {
        QImage view(static_cast<uchar*>(bits), w, h, w * 4, QImage::Format_RGB32);
        QPainter p(&view);
        paint(p);
    }
    BOOL ok = BitBlt(dc, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return ok != FALSE;
}

HFONT defaultGuiFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

QFont qfontOf(HFONT font)
{
    LOGFONTA lf{};
    if (!font || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
        font = defaultGuiFont();
        if (!font || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return QFont();
    }
    // Cached by the logical font: matching asks fontconfig.
    static std::mutex mx;
    static std::map<std::string, QFont> cache;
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
    if (GetTextFaceA(dc, sizeof face, face) > 0) f.setFamily(QString::fromUtf8(face));
    if (GetTextMetricsA(dc, &tm)) f.setPixelSize(std::max<int>(1, tm.tmHeight - tm.tmInternalLeading));
    SelectObject(dc, old);
    DeleteDC(dc);
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight ? lf.lfWeight : 400, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferDefault);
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
