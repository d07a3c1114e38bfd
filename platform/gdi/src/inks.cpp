// The inks of fills: solid values and the hatch and pattern brushes aligned
// to the brush origin.
#include "dc_state.h"
#include "gdi_objects.h"
#include "inks.h"
#include "pixels.h"

namespace kvgdi {

namespace {
// 8x8 hatch patterns, one byte per row, bit 7 the leftmost pixel.
const uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}, // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08}, // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // HS_DIAGCROSS
};
} // namespace

Ink brushInk(const Dc& dc, const Pixels& px, const std::shared_ptr<Brush>& b)
{
    Ink k;
    if (!b || b->style == BS_NULL) return k;
    const int ox = dc.s.brushOrg.x, oy = dc.s.brushOrg.y;
    switch (b->style) {
    case BS_SOLID: return solidInk(px.toPixel(b->dcBrush ? dc.s.dcBrush : b->color));
    case BS_HATCHED: {
        k.none = false;
        k.solid = false;
        k.pw = k.ph = 8;
        k.ox = ox;
        k.oy = oy;
        k.pat.resize(64);
        const uint32_t fg = px.toPixel(b->color), bg = px.toPixel(dc.s.bk);
        const bool transparent = dc.s.bkMode == TRANSPARENT;
        if (transparent) k.skip.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = (kHatch[b->hatch][y] >> (7 - x)) & 1;
                k.pat[y * 8 + x] = on ? fg : bg;
                if (transparent) k.skip[y * 8 + x] = on ? 0 : 1;
            }
        return k;
    }
    case BS_PATTERN: {
        const Bitmap& bm = *b->pattern;
        Pixels src = bm.view();
        k.none = false;
        k.solid = false;
        k.pw = bm.w;
        k.ph = bm.h;
        k.ox = ox;
        k.oy = oy;
        k.pat.resize(static_cast<size_t>(bm.w) * bm.h);
        // A monochrome pattern takes the DC's text (0) and background (1) colours.
        const uint32_t c0 = px.toPixel(dc.s.text), c1 = px.toPixel(dc.s.bk);
        for (int y = 0; y < bm.h; ++y)
            for (int x = 0; x < bm.w; ++x) {
                uint32_t v = src.get(x, y);
                k.pat[static_cast<size_t>(y) * bm.w + x] = src.monoDdb ? (v ? c1 : c0) : px.toPixel(src.toColor(v));
            }
        return k;
    }
    default: return k;
    }
}

} // namespace kvgdi
