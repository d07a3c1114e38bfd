// Glyphs of characters a font's code page cannot hold (Greek or Cyrillic in
// a Western font, CJK, characters beyond the basic plane): they are drawn by
// their Unicode value, from the font's face where it has the glyph and else
// from the face the font mapping substitutes for the character.
#include <cmath>
#include <cstddef>
#include <vector>

#include "draw_internal.h"
#include "win/codepage.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

namespace kmf::draw {

namespace {

double Fixed(const FIXED& f)
{
    return f.value + f.fract / 65536.0;
}

POINT Device(POINT origin, const POINTFX& p)
{
    return POINT{origin.x + static_cast<LONG>(std::lround(Fixed(p.x))),
                 origin.y - static_cast<LONG>(std::lround(Fixed(p.y)))};
}

} // namespace

char32_t CodePointAt(const WCHAR* codes, int count, int i, int* units)
{
    const char32_t first = codes[i];
    *units = 1;
    if (first >= 0xD800 && first < 0xDC00 && i + 1 < count && codes[i + 1] >= 0xDC00 && codes[i + 1] < 0xE000) {
        *units = 2;
        return 0x10000 + ((first - 0xD800) << 10) + (char32_t(codes[i + 1]) - 0xDC00);
    }
    return first;
}

bool CodePageHolds(char32_t ch, UINT codePage, char* bytes, int* n)
{
    *n = 0;
    if (ch > 0xFFFF || (ch >= 0xD800 && ch < 0xE000)) return false;
    const WCHAR unit = static_cast<WCHAR>(ch);
    BOOL defaulted = FALSE;
    // The symbol set has no default character: each byte stands for itself.
    const int made =
        WideCharToMultiByte(codePage, 0, &unit, 1, bytes, 4, nullptr, codePage == 0 ? nullptr : &defaulted);
    if (made <= 0 || defaulted) return false;
    *n = made;
    return true;
}

bool FillGlyphOutline(HDC dc, char32_t ch, POINT origin, COLORREF colour)
{
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineW(dc, static_cast<UINT>(ch), GGO_BEZIER, &gm, 0, nullptr, &identity);
    if (size == 0 || size == GDI_ERROR) return false;
    std::vector<BYTE> data(size);
    if (GetGlyphOutlineW(dc, static_cast<UINT>(ch), GGO_BEZIER, &gm, size, data.data(), &identity) == GDI_ERROR)
        return false;
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return false;
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const int oldFill = SetPolyFillMode(dc, WINDING);
    BeginPath(dc);
    // Polygons of line and cubic records, as the outline call gives them.
    size_t at = 0;
    bool whole = true;
    while (whole && at + sizeof(TTPOLYGONHEADER) <= size) {
        const auto* head = reinterpret_cast<const TTPOLYGONHEADER*>(data.data() + at);
        if (head->cb < sizeof(TTPOLYGONHEADER) || at + head->cb > size) {
            whole = false;
            break;
        }
        const size_t end = at + head->cb;
        const POINT start = Device(origin, head->pfxStart);
        MoveToEx(dc, start.x, start.y, nullptr);
        size_t c = at + sizeof(TTPOLYGONHEADER);
        while (c + offsetof(TTPOLYCURVE, apfx) <= end) {
            const auto* curve = reinterpret_cast<const TTPOLYCURVE*>(data.data() + c);
            const size_t bytes = offsetof(TTPOLYCURVE, apfx) + size_t(curve->cpfx) * sizeof(POINTFX);
            if (c + bytes > end) {
                whole = false;
                break;
            }
            std::vector<POINT> points(curve->cpfx);
            for (WORD k = 0; k < curve->cpfx; ++k) points[k] = Device(origin, curve->apfx[k]);
            if (curve->wType == TT_PRIM_CSPLINE && points.size() % 3 == 0)
                PolyBezierTo(dc, points.data(), DWORD(points.size()));
            else
                PolylineTo(dc, points.data(), DWORD(points.size()));
            c += bytes;
        }
        CloseFigure(dc);
        at = end;
    }
    EndPath(dc);
    if (whole)
        FillPath(dc);
    else
        AbortPath(dc);
    SetPolyFillMode(dc, oldFill);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    return whole;
}

} // namespace kmf::draw
