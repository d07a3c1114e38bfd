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
    const POINT in[4] = {s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd};
    mapper->MapPoints(in, out, 4, nullptr, nullptr, 0);
}

constexpr COLORREF kActiveColour = 0x00FF00;

} // namespace

void CNodePath::SaveMarkState()
{
    for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(n);
        for (int k = 0; k < 4; ++k) s.bSavedFlags[k] = s.bFlags[k];
        s.bSavedActive = s.bActive;
    }
    m_nSavedSelected = m_nSelected;
    m_nSavedListSelected = m_nListSelected;
}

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
    if (!green) return;
    HGDIOBJ old = SelectObject(dc, green);
    if (s.nKind == NODESEG_CURVE) {
        const POINT in[4] = {s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd};
        tagFPOINT f[4];
        if (SUCCEEDED(mapper->MapPointsF(in, f, 4, nullptr, nullptr, 0)))
            DrawBezierPolylineF(dc, f[0], f[1], f[2], f[3]);
        else
            DrawBezierPolyline(dc, v[0], v[1], v[2], v[3]);
    } else {
        MoveToEx(dc, v[0].x, v[0].y, nullptr);
        LineTo(dc, v[3].x, v[3].y);
    }
    SelectObject(dc, old);
    DeleteObject(green);
}

void CNodePath::DrawNodeMarks(IMorView* view, IMorMapper* mapper, HDC dc, HPEN pen)
{
    if (!mapper || !dc) return;
    const bool controls = HoldsTheListsSelection();
    for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(n);
        POINT v[4];
        MapSegment(s, mapper, v);
        DrawHandle(dc, v[0], StartHandle(n, s.bFlags[NODEPART_START] != 0));
        if (!controls) continue;
        if (s.nKind == NODESEG_CURVE) {
            for (int k = 0; k < 2; ++k) {
                if (!s.bFlags[NODEPART_CONTROL1 + k]) continue;
                // A drag preview already took this line away in this view.
                if (s.pErased[k] && view && KmfCompareCOMObject(s.pErased[k], view)) {
                    s.pErased[k] = nullptr;
                    continue;
                }
                DrawControlLine(dc, k ? v[3] : v[0], v[1 + k], pen, FALSE, FALSE);
            }
        }
        if (s.bActive) DrawActive(mapper, dc, s, v);
    }
    if (!m_bClosed) {
        if (const tagNODESEGMENT* last = NodeSegment(dsDListLast(m_pSegments, nullptr))) {
            POINT v[4];
            MapSegment(*last, mapper, v);
            DrawHandle(dc, v[3], last->bFlags[NODEPART_END] ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE7);
        }
    }
}

void CNodePath::UpdateNodeMarks(IMorView*, IMorMapper* mapper, HDC dc, HPEN pen)
{
    if (!mapper || !dc) return;
    const bool then = m_nSavedSelected == m_nSavedListSelected;
    const bool now = HoldsTheListsSelection();
    const tagNODESEGMENT* last = NodeSegment(dsDListLast(m_pSegments, nullptr));
    // Each mark toggles when it was visible and is not, or the reverse.
    for (int pass = 0; pass < 2; ++pass) {
        const bool removing = pass == 0;
        for (dsDListNode* n = dsDListFirst(m_pSegments, nullptr); n; n = dsDListNext(n, nullptr)) {
            const tagNODESEGMENT& s = *NodeSegment(n);
            POINT v[4];
            MapSegment(s, mapper, v);
            if (s.bFlags[NODEPART_START] != s.bSavedFlags[NODEPART_START]) {
                const INT selected = removing ? s.bSavedFlags[NODEPART_START] : s.bFlags[NODEPART_START];
                DrawHandle(dc, v[0], StartHandle(n, selected != 0));
            }
            if (s.nKind == NODESEG_CURVE) {
                for (int k = 0; k < 2; ++k) {
                    const bool was = then && s.bSavedFlags[NODEPART_CONTROL1 + k];
                    const bool is = now && s.bFlags[NODEPART_CONTROL1 + k];
                    if (was != is && (removing ? was : is))
                        DrawControlLine(dc, k ? v[3] : v[0], v[1 + k], pen, FALSE, FALSE);
                }
            }
            const bool was = then && s.bSavedActive;
            const bool is = now && s.bActive;
            if (was != is && (removing ? was : is)) DrawActive(mapper, dc, s, v);
        }
        if (!m_bClosed && last && last->bFlags[NODEPART_END] != last->bSavedFlags[NODEPART_END]) {
            POINT v[4];
            MapSegment(*last, mapper, v);
            const INT selected = removing ? last->bSavedFlags[NODEPART_END] : last->bFlags[NODEPART_END];
            DrawHandle(dc, v[3], selected ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE7);
        }
    }
}
