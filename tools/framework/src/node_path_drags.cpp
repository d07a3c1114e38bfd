// The two drags that change a path's geometry: one node or control point,
// and a segment pulled by a point on it. The new points live in the drag
// state until the end operation stores them.
#include "ktools/node_path.h"

#include "kmf/geometry/bezier_edit.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/guids.h"
#include "ktools/frame_geometry.h"
#include "ktools/node_list.h"

#include <cstdlib>
#include <cstring>

namespace {

POINT Offset(POINT p, LONG dx, LONG dy)
{
    return POINT{p.x + dx, p.y + dy};
}

// The test is a square, not a circle, and its edge counts as inside: with n = 5 an offset of (5,
// 5) passes although the distance is about 7. DragPoint uses it to decide whether a dragged end is
// near enough to the path's other end.
bool DragWithin(POINT a, POINT b, LONG n)
{
    return std::labs(static_cast<long>(a.x) - b.x) <= n && std::labs(static_cast<long>(a.y) - b.y) <= n;
}

int DragPage(IMorView* view)
{
    // Without a view the page is 0, so snapping still gets a page number. The result of
    // GetCurrentPage is not looked at, hence the value set beforehand.
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    return page;
}

// Items 109 and 110 of the document command bar, 111 the angle when given;
// items 31 and 32 of the view's command bar.
void ReportDrag(IMorUIManager* ui, IMorView* view, POINT at, POINT from, const float* angle, POINT viewStart,
                POINT viewPoint)
{
    int bar = -1;
    if (ui && ui->FindGroup(GUID_DocumentSettingsGroup, &bar) == S_OK && bar >= 0) {
        // Both points are handed over by address and live in this stack frame, so the pointers are
        // good only until ExecuteItem returns.
        POINT offset{at.x - from.x, at.y - from.y};
        ui->ExecuteItem(bar, 109, reinterpret_cast<LONG_PTR>(&at), 1);
        ui->ExecuteItem(bar, 110, reinterpret_cast<LONG_PTR>(&offset), 1);
        if (angle) {
            // The angle travels as its raw float bits, not as a converted number: 90.0f goes out
            // as 0x42B40000. The receiver has to copy the bits back into a float.
            DWORD bits = 0;
            std::memcpy(&bits, angle, sizeof bits);
            ui->ExecuteItem(bar, 111, static_cast<LONG_PTR>(bits), 1);
        }
    }
    if (!view) return;
    IMorUIManager* viewUI = nullptr;
    // From here on viewUI is held and must reach the Release at the end, so a missing group only
    // skips the two items instead of returning.
    if (FAILED(view->GetViewUIManager(&viewUI, FALSE)) || !viewUI) return;
    int row = -1;
    if (viewUI->FindGroup(GUID_ViewCommandGroup, &row) == S_OK && row >= 0) {
        viewUI->ExecuteItem(row, 31, reinterpret_cast<LONG_PTR>(&viewStart), 1);
        viewUI->ExecuteItem(row, 32, reinterpret_cast<LONG_PTR>(&viewPoint), 1);
    }
    viewUI->Release();
}

} // namespace

// ---- point drag ---------------------------------------------------------------------------------

void CNodePath::BeginPointDrag(dsDListNode* segmentNode, int part, BOOL joinEnabled, dsDList* pathList, int pathCount)
{
    MarkRecordsOut();
    // The member is set before the null test, so a null result also drops an earlier drag:
    // DragPoint, EndPointDrag and the preview return at once while m_pDragSeg is null.
    m_pDragSeg = NodeSegment(segmentNode);
    if (!m_pDragSeg) return;
    m_nDragPart = part;
    m_bFirstPreview = TRUE;
    // Only the pointer is kept. DragPoint searches this list again on later moves, so it has to
    // outlive the drag.
    m_pPathList = pathList;
    m_bJoinFound = FALSE;
    m_pJoinPath = nullptr;
    m_pJoinListNode = nullptr;
    m_pJoinSegment = nullptr;
    // Only the neighbour at the affected node is looked up: the one before for the start or first
    // control point, the one after for the second control point or end. The other pointer stays
    // null, which says nothing about whether such a segment exists.
    m_pDragPrev = part <= NODEPART_CONTROL1 ? NodeSegment(PrevNode(segmentNode)) : nullptr;
    m_pDragNext = part >= NODEPART_CONTROL2 ? NodeSegment(NextNode(segmentNode)) : nullptr;
    const bool node = part == NODEPART_START || part == NODEPART_END;
    // This means something only for the two nodes. For a control point it may come out true as
    // well, and the node test in the next statement masks it.
    const bool endNode = part == NODEPART_START ? !m_pDragPrev : !m_pDragNext;
    m_bJoinCandidate = !m_bClosed && node && joinEnabled && endNode;
    // Closing needs something to enclose: two segments or more, or a single curve. One lone line
    // cannot close on itself.
    m_bCanClose = m_bJoinCandidate && (m_nSegments >= 2 || m_pDragSeg->nKind == NODESEG_CURVE);
    // This comes after m_bCanClose on purpose. With pathCount 1 there is no other path to join,
    // yet the path may still close on itself.
    m_bJoinCandidate = m_bJoinCandidate && pathCount > 1;
    if (m_bCanClose) m_ptOtherEnd = part == NODEPART_START ? GetLastPoint() : GetFirstPoint();
    const POINT parts[4] = {m_pDragSeg->ptStart, m_pDragSeg->ptControl1, m_pDragSeg->ptControl2, m_pDragSeg->ptEnd};
    // The part number doubles as the index into the four points, so it must lie in 0 to 3 in the
    // order start, first control, second control, end. Starting from the stored point means that
    // an end without a move leaves that point as it was.
    m_ptDragNew = parts[part];
    // The control points on both sides of the node (or of the control
    // point's node) as they stand.
    if (part <= NODEPART_CONTROL1) {
        // With no neighbour the node itself stands in for the missing control point.
        m_ptDragControlIn = m_pDragPrev ? m_pDragPrev->ptControl2 : m_pDragSeg->ptStart;
        m_ptDragControlOut = m_pDragSeg->ptControl1;
    } else {
        m_ptDragControlIn = m_pDragSeg->ptControl2;
        m_ptDragControlOut = m_pDragNext ? m_pDragNext->ptControl1 : m_pDragSeg->ptEnd;
    }
}

// A move is worked out from the points stored in the segments, which stay untouched here, so
// successive moves do not add up. The order matters: the pointer is snapped first, then a node may
// be pulled onto the path's other end or onto another path, and only then do the control points
// shift, by the final distance.
void CNodePath::DragPoint(POINT point, IMorMapper* mapper, IMorDocument* document, IMorView* view, DWORD keyState,
                          BOOL constrain, int nodeType, IMorUIManager* ui)
{
    MarkRecordsOut();
    tagNODESEGMENT* s = m_pDragSeg;
    if (!s || !mapper || !document) return;
    // Either bit is enough: 0x10 alone and 0x11 both give true. It stops the control points beside
    // a dragged node from following it, and a dragged control point from turning its partner.
    const bool keep = (keyState & (1 | 0x10)) != 0;
    const int page = DragPage(view);
    const auto plain = [&](POINT at) {
        POINT out = at;
        // Anything but S_OK puts the raw point back, in case the call wrote to out before it gave
        // up.
        if (document->SnapPoint(mapper, page, &at, &out, nullptr, 0) != S_OK) out = at;
        return out;
    };
    const auto snapFrom = [&](POINT origin, POINT at) {
        POINT out = at;
        SnapDragPoint(origin, at, &out, constrain, document, mapper, page);
        return out;
    };
    const tagNODESEGMENT* prev = m_pDragPrev;
    const tagNODESEGMENT* next = m_pDragNext;
    POINT p = point;
    POINT old{};
    bool angleShown = false;
    POINT reference{};
    switch (m_nDragPart) {
    case NODEPART_START:
        old = s->ptStart;
        if (s->nKind == NODESEG_CURVE) {
            // A line that ends at this node is the one whose direction changes, so snapping and
            // the reported angle are taken from its far end. Between curves there is no such
            // direction, and the point is snapped without a reference.
            p = prev && prev->nKind == NODESEG_LINE ? snapFrom(prev->ptStart, point) : plain(point);
            if (prev && prev->nKind == NODESEG_LINE) angleShown = true, reference = prev->ptStart;
        } else {
            // A line with another line before it is measured from that earlier line's start;
            // otherwise its own far end serves.
            reference = (!prev || prev->nKind == NODESEG_CURVE) ? s->ptEnd : prev->ptStart;
            p = snapFrom(reference, point);
            angleShown = true;
        }
        break;
    case NODEPART_END:
        old = s->ptEnd;
        if (s->nKind == NODESEG_CURVE) {
            p = next && next->nKind == NODESEG_LINE ? snapFrom(next->ptEnd, point) : plain(point);
            if (next && next->nKind == NODESEG_LINE) angleShown = true, reference = next->ptEnd;
        } else {
            reference = s->ptStart;
            p = snapFrom(reference, point);
            angleShown = true;
        }
        break;
    case NODEPART_CONTROL1:
        old = s->ptControl1;
        reference = s->ptStart;
        angleShown = true;
        // Next to a line the control point is held on the line's direction, so that the curve
        // keeps leaving the node straight on. Node types 0 and 3 and the keep bits release it, and
        // then it snaps relative to its node like any other point.
        if (prev && prev->nKind == NODESEG_LINE && !keep && nodeType != 0 && nodeType != 3)
            ProjectPointOnLine(prev->ptStart, prev->ptEnd, point, &p);
        else
            p = snapFrom(s->ptStart, point);
        // The partner across the node is computed from the stored control point and the new p, so
        // p must be final before this call.
        if (prev && prev->nKind == NODESEG_CURVE && !keep)
            m_ptDragControlIn = GetOppositeControlPoint(nodeType, prev->ptControl2, s->ptStart, p);
        break;
    case NODEPART_CONTROL2:
        old = s->ptControl2;
        reference = s->ptEnd;
        angleShown = true;
        if (next && next->nKind == NODESEG_LINE && !keep && nodeType != 0 && nodeType != 3)
            ProjectPointOnLine(next->ptStart, next->ptEnd, point, &p);
        else
            p = snapFrom(s->ptEnd, point);
        if (next && next->nKind == NODESEG_CURVE && !keep)
            m_ptDragControlOut = GetOppositeControlPoint(nodeType, next->ptControl1, s->ptEnd, p);
        break;
    default: return;
    }
    if (m_nDragPart == NODEPART_START || m_nDragPart == NODEPART_END) {
        // The reach is five pixels turned into document units, so it feels the same at any zoom.
        // If one pixel covers 20 units, reach is 100.
        const LONG pixels = 5;
        LONG reach = 0;
        mapper->MapLengths(&pixels, &reach, 1, MAPF_INVERSE | MAPF_LENGTHS);
        // The flag is cleared on each move, so that pulling the node away from a target again
        // gives up the join.
        m_bJoinFound = FALSE;
        // The exact coordinates are taken over, not merely near ones, because EndPointDrag closes
        // the path only when both points are equal.
        if (m_bCanClose && DragWithin(p, m_ptOtherEnd, reach)) p = m_ptOtherEnd;
        POINT target{};
        // This runs after the closing test and overwrites its point, so another path within reach
        // wins over the path's own other end.
        if (m_bJoinCandidate && FindJoinTarget(p, reach, m_pPathList, &m_pJoinListNode, &m_pJoinPath, &m_pJoinSegment,
                                               &target, &m_bJoinAtStart)) {
            p = target;
            m_bJoinFound = TRUE;
        }
        // The control points beside the node go with it.
        const LONG dx = p.x - old.x, dy = p.y - old.y;
        if (m_nDragPart == NODEPART_START) {
            m_ptDragControlOut = keep || s->nKind != NODESEG_CURVE ? s->ptControl1 : Offset(s->ptControl1, dx, dy);
            if (prev)
                m_ptDragControlIn =
                    keep || prev->nKind != NODESEG_CURVE ? prev->ptControl2 : Offset(prev->ptControl2, dx, dy);
        } else {
            m_ptDragControlIn = keep || s->nKind != NODESEG_CURVE ? s->ptControl2 : Offset(s->ptControl2, dx, dy);
            if (next)
                m_ptDragControlOut =
                    keep || next->nKind != NODESEG_CURVE ? next->ptControl1 : Offset(next->ptControl1, dx, dy);
        }
    }
    m_ptDragNew = p;
    const float angle = static_cast<float>(GetAngleDegrees(p, reference));
    ReportDrag(ui, view, p, old, angleShown ? &angle : nullptr, p, old);
}

// Stores the result of the last DragPoint, then joins or closes the path if the node was dropped
// on a target. The points go in first, since both of those steps work on the path as it will stay.
void CNodePath::EndPointDrag(CNodeList* nodeList)
{
    MarkRecordsOut();
    tagNODESEGMENT* s = m_pDragSeg;
    if (!s) return;
    tagNODESEGMENT* prev = m_pDragPrev;
    tagNODESEGMENT* next = m_pDragNext;
    const POINT p = m_ptDragNew;
    switch (m_nDragPart) {
    case NODEPART_START:
        s->ptStart = p;
        if (s->nKind == NODESEG_CURVE) s->ptControl1 = m_ptDragControlOut;
        // Neighbouring segments each hold their own copy of the shared node, so both must be
        // written or the path would come apart there.
        if (prev) {
            prev->ptEnd = p;
            if (prev->nKind == NODESEG_CURVE) prev->ptControl2 = m_ptDragControlIn;
        }
        break;
    case NODEPART_END:
        s->ptEnd = p;
        if (s->nKind == NODESEG_CURVE) s->ptControl2 = m_ptDragControlIn;
        if (next) {
            next->ptStart = p;
            if (next->nKind == NODESEG_CURVE) next->ptControl1 = m_ptDragControlOut;
        }
        break;
    case NODEPART_CONTROL1:
        s->ptControl1 = p;
        if (prev && prev->nKind == NODESEG_CURVE) prev->ptControl2 = m_ptDragControlIn;
        break;
    case NODEPART_CONTROL2:
        s->ptControl2 = p;
        if (next && next->nKind == NODESEG_CURVE) next->ptControl1 = m_ptDragControlOut;
        break;
    default: break;
    }
    const bool node = m_nDragPart == NODEPART_START || m_nDragPart == NODEPART_END;
    if (node && m_bJoinFound && m_pJoinPath && nodeList) {
        const bool atEnd = m_nDragPart == NODEPART_END;
        // The other path is handed to JoinPath while it is still in the list; its list node is
        // removed only afterwards. A join is also tested before closing, so one drop never does
        // both.
        JoinPath(atEnd ? FALSE : TRUE, m_bJoinAtStart, *m_pJoinPath);
        nodeList->RemovePath(m_pJoinListNode);
        if (atEnd) {
            // The dragged node now lies inside the path: its pair of flags.
            dsDListNode* n = dsDListFirst(m_pSegments, nullptr);
            while (n && NodeSegment(n) != s) n = dsDListNext(n, nullptr);
            if (n && s->bFlags[NODEPART_END]) {
                s->bFlags[NODEPART_END] = 0;
                SelectPart(s, n, NODEPART_END);
            }
        }
        UpdateSelection();
    } else if (node && m_bCanClose && p.x == m_ptOtherEnd.x && p.y == m_ptOtherEnd.y) {
        // Equality is enough here because DragPoint copied m_ptOtherEnd into the point when it
        // came within reach. It also means that the first start and the last end already coincide,
        // and no coordinate has to be changed.
        m_bClosed = TRUE;
        // In a closed path the last end and the first start are one node, so its selection is set
        // again through SelectPart, after m_bClosed has changed.
        if (m_nDragPart == NODEPART_END && s->bFlags[NODEPART_END]) {
            dsDListNode* last = dsDListLast(m_pSegments, nullptr);
            s->bFlags[NODEPART_END] = 0;
            SelectPart(s, last, NODEPART_END);
        }
        UpdateSelection();
    }
    // With the segment cleared, a second call or a late preview does nothing.
    m_pDragSeg = nullptr;
    m_pJoinPath = nullptr;
    m_bJoinFound = FALSE;
}

// ---- segment drag -------------------------------------------------------------------------------

void CNodePath::BeginSegmentDrag(int hitKind, BOOL convertLine, POINT point, dsDListNode* segmentNode, float t)
{
    MarkRecordsOut();
    tagNODESEGMENT* s = NodeSegment(segmentNode);
    m_pSegDrag = s;
    m_pSegDragNode = segmentNode;
    if (!s) return;
    // The conversion is written to the stored segment at once, unlike the points of the drag,
    // because DragSegment and the preview branch on nKind. The new control points start out
    // unselected.
    if (convertLine && s->nKind == NODESEG_LINE) {
        s->nKind = NODESEG_CURVE;
        GetLineControlPoints(s->ptStart, &s->ptControl1, &s->ptControl2, s->ptEnd);
        s->bFlags[NODEPART_CONTROL1] = s->bFlags[NODEPART_CONTROL2] = 0;
        m_nSegMode = 2;
        float found = 0.5f; // the middle when the point misses the new curve
        IsOnBezier(s->ptStart, s->ptControl1, s->ptControl2, s->ptEnd, point, 1, &found, nullptr);
        // The caller's t belonged to the line. The parameter is looked up again on the new curve,
        // so that the pull acts at the point that was pressed.
        t = found;
    } else {
        m_nSegMode = hitKind;
    }
    m_fSegT = t;
    m_ptSegPress = m_ptSegCurrent = point;
    // The preview can run before the first move, and it then shows the segment where it stands.
    m_ptSegNew[0] = s->ptStart;
    m_ptSegNew[1] = s->ptControl1;
    m_ptSegNew[2] = s->ptControl2;
    m_ptSegNew[3] = s->ptEnd;
    m_pSegPrev = NodeSegment(PrevNode(segmentNode));
    m_pSegNext = NodeSegment(NextNode(segmentNode));
    // A node type is worked out only where two curves meet; elsewhere it stays 0. DragSegment
    // needs it to turn the neighbour's control point in keeping with the node.
    m_nStartType = m_nEndType = 0;
    if (m_pSegPrev && m_pSegPrev->nKind == NODESEG_CURVE) {
        m_ptPrevControl = m_pSegPrev->ptControl2;
        if (s->nKind == NODESEG_CURVE)
            m_nStartType = ClassifyNodeType(m_pSegPrev->ptControl2, s->ptStart, s->ptControl1);
    }
    if (m_pSegNext && m_pSegNext->nKind == NODESEG_CURVE) {
        m_ptNextControl = m_pSegNext->ptControl1;
        if (s->nKind == NODESEG_CURVE) m_nEndType = ClassifyNodeType(s->ptControl2, s->ptEnd, m_pSegNext->ptControl1);
    }
}

void CNodePath::DragSegment(POINT point, IMorMapper* mapper, IMorDocument* document, IMorView* view, DWORD keyState,
                            IMorUIManager* ui)
{
    MarkRecordsOut();
    tagNODESEGMENT* s = m_pSegDrag;
    if (!s || !mapper || !document) return;
    const bool keep = (keyState & (1 | 0x10)) != 0;
    POINT current = point;
    if (document->SnapPoint(mapper, DragPage(view), &point, &current, nullptr, 0) != S_OK) current = point;
    m_ptSegCurrent = current;
    // The distance counts from the press, not from the previous move, and is applied to the stored
    // points. A press at (200, 200) and a pointer at (210, 195) give (10, -5) however many moves
    // lay between.
    const LONG dx = current.x - m_ptSegPress.x, dy = current.y - m_ptSegPress.y;
    ReportDrag(ui, view, current, m_ptSegPress, nullptr, m_ptSegPress, current);
    // In a closed path of one curve the neighbour is the segment itself. It is left out, since its
    // control points are already moved as the segment's own.
    const bool prevCurve = m_pSegPrev && m_pSegPrev != s && m_pSegPrev->nKind == NODESEG_CURVE;
    const bool nextCurve = m_pSegNext && m_pSegNext != s && m_pSegNext->nKind == NODESEG_CURVE;
    if (s->nKind == NODESEG_LINE) {
        // A line moves as a whole and takes both nodes along, so the control points beyond those
        // nodes shift by the same distance unless a keep bit is set.
        m_ptSegNew[0] = Offset(s->ptStart, dx, dy);
        m_ptSegNew[3] = Offset(s->ptEnd, dx, dy);
        if (prevCurve) m_ptPrevControl = keep ? m_pSegPrev->ptControl2 : Offset(m_pSegPrev->ptControl2, dx, dy);
        if (nextCurve) m_ptNextControl = keep ? m_pSegNext->ptControl1 : Offset(m_pSegNext->ptControl1, dx, dy);
        return;
    }
    // DragBezier works on copies, so the stored curve remains the base for the next move. The two
    // ends stay fixed and only the control points bend the curve.
    POINT c1 = s->ptControl1, c2 = s->ptControl2;
    DragBezier(c1, c2, m_fSegT, POINT{dx, dy});
    m_ptSegNew[1] = c1;
    m_ptSegNew[2] = c2;
    if (prevCurve)
        m_ptPrevControl = keep ? m_pSegPrev->ptControl2
                               : GetOppositeControlPoint(m_nStartType, m_pSegPrev->ptControl2, s->ptStart, c1);
    if (nextCurve)
        m_ptNextControl =
            keep ? m_pSegNext->ptControl1 : GetOppositeControlPoint(m_nEndType, m_pSegNext->ptControl1, s->ptEnd, c2);
}

void CNodePath::EndSegmentDrag()
{
    MarkRecordsOut();
    tagNODESEGMENT* s = m_pSegDrag;
    if (!s) return;
    const bool prevOther = m_pSegPrev && m_pSegPrev != s;
    const bool nextOther = m_pSegNext && m_pSegNext != s;
    if (s->nKind == NODESEG_LINE) {
        // The ends are stored before the neighbours are touched, because those copy them from s to
        // keep the shared nodes equal. If both neighbours are the same segment, it receives both
        // ends.
        s->ptStart = m_ptSegNew[0];
        s->ptEnd = m_ptSegNew[3];
        if (prevOther) {
            m_pSegPrev->ptEnd = s->ptStart;
            if (m_pSegPrev->nKind == NODESEG_CURVE) m_pSegPrev->ptControl2 = m_ptPrevControl;
        }
        if (nextOther) {
            m_pSegNext->ptStart = s->ptEnd;
            if (m_pSegNext->nKind == NODESEG_CURVE) m_pSegNext->ptControl1 = m_ptNextControl;
        }
    } else {
        // The nodes of a curve did not move, so only control points are stored, here and in the
        // neighbouring curves.
        s->ptControl1 = m_ptSegNew[1];
        s->ptControl2 = m_ptSegNew[2];
        if (prevOther && m_pSegPrev->nKind == NODESEG_CURVE) m_pSegPrev->ptControl2 = m_ptPrevControl;
        if (nextOther && m_pSegNext->nKind == NODESEG_CURVE) m_pSegNext->ptControl1 = m_ptNextControl;
    }
    SelectPart(s, m_pSegDragNode, NODEPART_START);
    UpdateSelection();
    m_pSegDrag = nullptr;
}
