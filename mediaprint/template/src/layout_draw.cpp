// Drawing a template page through the device context layer: the same code
// draws the preview on the view's window and the printed page.
#include "layout_model.h"

#include "win/gdi_text.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kmeprint {

namespace {

// Draws one template page into a device rectangle, for the preview and for paper alike.
// DrawLayoutPage derives a Mapping, one scale and an offset per axis, from the page box and the
// target, then walks the visible layers in their stored order, so later layers and objects cover
// earlier ones. Each helper maps an object's box through that Mapping and puts back the GDI
// objects it selected before deleting its own.
struct Mapping {
    double scale = 1, x = 0, y = 0;
    LONG px(double v) const { return LONG(std::lround(x + v * scale)); }
    LONG py(double v) const { return LONG(std::lround(y + v * scale)); }
};

RECT mapped(const Mapping& m, const LayoutObject& o)
{
    return RECT{m.px(o.left), m.py(o.top), m.px(o.right), m.py(o.bottom)};
}

void drawText(HDC dc, const Mapping& m, const LayoutObject& o)
{
    // A single blank is what the reader gives a text object until SetText fills it, so there is
    // nothing to draw.
    if (o.text.empty() || o.text == " ") return;
    LOGFONTA lf{};
    // A negative height asks for the character height without internal leading. At 600 dpi a
    // height of 350 is 350 * 600 / 2540 = 82.7, so -83; the minimum of 1 avoids 0, which would
    // select a default size.
    lf.lfHeight = -std::max<LONG>(1, LONG(std::lround(o.settings.height * m.scale)));
    lf.lfWeight = o.settings.weight;
    // The font structure holds fewer bytes than settings.face, so a long name is cut; the zeroed
    // structure supplies the terminator.
    std::strncpy(lf.lfFaceName, o.settings.face, sizeof lf.lfFaceName - 1);
    HFONT font = ::CreateFontIndirectA(&lf);
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    RECT r = mapped(m, o);
    const UINT align = o.settings.align == 1 ? DT_CENTER : o.settings.align == 2 ? DT_RIGHT : DT_LEFT;
    ::DrawTextA(dc, o.text.c_str(), int(o.text.size()), &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
}

void drawPicture(HDC dc, const Mapping& m, const LayoutObject& o)
{
    if (!o.bitmap) return;
    BITMAP info{};
    if (!::GetObjectA(o.bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return;
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(source, o.bitmap);
    const RECT r = mapped(m, o);
    const int mode = ::SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, info.bmWidth, info.bmHeight,
                 SRCCOPY);
    ::SetStretchBltMode(dc, mode);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

void drawOutline(HDC dc, const RECT& r, COLORREF colour)
{
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

} // namespace

void DrawLayoutPage(HDC dc, const LayoutPage& page, const double box[4], const RECT& dest, bool preview)
{
    const double boxWidth = box[2] - box[0], boxHeight = box[3] - box[1];
    if (boxWidth <= 0 || boxHeight <= 0 || dest.right <= dest.left || dest.bottom <= dest.top) return;
    Mapping m;
    // The smaller ratio keeps the proportions and lets the whole box fit. A box of 21000 by 29700
    // in 500 by 594 pixels gives min(0.0238, 0.02) = 0.02, so 420 pixels are used and x starts at
    // 40 to centre it.
    m.scale = std::min((dest.right - dest.left) / boxWidth, (dest.bottom - dest.top) / boxHeight);
    m.x = dest.left + ((dest.right - dest.left) - boxWidth * m.scale) / 2 - box[0] * m.scale;
    m.y = dest.top + ((dest.bottom - dest.top) - boxHeight * m.scale) / 2 - box[1] * m.scale;
    if (preview) {
        const RECT paper{m.px(0), m.py(0), m.px(page.width), m.py(page.height)};
        HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        ::FillRect(dc, &paper, white);
        drawOutline(dc, paper, RGB(0, 0, 0));
    }
    for (const auto& layer : page.layers) {
        if (!layer->flags[0]) continue;
        for (const LayoutObject* o : layer->objects) {
            switch (o->kind) {
            case ObjectKind::rect:
                // Cell outlines are a preview aid and stay off the printed page.
                if (preview) drawOutline(dc, mapped(m, *o), RGB(192, 192, 192));
                break;
            case ObjectKind::text: drawText(dc, m, *o); break;
            case ObjectKind::frame:
                if (o->line) drawOutline(dc, mapped(m, *o), RGB(0, 0, 0));
                break;
            case ObjectKind::picture: drawPicture(dc, m, *o); break;
            }
        }
    }
}

} // namespace kmeprint
