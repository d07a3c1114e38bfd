// A path's editing marks on the view's DC. The DC inverts (R2_NOTXORPEN), so
// each mark drawn an even number of times is gone: an update draws exactly
// the marks that differ from the saved state, and the picture equals a full
// drawing of the present state.
#include "ktools/node_path.h"

#include "kmf/runtime/library.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"

namespace {

void MapSegment(const tagNODESEGMENT& s, IMorMapper* mapper, POINT out[4])
{
    // All four points are mapped for a line too, so that an index into the result means the same
    // part for either kind of segment.
    const POINT in[4] = {s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd};
    mapper->MapPoints(in, out, 4, nullptr, nullptr, 0);
}

// A COLORREF holds blue, green and red from the high byte down, so the middle byte alone makes
// pure green.
constexpr COLORREF kActiveColour = 0x00FF00;

} // namespace

// Takes the state that UpdateNodeMarks compares against. It has to run while the marks on screen
// still match the flags, before the selection changes; otherwise the update would toggle the wrong
// marks.
void CNodePath::SaveMarkState()
{
    MarkRecordsOut();
    for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(n);
        for (int k = 0; k < 4; ++k) s.bSavedFlags[k] = s.bFlags[k];
        s.bSavedActive = s.bActive;
    }
    // The two counts are saved along with the flags because control lines and active segments show
    // only under a condition on the whole list, which can change while this path's flags stay the
    // same.
    m_nSavedSelected = m_nSelected;
    m_nSavedListSelected = m_nListSelected;
}

// Drawing and updating both take the handle from here, so a mark is removed with the same shape
// that put it there. The choice reads the present m_bClosed, which must therefore be the same at
// both times for the two drawings to cancel.
int CNodePath::StartHandle(dsDListNode* node, bool selected) const
{
    // The first node of an open path is marked in orange.
    if (!m_bClosed && node == dsDListFirst(m_pSegments, nullptr))
        return selected ? HANDLE_ORANGE7_FILLED : HANDLE_ORANGE7;
    return selected ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE7;
}

void CNodePath::DrawActive(IMorMapper* mapper, HDC dc, const tagNODESEGMENT& s, const POINT v[4]) const
{
    HPEN green = CreatePen(PS_SOLID, 3, kActiveColour);
    // Without a pen nothing has been selected yet, so there is nothing to undo.
    if (!green) return;
    HGDIOBJ old = SelectObject(dc, green);
    if (s.nKind == NODESEG_CURVE) {
        const POINT in[4] = {s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd};
        tagFPOINT f[4];
        // The curve is drawn from unrounded points where the mapper can supply them; the whole
        // pixels in v serve only if that fails.
        if (SUCCEEDED(mapper->MapPointsF(in, f, 4, nullptr, nullptr, 0)))
            DrawBezierPolylineF(dc, f[0], f[1], f[2], f[3]);
        else
            DrawBezierPolyline(dc, v[0], v[1], v[2], v[3]);
    } else {
        MoveToEx(dc, v[0].x, v[0].y, nullptr);
        LineTo(dc, v[3].x, v[3].y);
    }
    // The old pen goes back first, since GDI does not delete a pen properly while it is selected
    // into a DC.
    SelectObject(dc, old);
    DeleteObject(green);
}

void CNodePath::DrawNodeMarks(IMorView* view, IMorMapper* mapper, HDC dc, HPEN pen)
{
    MarkRecordsOut();
    if (!mapper || !dc) return;
    // Node handles are drawn in any case. Control lines and the active segment appear only when
    // this holds.
    const bool controls = HoldsTheListsSelection();
    for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(n);
        POINT v[4];
        MapSegment(s, mapper, v);
        DrawHandle(dc, v[0], StartHandle(n, s.bFlags[NODEPART_START] != 0));
        if (!controls) continue;
        if (s.nKind == NODESEG_CURVE) {
            // k = 0 is the first control point with its line from the start, k = 1 the second with
            // its line from the end. The same numbering is used for pErased.
            for (int k = 0; k < 2; ++k) {
                if (!s.bFlags[NODEPART_CONTROL1 + k]) continue;
                // A drag preview already took this line away in this view.
                if (s.pErased[k] && view && KmfCompareCOMObject(s.pErased[k], view)) {
                    // The skip is good for one drawing only: the entry is cleared here, and the
                    // next drawing shows the line again. An entry that belongs to another view is
                    // left alone and the line is drawn.
                    s.pErased[k] = nullptr;
                    continue;
                }
                DrawControlLine(dc, k ? v[3] : v[0], v[1 + k], pen, FALSE, FALSE);
            }
        }
        if (s.bActive) DrawActive(mapper, dc, s, v);
    }
    // Each segment draws the handle at its start, so the final end of an open path is still
    // missing. In a closed path that end is the first start, and a second handle there would
    // cancel the first.
    if (!m_bClosed) {
        if (const tagNODESEGMENT* last = NodeSegment(dsDListLast(m_pSegments, nullptr))) {
            POINT v[4];
            MapSegment(*last, mapper, v);
            DrawHandle(dc, v[3], last->bFlags[NODEPART_END] ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE7);
        }
    }
}

// Toggles only what changed since SaveMarkState. Old and new marks are both placed by the present
// coordinates, so the geometry and the mapping must not have changed in between, or the old marks
// would stay on screen.
void CNodePath::UpdateNodeMarks(IMorView*, IMorMapper* mapper, HDC dc, HPEN pen)
{
    MarkRecordsOut();
    if (!mapper || !dc) return;
    // The saved counts tell whether control lines and active segments were showing at the time of
    // the save.
    const bool then = m_nSavedSelected == m_nSavedListSelected;
    const bool now = HoldsTheListsSelection();
    const tagNODESEGMENT* last = NodeSegment(dsDListLast(m_pSegments, nullptr));
    // Each mark toggles when it was visible and is not, or the reverse.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass takes away what the saved state showed, the second adds what the present
        // state shows.
        const bool removing = pass == 0;
        for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
            const tagNODESEGMENT& s = *NodeSegment(n);
            POINT v[4];
            MapSegment(s, mapper, v);
            // A node always has a handle, so a change swaps one shape for another. For a flag
            // going from 0 to 1 the first pass draws the hollow handle, which removes it, and the
            // second draws the filled one.
            if (s.bFlags[NODEPART_START] != s.bSavedFlags[NODEPART_START]) {
                const INT selected = removing ? s.bSavedFlags[NODEPART_START] : s.bFlags[NODEPART_START];
                DrawHandle(dc, v[0], StartHandle(n, selected != 0));
            }
            if (s.nKind == NODESEG_CURVE) {
                for (int k = 0; k < 2; ++k) {
                    const bool was = then && s.bSavedFlags[NODEPART_CONTROL1 + k];
                    const bool is = now && s.bFlags[NODEPART_CONTROL1 + k];
                    // A control line is either there or not, so it is drawn in just one pass. If
                    // was is true and is is false, pass 0 draws it once and pass 1 skips it; equal
                    // values draw nothing.
                    if (was != is && (removing ? was : is))
                        DrawControlLine(dc, k ? v[3] : v[0], v[1 + k], pen, FALSE, FALSE);
                }
            }
            const bool was = then && s.bSavedActive;
            const bool is = now && s.bActive;
            if (was != is && (removing ? was : is)) DrawActive(mapper, dc, s, v);
        }
        // The end of an open path has no segment starting there, so it is handled apart, with the
        // same swap of shapes.
        if (!m_bClosed && last && last->bFlags[NODEPART_END] != last->bSavedFlags[NODEPART_END]) {
            POINT v[4];
            MapSegment(*last, mapper, v);
            const INT selected = removing ? last->bSavedFlags[NODEPART_END] : last->bFlags[NODEPART_END];
            DrawHandle(dc, v[3], selected ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE7);
        }
    }
}

// ---- drag previews ------------------------------------------------------------------------------

namespace {

POINT PreviewPixel(IMorMapper* mapper, POINT p)
{
    POINT out{};
    mapper->MapPoints(&p, &out, 1, nullptr, nullptr, 0);
    return out;
}

// A segment of four document points: a line from the first to the last, or
// the Bezier polyline.
void PreviewSegment(HDC dc, IMorMapper* mapper, int kind, const POINT (&d)[4])
{
    POINT v[4];
    mapper->MapPoints(d, v, 4, nullptr, nullptr, 0);
    if (kind == NODESEG_CURVE) {
        DrawBezierPolyline(dc, v[0], v[1], v[2], v[3]);
    } else {
        MoveToEx(dc, v[0].x, v[0].y, nullptr);
        LineTo(dc, v[3].x, v[3].y);
    }
}

} // namespace

// Draws the dragged segment, its neighbour at the node and the control lines that moved. On an
// inverting DC a second call with unchanged drag state takes the picture away, so that call has to
// come before DragPoint alters the state.
void CNodePath::DrawPointDragPreview(IMorView* view, HDC dc, IMorMapper* mapper, HPEN pen)
{
    MarkRecordsOut();
    tagNODESEGMENT* s = m_pDragSeg;
    if (!s || !dc || !mapper) return;
    const bool before = m_nDragPart <= NODEPART_CONTROL1;
    tagNODESEGMENT* neighbour = before ? m_pDragPrev : m_pDragNext;
    if (m_bFirstPreview) {
        // The control lines at the node as the marks drew them go; the next
        // full drawing of the marks in this view leaves them out once.
        m_bFirstPreview = FALSE;
        if (HoldsTheListsSelection()) {
            const auto take = [&](tagNODESEGMENT* seg, int k) {
                // The neighbour may be null, and a line or an unselected control point had no
                // control line on screen. Drawing one here would add it instead of removing it.
                if (!seg || seg->nKind != NODESEG_CURVE || !seg->bFlags[NODEPART_CONTROL1 + k]) return;
                DrawControlLine(dc, PreviewPixel(mapper, k ? seg->ptEnd : seg->ptStart),
                                PreviewPixel(mapper, k ? seg->ptControl2 : seg->ptControl1), pen, FALSE, FALSE);
                // DrawNodeMarks looks for this entry and skips the line once in the same view.
                seg->pErased[k] = view;
            };
            // The control point at the node is the first one of the segment that starts there and
            // the second one of the segment that ends there, so the two segments use opposite
            // indices.
            take(s, before ? 0 : 1);
            if (neighbour != s) take(neighbour, before ? 1 : 0);
        }
    }
    // The segment and its neighbour with the drag's points.
    POINT own[4] = {s->ptStart, s->ptControl1, s->ptControl2, s->ptEnd};
    POINT other[4]{};
    if (neighbour) {
        other[0] = neighbour->ptStart, other[1] = neighbour->ptControl1;
        other[2] = neighbour->ptControl2, other[3] = neighbour->ptEnd;
    }
    switch (m_nDragPart) {
    case NODEPART_START:
        own[0] = m_ptDragNew, own[1] = m_ptDragControlOut;
        if (neighbour) other[3] = m_ptDragNew, other[2] = m_ptDragControlIn;
        break;
    case NODEPART_END:
        own[3] = m_ptDragNew, own[2] = m_ptDragControlIn;
        if (neighbour) other[0] = m_ptDragNew, other[1] = m_ptDragControlOut;
        break;
    case NODEPART_CONTROL1:
        own[1] = m_ptDragNew;
        if (neighbour) other[2] = m_ptDragControlIn;
        break;
    default:
        own[2] = m_ptDragNew;
        if (neighbour) other[1] = m_ptDragControlOut;
        break;
    }
    const bool oneCurve = neighbour == s; // a closed path of one curve
    // The one node is both start and end of this curve, so the opposite end has to follow for the
    // outline to stay closed.
    if (oneCurve) {
        if (m_nDragPart == NODEPART_START) own[3] = m_ptDragNew;
        if (m_nDragPart == NODEPART_END) own[0] = m_ptDragNew;
    }
    PreviewSegment(dc, mapper, s->nKind, own);
    const bool node = m_nDragPart == NODEPART_START || m_nDragPart == NODEPART_END;
    if (s->nKind == NODESEG_CURVE) {
        const POINT stored[4] = {s->ptStart, s->ptControl1, s->ptControl2, s->ptEnd};
        // Only control points that differ from the stored ones get a line, running from the node's
        // new place. If a keep bit left a control point where it was, no line is drawn for it
        // here.
        for (int k = 1; k <= 2; ++k)
            if (own[k].x != stored[k].x || own[k].y != stored[k].y)
                DrawControlLine(dc, PreviewPixel(mapper, k == 1 ? own[0] : own[3]), PreviewPixel(mapper, own[k]), pen,
                                FALSE, FALSE);
    }
    // A neighbour that is the segment itself is already drawn; a second outline would erase parts
    // of the first.
    if (neighbour && !oneCurve) {
        PreviewSegment(dc, mapper, neighbour->nKind, other);
        if (neighbour->nKind == NODESEG_CURVE) {
            const POINT stored[4] = {neighbour->ptStart, neighbour->ptControl1, neighbour->ptControl2,
                                     neighbour->ptEnd};
            for (int k = 1; k <= 2; ++k)
                if (other[k].x != stored[k].x || other[k].y != stored[k].y)
                    DrawControlLine(dc, PreviewPixel(mapper, k == 1 ? other[0] : other[3]),
                                    PreviewPixel(mapper, other[k]), pen, FALSE, FALSE);
        }
    }
    if (node) DrawHandle(dc, PreviewPixel(mapper, m_ptDragNew), HANDLE_SQUARE7_FILLED);
}

// Shows the selected nodes shifted by offset in document units, with nothing stored. A segment is
// drawn only if one of its nodes moves, and only once, because a second drawing would cancel it.
void CNodePath::DrawMovePreview(HDC dc, IMorMapper* mapper, POINT offset)
{
    MarkRecordsOut();
    if (!dc || !mapper) return;
    const auto moved = [&](POINT p) { return POINT{p.x + offset.x, p.y + offset.y}; };
    const auto shape = [&](const tagNODESEGMENT& s) {
        POINT d[4] = {s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd};
        // A moved node takes along the control point on its side, but only in a curve. With just
        // the start selected and an offset of (10, 0), the start and first control point move by
        // 10 and the other two points stay.
        if (s.bFlags[NODEPART_START]) d[0] = moved(d[0]), d[1] = s.nKind == NODESEG_CURVE ? moved(d[1]) : d[1];
        if (s.bFlags[NODEPART_END]) d[3] = moved(d[3]), d[2] = s.nKind == NODESEG_CURVE ? moved(d[2]) : d[2];
        PreviewSegment(dc, mapper, s.nKind, d);
    };
    dsDListNode* lastNode = dsDListLast(m_pSegments, nullptr);
    for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(n);
        if (!s.bFlags[NODEPART_START]) continue;
        shape(s);
        DrawHandle(dc, PreviewPixel(mapper, moved(s.ptStart)), HANDLE_SQUARE7_FILLED);
        // The segment before, whose own start stays, ends at the moved node.
        if (dsDListNode* p = PrevNode(n)) {
            const tagNODESEGMENT& prev = *NodeSegment(p);
            if (!prev.bFlags[NODEPART_START]) shape(prev);
        }
    }
    const tagNODESEGMENT* last = NodeSegment(lastNode);
    // The final node of an open path starts no segment, so the loop misses it. The last segment is
    // drawn here only if its start is unselected, since otherwise the loop has already done so.
    if (!m_bClosed && last && last->bFlags[NODEPART_END]) {
        DrawHandle(dc, PreviewPixel(mapper, moved(last->ptEnd)), HANDLE_SQUARE7_FILLED);
        if (!last->bFlags[NODEPART_START]) shape(*last);
    }
}

void CNodePath::DrawCreationMarks(IMorView*, IMorMapper* mapper, HDC dc, HPEN pen, BOOL noMirror, BOOL isCurrent)
{
    MarkRecordsOut();
    if (!mapper || !dc) return;
    const tagNODESEGMENT* last = nullptr;
    for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
        const tagNODESEGMENT* s = NodeSegment(n);
        // last is still null for the first segment, so the path's first node gets the larger
        // handle and the later ones the smaller.
        DrawHandle(dc, PreviewPixel(mapper, s->ptStart), last ? HANDLE_SQUARE5 : HANDLE_SQUARE7);
        last = s;
    }
    // An empty path has no end to mark.
    if (!last) return;
    const POINT end = PreviewPixel(mapper, last->ptEnd);
    // Only the current path with a curve at its end goes on to show a control line there;
    // otherwise the end gets a plain handle.
    if (!isCurrent || last->nKind != NODESEG_CURVE) {
        DrawHandle(dc, end, HANDLE_SQUARE7);
        return;
    }
    const POINT control = PreviewPixel(mapper, last->ptControl2);
    if (noMirror)
        DrawControlLine(dc, end, control, pen, TRUE, FALSE);
    else
        DrawMirroredControlLine(dc, end, control, pen, FALSE);
}

// Draws the points of the last DragSegment, or the unmoved segment if there was no move yet. As
// with the point drag, the picture is removed by the same call before the state changes.
void CNodePath::DrawSegmentDragPreview(IMorView*, HDC dc, IMorMapper* mapper, HPEN pen)
{
    MarkRecordsOut();
    const tagNODESEGMENT* s = m_pSegDrag;
    if (!s || !mapper || !dc) return;
    const POINT(&d)[4] = m_ptSegNew;
    PreviewSegment(dc, mapper, s->nKind, d);
    // A curve shows the control points that are being bent, a line the two nodes that travel with
    // it.
    if (s->nKind == NODESEG_CURVE) {
        DrawControlLine(dc, PreviewPixel(mapper, d[0]), PreviewPixel(mapper, d[1]), pen, FALSE, FALSE);
        DrawControlLine(dc, PreviewPixel(mapper, d[3]), PreviewPixel(mapper, d[2]), pen, FALSE, FALSE);
    } else {
        DrawHandle(dc, PreviewPixel(mapper, d[0]), HANDLE_SQUARE7);
        DrawHandle(dc, PreviewPixel(mapper, d[3]), HANDLE_SQUARE7);
    }
    // The filled handle sits at the snapped pointer position.
    DrawHandle(dc, PreviewPixel(mapper, m_ptSegCurrent), HANDLE_SQUARE7_FILLED);

    // The neighbours with their moved ends and companion control points. In a
    // closed path of two segments both neighbours are one segment: drawn once
    // with both ends changed, else the XOR would take it away again.
    const tagNODESEGMENT* prev = m_pSegPrev != s ? m_pSegPrev : nullptr;
    // In a closed path of one segment both neighbours are s itself and become null here, as s is
    // already drawn.
    const tagNODESEGMENT* next = m_pSegNext != s ? m_pSegNext : nullptr;
    if (prev && prev == next) {
        // The other segment runs the opposite way round the loop: it starts where the dragged one
        // ends, hence d[3] first and d[0] last.
        const POINT both[4] = {d[3], prev->nKind == NODESEG_CURVE ? m_ptNextControl : prev->ptControl1,
                               prev->nKind == NODESEG_CURVE ? m_ptPrevControl : prev->ptControl2, d[0]};
        PreviewSegment(dc, mapper, prev->nKind, both);
        return;
    }
    if (prev) {
        // Only the end that touches the dragged segment changes; the far node and its control
        // point are taken as stored. The same holds for the next segment, the other way round.
        const POINT p[4] = {prev->ptStart, prev->ptControl1,
                            prev->nKind == NODESEG_CURVE ? m_ptPrevControl : prev->ptControl2, d[0]};
        PreviewSegment(dc, mapper, prev->nKind, p);
    }
    if (next) {
        const POINT q[4] = {d[3], next->nKind == NODESEG_CURVE ? m_ptNextControl : next->ptControl1, next->ptControl2,
                            next->ptEnd};
        PreviewSegment(dc, mapper, next->nKind, q);
    }
}
