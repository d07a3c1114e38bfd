// Stroking with the DC's pen: cosmetic lines with their dash patterns, wide
// pens as filled outlines; polygons filled with the DC's brush.
#include "strokes.h"
#include "coordinates.h"
#include "dc_state.h"
#include "gdi_objects.h"
#include "scan_convert.h"

#include "draw_target.h"
#include "inks.h"
#include "mapping.h"
#include "raster.h"
#include "span_fill.h"
#include "world_map.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace kvgdi {

namespace {
// Dash patterns of one-pixel pens, in pixels (on, off, ...).
const std::vector<int> kCosmeticDash[] = {
    {}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3},
};
const std::vector<int> kAlternate = {1, 1};
// Dash patterns of wide pens, in pen widths.
const std::vector<qreal> kGeometricDash[] = {
    {}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1},
};

// An empty result means an unbroken line. The style value itself indexes kCosmeticDash, so the
// table's order must follow the PS_ values from PS_DASH to PS_DASHDOTDOT, and its empty first slot
// keeps the numbering in step.
std::vector<int> cosmeticDashes(const Pen& p)
{
    const int d = p.dash();
    if (d >= PS_DASH && d <= PS_DASHDOTDOT) return kCosmeticDash[d];
    if (d == PS_ALTERNATE) return kAlternate;
    if (d == PS_USERSTYLE) {
        std::vector<int> v;
        // The cap comes before the cast, so a huge DWORD cannot turn into a negative int.
        for (DWORD e : p.user) v.push_back(static_cast<int>(std::min<DWORD>(e, 1u << 20)));
        return v;
    }
    return {};
}

// Only extended pens carry a cap in their style bits; other pens get round ends, as does an
// unrecognised cap value.
Qt::PenCapStyle capOf(const Pen& p)
{
    if (!p.ext) return Qt::RoundCap;
    switch (p.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: return Qt::SquareCap;
    case PS_ENDCAP_FLAT: return Qt::FlatCap;
    default: return Qt::RoundCap;
    }
}

Qt::PenJoinStyle joinOf(const Pen& p)
{
    if (!p.ext) return Qt::RoundJoin;
    switch (p.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: return Qt::BevelJoin;
    case PS_JOIN_MITER: return Qt::SvgMiterJoin; // beyond the limit: bevelled
    default: return Qt::RoundJoin;
    }
}

// Keeps order and count: polygon i of the input is polygon i of the result, even when it is empty.
std::vector<FixPoly> toFix(const QList<QPolygonF>& polys)
{
    std::vector<FixPoly> out;
    for (const QPolygonF& pg : polys) {
        FixPoly p;
        p.reserve(pg.size());
        for (const QPointF& q : pg) p.push_back(fixOf(q));
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

// A pen marked dcPen has no colour of its own; it takes the colour the DC holds at the moment of
// the call.
COLORREF penColour(const Dc& dc, const Pen& p)
{
    return p.dcPen ? dc.s.dcPen : p.color;
}

bool penIsNull(const Pen& p)
{
    return p.dash() == PS_NULL;
}

// Each figure starts its own subpath. Empty figures are skipped because moveTo needs a first
// point.
QPainterPath pathOfFigures(const std::vector<Figure>& figs)
{
    QPainterPath path;
    for (const Figure& f : figs) {
        if (f.pts.empty()) continue;
        path.moveTo(f.pts[0]);
        for (size_t i = 1; i < f.pts.size(); ++i) path.lineTo(f.pts[i]);
        if (f.closed) path.closeSubpath();
    }
    return path;
}

QPainterPath penOutline(const Dc& dc, const Pen& pen, const QPainterPath& path)
{
    QPainterPathStroker st;
    // A width of 0 is stroked as 1; the user dash division below uses the same minimum, so it
    // cannot divide by zero.
    st.setWidth(std::max(1, pen.width));
    st.setCapStyle(capOf(pen));
    st.setJoinStyle(joinOf(pen));
    st.setMiterLimit(dc.s.miter / 2.0);
    const int d = pen.dash();
    // Without the ext flag, a dash style is ignored here and the stroke is solid.
    if (pen.ext && d >= PS_DASH && d <= PS_DASHDOTDOT) {
        st.setDashPattern(QList<qreal>(kGeometricDash[d].begin(), kGeometricDash[d].end()));
    } else if (pen.ext && d == PS_USERSTYLE) {
        QList<qreal> pat;
        // Qt measures dash lengths in pen widths, so absolute lengths are divided by the width: an
        // entry of 12 on a pen 4 wide becomes 3.0.
        for (DWORD e : pen.user) pat.push_back(static_cast<qreal>(e) / std::max(1, pen.width));
        if (pat.size() % 2) pat.push_back(pat.back()); // an odd count repeats as on/off pairs
        st.setDashPattern(pat);
    }
    if (!dc.skewed()) return st.createStroke(path);
    const QTransform frame = penFrame(dc);
    // The path is taken back into the pen's frame, stroked there with an even width, and the
    // outline is then mapped forward. The centre line ends up where it was, while the pen's
    // thickness takes on the skew.
    return frame.map(st.createStroke(frame.inverted().map(path)));
}

namespace {
Ink penInk(const Dc& dc, const Target& t, const Pen& p)
{
    if (p.brush) return brushInk(dc, t.px, p.brush);
    return solidInk(t.px.toPixel(penColour(dc, p)));
}

QPoint roundPt(QPointF p)
{
    return QPoint(clampCoord(roundHalfAway(p.x())), clampCoord(roundHalfAway(p.y())));
}

} // namespace

// The stroke becomes an outline, then fixed-point polygons, then row spans handed to the filler.
// WINDING matters where a stroke crosses itself: even-odd filling could leave holes in the
// overlaps.
void strokeGeometric(Dc& dc, const Target& t, const Pen& pen, const QPainterPath& path)
{
    QPainterPath outline = penOutline(dc, pen, path);
    std::vector<FixPoly> polys = toFix(outline.toSubpathPolygons());
    // RowFiller keeps references to the ink and the target, so the ink must be a named local that
    // outlives the scan.
    Ink ink = penInk(dc, t, pen);
    const int rop = dc.s.rop2;
    RowFiller fill(t, ink, rop);
    scanPolygonRows(polys, WINDING, t.bounds, fill);
}

// The returned style points into the caller's vector, which must stay alive and unchanged while
// the style is in use. A null pattern stands for a solid line.
LineStyle lineStyleOf(const Dc& dc, const Target& t, const Pen& pen, std::vector<int>& dashes)
{
    dashes = cosmeticDashes(pen);
    LineStyle ls;
    ls.dashes = dashes.empty() ? nullptr : &dashes;
    ls.on = t.px.toPixel(penColour(dc, pen));
    ls.drawOff = dc.s.bkMode == OPAQUE;
    if (ls.drawOff) ls.off = t.px.toPixel(dc.s.bk); // else never drawn
    ls.rop2 = dc.s.rop2;
    return ls;
}

void strokeFiguresStyled(Dc& dc, const Target& t, const std::vector<Figure>& figs, bool continueStyle)
{
    Pen mapped;
    const Pen& pen = devicePen(dc, mapped);
    // Leaves before styleOffset is touched, so a null pen or R2_NOP does not disturb the dash
    // position.
    if (penIsNull(pen) || dc.s.rop2 == R2_NOP) return;
    if (pen.geometric()) {
        strokeGeometric(dc, t, pen, pathOfFigures(figs));
        return;
    }
    std::vector<int> dashes;
    const LineStyle ls = lineStyleOf(dc, t, pen, dashes);
    const LinePainter line(t, ls);
    for (const Figure& f : figs) {
        // The offset is passed by address to every segment, so dashes run on round the corners of
        // a figure. Resetting it here restarts the pattern for each figure; with continueStyle it
        // also runs on from one figure to the next.
        if (!continueStyle) dc.styleOffset = 0;
        const size_t n = f.pts.size();
        // Written as i + 1 < n because n is unsigned: n - 1 would wrap for an empty figure.
        for (size_t i = 0; i + 1 < n; ++i) {
            QPoint a = roundPt(f.pts[i]), b = roundPt(f.pts[i + 1]);
            line(a.x(), a.y(), b.x(), b.y(), &dc.styleOffset);
        }
        // The closing edge comes last, so it continues the pattern from the final point. A single
        // point has no edge to close.
        if (f.closed && n > 1) {
            QPoint a = roundPt(f.pts[n - 1]), b = roundPt(f.pts[0]);
            line(a.x(), a.y(), b.x(), b.y(), &dc.styleOffset);
        }
    }
}

void strokeFigures(Dc& dc, const Target& t, const std::vector<Figure>& figs)
{
    strokeFiguresStyled(dc, t, figs, false);
}

// Uses the same row scan as strokeGeometric, but with the DC's brush and the caller's fill mode. A
// brush without ink draws nothing under any ROP2.
void fillPolygons(Dc& dc, const Target& t, const std::vector<FixPoly>& polys, int mode)
{
    Ink ink = brushInk(dc, t.px, dc.s.brush);
    if (ink.none) return;
    const int rop = dc.s.rop2;
    RowFiller fill(t, ink, rop);
    scanPolygonRows(polys, mode, t.bounds, fill);
}

// The closed flag is not consulted. An empty figure still yields an empty polygon, so indexes
// match those of the input.
std::vector<FixPoly> fixPolygons(const std::vector<Figure>& figs)
{
    std::vector<FixPoly> polys;
    polys.reserve(figs.size());
    for (const Figure& f : figs) {
        FixPoly p;
        p.reserve(f.pts.size());
        for (QPointF q : f.pts) p.push_back(fixOf(q));
        polys.push_back(std::move(p));
    }
    return polys;
}
} // namespace kvgdi
