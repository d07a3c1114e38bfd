// Lines: the current position, polylines, polygons, Bezier curves and
// PolyDraw.
#include "bezier.h"
#include "coordinates.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_output.h"
#include "draw_target.h"
#include "fix_points.h"
#include "gdi_handles.h"
#include "inks.h"
#include "mapping.h"
#include "path_recording.h"
#include "scan_convert.h"
#include "span_fill.h"
#include "strokes.h"

#include <type_traits>
#include <vector>

using namespace kvgdi;

namespace {
// Maps a run of n logical points one for one and in order, so the result can serve directly as the
// point list of a Figure. A run of zero points gives an empty vector.
std::vector<QPointF> devPts(const Dc& dc, const POINT* pts, size_t n)
{
    std::vector<QPointF> v;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) v.push_back(devPt(dc, pts[i].x, pts[i].y));
    return v;
}

// Fills the polygons of PolyPolygon in the DC's fill mode. Many small calls
// (wide strokes) come this way: the points go into the thread's buffer.
template <class Count>
void fillPolyPoints(Dc& dc, const Target& t, const FixPoints& device, const POINT* pts, const Count* counts,
                    size_t nPolys)
{
    // The ink is settled before any point is converted, so a brush that paints nothing costs no
    // mapping work.
    Ink ink = brushInk(dc, t.px, dc.s.brush);
    if (ink.none) return;
    // One thread-local block: each of them costs a lookup per call.
    thread_local struct {
        std::vector<FixPt> fix;
        std::vector<size_t> sizes;
    } buffers;
    std::vector<FixPt>& fix = buffers.fix;
    std::vector<size_t>& sizes = buffers.sizes;
    // The buffers still hold the previous call's polygons and have to be emptied. Clearing keeps
    // their capacity, so a run of small calls soon stops allocating. As the block is shared by the
    // whole thread, this function must not be entered again before the scan below has finished
    // with it.
    fix.clear();
    sizes.clear();
    size_t at = 0;
    for (size_t i = 0; i < nPolys; ++i) {
        const auto n = static_cast<size_t>(counts[i]);
        // The runs lie back to back in pts, and at is the start of the current one. With counts
        // {3, 4} the first polygon takes pts[0] to pts[2], the second pts[3] to pts[6], and sizes
        // becomes {3, 4}.
        device.append(pts + at, n, fix);
        sizes.push_back(n);
        at += n;
    }
    const int rop = dc.s.rop2;
    RowFiller fill(t, ink, rop);
    // All polygons go to the scanner in one call, so the fill mode applies to them together: under
    // ALTERNATE a polygon lying inside another leaves a hole. Filling them one at a time would
    // paint over it.
    scanPolygonRows(fix.data(), sizes.data(), nPolys, dc.s.polyFill, t.bounds, fill);
}

// The figures of PolyPolyline and PolyPolygon as strokeFigures draws them
// with a cosmetic pen, line by line from the logical points: a device point
// is whole, so no figure is built. False for a geometric pen.
template <class Count>
bool strokeCosmetic(Dc& dc, const Target& t, const FixPoints& device, const POINT* pts, const Count* counts,
                    size_t nPolys, bool closed)
{
    // Storage handed to devicePen; the returned reference may point into it, so it has to live as
    // long as pen is used.
    Pen mapped;
    const Pen& pen = devicePen(dc, mapped);
    // This refusal comes before anything is drawn, so the caller can stroke the same figures
    // another way without painting a line twice. A skewing world transform is refused too, because
    // the loop below maps x and y separately, while a skewed x depends on both.
    if (pen.geometric() || device.skewed()) return false;
    if (penIsNull(pen)) return true;
    std::vector<int> dashes;
    const LineStyle ls = lineStyleOf(dc, t, pen, dashes);
    const LinePainter line(t, ls);
    size_t at = 0;
    for (size_t i = 0; i < nPolys; ++i) {
        const auto n = static_cast<size_t>(counts[i]);
        const POINT* p = pts + at;
        // The dash pattern starts afresh for each figure. Within a figure the offset is passed by
        // address to every line, so the dashes run on around corners and into the closing line.
        dc.styleOffset = 0;
        // Reading p[0] needs at least one point in the run; polyPoly has already turned away
        // counts below two.
        int x = device.devX(p[0].x), y = device.devY(p[0].y);
        const int x0 = x, y0 = y;
        for (size_t j = 1; j < n; ++j) {
            const int x1 = device.devX(p[j].x), y1 = device.devY(p[j].y);
            line(x, y, x1, y1, &dc.styleOffset);
            x = x1;
            y = y1;
        }
        // The caller's points need not repeat the first one: the closing edge runs from the last
        // device point back to the kept x0, y0. A triangle given as three points thus gets two
        // lines from the loop and its third here.
        if (closed && n > 1) line(x, y, x0, y0, &dc.styleOffset);
        at += n;
    }
    return true;
}

// PolyPolyline (open figures, stroked) and PolyPolygon (closed figures,
// filled, then stroked): nPolys runs of counts[i] points, each of two or more.
template <class Count>
BOOL polyPoly(HDC hdc, const POINT* pts, const Count* counts, size_t nPolys, bool closed)
{
    if (!pts || !counts || nPolys == 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every count is checked before any output, so one bad run rejects the whole call instead of
    // leaving half of it drawn. For INT counts this also catches negative values, which makes the
    // later casts to size_t harmless.
    for (size_t i = 0; i < nPolys; ++i)
        if (counts[i] < 2) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    // The three callbacks serve the hook, the path being recorded and the drawing. None of them
    // touches the current position, unlike those of the calls whose names end in To.
    return output(
        hdc,
        [&](DcHook& h, Dc& dc) {
            if constexpr (std::is_same_v<Count, DWORD>) {
                h.polyPoly(dc, closed, pts, counts, nPolys);
            } else {
                // The hook takes DWORD counts, so the INT counts of PolyPolygon are copied; all
                // are at least two and keep their value. The copy dies when this callback returns,
                // so a hook that needs the counts later must copy them itself.
                std::vector<DWORD> c(counts, counts + nPolys);
                h.polyPoly(dc, closed, pts, c.data(), nPolys);
            }
        },
        [&](Dc& dc) {
            size_t at = 0;
            for (size_t i = 0; i < nPolys; ++i) {
                const auto n = static_cast<size_t>(counts[i]);
                // Each run opens its own figure in the path, so no line joins the end of one run
                // to the start of the next.
                pathMoveTo(dc, devPt(dc, pts[at].x, pts[at].y));
                for (size_t j = 1; j < n; ++j) pathLineTo(dc, devPt(dc, pts[at + j].x, pts[at + j].y));
                if (closed) pathClose(dc);
                at += n;
            }
            return TRUE;
        },
        [&](Dc& dc, Target* t) {
            if (!t) return TRUE;
            // The mapping worked out once for the fill and the lines.
            const FixPoints device(dc);
            // The fill goes first so that the outline lies on top of it.
            if (closed) fillPolyPoints(dc, *t, device, pts, counts, nPolys);
            // With a null pen or R2_NOP the lines would change nothing. The fill has already had
            // its turn, so leaving here loses no output.
            if (penIsNull(*dc.s.pen) || dc.s.rop2 == R2_NOP) return TRUE;
            if (strokeCosmetic(dc, *t, device, pts, counts, nPolys, closed)) return TRUE;
            // What remains is a geometric pen or a skewed mapping: here whole figures are built
            // from mapped points and stroked together.
            std::vector<Figure> figs;
            size_t at = 0;
            for (size_t i = 0; i < nPolys; ++i) {
                const auto n = static_cast<size_t>(counts[i]);
                figs.push_back(Figure{devPts(dc, pts + at, n), closed});
                at += n;
            }
            strokeFigures(dc, *t, figs);
            return TRUE;
        });
}

} // namespace

KV_EXTERN_C
{
    KV_EXPORT BOOL WINAPI MoveToEx(HDC hdc, INT x, INT y, LPPOINT old)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        // The old position has to be copied out before it is overwritten below; the caller may
        // pass null when it does not want it.
        if (old) *old = dc->s.pos;
        // The hook is told first and so still finds the old position in the DC.
        if (DcHook* h = hookOf(*dc)) h->moveTo(*dc, x, y);
        dc->s.pos = POINT{x, y};
        // A move begins a new figure, so the dash pattern must not carry on from the lines drawn
        // before it.
        dc->styleOffset = 0;
        // The path holds device points, so the mapping in force now counts. The current position
        // stays logical and is mapped again whenever a line starts from it.
        if (recording(*dc)) pathMoveTo(*dc, devPt(*dc, x, y));
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc || !pt) return FALSE;
        *pt = dc->s.pos;
        return TRUE;
    }

    KV_EXPORT BOOL WINAPI LineTo(HDC hdc, INT x, INT y)
    {
        return output(
            hdc, [&](DcHook& h, Dc& dc) { h.lineTo(dc, x, y); },
            [&](Dc& dc) {
                pathLineTo(dc, devPt(dc, x, y));
                dc.s.pos = POINT{x, y};
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (t) {
                    Figure f;
                    // The start is the old position, so it has to be read before the assignment
                    // below replaces it.
                    f.pts = {devPt(dc, dc.s.pos.x, dc.s.pos.y), devPt(dc, x, y)};
                    strokeFiguresStyled(dc, *t, {f}, true);
                }
                // The position moves even when there is no target, so later calls start from the
                // right place on a DC without pixels.
                dc.s.pos = POINT{x, y};
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI Polyline(HDC hdc, const POINT* pts, INT n)
    {
        // This call neither reads nor changes the current position, so it needs two points of its
        // own to make a line.
        if (n < 2 || !pts) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return output(
            hdc, [&](DcHook& h, Dc& dc) { h.poly(dc, PolyCall::Polyline, pts, static_cast<size_t>(n)); },
            [&](Dc& dc) {
                pathMoveTo(dc, devPt(dc, pts[0].x, pts[0].y));
                for (INT i = 1; i < n; ++i) pathLineTo(dc, devPt(dc, pts[i].x, pts[i].y));
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (t) strokeFigures(dc, *t, {Figure{devPts(dc, pts, static_cast<size_t>(n)), false}});
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI PolylineTo(HDC hdc, const POINT* pts, DWORD n)
    {
        // No points is a success that changes nothing, whatever pts is. Returning early also
        // protects pts[n - 1] below, where an unsigned n of 0 would wrap.
        if (n == 0 || !pts) return n == 0 ? TRUE : FALSE;
        return output(
            hdc, [&](DcHook& h, Dc& dc) { h.poly(dc, PolyCall::PolylineTo, pts, n); },
            [&](Dc& dc) {
                // There is no move first: the lines carry on from the path's last point.
                for (DWORD i = 0; i < n; ++i) pathLineTo(dc, devPt(dc, pts[i].x, pts[i].y));
                dc.s.pos = pts[n - 1];
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                if (t) {
                    Figure f;
                    // The current position becomes the first vertex, so n points give n lines and
                    // a single point is enough.
                    f.pts.push_back(devPt(dc, dc.s.pos.x, dc.s.pos.y));
                    for (DWORD i = 0; i < n; ++i) f.pts.push_back(devPt(dc, pts[i].x, pts[i].y));
                    strokeFiguresStyled(dc, *t, {f}, true);
                }
                dc.s.pos = pts[n - 1];
                return TRUE;
            });
    }

    KV_EXPORT BOOL WINAPI PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD nPolys)
    {
        return polyPoly(hdc, pts, counts, nPolys, false);
    }

    KV_EXPORT BOOL WINAPI PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, INT nPolys)
    {
        // A negative count cast straight to size_t would become huge; mapped to 0 it is rejected
        // by polyPoly as an invalid parameter.
        return polyPoly(hdc, pts, counts, nPolys > 0 ? static_cast<size_t>(nPolys) : 0, true);
    }

    KV_EXPORT BOOL WINAPI Polygon(HDC hdc, const POINT* pts, INT n)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        // Without an active hook a polygon is simply a PolyPolygon of one run, whose own checks
        // cover null points and a count below two. With a hook those checks must be made here,
        // before the hook sees the points.
        if (!hookOf(*dc)) return PolyPolygon(hdc, pts, &n, 1);
        if (!pts || n < 2) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        hookOf(*dc)->poly(*dc, PolyCall::Polygon, pts, static_cast<size_t>(n));
        // The hook has had the polygon already. Unless it is muted, the inner call would hand it
        // over a second time, as polyPoly. The mute lasts until the inner call has returned, and
        // dc, declared earlier, outlives it.
        HookMute quiet(*dc);
        return PolyPolygon(hdc, pts, &n, 1);
    }

    namespace {
    BOOL bezier(HDC hdc, const POINT* pts, DWORD n, bool fromPos)
    {
        // From the current position each curve takes three points, so n is a multiple of 3, zero
        // included. Otherwise one starting point comes on top: n = 7 is a start and two curves, n
        // = 6 is refused.
        if (!pts || (fromPos ? n % 3 != 0 : (n < 1 || (n - 1) % 3 != 0))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return output(
            hdc,
            [&](DcHook& h, Dc& dc) { h.poly(dc, fromPos ? PolyCall::PolyBezierTo : PolyCall::PolyBezier, pts, n); },
            [&](Dc& dc) {
                DWORD i = 0;
                if (!fromPos) {
                    pathMoveTo(dc, devPt(dc, pts[0].x, pts[0].y));
                    i = 1;
                }
                // For n = 7 without fromPos, i takes the values 1 and 4 and stops at 7, so the
                // reads up to i + 2 stay inside the array.
                for (; i + 2 < n; i += 3)
                    pathBezierTo(dc, devPt(dc, pts[i].x, pts[i].y), devPt(dc, pts[i + 1].x, pts[i + 1].y),
                                 devPt(dc, pts[i + 2].x, pts[i + 2].y));
                if (fromPos && n) dc.s.pos = pts[n - 1];
                return TRUE;
            },
            [&](Dc& dc, Target* t) {
                Figure f;
                DWORD i = 0;
                QPointF start = fromPos ? devPt(dc, dc.s.pos.x, dc.s.pos.y) : devPt(dc, pts[0].x, pts[0].y);
                if (!fromPos) i = 1;
                f.pts.push_back(start);
                for (; i + 2 < n; i += 3) {
                    // Each curve starts at the last point already in the figure, which joins the
                    // curves into one continuous line.
                    auto seg =
                        flattenBezier(f.pts.back(), devPt(dc, pts[i].x, pts[i].y),
                                      devPt(dc, pts[i + 1].x, pts[i + 1].y), devPt(dc, pts[i + 2].x, pts[i + 2].y));
                    f.pts.insert(f.pts.end(), seg.begin(), seg.end());
                }
                if (t) strokeFiguresStyled(dc, *t, {f}, fromPos);
                // The test of n matters: PolyBezierTo with zero points gets this far, and pts[n -
                // 1] would then read outside the array.
                if (fromPos && n) dc.s.pos = pts[n - 1];
                return TRUE;
            });
    }
    } // namespace

    KV_EXPORT BOOL WINAPI PolyBezier(HDC hdc, const POINT* pts, DWORD n)
    {
        return bezier(hdc, pts, n, false);
    }

    KV_EXPORT BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* pts, DWORD n)
    {
        return bezier(hdc, pts, n, true);
    }

    KV_EXPORT BOOL WINAPI PolyDraw(HDC hdc, const POINT* pts, const BYTE* types, INT n)
    {
        if (n < 0 || (n > 0 && (!pts || !types))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Validate first: Bezier points come in threes.
        for (INT i = 0; i < n; ++i) {
            const BYTE ty = types[i] & ~PT_CLOSEFIGURE;
            if (ty == PT_BEZIERTO) {
                // The range test comes first, so types[i + 1] and types[i + 2] are read only when
                // they exist. The drawing loop relies on this check and reads its control points
                // without another.
                if (i + 2 >= n || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                    (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO) {
                    setLastError(ERROR_INVALID_PARAMETER);
                    return FALSE;
                }
                i += 2;
            } else if (ty != PT_MOVETO && ty != PT_LINETO) {
                setLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        if (DcHook* h = hookOf(*dc)) h->polyDraw(*dc, pts, types, static_cast<size_t>(n));
        const bool rec = recording(*dc);
        Target t;
        // While a path is recorded no target is made. The loop still builds the figures, as it
        // also tracks the position, but they are not stroked.
        const bool drawable = !rec && makeTarget(*dc, t);
        std::vector<Figure> figs;
        QPointF cur = devPt(*dc, dc->s.pos.x, dc->s.pos.y);
        QPointF figStart = cur;
        Figure f;
        // The first figure starts at the current position, so a leading PT_LINETO draws from
        // there. After a leading PT_MOVETO it has just this one point and is dropped.
        f.pts.push_back(cur);
        // Ends the figure being built and starts the next at cur, so cur must be set before the
        // call. A figure of a single point has no line and is left out, which also covers several
        // moves in a row.
        auto flush = [&](bool closed) {
            if (f.pts.size() > 1) {
                f.closed = closed;
                figs.push_back(f);
            }
            f = Figure{};
            f.pts.push_back(cur);
        };
        for (INT i = 0; i < n; ++i) {
            const BYTE ty = types[i] & ~PT_CLOSEFIGURE;
            const bool close = types[i] & PT_CLOSEFIGURE;
            QPointF p = devPt(*dc, pts[i].x, pts[i].y);
            if (ty == PT_MOVETO) {
                cur = p;
                flush(false);
                figStart = p;
                if (rec) pathMoveTo(*dc, p);
            } else if (ty == PT_LINETO) {
                if (rec) pathLineTo(*dc, p);
                f.pts.push_back(p);
                cur = p;
            } else {
                QPointF c2 = devPt(*dc, pts[i + 1].x, pts[i + 1].y), e = devPt(*dc, pts[i + 2].x, pts[i + 2].y);
                if (rec) pathBezierTo(*dc, p, c2, e);
                auto seg = flattenBezier(cur, p, c2, e);
                f.pts.insert(f.pts.end(), seg.begin(), seg.end());
                cur = e;
                // Together with the loop's own step this passes all three points of the curve.
                i += 2;
            }
            if (close) {
                if (rec) pathClose(*dc);
                // Closing returns to the figure's start, and the next figure begins there unless a
                // move follows. The closing edge is not added as a point; the closed flag stands
                // for it.
                cur = figStart;
                flush(true);
            }
            dc->s.pos = POINT{dc->toLogX(cur.x()), dc->toLogY(cur.y())};
        }
        // The last figure has no move or close after it to push it out.
        flush(false);
        if (drawable) strokeFigures(*dc, t, figs);
        return TRUE;
    }
} // KV_EXTERN_C
