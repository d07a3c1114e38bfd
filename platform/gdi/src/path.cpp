// Paths: recording between BeginPath and EndPath, then filling, stroking,
// clipping, widening and flattening.
#include "bezier.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "mapping.h"
#include "path_recording.h"
#include "raster.h"
#include "strokes.h"

#include <cmath>

namespace kvgdi {

// Keeps a DC's path as one flat list of device points with PT_ type bytes, while pathState goes
// from 0 (none) to 1 (open) to 2 (finished). The path… functions append to the list without
// checking the state; most exported calls check it through withPathState. figuresOf turns the list
// into polylines for painting, regions, flattening and widening. Painting and region making use
// the path up, whereas FlattenPath and WidenPath replace its points and GetPath only reads them,
// so those three can be followed by another call on the same path.
bool recording(const Dc& dc)
{
    return dc.s.pathState == 1;
}

namespace {
// A lone PT_MOVETO counts as open; a close flag on the last point ends the figure.
bool figureOpen(const Dc& dc)
{
    const auto& p = dc.s.path;
    return !p.empty() && !(p.back().type & PT_CLOSEFIGURE);
}

// After BeginPath or a close there is no start point to draw from, so the DC's current position,
// mapped to device coordinates, becomes one.
void startFigureIfNeeded(Dc& dc)
{
    if (!figureOpen(dc)) {
        const QPointF p = devPt(dc, dc.s.pos.x, dc.s.pos.y);
        dc.s.path.push_back({p.x(), p.y(), PT_MOVETO});
    }
}
} // namespace

void pathMoveTo(Dc& dc, QPointF p)
{
    auto& path = dc.s.path;
    // Moves in a row collapse into the last: moves to (1,1) and (5,5) leave only (5,5), so no
    // figure of a single stray point is left between them.
    if (!path.empty() && path.back().type == PT_MOVETO)
        path.back() = {p.x(), p.y(), PT_MOVETO};
    else
        path.push_back({p.x(), p.y(), PT_MOVETO});
}

void pathLineTo(Dc& dc, QPointF p)
{
    startFigureIfNeeded(dc);
    dc.s.path.push_back({p.x(), p.y(), PT_LINETO});
}

void pathBezierTo(Dc& dc, QPointF c1, QPointF c2, QPointF e)
{
    // The start point must go in before the three curve points, which figuresOf takes as a group.
    startFigureIfNeeded(dc);
    dc.s.path.push_back({c1.x(), c1.y(), PT_BEZIERTO});
    dc.s.path.push_back({c2.x(), c2.y(), PT_BEZIERTO});
    dc.s.path.push_back({e.x(), e.y(), PT_BEZIERTO});
}

void pathClose(Dc& dc)
{
    auto& path = dc.s.path;
    // A bare move has nothing to close and stays unflagged, which also keeps the exact PT_MOVETO
    // comparison in pathMoveTo valid.
    if (!path.empty() && path.back().type != PT_MOVETO) path.back().type |= PT_CLOSEFIGURE;
}

} // namespace kvgdi

using namespace kvgdi;

namespace {
std::vector<Figure> figuresOf(const std::vector<PathPoint>& path)
{
    std::vector<Figure> figs;
    Figure cur;
    auto flush = [&] {
        // Empty figures are dropped, so a close followed directly by a move adds one figure, not
        // two.
        if (!cur.pts.empty()) figs.push_back(cur);
        cur = Figure{};
    };
    for (size_t i = 0; i < path.size(); ++i) {
        const PathPoint& p = path[i];
        const BYTE ty = p.type & ~PT_CLOSEFIGURE;
        if (ty == PT_MOVETO) {
            flush();
            cur.pts.emplace_back(p.x, p.y);
            continue;
        }
        // A curve point without two more after it falls through and is taken as a straight line's
        // end.
        if (ty == PT_BEZIERTO && i + 2 < path.size()) {
            QPointF from = cur.pts.empty() ? QPointF(p.x, p.y) : cur.pts.back();
            auto seg = flattenBezier(from, QPointF(p.x, p.y), QPointF(path[i + 1].x, path[i + 1].y),
                                     QPointF(path[i + 2].x, path[i + 2].y));
            cur.pts.insert(cur.pts.end(), seg.begin(), seg.end());
            // With a curve at indexes 1 to 3, i goes from 1 to 3: the close flag is then read from
            // the end point, and the loop goes on at 4.
            i += 2;
        } else {
            cur.pts.emplace_back(p.x, p.y);
        }
        if (path[i].type & PT_CLOSEFIGURE) {
            cur.closed = true;
            flush();
        }
    }
    // The last figure has no move or close after it to push it out.
    flush();
    return figs;
}

// A DC whose path is in the state (1 open, 2 finished), or null (the call
// fails).
DcPtr withPathState(HDC hdc, int state)
{
    DcPtr dc = lookupDc(hdc);
    if (!dc) return nullptr;
    // FillPath before EndPath, for example, finds state 1 where it needs 2 and fails, leaving the
    // path as it was.
    if (dc->s.pathState != state) {
        setLastError(ERROR_CAN_NOT_COMPLETE);
        return nullptr;
    }
    return dc;
}

DcPtr withPath(HDC hdc)
{
    return withPathState(hdc, 2);
}

void discard(Dc& dc)
{
    dc.s.path.clear();
    dc.s.pathState = 0;
}

BOOL paintPath(HDC hdc, bool fill, bool stroke)
{
    DcPtr dc = withPath(hdc);
    if (!dc) return FALSE;
    // The hook is called while the path still exists, and even if no target can be made below.
    if (DcHook* h = hookOf(*dc)) h->paintPath(*dc, fill, stroke);
    std::vector<Figure> figs = figuresOf(dc->s.path);
    // Filling closes each figure, and the stroke shares the list: an open three-point figure is
    // stroked as closed by StrokeAndFillPath but as open by StrokePath.
    if (fill)
        for (Figure& f : figs) f.closed = true;
    Target t;
    if (makeTarget(*dc, t)) {
        if (fill) fillPolygons(*dc, t, fixPolygons(figs), dc->s.polyFill);
        // Stroking after the fill keeps the outline on top.
        if (stroke) strokeFigures(*dc, t, figs);
    }
    // The path is used up even when nothing was drawn for lack of a target.
    discard(*dc);
    return TRUE;
}
} // namespace

KV_EXTERN_C
{
    KV_EXPORT BOOL WINAPI BeginPath(HDC hdc)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        // A hook can refuse, and then any earlier path and its state are kept.
        if (DcHook* h = hookOf(*dc); h && !h->beginPath(*dc)) {
            setLastError(ERROR_CAN_NOT_COMPLETE);
            return FALSE;
        }
        dc->s.path.clear();
        dc->s.pathState = 1;
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI EndPath(HDC hdc)
    {
        DcPtr dc = withPathState(hdc, 1);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) h->pathCall(*dc, PathCall::End);
        dc->s.pathState = 2;
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI AbortPath(HDC hdc)
    {
        // Unlike the other calls this one takes any state, so it succeeds without a path too.
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) h->pathCall(*dc, PathCall::Abort);
        discard(*dc);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI CloseFigure(HDC hdc)
    {
        DcPtr dc = withPathState(hdc, 1);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) h->pathCall(*dc, PathCall::CloseFigure);
        pathClose(*dc);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI FillPath(HDC hdc)
    {
        return paintPath(hdc, true, false);
    }
    KV_EXPORT BOOL WINAPI StrokePath(HDC hdc)
    {
        return paintPath(hdc, false, true);
    }
    KV_EXPORT BOOL WINAPI StrokeAndFillPath(HDC hdc)
    {
        return paintPath(hdc, true, true);
    }

    KV_EXPORT HRGN WINAPI PathToRegion(HDC hdc)
    {
        DcPtr dc = withPath(hdc);
        if (!dc) return nullptr;
        auto r = std::make_shared<Region>();
        r->rgn = regionFromPolygons(fixPolygons(figuresOf(dc->s.path)), dc->s.polyFill);
        discard(*dc);
        addObject(r);
        return reinterpret_cast<HRGN>(r->handle);
    }

    KV_EXPORT BOOL WINAPI SelectClipPath(HDC hdc, INT mode)
    {
        // Checked before the path is touched, so a bad mode doesn't cost the caller the path.
        if (mode < RGN_AND || mode > RGN_COPY) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DcPtr dc = withPath(hdc);
        if (!dc) return FALSE;
        INT r;
        {
            // One clip-path call for the hook, not a region selection.
            HookMute quiet(*dc);
            // This discards the path, so it is gone even if the selection below fails.
            HRGN rgn = PathToRegion(hdc);
            if (!rgn) return FALSE;
            r = ExtSelectClipRgn(hdc, rgn, mode);
            DeleteObject(rgn);
        }
        if (r == ERROR) return FALSE;
        ClipCall call{ClipCall::SelectPath};
        call.mode = mode;
        // Called outside the block above, once the mute has ended, and only for a selection that
        // succeeded.
        if (DcHook* h = hookOf(*dc)) h->clip(*dc, call);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI FlattenPath(HDC hdc)
    {
        DcPtr dc = withPath(hdc);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) h->pathCall(*dc, PathCall::Flatten);
        std::vector<PathPoint> out;
        for (const Figure& f : figuresOf(dc->s.path)) {
            for (size_t i = 0; i < f.pts.size(); ++i)
                out.push_back({f.pts[i].x(), f.pts[i].y(), static_cast<BYTE>(i == 0 ? PT_MOVETO : PT_LINETO)});
            // figuresOf returns no empty figures, so out has a last point here; a closed figure of
            // one point stays a plain move.
            if (f.closed && out.back().type != PT_MOVETO) out.back().type |= PT_CLOSEFIGURE;
        }
        dc->s.path = std::move(out);
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI WidenPath(HDC hdc)
    {
        DcPtr dc = withPath(hdc);
        if (!dc) return FALSE;
        QPainterPath qp;
        for (const Figure& f : figuresOf(dc->s.path)) {
            if (f.pts.empty()) continue;
            qp.moveTo(f.pts[0]);
            for (size_t i = 1; i < f.pts.size(); ++i) qp.lineTo(f.pts[i]);
            // Closing the subpath lets the outline join the ends instead of capping them.
            if (f.closed) qp.closeSubpath();
        }
        if (DcHook* h = hookOf(*dc)) h->pathCall(*dc, PathCall::Widen);
        Pen mapped;
        QPainterPath outline = penOutline(*dc, devicePen(*dc, mapped), qp);
        std::vector<PathPoint> out;
        for (const QPolygonF& pg : outline.toSubpathPolygons()) {
            // Outlines of fewer than two points are left out, so the close flag below never lands
            // on a move.
            if (pg.size() < 2) continue;
            for (qsizetype i = 0; i < pg.size(); ++i)
                out.push_back({pg[i].x(), pg[i].y(), static_cast<BYTE>(i == 0 ? PT_MOVETO : PT_LINETO)});
            out.back().type |= PT_CLOSEFIGURE;
        }
        dc->s.path = std::move(out);
        return TRUE;
    }

    KV_EXPORT INT WINAPI GetPath(HDC hdc, LPPOINT pts, LPBYTE types, INT n)
    {
        DcPtr dc = withPath(hdc);
        if (!dc) return -1;
        const INT count = static_cast<INT>(dc->s.path.size());
        // A size of zero asks for the count, and the pointers may then be null.
        if (n == 0) return count;
        // Too small an array fails as a whole, with nothing written; a larger one is filled up to
        // count.
        if (n < count || !pts || !types) {
            setLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        for (INT i = 0; i < count; ++i) {
            const PathPoint& p = dc->s.path[static_cast<size_t>(i)];
            // Points are stored in device coordinates and go back through the mapping in force
            // now, not the one they were recorded under.
            pts[i] = logPt(*dc, p.x, p.y);
            types[i] = p.type;
        }
        return count;
    }

} // KV_EXTERN_C
