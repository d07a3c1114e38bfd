// The node list's press, drag and release: a press arms a node, segment or
// rubber-band gesture; leaving the 2-pixel threshold starts it; the release
// ends it.
#include "ktools/node_list.h"

#include "kmf/guids.h"
#include "kmf/interfaces/view.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Turns button presses, moves and releases into changes of the selection and the nodes.
// OnButtonDown tests nodes and control points first, then segments, and arms at most one gesture:
// node, segment or band. DragNodes makes an armed gesture active once the pointer leaves the
// threshold and from then on updates its preview state. The band and a move of several nodes
// change nothing in the paths until OnButtonUp. All three work on the hit fields that the press
// sets, so a press has to come before the moves and the release.
constexpr LONG kDragThreshold = 2; // pixels
constexpr DWORD kAdditiveKeys = 1 | 16;

} // namespace

// Settles the selection for a press and returns 1 if it landed on a node or a shown control point.
// Pressing something selected keeps the selection, so that several nodes can be dragged together;
// with an additive key ClickSelect toggles the node instead. A press elsewhere returns 0 and,
// without such a key, clears the selection.
int CNodeList::PressAt(POINT viewPoint, IMorMapper* mapper, DWORD keyState, POINT* outHitPoint,
                       dsDListNode** outPathNode, dsDListNode** outSegmentNode, int* outPart, int* outRedraw)
{
    *outRedraw = 0;
    *outPathNode = nullptr;
    *outSegmentNode = nullptr;
    *outPart = 0;
    if (!m_nPathCount || !mapper) return 0;
    SaveMarkState();
    const bool additive = (keyState & kAdditiveKeys) != 0;
    if (HitTestParts(viewPoint, mapper, outPathNode, outSegmentNode, outPart)) {
        CNodePath* path = PathOf(*outPathNode);
        dsDListNode* node = *outSegmentNode;
        tagNODESEGMENT* s = NodeSegment(node);
        const auto selectOnly = [&](tagNODESEGMENT* segment, dsDListNode* at, int part) {
            DeselectAllNodes(nullptr);
            path->SelectPart(segment, at, part);
            path->UpdateSelection();
            Recount();
            *outRedraw = 1;
            return 1;
        };
        // A control point stands for its node: pressed, the node is selected.
        if (*outPart == NODEPART_CONTROL1 && !s->bFlags[NODEPART_START]) return selectOnly(s, node, NODEPART_START);
        // The second control point belongs to the segment's end node, whose flag is read from the
        // start of the next segment. The last segment has no next one: its end is the first node
        // of a closed path, else a node of its own.
        if (*outPart == NODEPART_CONTROL2) {
            if (dsDListNode* next = dsDListNext(node, nullptr)) {
                if (!NodeSegment(next)->bFlags[NODEPART_START])
                    return selectOnly(NodeSegment(next), next, NODEPART_START);
            } else if (!s->bFlags[NODEPART_END]) {
                if (path->IsClosed()) {
                    DeselectAllNodes(nullptr);
                    path->SelectFirstNode(); // the last end is the first node
                    Recount();
                    *outRedraw = 1;
                    return 1;
                }
                return selectOnly(s, node, NODEPART_END);
            }
        }
        const POINT parts[4] = {s->ptStart, s->ptControl1, s->ptControl2, s->ptEnd};
        // The hit point is the part's stored position, not the pointer's, so the offset DragNodes
        // measures from it carries the node itself onto the snapped point.
        if (s->bFlags[*outPart] && !additive) {
            *outHitPoint = parts[*outPart];
            return 1; // the selection stays for a drag
        }
        if (!additive) DeselectAllNodes(nullptr);
        for (dsDListNode* n = dsDListLast(m_pPaths, nullptr); n; n = dsDListPrev(n, nullptr)) {
            if (PathOf(n)->ClickSelect(viewPoint, mapper, keyState, outHitPoint)) {
                Recount();
                UpdateSingleNodeType();
                *outRedraw = 1;
                return 1;
            }
        }
    }
    if (!additive) {
        DeselectAllNodes(nullptr);
        *outRedraw = 1;
    }
    return 0;
}

int CNodeList::OnButtonDown(IMorView* view, POINT viewPoint, DWORD keyState, int segmentMode, int* outRedraw,
                            IMorUIManager* ui)
{
    int redraw = 0;
    IMorMapper* mapper = nullptr;
    if (view) view->GetDefaultMapper(&mapper);
    m_bPressHitNode =
        PressAt(viewPoint, mapper, keyState, &m_ptHit, &m_pHitPathNode, &m_pHitSegmentNode, &m_nHitPart, &redraw);
    if (outRedraw) *outRedraw = redraw;
    m_bNodePressArmed = m_bBandArmed = m_bSegmentPressArmed = 0;
    m_pSegmentPathNode = m_pSegmentNode = nullptr;
    if (m_bPressHitNode) {
        const tagNODESEGMENT* s = NodeSegment(m_pHitSegmentNode);
        // Armed only if the part is selected after the press: an additive press that has just
        // deselected a node starts no drag.
        m_bNodePressArmed = s ? s->bFlags[m_nHitPart] : 0;
    } else if (mapper) {
        m_nSegmentHitCode =
            HitTestSegments(viewPoint, mapper, &m_pSegmentPathNode, &m_pSegmentNode, &m_ptSegmentHit, &m_fSegmentT);
        if (m_nSegmentHitCode) {
            m_bSegmentPressArmed = 1;
            m_nSegmentMode = segmentMode;
        } else {
            m_bBandArmed = 1;
            // MAPF_INVERSE turns pixels into document units, in which the band's corners are kept.
            mapper->MapPoints(&viewPoint, &m_ptBandStart, 1, nullptr, nullptr, MAPF_INVERSE);
        }
    }
    m_bNodeDragActive = m_bBandActive = m_bSegmentDragActive = 0;
    m_ptMoveOffset = POINT{0, 0};
    m_ptPress = viewPoint;
    if (mapper) mapper->Release();
    UpdateSingleNodeType();
    UpdateCommandBar(ui);
    return m_bPressHitNode;
}

// The point is in document units and is mapped to pixels, so the threshold is the same at any
// zoom. More than 2 pixels on one axis is enough: from a press at (100, 50), (102, 52) is still
// inside and (103, 50) is out. A failed mapping counts as inside.
bool CNodeList::LeftThreshold(POINT point, IMorMapper* mapper) const
{
    POINT pixel{};
    if (!mapper || FAILED(mapper->MapPoints(&point, &pixel, 1, nullptr, nullptr, 0))) return false;
    return std::labs(static_cast<long>(pixel.x) - m_ptPress.x) > kDragThreshold ||
           std::labs(static_cast<long>(pixel.y) - m_ptPress.y) > kDragThreshold;
}

void CNodeList::DragNodes(POINT point, IMorMapper* mapper, IMorDocument* document, IMorView* view, DWORD keyState,
                          BOOL constrain, int nodeType, IMorUIManager* ui)
{
    // Stays -1 without the group, and both report and the join query then leave the bar alone.
    int bar = -1;
    if (ui && (ui->FindGroup(GUID_DocumentSettingsGroup, &bar) != S_OK || bar < 0)) bar = -1;
    const auto report = [&](POINT at, POINT offset, POINT viewStart, POINT viewPoint) {
        if (bar >= 0) {
            ui->ExecuteItem(bar, 109, reinterpret_cast<LONG_PTR>(&at), 1);
            ui->ExecuteItem(bar, 110, reinterpret_cast<LONG_PTR>(&offset), 1);
        }
        IMorUIManager* viewUI = nullptr;
        if (!view || FAILED(view->GetViewUIManager(&viewUI, FALSE)) || !viewUI) return;
        int row = -1;
        if (viewUI->FindGroup(GUID_ViewCommandGroup, &row) == S_OK && row >= 0) {
            viewUI->ExecuteItem(row, 31, reinterpret_cast<LONG_PTR>(&viewStart), 1);
            viewUI->ExecuteItem(row, 32, reinterpret_cast<LONG_PTR>(&viewPoint), 1);
        }
        viewUI->Release();
    };
    // The armed flag is dropped as the gesture starts, so moving back inside the threshold doesn't
    // stop it.
    if (m_bBandArmed && LeftThreshold(point, mapper)) {
        m_bBandArmed = 0;
        m_bBandActive = 1;
    }
    if (m_bBandActive) {
        m_ptBandEnd = point;
        report(m_ptBandEnd, POINT{m_ptBandEnd.x - m_ptBandStart.x, m_ptBandEnd.y - m_ptBandStart.y}, m_ptBandStart,
               m_ptBandEnd);
        return;
    }
    CNodePath* hit = PathOf(m_pHitPathNode);
    if (m_bNodePressArmed && LeftThreshold(point, mapper)) {
        m_bNodePressArmed = 0;
        m_bNodeDragActive = 1;
        if (m_nSelectedCount == 1 && hit) {
            BOOL join = FALSE;
            DWORD state = 0;
            if (bar >= 0 && !m_bNoJoin && ui->GetItemState(bar, NODEITEM_CONNECT, &state) == S_OK)
                join = (state & 1) != 0;
            hit->BeginPointDrag(m_pHitSegmentNode, m_nHitPart, join, m_pPaths, m_nPathCount);
        }
    }
    if (m_bNodeDragActive) {
        if (m_nSelectedCount == 1) {
            if (hit) hit->DragPoint(point, mapper, document, view, keyState, constrain, nodeType, ui);
        } else if (document && mapper) {
            int page = 0;
            if (view) view->GetCurrentPage(&page);
            POINT s = point;
            // If the snap fails, the raw point is used. The offset counts from the press, not from
            // the last move: a hit at (100, 100) and a snap to (130, 90) give (30, -10), which
            // OnButtonUp applies once.
            if (document->SnapPoint(mapper, page, &point, &s, nullptr, 0) != S_OK) s = point;
            m_ptMoveOffset = POINT{s.x - m_ptHit.x, s.y - m_ptHit.y};
            report(s, m_ptMoveOffset, m_ptHit, s);
        }
    }
    CNodePath* segmentPath = PathOf(m_pSegmentPathNode);
    if (m_bSegmentPressArmed && LeftThreshold(point, mapper)) {
        m_bSegmentPressArmed = 0;
        if (segmentPath) {
            m_bSegmentDragActive = 1;
            segmentPath->BeginSegmentDrag(m_nSegmentHitCode, m_nSegmentMode, m_ptSegmentHit, m_pSegmentNode,
                                          m_fSegmentT);
        }
    }
    if (m_bSegmentDragActive && segmentPath) segmentPath->DragSegment(point, mapper, document, view, keyState, ui);
}

void CNodeList::ApplyNodeDrag()
{
    if (CNodePath* hit = PathOf(m_pHitPathNode)) hit->EndPointDrag(this);
}

int CNodeList::OnButtonUp(DWORD keyState, IMorUIManager* ui)
{
    int result = m_bPressHitNode;
    m_bPressHitNode = 0;
    if (m_bBandActive) {
        // The band's box starts as its start point: a band from (0, 0) keeps
        // that corner.
        RECT band{m_ptBandStart.x, m_ptBandStart.y, m_ptBandStart.x, m_ptBandStart.y};
        // The band may be drawn in any direction: from (50, 40) to (10, 60) it becomes left 10,
        // top 40, right 50, bottom 60, the order SelectInRect relies on.
        band.left = std::min(band.left, m_ptBandEnd.x);
        band.top = std::min(band.top, m_ptBandEnd.y);
        band.right = std::max(band.right, m_ptBandEnd.x);
        band.bottom = std::max(band.bottom, m_ptBandEnd.y);
        m_bBandActive = 0;
        result = SelectInRect(band, keyState);
        int bar = -1;
        if (ui && ui->FindGroup(GUID_DocumentSettingsGroup, &bar) == S_OK && bar >= 0)
            ui->ExecuteItem(bar, NODEITEM_BAND_ENDED, 1, 1);
    }
    if (m_bNodeDragActive) {
        // A single node is finished by the path that was pressed. Several are moved only now, by
        // the last offset; that leaves their flags alone, so no Recount follows.
        if (m_nSelectedCount == 1) {
            ApplyNodeDrag();
            Recount();
        } else {
            MoveSelectedNodes(m_ptMoveOffset, FALSE);
        }
        m_bNodeDragActive = 0;
        result = 1;
    }
    CNodePath* segmentPath = PathOf(m_pSegmentPathNode);
    if (m_bSegmentDragActive) {
        if (segmentPath) {
            segmentPath->EndSegmentDrag();
            Recount();
        }
        m_bSegmentDragActive = 0;
        result = 1;
    } else if (m_bSegmentPressArmed) {
        if (segmentPath) {
            // The segment was pressed but not dragged: its start node is selected, on top of
            // whatever the press left selected.
            segmentPath->SelectPart(NodeSegment(m_pSegmentNode), m_pSegmentNode, NODEPART_START);
            segmentPath->UpdateSelection();
            Recount();
        }
        m_bSegmentPressArmed = 0;
        result = 1;
    }
    UpdateSingleNodeType();
    UpdateCommandBar(ui);
    return result;
}
