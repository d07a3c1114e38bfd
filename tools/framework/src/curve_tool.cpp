// The curve creation tool: the segment under construction is XOR feedback on
// the drag DC, the committed nodes are tool marks drawn by the host for every
// view, and each commit writes the whole curve through the data transfer.
#include "ktools/curve_tool.h"

#include "kmf/document/undo.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/frame_geometry.h"
#include "ktools/node_list.h"
#include "ktools/tool_drawing.h"
#include "ktools/tool_events.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Builds a curve node by node, one drag per step. OnStartPoint and OnMovePoint turn the pointer
// into m_ptS, m_ptC1, m_ptC2 and m_ptE, DrawFeedback shows them, and OnFinishDrag appends a line
// or Bezier segment to m_pNodeList and has StoreCurve write it. m_bIdle holds until the first node
// is set, m_bBezier picks curve or line, and m_bSharpNext makes a drag set only the outgoing
// handle. The marks are XOR drawn from this same state, so EraseMarks belongs before a change to
// it and DrawMarksAgain after.
constexpr LONG kCurvePositionRecordSize = 36;
// Read in step with kCurveStyleSlots: QueryCurrentStyles gets both arrays and the count 2, so the
// two must keep the same length and order.
constexpr int kCurveStyleKinds[2] = {10, 12};
constexpr int kCurveStyleSlots[2] = {1, 2};
constexpr DWORD kCurveEnabledBit = 4;
constexpr DWORD kCurveCheckBit = 1;
constexpr COLORREF kCurveFeedbackColour = 0x00FF0000; // blue
constexpr int kCurveCloseReach = 5;                   // pixels to the first node
constexpr int kCurveHandleReach = 9;                  // pixels a drag may stay a click
constexpr int kCurveConnectReach = 4;

// Item numbers within the document settings group. They are passed to the UI manager with the row
// from DocumentBar and come back in OnCommand.
enum CurveItem : int {
    kItemKind = 4,
    kItemAngleSnap = 32,
    kItemLineMode = 35,
    kItemBezierMode = 36,
    kItemNewCurve = 37,
    kItemCloseCurve = 38,
    kItemConnect = 39,
    kItemSharpNext = 40,
};

// The probe of an object's open-end hit test.
struct CurveEndProbe {
    POINT point;
    // In document units, converted from pixels by ConnectToExisting.
    int tolerance;
};

// Reflects p through node, giving the opposite handle of a smooth node: node (100,50) and p
// (130,60) give (70,40). Applying it twice returns p.
POINT CurveMirror(POINT node, POINT p)
{
    return POINT{2 * node.x - p.x, 2 * node.y - p.y};
}

} // namespace

// The node list is allocated without throwing and may be null, which is why the methods test
// m_pNodeList before using it.
CCurveTool::CCurveTool()
    : m_bMultiSegment(FALSE), m_bDragSegment(FALSE), m_ptS{}, m_ptC1{}, m_ptE{}, m_ptC2{}, m_bBezier(FALSE),
      m_bIdle(TRUE), m_bMarksShown(TRUE), m_pNodeList(new (std::nothrow) CNodeList), m_bAngleSnap(FALSE),
      m_bConnect(TRUE), m_bSharpNext(FALSE), m_bHandleSet(FALSE),
      m_bShift(FALSE), m_ptShiftOffset{}, m_ptCurrentPoint{}, m_ptFirst{}
{
    m_hCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(CURVE_CURSOR));
}

CCurveTool::~CCurveTool()
{
    delete m_pNodeList;
}

// ---- the document command bar ----

int CCurveTool::DocumentBar() const
{
    // The row is looked up on each call and not cached. -1 stands for no UI manager or no such
    // group, and callers then leave the bar alone.
    int row = -1;
    if (!m_pUIManager || FAILED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row))) return -1;
    return row;
}

void CCurveTool::EnableItem(int item, bool enabled)
{
    const int row = DocumentBar();
    if (row < 0) return;
    if (enabled)
        m_pUIManager->SetItemStateBits(row, item, kCurveEnabledBit, 0);
    else
        m_pUIManager->ClearItemStateBits(row, item, kCurveEnabledBit, 0);
}

void CCurveTool::InvokeItem(int item)
{
    const int row = DocumentBar();
    if (row >= 0) m_pUIManager->InvokeItem(row, item);
}

DWORD CCurveTool::ItemState(int item)
{
    const int row = DocumentBar();
    DWORD state = 0;
    if (row >= 0) m_pUIManager->GetItemState(row, item, &state);
    return state;
}

// ---- modes, marks and the end of a curve ----

void CCurveTool::SetBezierMode(BOOL bezier)
{
    m_bBezier = bezier;
    InvokeItem(bezier ? kItemBezierMode : kItemLineMode);
}

void CCurveTool::SetSharpNext(BOOL sharp)
{
    m_bSharpNext = sharp;
    // A sharp node needs a handle to drag, hence Bezier mode. Clearing the flag leaves the mode as
    // it is.
    if (sharp) SetBezierMode(TRUE);
    const int row = DocumentBar();
    // 13 and 12 differ only in kCurveCheckBit, and both contain kCurveEnabledBit: 13 is 8 + 4 + 1.
    if (row >= 0) m_pUIManager->SetItemState(row, kItemSharpNext, sharp ? 13 : 12, 0);
}

void CCurveTool::HideSelectionMarks()
{
    // The flag keeps hide and show events paired, so repeated calls send a single event.
    if (!m_bMarksShown) return;
    if (m_pToolHost) m_pToolHost->SendEvent(nullptr, TOOLEV_HIDE_SELECTION, nullptr);
    m_bMarksShown = FALSE;
}

void CCurveTool::ShowSelectionMarks()
{
    if (m_bMarksShown) return;
    if (m_pToolHost) m_pToolHost->SendEvent(nullptr, TOOLEV_SHOW_SELECTION, nullptr);
    m_bMarksShown = TRUE;
}

void CCurveTool::EraseMarks()
{
    if (m_pToolHost) m_pToolHost->UpdateToolMarks(nullptr, this);
}

void CCurveTool::DrawMarksAgain()
{
    if (m_pToolHost) m_pToolHost->DrawToolMarks(nullptr, this);
}

// Returns to the state before a first node. Erase the marks first: OnDrawMarks draws nothing once
// m_bIdle is set, and the nodes it would need are removed here.
void CCurveTool::EndCurve()
{
    m_bIdle = TRUE;
    SetBezierMode(FALSE);
    EnableItem(kItemSharpNext, false);
    EnableItem(kItemCloseCurve, false);
    EnableItem(kItemNewCurve, false);
    EnableItem(kItemConnect, true);
    m_bHandleSet = FALSE;
    if (m_pNodeList) m_pNodeList->RemoveAll();
    ShowSelectionMarks();
}

// ---- geometry helpers ----

int CCurveTool::Page() const
{
    int page = 0;
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (view) view->GetCurrentPage(&page);
    return page;
}

POINT CCurveTool::SnapPlain(POINT p)
{
    POINT out = p;
    // The copy is reset when nothing snapped, so the caller gets its own point back whatever
    // SnapPoint left in it.
    if (m_pDocument && m_pMapper && m_pDocument->SnapPoint(m_pMapper, Page(), &p, &out, nullptr, 0) != S_OK) out = p;
    return out;
}

POINT CCurveTool::SnapDrag(POINT origin, POINT p)
{
    POINT out = p;
    SnapDragPoint(origin, p, &out, m_bAngleSnap, m_pDocument, m_pMapper, Page());
    return out;
}

// The distance is judged in view pixels, so the reach stays the same on screen at any zoom.
// Without a mapper nothing counts as near.
bool CCurveTool::Near(POINT a, POINT b, int pixels) const
{
    return m_pMapper && IsNearInView(a, b, m_pMapper, pixels);
}

// Reports b relative to a with its sign: a (100,100) and b (130,90) give the size 30, -10.
void CCurveTool::ReportDrag(POINT a, POINT b)
{
    NotifyValue(nullptr, static_cast<float>(GetAngleDegrees(a, b)));
    NotifyPosition(nullptr, b.x, b.y);
    NotifySize(nullptr, b.x - a.x, b.y - a.y);
    NotifyDragStart(a.x, a.y);
    NotifyDragPoint(b.x, b.y);
}

// ---- tool events ----

HRESULT CCurveTool::OnInit(HWND mainWindow)
{
    // The base fetches m_pUIManager, without which the item calls below would do nothing.
    const HRESULT hr = CCreateTool::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    SetBezierMode(FALSE);
    EnableItem(kItemSharpNext, false);
    EnableItem(kItemCloseCurve, false);
    EnableItem(kItemNewCurve, false);
    EnableItem(kItemConnect, true);
    return hr;
}

void CCurveTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !mapper || m_bIdle || !m_pNodeList) return;
    if (m_pView && view) {
        int mine = 0, theirs = 0;
        m_pView->GetCurrentPage(&mine);
        view->GetCurrentPage(&theirs);
        // Nodes belong to the page the curve is drawn on, so a view showing another page gets no
        // marks.
        if (mine != theirs) return;
    }
    ktools::CXorScope mix(dc);
    const auto pixel = [&](POINT p) {
        POINT out{};
        mapper->MapPoints(&p, &out, 1, nullptr, nullptr, 0);
        return out;
    };
    // Three cases: committed segments are outlined, with the pending handle if one was set; a lone
    // first node shows its mirrored handles in Bezier mode, or else a plain square.
    if (m_pNodeList->GetCurrentSegmentCount() > 0) {
        m_pNodeList->DrawOutlines(view, mapper, dc, m_bSharpNext || m_bHandleSet);
        if (m_bHandleSet) {
            HPEN pen = CreatePen(PS_DOT, 0, kCurveFeedbackColour);
            DrawControlLine(dc, pixel(m_ptS), pixel(m_ptC1), pen, FALSE, FALSE);
            if (pen) DeleteObject(pen);
        }
    } else if (m_bBezier) {
        HPEN pen = CreatePen(PS_DOT, 0, kCurveFeedbackColour);
        DrawMirroredControlLine(dc, pixel(m_ptS), pixel(m_ptC1), pen, FALSE);
        if (pen) DeleteObject(pen);
    } else {
        DrawHandle(dc, pixel(m_ptS), HANDLE_SQUARE7);
    }
}

HRESULT CCurveTool::OnModifierDown(DWORD bit)
{
    if (bit & (1 | 16)) {
        if (m_bDragging) {
            CDragTool::OnHideMarks();
            m_bShift = TRUE;
            if (!m_bIdle && m_bBezier) {
                // m_ptC2 is the incoming handle, while the pointer holds its mirror image. The
                // offset from node to pointer is kept so that OnMovePoint can move node and
                // handles together.
                const POINT handle = CurveMirror(m_ptE, m_ptC2);
                m_ptShiftOffset = POINT{handle.x - m_ptE.x, handle.y - m_ptE.y};
            }
            POINT p = m_ptCurrentPoint;
            // Replays the last position under the new flag, so the feedback changes without
            // waiting for a mouse move. Hiding first and showing afterwards keeps the XOR drawing
            // paired.
            OnMovePoint(&p);
            CDragTool::OnShowMarks();
        } else if (!m_bIdle && m_pNodeList && m_pNodeList->m_nPathCount > 0 && !m_bDragSegment) {
            EraseMarks();
            SetSharpNext(TRUE);
            DrawMarksAgain();
        }
        return 1;
    }
    if (bit & (2 | 32)) {
        // Invoked here and again in OnModifierUp. OnCommand flips m_bAngleSnap for this item, so
        // holding the key inverts the setting and releasing it restores it.
        InvokeItem(kItemAngleSnap);
        return 1;
    }
    return 0;
}

HRESULT CCurveTool::OnModifierUp(DWORD bit)
{
    if (bit & (1 | 16)) {
        if (m_bDragging) CDragTool::OnHideMarks();
        m_bShift = FALSE;
        if (m_bDragging) {
            POINT p = m_ptCurrentPoint;
            OnMovePoint(&p);
            CDragTool::OnShowMarks();
        }
        return 1;
    }
    if (bit & (2 | 32)) {
        InvokeItem(kItemAngleSnap);
        return 1;
    }
    return 0;
}

HRESULT CCurveTool::OnKey(DWORD code)
{
    // Only between drags does Escape end the curve here; during a drag it goes on to CDragTool.
    // Segments already stored stay in the document.
    if (code == TOOLKEYCODE_ESCAPE && !m_bDragging) {
        EraseMarks();
        EndCurve();
        return 0;
    }
    // These four codes are reported as handled and do not reach CDragTool.
    if (code >= 11 && code <= 14) return 0;
    return CDragTool::OnKey(code);
}

HRESULT CCurveTool::OnCommand(IUnknown*, IMorView*, IMorUIManager* ui, int group, int item)
{
    if (!ui || !m_pUIManager || !ktools::SameObject(ui, m_pUIManager)) return 1;
    int row = -1;
    const HRESULT found = m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row);
    if (FAILED(found)) return found;
    // Item numbers are unique only within their group, so a command from another row must not be
    // matched against the cases below.
    if (group != row) return 1;
    switch (item) {
    case kItemAngleSnap:
        if (m_bDragging) {
            CDragTool::OnHideMarks();
            m_bAngleSnap = !m_bAngleSnap;
            POINT p = m_ptCurrentPoint;
            OnMovePoint(&p);
            CDragTool::OnShowMarks();
        } else {
            m_bAngleSnap = !m_bAngleSnap;
        }
        return 0;
    case kItemLineMode: m_bBezier = FALSE; return 0;
    case kItemBezierMode:
        // The handle starts collapsed on the node, so the curve leaves m_ptS without a direction
        // until a drag gives it one.
        m_ptC1 = m_ptS;
        m_bBezier = TRUE;
        return 0;
    case kItemNewCurve:
        EraseMarks();
        EndCurve();
        return 0;
    case kItemCloseCurve: {
        if (!m_pNodeList || m_pNodeList->GetCurrentSegmentCount() <= 0) return 0;
        EraseMarks();
        m_pNodeList->CloseCurrentPath(nullptr);
        // Counted again after closing. With one segment nothing is stored, and the marks return so
        // that drawing can go on.
        if (m_pNodeList->GetCurrentSegmentCount() > 1) {
            const HRESULT result = StoreCurve();
            if (SUCCEEDED(result)) RedrawSelection();
            // Must follow StoreCurve, because EndCurve empties the node list that StoreCurve
            // reads.
            EndCurve();
            return result;
        }
        DrawMarksAgain();
        return 0;
    }
    case kItemSharpNext:
        EraseMarks();
        SetSharpNext(!m_bSharpNext);
        DrawMarksAgain();
        return 0;
    default: return 1;
    }
}

void CCurveTool::OnEndTool()
{
    EraseMarks();
    ShowSelectionMarks();
    CDragTool::OnEndTool();
}

void CCurveTool::OnResumeTool()
{
    EraseMarks();
    EndCurve();
    CToolBase::OnResumeTool();
}

void CCurveTool::OnNotify(IMorTool* sender, int event, void* data)
{
    // The end of an undo or redo: the curve being drawn may be gone.
    if (event == 414) OnResumeTool();
    CToolBase::OnNotify(sender, event, data);
}

// ---- the drag ----

HRESULT CCurveTool::OnBeginDraw(HDC dc)
{
    // The dotted pen draws the control lines; the curve itself is black.
    if (!m_band.Begin(dc, PS_DOT, 0, kCurveFeedbackColour)) return E_OUTOFMEMORY;
    SelectObject(dc, GetStockObject(BLACK_PEN));
    const int row = DocumentBar();
    if (row >= 0) {
        LONG_PTR kind = -1;
        m_pUIManager->QueryItem(row, kItemKind, reinterpret_cast<LONG_PTR>(&kind));
        // Values 0 and 1 continue the curve after each segment, 2 and 3 end it after one; 1 and 3
        // draw a segment by dragging from end to end. So 1 sets both flags and 2 clears both. Any
        // other value keeps the previous flags.
        if (kind >= 0 && kind <= 3) {
            m_bMultiSegment = kind <= 1;
            m_bDragSegment = kind == 1 || kind == 3;
        }
        m_bConnect = (ItemState(kItemConnect) & kCurveCheckBit) != 0;
        m_bAngleSnap = (ItemState(kItemAngleSnap) & kCurveCheckBit) != 0;
    }
    return 0;
}

void CCurveTool::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

void CCurveTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    if (!dc || !mapper) return;
    // The feedback comes from the members and not from the start and current arguments, since one
    // drag may move a handle, a node or both. After mapping, v[0] is m_ptS, v[1] m_ptC1, v[2]
    // m_ptC2 and v[3] m_ptE.
    POINT d[4] = {m_ptS, m_ptC1, m_ptC2, m_ptE};
    POINT v[4];
    mapper->MapPoints(d, v, 4, nullptr, nullptr, 0);
    // Tested first, because a sharp drag moves only m_ptC1 and there is no segment end to draw
    // yet.
    if (m_bSharpNext) {
        DrawControlLine(dc, v[0], v[1], m_band.Pen(), FALSE, FALSE);
    } else if (m_bIdle) {
        if (m_bBezier)
            DrawMirroredControlLine(dc, v[0], v[1], m_band.Pen(), TRUE);
        else
            DrawHandle(dc, v[0], HANDLE_SQUARE7);
    } else if (m_bBezier) {
        DrawMirroredControlLine(dc, v[3], v[2], m_band.Pen(), TRUE);
        DrawBezierPolyline(dc, v[0], v[1], v[2], v[3]);
    } else {
        DrawHandle(dc, v[3], HANDLE_SQUARE7_FILLED);
        MoveToEx(dc, v[0].x, v[0].y, nullptr);
        LineTo(dc, v[3].x, v[3].y);
    }
}

// Looks for an object with an open end under p and loads its nodes, so that the next segment
// extends that curve. If no object qualifies, the state is untouched and OnStartPoint begins a new
// curve.
void CCurveTool::ConnectToExisting(POINT p)
{
    if (!m_pDocument || !m_pMapper) return;
    LONG pixels = kCurveConnectReach, tolerance = 0;
    // The inverse mapping turns the pixel reach into document units for the hit tests.
    m_pMapper->MapLengths(&pixels, &tolerance, 1, MAPF_INVERSE | MAPF_LENGTHS);
    const int page = Page();
    tagOBJECTDATA hit{};
    tagOBJECTDATA taken{};
    CInterfacePtr<IMorObject, IID_IMorObject> object;
    DWORD options = 120;
    while (m_pDocument->HitTest(&p, tolerance, page, options, &hit, nullptr) == S_OK && hit.pObject) {
        CInterfacePtr<IUnknown, IID_IUnknown> found;
        CInterfacePtr<IMorObject, IID_IMorObject> candidate;
        if (SUCCEEDED(m_pDocument->GetObject(&hit, &found.m_p)) && found && SUCCEEDED(candidate = found.m_p) &&
            candidate) {
            CurveEndProbe probe{p, tolerance};
            // An object may lie under the point without an open end there; the search then goes on
            // to the next one.
            if (candidate->Request(OBJREQ_HIT_OPEN_END, &probe) == S_OK) {
                object = candidate.m_p;
                taken = hit;
                break;
            }
        }
        options = 0x80000078; // on from the object just tried
    }
    if (!object) return;

    DWORD size = 0;
    // The pack starts at byte 68, so a record of that size or less holds no nodes.
    if (FAILED(object->GetDataSize(OBJREC_OUTLINE, &size, FALSE)) || size <= 68) return;
    auto* bytes = static_cast<BYTE*>(std::calloc(1, size));
    if (!bytes) return;
    if (SUCCEEDED(object->GetData(OBJREC_OUTLINE, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes), FALSE))) {
        auto* pack = reinterpret_cast<tagMEGAPACK*>(bytes + 68);
        // The block is checked against the bytes that remain after the header before its counts
        // are used to load nodes.
        if (mpplMegaPackValidateBlock(pack, size - 68)) m_pNodeList->LoadFromMegaPack(pack);
    }
    std::free(bytes);

    CNodePath* path = nullptr;
    tagNODESEGMENT* segment = nullptr;
    int isStart = 0;
    if (!m_pNodeList->FindJoinTarget(p, tolerance, nullptr, &path, &segment, &isStart) || !path || !segment) {
        EraseMarks();
        EndCurve();
        return;
    }
    if (isStart) {
        // New segments are appended at the end of a path, so a curve hit at its start is reversed.
        // The joined node is then the end of the last segment, which is fetched anew.
        m_pNodeList->ReversePath(path);
        segment = NodeSegment(dsDListLast(path->Segments(), nullptr));
        if (!segment) return;
    }
    m_pNodeList->m_pCurrentPath = path;
    m_ptS = segment->ptEnd;
    if (m_bDragSegment) {
        m_ptC1 = m_ptS;
        SetBezierMode(FALSE);
    } else {
        m_ptC1 = segment->nKind == NODESEG_CURVE ? CurveMirror(m_ptS, segment->ptControl2) : m_ptS;
        SetSharpNext(TRUE);
        m_ptE = m_ptS;
        SetBezierMode(TRUE);
    }
    // Taken after any reversal, so that closing aims at the far end of the joined curve.
    m_ptFirst = path->GetFirstPoint();
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) {
        selection->ClearAll();
        selection->AddObject(&taken);
    }
    HideSelectionMarks();
    m_bIdle = FALSE;
    DrawMarksAgain();
}

void CCurveTool::OnStartPoint(POINT* start)
{
    if (!m_pDragView || !start) return;
    const POINT p = *start;
    // Only an idle tool with an empty list may connect. On success m_bIdle is false afterwards,
    // and the tests below continue the loaded curve.
    if (m_bConnect && m_bIdle && m_pNodeList && m_pNodeList->m_nPathCount == 0) ConnectToExisting(p);
    if (m_bSharpNext) m_ptS = m_ptE;
    if (m_bIdle) {
        m_ptS = SnapPlain(p);
        m_ptC1 = m_ptS;
        m_ptFirst = m_ptS;
        m_ptCurrentPoint = m_ptS;
    } else if (!m_bSharpNext) {
        m_ptE = SnapPlain(p);
        // Copying m_ptFirst exactly matters: OnFinishDrag recognises a closed curve by equal
        // coordinates.
        if (Near(m_ptE, m_ptFirst, kCurveCloseReach)) m_ptE = m_ptFirst;
        m_ptC2 = m_ptE;
        m_ptCurrentPoint = m_ptE;
    } else {
        m_ptCurrentPoint = p;
    }
}

void CCurveTool::OnMovePoint(POINT* current)
{
    if (!m_pDragView || !m_bDragging || !current) return;
    const POINT p = *current;
    // Kept as the pointer gave it, before snapping, so that a modifier or snap change can replay
    // it through the new rules.
    m_ptCurrentPoint = p;
    if (m_bIdle) {
        if (m_bBezier) {
            m_ptC1 = SnapDrag(m_ptS, p);
            ReportDrag(m_ptS, m_ptC1);
        } else if (!m_bDragSegment) {
            m_ptC1 = SnapPlain(p);
            // Up to this reach the drag still counts as a click that places a corner node. Beyond
            // it, the drag pulls a handle out of the first node.
            if (!Near(m_ptC1, m_ptS, kCurveHandleReach)) {
                SetBezierMode(TRUE);
                m_ptC1 = SnapDrag(m_ptS, p);
                ReportDrag(m_ptS, m_ptC1);
            }
        } else {
            // In drag-segment mode the first move already draws a segment from m_ptS, so the idle
            // state ends here and not in OnFinishDrag.
            m_ptC1 = SnapPlain(p);
            m_ptE = SnapDrag(m_ptS, p);
            if (Near(m_ptE, m_ptFirst, kCurveCloseReach)) m_ptE = m_ptFirst;
            if (m_pDocument) {
                CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
                if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) selection->ClearAll();
            }
            HideSelectionMarks();
            m_bIdle = FALSE;
            DrawMarksAgain();
            ReportDrag(m_ptS, m_ptE);
        }
        return;
    }
    // The node stays put; only its outgoing handle follows the pointer.
    if (m_bSharpNext) {
        m_ptC1 = SnapDrag(m_ptS, p);
        ReportDrag(m_ptS, m_ptC1);
        return;
    }
    if (!m_bBezier) {
        if (m_bShift || m_bDragSegment) {
            m_ptE = SnapDrag(m_ptS, p);
            if (Near(m_ptE, m_ptFirst, kCurveCloseReach)) m_ptE = m_ptFirst;
            ReportDrag(m_ptS, m_ptE);
        } else {
            m_ptC2 = SnapPlain(p);
            if (!Near(m_ptC2, m_ptE, kCurveHandleReach)) {
                SetBezierMode(TRUE);
                // The segment began as a line, so its start gets a zero-length handle and only the
                // end is curved.
                m_ptC1 = m_ptS;
                const POINT h = SnapDrag(m_ptE, p);
                // The pointer holds the outgoing handle h, but the segment needs the incoming one
                // on the opposite side of the node.
                m_ptC2 = CurveMirror(m_ptE, h);
                ReportDrag(m_ptE, h);
            }
        }
        return;
    }
    if (m_bShift) {
        const POINT s = SnapPlain(p);
        // Moves the node with its handles unchanged. With m_ptE (100,100) and m_ptC2 (80,100) the
        // offset is (20,0); a pointer at (130,110) gives the node (110,110) and m_ptC2 (90,110).
        m_ptE = POINT{s.x - m_ptShiftOffset.x, s.y - m_ptShiftOffset.y};
        m_ptC2 = CurveMirror(m_ptE, s);
        NotifyPosition(nullptr, m_ptE.x, m_ptE.y);
        NotifyDragStart(m_ptE.x, m_ptE.y);
        ClearDragPoint();
    } else if (Near(p, m_ptE, kCurveHandleReach)) {
        m_ptC2 = m_ptE;
    } else {
        const POINT h = SnapDrag(m_ptE, p);
        m_ptC2 = CurveMirror(m_ptE, h);
        ReportDrag(m_ptE, h);
    }
}

void CCurveTool::OnEndPoint(POINT* end)
{
    // The release position passes through the same rules as a move, so the stored points match the
    // last feedback.
    OnMovePoint(end);
    ClearDragPoint();
}

HRESULT CCurveTool::OnFinishDrag(IMorMapper* mapper, const POINT*, const POINT*)
{
    if (!m_pNodeList) return E_FAIL;
    // This drag only shaped the handle, so no segment is added. m_bHandleSet keeps that handle
    // among the marks until the next segment is committed.
    if (m_bSharpNext) {
        EraseMarks();
        SetSharpNext(FALSE);
        if (m_bDragSegment || Near(m_ptC1, m_ptS, kCurveHandleReach)) SetBezierMode(FALSE);
        m_bHandleSet = TRUE;
        DrawMarksAgain();
        return 0;
    }
    // The first drag sets a node and perhaps its handle; there is no segment to store until a
    // second node exists.
    if (m_bIdle) {
        if (m_pDocument) {
            CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
            if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) selection->ClearAll();
        }
        HideSelectionMarks();
        m_bIdle = FALSE;
        DrawMarksAgain();
        if (m_bDragSegment || Near(m_ptC1, m_ptS, kCurveHandleReach)) SetBezierMode(FALSE);
        m_ptFirst = m_ptS;
        EnableItem(kItemConnect, false);
        return 0;
    }

    // A segment shorter than 2 pixels both ways is a click on the last node.
    if (mapper) {
        POINT d[4] = {m_ptS, m_ptE, m_ptC1, m_ptC2};
        POINT v[4];
        // A line leaves the control points unused and possibly stale, so only its two ends are
        // measured. For a curve the handles count too: ends on the same pixel with a handle 40
        // pixels away still make a segment.
        const int n = m_bBezier ? 4 : 2;
        mapper->MapPoints(d, v, n, nullptr, nullptr, 0);
        LONG left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
        for (int i = 1; i < n; ++i) {
            left = std::min(left, v[i].x), right = std::max(right, v[i].x);
            top = std::min(top, v[i].y), bottom = std::max(bottom, v[i].y);
        }
        if (right - left < 2 && bottom - top < 2) return 0;
    }
    EraseMarks();
    if (m_pNodeList->m_nPathCount == 0) m_pNodeList->AddPath();
    if (m_bBezier)
        m_pNodeList->AddCurve(m_ptS, m_ptC1, m_ptC2, m_ptE);
    else
        m_pNodeList->AddLine(m_ptS, m_ptE);
    const BOOL closed = m_ptE.x == m_ptFirst.x && m_ptE.y == m_ptFirst.y;
    m_pNodeList->SetCurrentClosed(closed);
    // Has to run before EndCurve, which removes the nodes. Its result is returned only after the
    // tool's state is brought up to date, so a failed write does not stop the drawing.
    const HRESULT result = StoreCurve();
    if (m_bMultiSegment && !closed) {
        m_bIdle = FALSE;
        m_ptS = m_ptE;
        if (Near(m_ptE, m_ptC2, kCurveHandleReach)) SetBezierMode(FALSE);
        // Continues smoothly through the node: m_ptE (100,100) with m_ptC2 (80,90) gives the next
        // segment the handle (120,110).
        if (m_bBezier) m_ptC1 = CurveMirror(m_ptE, m_ptC2);
        EnableItem(kItemSharpNext, true);
        EnableItem(kItemCloseCurve, true);
        EnableItem(kItemNewCurve, true);
        EnableItem(kItemConnect, false);
        SetSharpNext(FALSE);
        m_bHandleSet = FALSE;
        DrawMarksAgain();
    } else {
        EndCurve();
        SetSharpNext(FALSE);
    }
    if (SUCCEEDED(result)) RedrawSelection();
    return result;
}

void CCurveTool::RedrawSelection()
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (!m_pDocument || !view) return;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    tagMORSELECTIONINFO* info = nullptr;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection || FAILED(selection->GetInfo(&info)) || !info)
        return;
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    // Invalidates the outer bounds of the selection on the current page, not just the new segment.
    if (SUCCEEDED(views = m_pDocument) && views) views->RedrawRect(Page(), &info->rcOuterBounds, 0);
}

HRESULT CCurveTool::StoreCurve()
{
    if (!m_pNodeList) return E_FAIL;
    if (!m_pDocument) return E_FAIL;
    // The first segment creates the object and later ones rewrite it. A joined curve brings its
    // own segments, so its first addition is already an update.
    const bool update = m_pNodeList->GetCurrentSegmentCount() > 1;
    const int layer = DocumentActiveLayer();
    const int page = Page();
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    if (FAILED(transfer = m_pDocument) || !transfer) return E_FAIL;
    void* context = nullptr;
    transfer->CreateContextToDocument(&context);
    // Nine LONGs make up the 36 bytes, and the first one holds that size. The record goes ahead of
    // the outline in the same context, carrying page and layer.
    LONG position[kCurvePositionRecordSize / 4] = {kCurvePositionRecordSize, 1, 0, 0, 0, 0, -1, page, layer};
    transfer->TransferRecord(position, 0, context);

    const int lines = m_pNodeList->m_nPathCount;
    const int points = m_pNodeList->CountPoints();
    const int packSize = mpplMegaPackCalcSize(lines, points);
    // 68 bytes precede the pack. A new object needs 32 more behind it, for four reference ids and
    // four slots: a pack of 200 bytes gives 300 in all, with ids at 268 and slots at 284.
    const size_t size = static_cast<size_t>(packSize) + (update ? 68 : 100);
    auto* bytes = static_cast<BYTE*>(std::calloc(1, size));
    if (!bytes) {
        transfer->FreeTransferContext(context);
        return E_OUTOFMEMORY;
    }
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes);
    head->cbSize = static_cast<DWORD>(size);
    head->dwKind = OBJREC_OUTLINE;
    head->nRecordId = -1;
    auto* pack = reinterpret_cast<tagMEGAPACK*>(bytes + 68);
    mpplMegaPackInit(pack, lines, points);
    m_pNodeList->StoreToMegaPack(pack);
    RECT box{};
    BOOL empty = TRUE;
    m_pNodeList->UnionBounds(&box, &empty);
    // The frame lies between the transport header and the pack at byte 68, and takes its size from
    // the bounds of all paths.
    auto* frame = reinterpret_cast<tagMOROBJFRAME*>(bytes + sizeof(tagMORTRANSPORTHEADER));
    frame->nRefWidth = box.right - box.left;
    frame->nRefHeight = box.bottom - box.top;
    UprightFrame(POINT{box.left, box.top}, POINT{box.right, box.bottom}, frame->pt);
    if (!update) {
        head->nRefs = 4;
        head->dwRefIds = static_cast<DWORD>(packSize + 68);
        head->dwRefSlots = static_cast<DWORD>(packSize + 84);
        auto* ids = reinterpret_cast<LONG*>(bytes + packSize + 68);
        auto* slots = reinterpret_cast<LONG*>(bytes + packSize + 84);
        // The ids start at -1, and QueryCurrentStyles is then given the buffer with the two style
        // kinds and their slots.
        for (int k = 0; k < 4; ++k) ids[k] = -1;
        slots[0] = 1, slots[1] = 2, slots[2] = 4, slots[3] = 3;
        QueryCurrentStyles(transfer, context, bytes, kCurveStyleKinds, kCurveStyleSlots, 2);
    }
    // Tracking encloses just this transfer, so each committed segment can be undone by itself. It
    // is stopped before the result is looked at, so a failed transfer does not leave it open.
    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(CURVE_UNDO_NAME));
    const HRESULT result = transfer->TransferRecord(bytes, update ? 1 : 6, context);
    KmfUndoStopTracking(m_pDocument);
    std::free(bytes);
    transfer->FreeTransferContext(context);
    return result;
}
