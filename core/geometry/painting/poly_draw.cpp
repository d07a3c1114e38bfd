// Drawing poly-polylines into device contexts.
#include "kmf/internal/geometry/poly_draw.h"

#include <utility>
#include <vector>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/poly_flatten.h"

namespace {

// Closed lines to the front: a front scan over closed lines, a back scan
// over open ones, swapping while they have not met. Returns the closed count.
template <class Mppl>
int ClosedFirst(Mppl* m)
{
    // Counts the closed lines before moving any, because the scan below runs only for a mixed list
    // of at least two lines.
    const int n = m->nLines;
    int closed = 0;
    for (int i = 0; i < n; ++i) closed += m->lpLines[i].bClosed != 0;
    if (n > 1 && closed < n) {
        int front = 0, back = n - 1;
        // With flags open, closed, open, closed, front stops at 0 and back at 3, and the two are
        // swapped. Front then stops at 2 and back at 1, so they have crossed and the loop ends
        // with 2 closed lines in front. The swaps do not keep the relative order within either
        // group.
        for (;;) {
            while (front < n - 1 && m->lpLines[front].bClosed) ++front;
            while (back > 0 && !m->lpLines[back].bClosed) --back;
            if (front >= back) break;
            std::swap(m->lpLines[front], m->lpLines[back]);
        }
    }
    return closed;
}

// Draws a whole group in one GDI call, so overlapping polygons are filled together under the DC's
// polygon fill mode. PolyPolyline uses only the pen and fills nothing.
void DrawGroup(HDC hdc, const MSPPOLY& ms, bool polygons)
{
    if (ms.nPolys <= 0) return;
    if (polygons) {
        PolyPolygon(hdc, ms.lpPoints, ms.lpCounts, ms.nPolys);
    } else {
        // PolyPolyline takes its counts as DWORD where PolyPolygon takes INT, hence the copy.
        std::vector<DWORD> counts(ms.lpCounts, ms.lpCounts + ms.nPolys);
        PolyPolyline(hdc, ms.lpPoints, counts.data(), static_cast<DWORD>(ms.nPolys));
    }
}

// Adds one line as a figure to the open path. types[i - 1] decides how point i is reached, so the
// walk starts at point 1. The drawing calls start at the current position and move it, so runs
// join without repeating a point.
void PathOfLine(HDC hdc, const POINT* pts, const INT* types, int n, bool closed, bool lineByLine)
{
    if (n <= 0) return;
    MoveToEx(hdc, pts[0].x, pts[0].y, nullptr);
    std::vector<POINT> run;
    int i = 1;
    while (i < n) {
        run.clear();
        // A cubic needs points i to i + 2. With 3 points and a Bezier type at 0, i + 2 is 3, so
        // both remaining points become straight segments.
        if (types[i - 1] == MPT_BEZIER && i + 2 < n) {
            while (i + 2 < n && types[i - 1] == MPT_BEZIER) {
                run.insert(run.end(), {pts[i], pts[i + 1], pts[i + 2]});
                i += 3;
            }
            PolyBezierTo(hdc, run.data(), static_cast<DWORD>(run.size()));
            continue;
        }
        // Straight segments; anything else the path cannot express (a truncated
        // cubic, stray types) also becomes straight, so that the walk advances.
        do {
            run.push_back(pts[i]);
            ++i;
        } while (i < n && !(types[i - 1] == MPT_BEZIER && i + 2 < n));
        if (lineByLine) {
            for (const POINT& p : run) LineTo(hdc, p.x, p.y);
        } else {
            PolylineTo(hdc, run.data(), static_cast<DWORD>(run.size()));
        }
    }
    if (closed) CloseFigure(hdc);
}

} // namespace

// Reorders the caller's lines in place, so their order afterwards may differ. Closed lines are
// drawn first, which leaves the open ones on top of the fills.
void MegaPPLineToHDC(HDC hdc, tagMEGAPPLINE* m, int, int)
{
    if (!m || !m->lpLines || m->nLines <= 0) return;
    const int k = ClosedFirst(m);
    // Two views into the same array, split at k; they own nothing and rely on the order
    // ClosedFirst has just made.
    const tagMEGAPPLINE closed{m->lpLines, k}, open{m->lpLines + k, m->nLines - k};
    MSPPOLY ms;
    if (k > 0) {
        MegaPPLineToMSPPOLY(&ms, &closed);
        DrawGroup(hdc, ms, true);
        DeleteMSPPOLY(ms);
    }
    if (m->nLines - k > 0) {
        MegaPPLineToMSPPOLY(&ms, &open);
        DrawGroup(hdc, ms, false);
        DeleteMSPPOLY(ms);
    }
}

void FMegaPPLineToHDC(HDC hdc, tagFMEGAPPLINE* m, int, int)
{
    if (!m || !m->lpLines || m->nLines <= 0) return;
    const int k = ClosedFirst(m);
    const tagFMEGAPPLINE closed{m->lpLines, k}, open{m->lpLines + k, m->nLines - k};
    for (int g = 0; g < 2; ++g) {
        const tagFMEGAPPLINE& part = g == 0 ? closed : open;
        if (part.nLines <= 0) continue;
        // Here the converter returns a pointer that may be null, in which case the group is not
        // drawn.
        MSPPOLY* ms = FMegaPPLineToMSPPOLY(&part);
        if (ms) DrawGroup(hdc, *ms, g == 0);
        FreeMSPPOLY(ms);
    }
}

void MegaPPLineToPath(HDC hdc, const tagMEGAPPLINE* m, int lineByLine)
{
    // The path is begun and ended even for a null list, which leaves an empty path in place of an
    // earlier one.
    BeginPath(hdc);
    if (m && m->lpLines)
        for (int i = 0; i < m->nLines; ++i) {
            const tagMEGAPLINE& l = m->lpLines[i];
            if (l.lpPoints && l.lpTypes)
                PathOfLine(hdc, l.lpPoints, l.lpTypes, l.nPoints, l.bClosed != 0, lineByLine != 0);
        }
    EndPath(hdc);
}

void FMegaPPLineToPath(HDC hdc, const tagFMEGAPPLINE* m, const void* lineByLine)
{
    BeginPath(hdc);
    if (m && m->lpLines)
        for (int i = 0; i < m->nLines; ++i) {
            const tagFMEGAPLINE& l = m->lpLines[i];
            // The count is checked before it becomes a size_t, where a negative value would turn
            // into a huge allocation.
            if (!l.lpPoints || !l.lpTypes || l.nPoints <= 0) continue;
            std::vector<POINT> pts(static_cast<size_t>(l.nPoints));
            for (int k = 0; k < l.nPoints; ++k) pts[k] = kmf::geom::RoundPoint(l.lpPoints[k]);
            // The pointer serves only as a flag: any non-null value selects single LineTo calls.
            PathOfLine(hdc, pts.data(), l.lpTypes, l.nPoints, l.bClosed != 0, lineByLine != nullptr);
        }
    EndPath(hdc);
}
