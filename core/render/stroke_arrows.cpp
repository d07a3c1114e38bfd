// Arrow heads at the ends of open lines, and the polyline length and the
// closed/open split they need.
#include <cmath>
#include <new>
#include <utility>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/geometry/poly_flatten.h"
#include "stroker_internal.h"

// Measures polylines, sorts the lines of a path into closed and open ones, and draws arrow heads
// at both ends of open lines. DrawArrowHeads picks the end points and directions; for each,
// DrawHead makes a placed copy of the head, splits it, fills the closed part and strokes the open
// part through ParaLine. The Call carries the target: a device context to draw on, or else a
// bounding box to enlarge.
float GetFPolylineLength(const tagFPOINT* points, int count)
{
    if (!points || count < 2) return 0;
    double sum = 0;
    for (int i = 1; i < count; ++i)
        sum += std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y);
    return static_cast<float>(sum);
}

// Reorders the caller's array in place, closed lines first, and does not keep the order within a
// group. Both results point into that array and own nothing, so they must not be freed separately.
// Either output may be null; an empty group comes back as null with 0 lines.
void SplitClosedAndOpenLines(tagFMEGAPPLINE* lines, tagFMEGAPPLINE* closedPart, tagFMEGAPPLINE* openPart)
{
    tagFMEGAPPLINE closed{nullptr, 0}, open{nullptr, 0};
    if (lines && lines->lpLines && lines->nLines > 0) {
        tagFMEGAPLINE* l = lines->lpLines;
        const int n = lines->nLines;
        int a = 0;
        for (int k = 0; k < n; ++k) a += l[k].bClosed ? 1 : 0;
        if (a < n) {
            int j = 0, i = n - 1;
            while (j < n && l[j].bClosed) ++j;
            while (i >= 0 && !l[i].bClosed) --i;
            // For open, closed, open, closed, a is 2: j stops at 0, i at 3, and one swap gives
            // closed, closed, open, open. Then j is 2 and i is 1, which ends the loop.
            while (j < i) {
                std::swap(l[j], l[i]);
                while (j < n && l[j].bClosed) ++j;
                while (i >= 0 && !l[i].bClosed) --i;
            }
        }
        if (a > 0) closed = tagFMEGAPPLINE{l, a};
        if (a < n) open = tagFMEGAPPLINE{l + a, n - a};
    }
    if (closedPart) *closedPart = closed;
    if (openPart) *openPart = open;
}

namespace kmf::stroke {

namespace {

// A copy of the head with every point placed by place; null without memory.
template <class Place>
bool PlacedCopy(const tagFMEGAPPLINE& head, tagFMEGAPPLINE& out, Place place)
{
    out = tagFMEGAPPLINE{nullptr, 0};
    if (!head.lpLines || head.nLines <= 0) return false;
    // The trailing () zeroes the lines, so those not yet reached hold null pointers if Delete(out)
    // runs after a failure halfway.
    out.lpLines = new (std::nothrow) tagFMEGAPLINE[static_cast<size_t>(head.nLines)]();
    if (!out.lpLines) return false;
    out.nLines = head.nLines;
    for (int i = 0; i < head.nLines; ++i) {
        const tagFMEGAPLINE& s = head.lpLines[i];
        tagFMEGAPLINE& d = out.lpLines[i];
        const int n = s.lpPoints && s.nPoints > 0 ? s.nPoints : 0;
        d.bClosed = s.bClosed;
        d.lpPoints = new (std::nothrow) tagFPOINT[static_cast<size_t>(n) + 1];
        d.lpTypes = new (std::nothrow) INT[static_cast<size_t>(n) + 1];
        if (!d.lpPoints || !d.lpTypes) {
            Delete(out);
            return false;
        }
        d.nPoints = n;
        for (int k = 0; k < n; ++k) {
            d.lpPoints[k] = place(s.lpPoints[k]);
            d.lpTypes[k] = s.lpTypes ? s.lpTypes[k] : 1;
        }
    }
    return true;
}

// The unit direction from a to b; +x for equal points.
tagFPOINT Direction(const tagFPOINT& a, const tagFPOINT& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double l = std::hypot(dx, dy);
    if (l == 0) return tagFPOINT{1, 0};
    return tagFPOINT{static_cast<float>(dx / l), static_cast<float>(dy / l)};
}

void DrawHead(Call& c, tagPenStylePack& headPack, const tagFMEGAPPLINE& head, tagFPOINT at, tagFPOINT d, float scale,
              bool mirrored)
{
    const tagFPOINT n{-d.y, d.x};
    // Direction d points into the line at its start but out of it at its end. Negating x for the
    // end makes the head's +x run into the line at both.
    const float sx = mirrored ? -1.0f : 1.0f;
    tagFMEGAPPLINE copy;
    const bool made = PlacedCopy(head, copy, [&](const tagFPOINT& a) {
        // With at (100,50), d (0,1) and scale 2, n is (-1,0), and head point (3,1) lands on
        // (98,56), or on (98,44) when mirrored.
        const float ax = sx * a.x, ay = a.y;
        return tagFPOINT{at.x + scale * (ax * d.x + ay * n.x), at.y + scale * (ax * d.y + ay * n.y)};
    });
    if (!made) return; // no memory: the head is left out
    tagFMEGAPPLINE closed, open;
    SplitClosedAndOpenLines(&copy, &closed, &open);
    if (closed.nLines > 0) {
        if (c.dc) {
            FMegaPPLineToHDC(c.dc, &closed, 0, 0);
        } else {
            FPPOLY flat = FMegaPPLineToFPPOLY(&closed);
            for (int i = 0; i < flat.nPolys; ++i)
                for (int k = 0; k < flat.lpCounts[i]; ++k) c.AddPoint(kmf::geom::RoundPoint(flat.lppPoints[i][k]));
            Delete(flat);
        }
    }
    if (open.nLines > 0) {
        FPPOLY flat = FMegaPPLineToFPPOLY(&open);
        // When measuring, ParaLine expects the bounds rectangle in its mapper argument and casts
        // it back. The pack has no heads, so this nested call goes no deeper.
        ParaLine(c.dc, &headPack, c.transform, flat, &open, c.dc ? c.mapper : reinterpret_cast<IMorMapper*>(c.bounds));
        Delete(flat);
    }
    Delete(copy);
}

} // namespace

void DrawArrowHeads(Call& c)
{
    tagPenStylePack* pack = c.pack;
    HBRUSH brush = nullptr;
    HGDIOBJ oldBrush = nullptr, oldPen = nullptr;
    if (c.dc) {
        brush = CreateSolidBrush(c.colour);
        oldBrush = SelectObject(c.dc, brush);
        oldPen = SelectObject(c.dc, GetStockObject(NULL_PEN));
    }
    // A width of 0 would shrink the head to a single point, so the dash unit sizes it instead.
    const float scale = c.w != 0 ? c.w : c.u;
    // The open parts of heads are stroked solid, without heads of their own.
    tagPenStylePack headPack{c.pen, nullptr, 0, nullptr, 0, pack->nWidth};
    // headPack shares the caller's pen record, so the pattern is overwritten there and has to be
    // put back after the last head.
    const DWORD saved[2] = {c.pen->dwPattern[0], c.pen->dwPattern[1]};
    c.pen->dwPattern[0] = c.pen->dwPattern[1] = kSolidPatternWord;

    const tagFMEGAPPLINE* source = c.source;
    for (int pass = 0; pass < 2; ++pass) {
        const tagFMEGAPPLINE* head = pass == 0 ? pack->lpStartArrow : pack->lpEndArrow;
        if (!head) continue;
        for (int i = 0; i < source->nLines; ++i) {
            const tagFMEGAPLINE& l = source->lpLines[i];
            if (l.bClosed || !l.lpPoints || l.nPoints <= 0) continue;
            const int n = l.nPoints;
            if (pass == 0) {
                const tagFPOINT p0 = l.lpPoints[0];
                DrawHead(c, headPack, *head, p0, n > 1 ? Direction(p0, l.lpPoints[1]) : tagFPOINT{1, 0}, scale, false);
            } else {
                const tagFPOINT pn = l.lpPoints[n - 1];
                DrawHead(c, headPack, *head, pn, n > 1 ? Direction(l.lpPoints[n - 2], pn) : tagFPOINT{1, 0}, scale,
                         true);
            }
        }
    }

    c.pen->dwPattern[0] = saved[0];
    c.pen->dwPattern[1] = saved[1];
    if (c.dc) {
        // The old objects go back first, because GDI objects must not be deleted while selected.
        SelectObject(c.dc, oldPen);
        SelectObject(c.dc, oldBrush);
        DeleteObject(brush);
    }
}

} // namespace kmf::stroke
