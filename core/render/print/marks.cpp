// The printer marks painter, called by the page renderer for every output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "kmf/interfaces/mapper.h"
#include "kmf/render/print.h"
#include "kmf/runtime/color.h"
#include "kmf/text/fonts.h"
#include "win/gdi_text.h"

namespace {

// Draws registration marks, crop marks, a text strip and a colour bar outside a page's edges.
// Marks tied to the page are computed in document micrometres and pass through Map one point at a
// time, while the strip and bar are laid out in device pixels, in steps of u, the mapped length of
// 5 mm. The painter therefore maps the page rectangle only after the line marks are done. Pen,
// brush, font, text colour, background mode and alignment are saved on the way and put back before
// returning.
constexpr LONG kMarkUnit = 5000; // 5 mm
// Eleven grey patches fill units 1 to 12 from the left and eleven inks units 1 to 12 from the
// right. At 28 units that leaves 12 to 16 free, and the plate name ends at 15.
constexpr int kMinBarUnits = 28;

POINT Map(IMorMapper* mapper, LONG x, LONG y)
{
    POINT p{x, y};
    mapper->MapPoints(&p, &p, 1, nullptr, nullptr, 0);
    return p;
}

void Line(HDC dc, IMorMapper* mapper, LONG x0, LONG y0, LONG x1, LONG y1)
{
    const POINT a = Map(mapper, x0, y0);
    const POINT b = Map(mapper, x1, y1);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

// Maps two opposite corners of the circle's bounding box, so the device ellipse follows the
// mapper's scale on both axes. The inside is filled with the brush currently selected.
void Circle(HDC dc, IMorMapper* mapper, LONG cx, LONG cy, LONG r)
{
    const POINT a = Map(mapper, cx - r, cy - r);
    const POINT b = Map(mapper, cx + r, cy + r);
    Ellipse(dc, a.x, a.y, b.x, b.y);
}

void RegistrationMark(HDC dc, IMorMapper* mapper, LONG x, LONG y)
{
    Line(dc, mapper, x - 3000, y, x + 3000, y);
    Line(dc, mapper, x, y - 3000, x, y + 3000);
    Circle(dc, mapper, x, y, 2000);
    Circle(dc, mapper, x, y, 1000);
}

// The outline comes from the pen the caller has selected. The brush is deselected before it is
// deleted, because GDI does not delete an object that a device context still holds.
void Patch(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old = SelectObject(dc, brush);
    Rectangle(dc, left, top, right, bottom);
    SelectObject(dc, old);
    DeleteObject(brush);
}

void Text(HDC dc, int x, int y, UINT align, const char* text)
{
    SetTextAlign(dc, align);
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

} // namespace

void drawPrinterMarks(HDC dc, IMorMapper* mapper, const tagDEVICETYPE* deviceType, DWORD flags, const RECT* page,
                      const tagDOCPAGEINFO* info)
{
    if (!dc || !mapper || !page) return;
    LONG unit = kMarkUnit;
    LONG u = 0;
    // A failed or tiny mapping ends as one pixel, since u later divides the strip's width.
    if (FAILED(mapper->MapLengths(&unit, &u, 1, MAPF_LENGTHS))) u = 0;
    u = std::abs(u);
    if (u < 1) u = 1;
    RECT p = *page;
    // Ordered edges let the offsets below, such as top - 6000, point away from the page.
    if (p.left > p.right) std::swap(p.left, p.right);
    if (p.top > p.bottom) std::swap(p.top, p.bottom);

    HGDIOBJ oldPen = nullptr;
    // The null brush keeps the circles hollow; a filled one would cover the cross drawn before it.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (flags & 0x60) oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    if (flags & 0x20) {
        const LONG cx = p.left + (p.right - p.left) / 2;
        const LONG cy = p.top + (p.bottom - p.top) / 2;
        RegistrationMark(dc, mapper, cx, p.top - 6000);
        RegistrationMark(dc, mapper, cx, p.bottom + 6000);
        RegistrationMark(dc, mapper, p.left - 6000, cy);
        RegistrationMark(dc, mapper, p.right + 6000, cy);
    }
    if (flags & 0x40) {
        // Each corner: along the top or bottom edge's line and along the
        // side's line, 3 mm to 9 mm outside the corner.
        const LONG xs[2] = {p.left, p.right};
        const LONG ys[2] = {p.top, p.bottom};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const LONG x = xs[i], y = ys[j];
                // The signs point away from the page: a top left corner at (0, 0) gets lines from
                // (-3000, 0) to (-9000, 0) and from (0, -3000) to (0, -9000).
                const LONG sx = i == 0 ? -1 : 1, sy = j == 0 ? -1 : 1;
                Line(dc, mapper, x + sx * 3000, y, x + sx * 9000, y);
                Line(dc, mapper, x, y + sy * 3000, x, y + sy * 9000);
            }
    }
    if (!(flags & (0x80 | 0x100 | 0x2000))) {
        if (oldPen) SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        return;
    }

    RECT r = p;
    mapper->MapRects(&p, &r, 1, nullptr, nullptr, 0);
    // A page narrower than 28 units, 140 mm, gets a strip of that width centred on it. The strip
    // then sticks out past the corners, so it also moves 15 mm further out, beyond the line marks,
    // which end 9 mm from the page.
    if (std::abs(r.right - r.left) / u < kMinBarUnits) {
        r.top -= 3 * u;
        r.bottom += 3 * u;
        const LONG centre = r.left + (r.right - r.left) / 2;
        r.left = centre - kMinBarUnits * u / 2;
        r.right = r.left + kMinBarUnits * u;
    }
    const LONG width = std::abs(r.right - r.left);
    HFONT font = CreateFontSafe(u, 0, 0, 0, FW_NORMAL, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
    const UINT oldAlign = GetTextAlign(dc);
    char text[96];

    if ((flags & 0x80) && info) {
        if (info->pszDocName && *info->pszDocName)
            Text(dc, r.left + u, r.bottom + u, TA_BASELINE | TA_LEFT, info->pszDocName);
        std::snprintf(text, sizeof text, "%i/%i", info->nPage, info->nPageCount);
        // The page number ends one unit left of the middle, leaving the right half to the date,
        // which is centred at three quarters of the width.
        Text(dc, r.left + width / 2 - u, r.bottom + u, TA_BASELINE | TA_RIGHT, text);
    }
    if (flags & 0x100) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::snprintf(text, sizeof text, "%i/%i/%i, %i:%02i", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                      local.tm_hour, local.tm_min);
        Text(dc, r.left + width * 3 / 4, r.bottom + u, TA_BASELINE | TA_CENTER, text);
    }
    if (flags & 0x2000) {
        HGDIOBJ barPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        // When neither line mark was asked for, no pen has been saved yet, so the one replaced
        // here becomes the pen to restore.
        if (!oldPen) oldPen = barPen;
        for (int i = 0; i <= 10; ++i) {
            const int g = i * 255 / 10;
            // Rectangle leaves out its right edge, so the extra pixel makes neighbouring patches
            // share one border line. The greys run from 0 through 127 at i = 5 to 255.
            Patch(dc, r.left + (i + 1) * u, r.top - 2 * u, r.left + (i + 2) * u + 1, r.top - u, RGB(g, g, g));
        }
        const int mode = deviceType ? static_cast<int>(deviceType->dwReserved) : 1;
        struct Ink {
            bool cmyk;
            BYTE a, b, c, d;
        };
        static const Ink kInks[11] = {{true, 255, 0, 0, 0},   {true, 0, 255, 0, 0},   {true, 0, 0, 255, 0},
                                      {true, 0, 0, 0, 255},   {false, 255, 0, 0, 0},  {false, 0, 255, 0, 0},
                                      {false, 0, 0, 255, 0},  {true, 255, 255, 0, 0}, {true, 255, 0, 255, 0},
                                      {true, 255, 0, 0, 255}, {true, 0, 255, 255, 0}};
        for (int i = 0; i <= 10; ++i) {
            CColor colour;
            if (kInks[i].cmyk)
                colour.SetCMYK(kInks[i].a, kInks[i].b, kInks[i].c, kInks[i].d);
            else
                colour.SetRGB(kInks[i].a, kInks[i].b, kInks[i].c);
            // The inks are placed from the right edge inwards, so the first table entry is the
            // rightmost patch. The mode is passed on, so a separation plate gets its own rendering
            // of each ink.
            Patch(dc, r.right - (i + 2) * u, r.top - 2 * u, r.right - (i + 1) * u + 1, r.top - u, colour.GetRGB(mode));
        }
        static const char* const kPlates[4] = {"Cyan", "Magenta", "Yellow", "blacK"};
        const int plate = mode & 0xF;
        // Modes 2 to 5 are the values the print job sets for its four plates; mode 3 picks index
        // 1, "Magenta".
        if (plate >= 2 && plate <= 5)
            Text(dc, r.right - 13 * u, r.top - 2 * u, TA_BASELINE | TA_RIGHT, kPlates[plate - 2]);
    }

    SetTextAlign(dc, oldAlign);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteFontSafe(font);
    if (oldPen) SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}
