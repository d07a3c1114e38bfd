// The node list: the paths of one curve and the node commands over them.
#include "ktools/node_list.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/view.h"
#include "win/gdi.h"

#include <new>

namespace {

// Keeps the paths of one curve as a list of CNodePath objects that it owns, and runs node commands
// by handing each to the paths in turn. Loading appends paths and fills the current one; storing
// walks them in list order into the caller's lines. The paths hold the selection flags, while this
// list holds their total. After a change of selection the order is fixed: Recount, then
// UpdateSingleNodeType, which reads the counts, then UpdateCommandBar, which reads both results.
constexpr DWORD kEnabled = 4;

// Reads the next list node before f runs, so f may remove the path it is given, as
// DeleteSelectedNodes does. Paths that f inserts right after n are not visited, which keeps
// BreakAtSelectedNodes from breaking its own new paths again.
template <class F>
void EachPath(dsDList* paths, F f)
{
    for (dsDListNode* n = dsDListFirst(paths, nullptr); n;) {
        dsDListNode* next = dsDListNext(n, nullptr); // f may insert after n
        f(n, CNodeList::PathOf(n));
        n = next;
    }
}

} // namespace

CNodeList::CNodeList()
    : m_pPaths(dsDListCreate()), m_nPathCount(0), m_nSelectedCount(0), m_pCurrentPath(nullptr), m_bNoJoin(0),
      m_nSingleNodeType(0), m_bUpdatingCommandBar(0)
{}

CNodeList::~CNodeList()
{
    // The paths are reached through the list's nodes, so they are deleted before the list itself.
    RemoveAll();
    if (m_pPaths) dsDListDelete(m_pPaths);
}

// ---- building and converting ---------------------------------------------------------------------

dsDListNode* CNodeList::InsertPathAfter(dsDListNode* listNode)
{
    // Nothing in the list changes until both the path and its list node exist; on failure the path
    // is deleted and the result is null. On success the new path becomes the current one, so
    // AddLine and AddCurve go to it from then on.
    auto* path = new (std::nothrow) CNodePath;
    if (!path || !m_pPaths) {
        delete path;
        return nullptr;
    }
    dsDListNode* node = dsDListAdd(m_pPaths, listNode, 1, reinterpret_cast<ULONG_PTR>(path));
    if (!node) {
        delete path;
        return nullptr;
    }
    ++m_nPathCount;
    m_pCurrentPath = path;
    return node;
}

dsDListNode* CNodeList::AddPath()
{
    return InsertPathAfter(m_pPaths ? dsDListLast(m_pPaths, nullptr) : nullptr);
}

void CNodeList::AddLine(POINT start, POINT end)
{
    if (m_pCurrentPath) m_pCurrentPath->AppendLine(start, end);
}

void CNodeList::AddCurve(POINT start, POINT c1, POINT c2, POINT end)
{
    if (m_pCurrentPath) m_pCurrentPath->AppendCurve(start, c1, c2, end);
}

void CNodeList::RemovePath(dsDListNode* listNode)
{
    CNodePath* path = PathOf(listNode);
    if (!path) return;
    // A deleted path must not stay current, or the next AddLine would write through a dead
    // pointer.
    if (path == m_pCurrentPath) m_pCurrentPath = nullptr;
    dsDListRemove(m_pPaths, listNode);
    delete path;
    --m_nPathCount;
}

void CNodeList::RemoveAll()
{
    while (dsDListNode* n = m_pPaths ? dsDListFirst(m_pPaths, nullptr) : nullptr) RemovePath(n);
    m_nPathCount = 0;
    m_nSelectedCount = 0;
    m_nSingleNodeType = 0;
    m_pCurrentPath = nullptr;
}

// The list is emptied first, so null input leaves an empty list rather than the old paths. If a
// path can't be created, loading stops and the paths read so far stay.
void CNodeList::LoadFromPPLine(const tagMEGAPPLINE* lines)
{
    RemoveAll();
    if (!lines || !lines->lpLines) return;
    for (int i = 0; i < lines->nLines; ++i) {
        const tagMEGAPLINE& line = lines->lpLines[i];
        if (!AddPath()) return;
        m_pCurrentPath->LoadPoints(line.lpPoints, line.lpTypes, line.nPoints);
        // Comes after LoadPoints, because that begins with RemoveAllSegments, which opens the
        // path.
        m_pCurrentPath->SetClosed(line.bClosed ? TRUE : FALSE);
    }
}

void CNodeList::LoadFromMegaPack(tagMEGAPACK* pack)
{
    RemoveAll();
    tagMEGAPPLINE view{};
    if (!pack || !mpplMegaPackOpenMPPL(pack, &view)) return;
    LoadFromPPLine(&view);
    // The view can be closed at once, since LoadPoints has copied the points into the paths' own
    // records.
    mpplMegaPackCloseMPPL(&view);
}

void CNodeList::StoreToMegaPack(tagMEGAPACK* pack) const
{
    if (!pack) return;
    int i = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) {
        // The caller sets nLines, and it is the limit: with 2 lines and 3 paths, the third path is
        // not stored.
        if (i >= pack->nLines) return;
        // The line's arrays begin where the lines before it end: the points
        // go there in one walk, and their count is assigned after.
        tagMEGAPACKLINE* line = mpplMegaPackLine(pack, i);
        if (line) {
            line->bClosed = path->IsClosed() ? 1 : 0;
            mpplMegaPackAlloc_AssignPline(
                pack, i, path->StorePoints(mpplMegaPackLinePoints(pack, i), mpplMegaPackLineTypes(pack, i)));
        }
        ++i;
    });
}

// An empty list leaves lines untouched. Otherwise the line array and each line's point and type
// arrays come from new[] and stay with lines, whose owner has to free them. If the line array
// can't be allocated, nLines is 0 and nothing is stored.
void CNodeList::StoreToPPLine(tagMEGAPPLINE* lines) const
{
    if (!lines || !m_nPathCount) return;
    lines->lpLines = new (std::nothrow) tagMEGAPLINE[m_nPathCount]{};
    lines->nLines = lines->lpLines ? m_nPathCount : 0;
    int i = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) {
        if (i >= lines->nLines) return;
        tagMEGAPLINE& line = lines->lpLines[i++];
        const int count = path->CountPoints();
        line.bClosed = path->IsClosed() ? 1 : 0;
        line.lpPoints = new (std::nothrow) POINT[count > 0 ? count : 1];
        line.lpTypes = new (std::nothrow) INT[count > 0 ? count : 1];
        // Both arrays are needed: if either allocation failed, the line counts no points and
        // StorePoints isn't run.
        line.nPoints = line.lpPoints && line.lpTypes ? count : 0;
        if (line.nPoints) path->StorePoints(line.lpPoints, line.lpTypes);
    });
}

int CNodeList::CountPoints() const
{
    int n = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { n += path->CountPoints(); });
    return n;
}

void CNodeList::UnionBounds(RECT* rect, BOOL* empty) const
{
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { path->UnionBounds(rect, empty); });
}

void CNodeList::SetCurrentClosed(BOOL closed)
{
    if (m_pCurrentPath) m_pCurrentPath->SetClosed(closed);
}

int CNodeList::GetCurrentSegmentCount() const
{
    return m_pCurrentPath ? m_pCurrentPath->SegmentCount() : 0;
}

void CNodeList::CloseCurrentPath(IMorUIManager* ui)
{
    if (!m_pCurrentPath) return;
    m_pCurrentPath->ClosePath();
    Recount();
    if (ui) {
        UpdateSingleNodeType();
        UpdateCommandBar(ui);
    }
}

// Compares only the end nodes of open paths, in document units, and the first path with one in
// reach wins. On a miss *outPath and *outSegment are null, while *outIsStart keeps its old value.
int CNodeList::FindJoinTarget(POINT docPoint, int tolerance, const CNodePath* excluded, CNodePath** outPath,
                              tagNODESEGMENT** outSegment, int* outIsStart) const
{
    if (outPath) *outPath = nullptr;
    if (outSegment) *outSegment = nullptr;
    for (dsDListNode* n = dsDListFirst(m_pPaths, nullptr); n; n = dsDListNext(n, nullptr)) {
        CNodePath* path = PathOf(n);
        if (path == excluded) continue;
        if (path->HitEndNode(docPoint, tolerance, outSegment, outIsStart)) {
            if (outPath) *outPath = path;
            return 1;
        }
    }
    return 0;
}

void CNodeList::ReversePath(CNodePath* path)
{
    if (path) path->Reverse();
}

// ---- selection and node commands ----------------------------------------------------------------

void CNodeList::Recount()
{
    // Two passes, because each path is told the total of all paths: with 1 and 2 nodes selected,
    // both paths get 3. A path's GetSingleNodeType needs its own count and this total to be 1.
    int count = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { count += path->SelectedCount(); });
    m_nSelectedCount = count;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { path->SetListSelectedCount(count); });
}

void CNodeList::Refresh(IMorUIManager* ui)
{
    Recount();
    UpdateSingleNodeType();
    UpdateCommandBar(ui);
}

void CNodeList::SelectAllNodes(IMorUIManager* ui)
{
    EachPath(m_pPaths, [](dsDListNode*, CNodePath* path) { path->SelectAllNodes(); });
    Refresh(ui);
}

// With a null ui it clears the flags and counts but leaves the single node type as it was.
// PressAt, SelectInRect and BreakAtSelectedNodes use it so, as a step within a longer change.
void CNodeList::DeselectAllNodes(IMorUIManager* ui)
{
    EachPath(m_pPaths, [](dsDListNode*, CNodePath* path) { path->DeselectAll(); });
    Recount();
    if (ui) {
        UpdateSingleNodeType();
        UpdateCommandBar(ui);
    }
}

void CNodeList::SelectFirstNode(IMorUIManager* ui)
{
    if (CNodePath* first = PathOf(dsDListFirst(m_pPaths, nullptr))) first->SelectFirstNode();
    Recount();
    if (ui) {
        UpdateSingleNodeType();
        UpdateCommandBar(ui);
    }
}

void CNodeList::MoveSelectedNodes(POINT offset, BOOL keepControls)
{
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { path->MoveSelectedNodes(offset, keepControls); });
}

// Type 3 is refused here as it is in the path. The |= calls every path even after one has changed,
// where || would stop.
int CNodeList::SetNodeType(int type)
{
    if (type == 3) return 0;
    int changed = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { changed |= path->SetNodeType(type); });
    return changed;
}

// Turns curves at the selected nodes into lines. The node flags stay as they are, so no Recount is
// needed, but the single node type depends on the kinds of the segments on both sides and is
// worked out again.
int CNodeList::FlagSelectedNodes(IMorUIManager* ui)
{
    int changed = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { changed |= path->ConvertSelectedToLines(); });
    if (changed) {
        UpdateSingleNodeType();
        if (ui) UpdateCommandBar(ui);
    }
    return changed;
}

int CNodeList::ConvertSelectedToCurves(IMorUIManager* ui)
{
    int changed = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { changed |= path->ConvertSelectedToCurves(); });
    if (changed) {
        UpdateSingleNodeType();
        if (ui) UpdateCommandBar(ui);
    }
    return changed;
}

int CNodeList::AddNodesToSelectedSegments(IMorUIManager* ui)
{
    int changed = 0;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { changed |= path->AddNodesToSelectedSegments(); });
    if (changed) Refresh(ui);
    return changed;
}

int CNodeList::DeleteSelectedNodes(IMorUIManager* ui, BOOL allowEmpty)
{
    // Worked out once, from the path count at the start: with two or more paths each may lose all
    // its segments, and is then removed. A lone path keeps one segment unless allowEmpty is set.
    const BOOL flag = (!allowEmpty && m_nPathCount < 2) ? FALSE : TRUE;
    int deleted = 0;
    EachPath(m_pPaths, [&](dsDListNode* node, CNodePath* path) {
        if (!path->DeleteSelectedNodes(flag)) return;
        deleted = 1;
        if (!path->SegmentCount()) RemovePath(node);
    });
    if (deleted && m_nPathCount) Refresh(ui);
    if (deleted && !m_nPathCount) m_nSelectedCount = 0;
    return deleted;
}

int CNodeList::BreakAtSelectedNodes(IMorUIManager* ui)
{
    // InsertPathAfter makes each new path current, so the old one is put back when nothing broke.
    // After a break the path inserted last, if there is one, stays current.
    CNodePath* current = m_pCurrentPath;
    int broke = 0;
    EachPath(m_pPaths, [&](dsDListNode* node, CNodePath* path) { broke |= path->BreakAtSelectedNodes(this, node); });
    if (!broke) {
        m_pCurrentPath = current;
        return 0;
    }
    // The pieces hold unselected copies, and a broken path doesn't renew its own count, so the
    // selection is cleared throughout before the bar is updated.
    DeselectAllNodes(nullptr);
    UpdateSingleNodeType();
    UpdateCommandBar(ui);
    return 1;
}

// A lone path is closed even with nothing selected; among several, just those with a selected node
// are.
void CNodeList::CloseSelectedPaths(BOOL addSegment, IMorUIManager* ui)
{
    const bool all = m_nPathCount == 1;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) {
        if (all || path->SelectedCount()) path->JoinEnds(addSegment);
    });
    Recount();
    if (ui) {
        UpdateSingleNodeType();
        UpdateCommandBar(ui);
    }
}

int CNodeList::InsertNodeAtPoint(IMorView* view, POINT viewPoint, IMorUIManager* ui)
{
    IMorMapper* mapper = nullptr;
    if (!view || FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return 0;
    dsDListNode* pathNode = nullptr;
    dsDListNode* segmentNode = nullptr;
    POINT at{};
    float t = 0;
    // The code is 1 for a line and 2 for a curve. A line is then split at the point found, a curve
    // at t.
    const int code = HitTestSegments(viewPoint, mapper, &pathNode, &segmentNode, &at, &t);
    mapper->Release();
    if (code != 1 && code != 2) return 0;
    PathOf(pathNode)->InsertNodeAt(segmentNode, at, t);
    Refresh(ui);
    return 1;
}

// Without bit 1 or 16 in keyState the old selection goes first, and the result is 1 even if the
// rectangle holds no node. With one of them the nodes inside are added to the selection.
int CNodeList::SelectInRect(const RECT& rect, DWORD keyState)
{
    int result = 0;
    if (!(keyState & (1 | 16))) {
        DeselectAllNodes(nullptr);
        result = 1;
    }
    for (dsDListNode* n = dsDListLast(m_pPaths, nullptr); n; n = dsDListPrev(n, nullptr))
        if (PathOf(n)->SelectInRect(rect, keyState)) result = 1;
    Recount();
    return result;
}

// Stays 0 unless exactly one node is selected in the whole list. The counts must be fresh, so
// Recount has to come before it.
void CNodeList::UpdateSingleNodeType()
{
    m_nSingleNodeType = 0;
    if (m_nSelectedCount != 1) return;
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) {
        if (path->SelectedCount() == 1) m_nSingleNodeType = path->GetSingleNodeType();
    });
}

void CNodeList::UpdateCommandBar(IMorUIManager* ui)
{
    if (!ui) return;
    int bar = -1;
    if (ui->FindGroup(GUID_DocumentSettingsGroup, &bar) != S_OK || bar < 0) return;
    // The flag is up just while InvokeItem runs, so a handler called from it can see that the item
    // was set from here.
    m_bUpdatingCommandBar = 1;
    if (m_nSingleNodeType >= 0 && m_nSingleNodeType <= 3) ui->InvokeItem(bar, NODEITEM_NO_TYPE + m_nSingleNodeType);
    m_bUpdatingCommandBar = 0;
    static const int kNodeItems[] = {NODEITEM_ADD,         NODEITEM_DELETE,      NODEITEM_TO_LINE,
                                     NODEITEM_TO_BEZIER,   NODEITEM_NO_TYPE + 1, NODEITEM_NO_TYPE + 2,
                                     NODEITEM_NO_TYPE + 3, NODEITEM_BREAK};
    bool canClose = false;
    if (m_nSelectedCount >= 1) {
        for (int item : kNodeItems) ui->SetItemStateBits(bar, item, kEnabled, 1);
        EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) {
            canClose = canClose || (!path->IsClosed() && path->SelectedCount() > 0);
        });
    } else {
        for (int item : kNodeItems) ui->ClearItemStateBits(bar, item, kEnabled, 1);
        // With nothing selected a lone open path can still be closed, which is the rule
        // CloseSelectedPaths follows.
        const CNodePath* only = m_nPathCount == 1 ? PathOf(dsDListFirst(m_pPaths, nullptr)) : nullptr;
        canClose = only && !only->IsClosed();
    }
    if (canClose)
        ui->SetItemStateBits(bar, NODEITEM_CLOSE_CURVE, kEnabled, 1);
    else
        ui->ClearItemStateBits(bar, NODEITEM_CLOSE_CURVE, kEnabled, 1);
}

// ---- marks ----------------------------------------------------------------------------------------

void CNodeList::SaveMarkState()
{
    EachPath(m_pPaths, [](dsDListNode*, CNodePath* path) { path->SaveMarkState(); });
}

void CNodeList::DrawNodes(IMorView* view, IMorMapper* mapper, HDC dc)
{
    HPEN pen = CreatePen(PS_DOT, 0, 0xFF0000);
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { path->DrawNodeMarks(view, mapper, dc, pen); });
    if (pen) DeleteObject(pen);
}

void CNodeList::UpdateNodeMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    HPEN pen = CreatePen(PS_DOT, 0, 0xFF0000);
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) { path->UpdateNodeMarks(view, mapper, dc, pen); });
    if (pen) DeleteObject(pen);
}

// Draws the preview of the one gesture that is active, from the state DragNodes leaves. The band's
// corners are kept in document units and mapped at each drawing.
void CNodeList::Draw(IMorView* view, HDC dc, IMorMapper* mapper)
{
    if (!dc || !mapper) return;
    HPEN pen = CreatePen(PS_DOT, 0, 0xFF0000);
    if (m_bBandActive) {
        const POINT corners[2] = {m_ptBandStart, m_ptBandEnd};
        POINT px[2];
        mapper->MapPoints(corners, px, 2, nullptr, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, pen);
        Rectangle(dc, px[0].x, px[0].y, px[1].x, px[1].y);
        // GDI won't properly delete a pen that is still selected into a DC, so the old one goes
        // back first.
        SelectObject(dc, old);
    } else if (m_bNodeDragActive) {
        // A single selected node is previewed by the path that was pressed; with more, every path
        // draws its own moved nodes by the same offset.
        CNodePath* hit = PathOf(m_pHitPathNode);
        if (m_nSelectedCount == 1 && hit)
            hit->DrawPointDragPreview(view, dc, mapper, pen);
        else if (m_nSelectedCount > 1)
            EachPath(m_pPaths,
                     [&](dsDListNode*, CNodePath* path) { path->DrawMovePreview(dc, mapper, m_ptMoveOffset); });
    } else if (m_bSegmentDragActive) {
        if (CNodePath* path = PathOf(m_pSegmentPathNode)) path->DrawSegmentDragPreview(view, dc, mapper, pen);
    }
    if (pen) DeleteObject(pen);
}

void CNodeList::DrawOutlines(IMorView*, IMorMapper* mapper, HDC dc, BOOL noMirror)
{
    if (!mapper || !dc) return;
    HPEN pen = CreatePen(PS_DOT, 0, 0xFF0000);
    EachPath(m_pPaths, [&](dsDListNode*, CNodePath* path) {
        path->DrawCreationMarks(nullptr, mapper, dc, pen, noMirror, path == m_pCurrentPath);
    });
    if (pen) DeleteObject(pen);
}

// ---- hit tests ----------------------------------------------------------------------------------

int CNodeList::HitTest(POINT viewPoint, IMorMapper* mapper) const
{
    for (dsDListNode* n = dsDListFirst(m_pPaths, nullptr); n; n = dsDListNext(n, nullptr))
        if (const int code = PathOf(n)->HitTest(viewPoint, mapper)) return code;
    return 0;
}

int CNodeList::HitTestParts(POINT viewPoint, IMorMapper* mapper, dsDListNode** outPathNode,
                            dsDListNode** outSegmentNode, int* outPart) const
{
    for (dsDListNode* n = dsDListLast(m_pPaths, nullptr); n; n = dsDListPrev(n, nullptr)) {
        if (PathOf(n)->HitPart(viewPoint, mapper, outSegmentNode, outPart)) {
            if (outPathNode) *outPathNode = n;
            return 1;
        }
    }
    if (outPathNode) *outPathNode = nullptr;
    if (outSegmentNode) *outSegmentNode = nullptr;
    if (outPart) *outPart = 0;
    return 0;
}

// Leaves the outputs alone on a miss, unlike HitTestParts, so callers set them beforehand.
int CNodeList::HitTestSegments(POINT viewPoint, IMorMapper* mapper, dsDListNode** outPathNode,
                               dsDListNode** outSegmentNode, POINT* outPoint, float* outT) const
{
    for (dsDListNode* n = dsDListLast(m_pPaths, nullptr); n; n = dsDListPrev(n, nullptr)) {
        if (const int code = PathOf(n)->HitSegment(viewPoint, mapper, outSegmentNode, outPoint, outT)) {
            if (outPathNode) *outPathNode = n;
            return code;
        }
    }
    return 0;
}
