// Text output into DCs: alignment to the reference point, the background of
// the text cells and of the opaque rectangle, clipping, escapement, underline
// and strike-out, and glyph outlines added to an open path.
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "inks.h"
#include "mapping.h"
#include "path_recording.h"
#include "pixels.h"
#include "scan_convert.h"
#include "span_fill.h"
#include "text_internal.h"
#include "world_map.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kvgdi;
using namespace kvgdi::text;

namespace {

QRect deviceRect(const Dc& dc, const RECT& rc)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top) return QRect();
    return deviceRectOf(dc, rc.left, rc.top, rc.right, rc.bottom);
}

// The DC's target narrowed to a device rectangle (or, under rotation or
// shear, the parallelogram a logical rectangle becomes).
bool clippedTarget(const Dc& dc, const QRect* limit, Target& t, const QRegion* area = nullptr)
{
    t.px = surfacePixels(dc);
    if (!t.px.valid()) return false;
    QRegion c = effectiveClip(dc);
    if (limit) c &= area ? *area : QRegion(*limit);
    t.setClip(c);
    dc.markTouched(t.bounds);
    return !t.bounds.isEmpty();
}

// An outline placed at (ox, oy) of the run's upright frame, mapped through
// the rest of a rotating or shearing transform (16.16 pixels, y up, at the
// device origin).
void mapOutline(Outline& o, const QTransform& frame, double ox, double oy)
{
    for (FT_Vector& v : o.points) {
        const QPointF d = frame.map(QPointF(ox + v.x / 65536.0, oy - v.y / 65536.0));
        v.x = static_cast<FT_Pos>(std::llround(std::clamp(d.x(), -3e4, 3e4) * 65536.0));
        v.y = static_cast<FT_Pos>(std::llround(std::clamp(-d.y(), -3e4, 3e4) * 65536.0));
    }
}

// A filled quadrilateral given by its corners in device pixels.
void fillQuad(const Target& t, const QPointF (&q)[4], uint32_t value)
{
    std::vector<FixPoly> polys(1);
    for (const QPointF& p : q) polys[0].push_back(fixOf(p));
    const Ink ink = solidInk(value);
    scanPolygons(polys, WINDING, t.bounds, [&](int y, int x0, int x1) { fillSpan(t, y, x0, x1, ink, R2_COPYPEN); });
}

struct Painter {
    const Target* t;
    COLORREF color;
    bool antialias;
    uint32_t solid;
};

void paintPixel(const Painter& p, bool blend, int x, int row, int cov)
{
    const Target& t = *p.t;
    if (!blend || cov == 255) {
        t.px.put(x, row, p.solid);
        return;
    }
    const COLORREF d = t.px.toColor(t.px.get(x, row));
    auto mix = [cov](int dst, int src) { return dst + ((src - dst) * cov + 127) / 255; };
    t.px.put(x, row,
             t.px.toPixel(RGB(mix(GetRValue(d), GetRValue(p.color)), mix(GetGValue(d), GetGValue(p.color)),
                              mix(GetBValue(d), GetBValue(p.color)))));
}

// Spans of the FreeType rasteriser: rows count upwards from the device's
// top edge mirrored (row y is device row -y - 1).
void paintSpans(int y, int count, const FT_Span* spans, void* user)
{
    const Painter& p = *static_cast<const Painter*>(user);
    const Target& t = *p.t;
    const int row = -y - 1;
    const bool blend = p.antialias && t.px.bpp > 8;
    for (int i = 0; i < count; ++i) {
        const int cov = spans[i].coverage;
        if (!blend && cov < 128) continue;
        t.clipSpan(row, spans[i].x, spans[i].x + spans[i].len, [&](int a, int b) {
            for (int x = a; x < b; ++x) paintPixel(p, blend, x, row, cov);
        });
    }
}

// A rendered upright glyph with its pen position at device (ox, oy).
void paintImage(const GlyphImage& g, int ox, int oy, const Painter& p)
{
    const Target& t = *p.t;
    const bool blend = p.antialias && t.px.bpp > 8;
    const int x0 = ox + g.left;
    for (int r = 0; r < g.h; ++r) {
        const int row = oy - g.top + r;
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(r) * g.w;
        t.clipSpan(row, x0, x0 + g.w, [&](int a, int b) {
            for (int x = a; x < b; ++x) {
                const int c = cov[x - x0];
                if (c >= (blend ? 1 : 128)) paintPixel(p, blend, x, row, c);
            }
        });
    }
}

// Draws an outline (16.16 pixels, y up) with its origin at device (ox, oy).
void paintOutline(Outline& o, double ox, double oy, const Painter& p)
{
    if (o.empty()) return;
    const FT_Pos dx = std::llround(ox * 64), dy = std::llround(-oy * 64);
    for (FT_Vector& v : o.points) {
        v.x = (v.x >> 10) + dx;
        v.y = (v.y >> 10) + dy;
    }
    FT_Outline view = o.view();
    FT_Raster_Params params{};
    params.source = &view;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = paintSpans;
    params.user = const_cast<Painter*>(&p);
    const QRect& b = p.t->bounds;
    params.clip_box = FT_BBox{b.left(), -(b.bottom() + 1), b.right() + 1, -b.top()};
    FT_Outline_Render(library(), &view, &params);
}

// The outline into the DC's open path, in device coordinates (through the
// frame under rotation or shear).
void addToPath(Dc& dc, const Outline& o, double ox, double oy, const QTransform* frame)
{
    auto dev = [&](const OutlinePt& p) {
        const QPointF q(ox + p.x / 65536.0, oy - p.y / 65536.0);
        return frame ? frame->map(q) : q;
    };
    for (const OutlineContour& c : contoursOf(o)) {
        QPointF cur = dev(c.start);
        pathMoveTo(dc, cur);
        for (const OutlineSegment& seg : c.segments) {
            const QPointF end = dev(seg.end);
            if (seg.kind == 1) {
                pathLineTo(dc, end);
            } else if (seg.kind == 2) {
                const QPointF q = dev(seg.c1);
                pathBezierTo(dc, cur + (q - cur) * (2.0 / 3), end + (q - end) * (2.0 / 3), end);
            } else {
                pathBezierTo(dc, dev(seg.c1), dev(seg.c2), end);
            }
            cur = end;
        }
        pathClose(dc);
    }
}

} // namespace

KV_EXTERN_C
{
    KV_EXPORT BOOL WINAPI ExtTextOutA(HDC hdc, INT x, INT y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                                      const INT* dx)
    {
        DcPtr dcp = lookupDc(hdc);
        if (!dcp) return FALSE;
        Dc& dc = *dcp;
        if (count > 0 && !text) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
        if (DcHook* hk = hookOf(dc)) hk->textOut(dc, x, y, options, rc, text, count, dx);
        // Under a scaling mapping the glyphs are those of the font at its
        // height in device units; the advances given are logical. Under
        // rotation or shear the run is laid out upright at the average scale
        // in a frame of its own, which the rest of the transform maps onto
        // the device.
        const bool skew = dc.skewed();
        const double avg = skew ? deviceScale(dc) : 0.0;
        const double scaleX = skew ? avg : std::abs(dc.scaleX()), scaleY = skew ? avg : std::abs(dc.scaleY());
        if (skew && !(avg > 0)) return TRUE; // the transform collapses the plane
        RealizedPtr font = fontOf(dc);
        if (scaleX != 1.0 || scaleY != 1.0) {
            LOGFONTA lf = font->lf;
            lf.lfHeight = roundCoord(lf.lfHeight * scaleY);
            lf.lfWidth = roundCoord(lf.lfWidth * scaleX);
            font = realize(lf);
        }
        // Glyphs and their advances (the dx array replaces the font's); a
        // character the font lacks comes from the font substituted for it.
        GlyphRun run;
        if (!(options & ETO_GLYPH_INDEX))
            shapeRunWithFallback(font, text, static_cast<int>(count), dc.s.charExtra, run);
        std::lock_guard<std::mutex> lock(engineMutex());
        Realized& f = *font;
        if (options & ETO_GLYPH_INDEX) {
            const auto* ids = reinterpret_cast<const WORD*>(text);
            for (UINT i = 0; i < count; ++i) {
                run.chars.push_back({kNoChar, static_cast<int>(i), 1});
                run.glyphs.push_back(ids[i]);
                run.advances.push_back(f.advanceOfGlyph(ids[i]) + dc.s.charExtra);
            }
        }
        std::vector<double> offY(run.chars.size(), 0.0);
        if (dx) {
            // Device advances from the logical pen positions, so that rounding
            // does not add up along the run.
            const bool pdy = options & ETO_PDY;
            int64_t lx = 0, ly = 0;
            for (size_t i = 0; i < run.chars.size(); ++i) {
                int64_t sx = 0, sy = 0;
                for (int k = 0; k < run.chars[i].len; ++k) {
                    const size_t at = static_cast<size_t>(run.chars[i].pos + k);
                    sx += pdy ? dx[2 * at] : dx[at];
                    if (pdy) sy += dx[2 * at + 1];
                }
                run.advances[i] = roundCoord((lx + sx) * scaleX) - roundCoord(lx * scaleX);
                offY[i] = roundCoord((ly + sy) * scaleY) - roundCoord(ly * scaleY);
                lx += sx;
                ly += sy;
            }
        }
        double total = 0;
        for (int a : run.advances) total += a;

        // The start of the baseline in device pixels.
        const bool updateCp = dc.s.textAlign & TA_UPDATECP;
        const POINT ref = updateCp ? dc.s.pos : POINT{x, y};
        const double c = std::cos(f.angle), s = std::sin(f.angle);
        const double ux = c, uy = -s;    // along the baseline
        const double upx = -s, upy = -c; // towards the ascent
        const UINT h = dc.s.textAlign & TA_CENTER, v = dc.s.textAlign & TA_BASELINE;
        double along = 0;
        if (h == TA_RIGHT)
            along = -total;
        else if (h == TA_CENTER)
            along = f.angle == 0 ? -std::floor(total / 2) : -total / 2;
        double up = 0;
        if (v == TA_TOP)
            up = -f.tm.tmAscent;
        else if (v == TA_BOTTOM)
            up = f.tm.tmDescent;
        const double bx = (skew ? 0 : dc.toDevX(ref.x)) + ux * along + upx * up;
        const double by = (skew ? 0 : dc.toDevY(ref.y)) + uy * along + upy * up;
        const QPointF origin = skew ? dc.devPtF(ref.x, ref.y) : QPointF();
        const QTransform frame = skew ? penFrame(dc) * QTransform::fromTranslate(origin.x(), origin.y()) : QTransform();
        auto toDevice = [&](QPointF q) { return skew ? frame.map(q) : q; };

        if (recording(dc)) {
            double pen = 0, penY = 0;
            for (size_t i = 0; i < run.glyphs.size(); ++i) {
                const Outline o = run.faceOf(i, f).outline(run.glyphs[i], true);
                addToPath(dc, o, bx + ux * pen, by + uy * pen + penY, skew ? &frame : nullptr);
                pen += run.advances[i];
                penY += offY[i];
            }
        } else {
            const QRect limit = rc ? deviceRect(dc, *rc) : QRect();
            QRegion area;
            if (rc && skew && rc->right > rc->left && rc->bottom > rc->top)
                area =
                    deviceRegion(dc, QRegion(QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1))));
            const QRegion* skewArea = skew ? &area : nullptr;
            Target t;
            const Pixels px = surfacePixels(dc);
            if (rc && (options & ETO_OPAQUE) && px.valid() && clippedTarget(dc, &limit, t, skewArea)) {
                const Ink ink = solidInk(t.px.toPixel(dc.s.bk));
                for (int row = t.bounds.top(); row <= t.bounds.bottom(); ++row)
                    fillSpan(t, row, t.bounds.left(), t.bounds.right() + 1, ink, R2_COPYPEN);
            }
            const bool clip = rc && (options & ETO_CLIPPED);
            if (!run.glyphs.empty() && clippedTarget(dc, clip ? &limit : nullptr, t, skewArea)) {
                const double asc = f.tm.tmAscent, desc = f.tm.tmDescent;
                auto corner = [&](double a, double u) {
                    return toDevice(QPointF(bx + ux * a + upx * u, by + uy * a + upy * u));
                };
                if (dc.s.bkMode == OPAQUE) {
                    const QPointF cell[4] = {corner(0, asc), corner(total, asc), corner(total, -desc),
                                             corner(0, -desc)};
                    fillQuad(t, cell, t.px.toPixel(dc.s.bk));
                }
                const Painter painter{&t, dc.s.text & 0xFFFFFF, f.antialias, t.px.toPixel(dc.s.text)};
                double pen = 0, penY = 0;
                for (size_t i = 0; i < run.glyphs.size(); ++i) {
                    const double gx = bx + ux * pen, gy = by + uy * pen + penY;
                    const GlyphImage* img = !skew && f.angle == 0 && gx == std::floor(gx) && gy == std::floor(gy)
                                                ? run.faceOf(i, f).image(run.glyphs[i])
                                                : nullptr;
                    if (img) {
                        paintImage(*img, static_cast<int>(gx), static_cast<int>(gy), painter);
                    } else if (skew) {
                        Outline o = run.faceOf(i, f).outline(run.glyphs[i], true);
                        mapOutline(o, frame, gx, gy);
                        paintOutline(o, 0, 0, painter);
                    } else {
                        Outline o = run.faceOf(i, f).outline(run.glyphs[i], true);
                        paintOutline(o, gx, gy, painter);
                    }
                    pen += run.advances[i];
                    penY += offY[i];
                }
                // Underline and strike-out along the whole run.
                if (f.lf.lfUnderline || f.lf.lfStrikeOut) {
                    const SfntMetrics& m = f.info->metrics;
                    auto line = [&](double pos, double size) {
                        size = std::max(1.0, std::round(size));
                        const double top = std::round(pos);
                        const QPointF q[4] = {corner(0, top), corner(total, top), corner(total, top - size),
                                              corner(0, top - size)};
                        fillQuad(t, q, painter.solid);
                    };
                    if (f.lf.lfUnderline) line(m.underlinePosition * f.sy, m.underlineThickness * f.sy);
                    if (f.lf.lfStrikeOut) line((m.strikeoutPosition + m.strikeoutSize) * f.sy, m.strikeoutSize * f.sy);
                }
            }
        }
        if (updateCp) {
            const double move = h == TA_RIGHT ? -total : h == TA_CENTER ? 0 : total;
            dc.s.pos.x = clampCoord(dc.s.pos.x + std::llround(ux * move / scaleX));
            dc.s.pos.y = clampCoord(dc.s.pos.y + std::llround(uy * move / scaleY));
        }
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI TextOutA(HDC hdc, INT x, INT y, LPCSTR text, INT count)
    {
        if (count < 0) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
    }
}
