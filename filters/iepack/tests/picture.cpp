/*
 * Draws one fixed test picture as a Windows metafile, and supplies the helpers to render it, run
 * commands and move bytes to and from disk. PictureBits records the drawing, and PictureFile hands
 * those bytes out bare or behind a placeable header. PlayToRaster and ReadPng both deliver
 * top-down, tightly packed RGB, so a direct GDI rendering and a PNG can be compared byte for byte.
 * The functions keep no state between calls.
 */
#include "picture.h"

#include "win/dib.h"
#include "win/gdi_text.h"
#include "win/metafile.h"
#include "win/metafile_reader.h"

#include <QImage>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace iepack_test {

std::vector<uint8_t> PictureBits()
{
    const Layout l;
    // With no file name the metafile lives in memory, and the calls below are recorded rather than
    // drawn.
    HDC dc = CreateMetaFileA(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, kWindowX, kWindowY, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetBkMode(dc, TRANSPARENT);

    HPEN blue = CreatePen(PS_SOLID, 50, RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, blue);
    MoveToEx(dc, l.lineFrom.x, l.lineFrom.y, nullptr);
    LineTo(dc, l.lineTo.x, l.lineTo.y);

    HPEN black = CreatePen(PS_SOLID, 20, RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, black);
    HGDIOBJ oldBrush = SelectObject(dc, red);
    Polygon(dc, l.triangle, 3);

    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    // The null pen stays selected from here on, so both the ellipse and the later magenta
    // rectangle are filled without an outline.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, green);
    Ellipse(dc, l.ellipse.left, l.ellipse.top, l.ellipse.right, l.ellipse.bottom);

    LOGFONTA lf{};
    // A negative height asks for character height rather than cell height, here 600 logical units.
    lf.lfHeight = -600;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Liberation Sans");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, l.textAt.x, l.textAt.y, kText, static_cast<int>(std::strlen(kText)));

    // 4 x 4 checks, bottom-up rows.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 4;
    bmi.bmiHeader.biHeight = 4;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    uint8_t pixels[4 * 12] = {};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // A row is 4 pixels of 3 bytes, 12 in all, already a multiple of 4 as DIB rows
            // require, so no padding is needed. Pixel (0,0), at the bottom left, has an even sum
            // and is red; (1,0) is yellow.
            uint8_t* p = pixels + y * 12 + x * 3; // B, G, R
            const bool yellow = (x + y) % 2;
            p[0] = 0;
            p[1] = yellow ? 255 : 0;
            p[2] = 255;
        }
    StretchDIBits(dc, l.bitmap.left, l.bitmap.top, l.bitmap.right - l.bitmap.left, l.bitmap.bottom - l.bitmap.top, 0, 0,
                  4, 4, pixels, &bmi, DIB_RGB_COLORS, SRCCOPY);

    // The save and restore pair is recorded too, so the clip limits just the magenta rectangle
    // during playback.
    SaveDC(dc);
    IntersectClipRect(dc, l.clip.left, l.clip.top, l.clip.right, l.clip.bottom);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    SelectObject(dc, magenta);
    Rectangle(dc, l.clipped.left, l.clipped.top, l.clipped.right, l.clipped.bottom);
    RestoreDC(dc, -1);

    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    // Closing ends the recording and invalidates dc, so the old objects have to be selected back
    // before this.
    HMETAFILE mf = CloseMetaFile(dc);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(blue), static_cast<HGDIOBJ>(black), static_cast<HGDIOBJ>(red),
                      static_cast<HGDIOBJ>(green), static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(magenta)})
        DeleteObject(o);
    // The first call, without a buffer, returns the size; the second fills the vector.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    return bits;
}

std::string WithPlaceableHeader(const std::vector<uint8_t>& bits)
{
    // The core's header for 100000 x 60000 micrometres: halved until both
    // fit in 32000, the units per inch with them.
    kvmeta::PlaceableHeader h;
    // Two halvings take 100000 x 60000 to 25000 x 15000 and 25400 units per inch to 6350. The
    // physical size is kept: 25000 / 6350 inches is still 100 mm.
    h.right = 25000;
    h.bottom = 15000;
    h.unitsPerInch = 6350;
    uint8_t head[kvmeta::PlaceableHeader::kSize];
    h.write(head);
    return std::string(reinterpret_cast<const char*>(head), sizeof head) +
           std::string(reinterpret_cast<const char*>(bits.data()), bits.size());
}

std::string PictureFile(bool placeable)
{
    const std::vector<uint8_t> bits = PictureBits();
    return placeable ? WithPlaceableHeader(bits) : std::string(bits.begin(), bits.end());
}

Raster PlayToRaster(const std::vector<uint8_t>& bits, int dpi)
{
    Raster out;
    // Millimetres become pixels through 25.4 mm per inch, rounded to nearest: at 96 dpi, 25.4 mm
    // gives 96 pixels.
    out.width = static_cast<int>(std::lround(kWidthMm * dpi / 25.4));
    out.height = static_cast<int>(std::lround(kHeightMm * dpi / 25.4));
    void* px = nullptr;
    HBITMAP bm = kvGdiCreateTopDownDib(nullptr, out.width, out.height, &px);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, out.width, out.height, WHITENESS);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    // The mode must be set before the viewport extent, which GDI ignores in fixed-scale modes. The
    // metafile sets just its window, so this viewport stretches the picture over the whole bitmap.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, out.width, out.height, nullptr);
    PlayMetaFile(dc, mf);
    DeleteMetaFile(mf);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    const auto* src = static_cast<const uint8_t*>(px);
    for (size_t i = 0, n = static_cast<size_t>(out.width) * out.height; i < n; ++i) {
        // The DIB holds 4 bytes per pixel in B, G, R order; red and blue swap places and the
        // fourth byte is dropped.
        out.rgb[3 * i] = src[4 * i + 2];
        out.rgb[3 * i + 1] = src[4 * i + 1];
        out.rgb[3 * i + 2] = src[4 * i];
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
    return out;
}

Raster ReadPng(const std::string& path)
{
    Raster out;
    QImage img(QString::fromStdString(path));
    // An unreadable image yields a Raster with no pixels.
    if (img.isNull()) return out;
    img = img.convertToFormat(QImage::Format_RGB888);
    out.width = img.width();
    out.height = img.height();
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    // QImage pads scan lines to 4 bytes, so rows are copied singly: a 5-pixel row uses 15 bytes
    // but occupies 16.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.rgb.data() + static_cast<size_t>(y) * out.width * 3, img.constScanLine(y),
                    static_cast<size_t>(out.width) * 3);
    return out;
}

CommandRun RunCommand(const std::string& command)
{
    CommandRun r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    // A command ended by a signal has no exit code and reports -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool HaveProgram(const std::string& name)
{
    // The shell's own lookup decides, and its exit status is the answer, so its output is
    // discarded.
    return RunCommand("command -v " + name + " >/dev/null 2>&1").status == 0;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace iepack_test
