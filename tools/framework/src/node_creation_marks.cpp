// The marks of paths being drawn by the curve creation tool, and the segment
// drag's preview. All on a DC in R2_NOTXORPEN: drawing the same marks twice
// removes them, so each drawing is a pure function of the path's state.
#include "ktools/node_list.h"
#include "ktools/node_path.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"

namespace {

POINT CreationPixel(IMorMapper* mapper, POINT p)
{
    POINT out{};
    mapper->MapPoints(&p, &out, 1, nullptr, nullptr, 0);
    return out;
}

// A line from the first to the last point, or the Bezier polyline.
void CreationSegment(HDC dc, IMorMapper* mapper, int kind, const POINT (&d)[4])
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

void CNodePath::DrawCreationMarks(IMorView*, IMorMapper* mapper, HDC dc, HPEN pen, BOOL noMirror, BOOL isCurrent)
{
    if (!mapper || !dc) return;
    const tagNODESEGMENT* last = nullptr;
    for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
        const tagNODESEGMENT* s = NodeSegment(n);
        DrawHandle(dc, CreationPixel(mapper, s->ptStart), last ? HANDLE_SQUARE5 : HANDLE_SQUARE7);
        last = s;
    }
    if (!last) return;
    const POINT end = CreationPixel(mapper, last->ptEnd);
    if (!isCurrent || last->nKind != NODESEG_CURVE) {
        DrawHandle(dc, end, HANDLE_SQUARE7);
        return;
    }
    const POINT control = CreationPixel(mapper, last->ptControl2);
    if (noMirror)
        DrawControlLine(dc, end, control, pen, TRUE, FALSE);
    else
        DrawMirroredControlLine(dc, end, control, pen, FALSE);
}

void CNodePath::DrawSegmentDragPreview(IMorView*, HDC dc, IMorMapper* mapper, HPEN pen)
{
    const tagNODESEGMENT* s = m_pSegDrag;
    if (!s || !mapper || !dc) return;
    const POINT(&d)[4] = m_ptSegNew;
    CreationSegment(dc, mapper, s->nKind, d);
    if (s->nKind == NODESEG_CURVE) {
        DrawControlLine(dc, CreationPixel(mapper, d[0]), CreationPixel(mapper, d[1]), pen, FALSE, FALSE);
        DrawControlLine(dc, CreationPixel(mapper, d[3]), CreationPixel(mapper, d[2]), pen, FALSE, FALSE);
    } else {
        DrawHandle(dc, CreationPixel(mapper, d[0]), HANDLE_SQUARE7);
        DrawHandle(dc, CreationPixel(mapper, d[3]), HANDLE_SQUARE7);
    }
    DrawHandle(dc, CreationPixel(mapper, m_ptSegCurrent), HANDLE_SQUARE7_FILLED);

    // The neighbours with their moved ends and companion control points. In a
    // closed path of two segments both neighbours are one segment: drawn once
    // with both ends changed, else the XOR would take it away again.
    const tagNODESEGMENT* prev = m_pSegPrev != s ? m_pSegPrev : nullptr;
    const tagNODESEGMENT* next = m_pSegNext != s ? m_pSegNext : nullptr;
    if (prev && prev == next) {
        const POINT both[4] = {d[3], prev->nKind == NODESEG_CURVE ? m_ptNextControl : prev->ptControl1,
                               prev->nKind == NODESEG_CURVE ? m_ptPrevControl : prev->ptControl2, d[0]};
        CreationSegment(dc, mapper, prev->nKind, both);
        return;
    }
    if (prev) {
        const POINT p[4] = {prev->ptStart, prev->ptControl1,
                            prev->nKind == NODESEG_CURVE ? m_ptPrevControl : prev->ptControl2, d[0]};
        CreationSegment(dc, mapper, prev->nKind, p);
    }
    if (next) {
        const POINT q[4] = {d[3], next->nKind == NODESEG_CURVE ? m_ptNextControl : next->ptControl1, next->ptControl2,
                            next->ptEnd};
        CreationSegment(dc, mapper, next->nKind, q);
    }
}

void CNodeList::DrawOutlines(IMorView*, IMorMapper* mapper, HDC dc, BOOL noMirror)
{
    if (!mapper || !dc) return;
    HPEN pen = CreatePen(PS_DOT, 0, 0xFF0000);
    for (dsDListNode* n = dsDListFirst(m_pPaths, nullptr); n; n = dsDListNext(n, nullptr)) {
        CNodePath* path = PathOf(n);
        if (path) path->DrawCreationMarks(nullptr, mapper, dc, pen, noMirror, path == m_pCurrentPath);
    }
    if (pen) DeleteObject(pen);
}
