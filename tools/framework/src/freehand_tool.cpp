// The freehand tool: the stroke in a buffer of document points, XORed on the
// drag DC one segment per move, fitted and inserted as a curve at release.
#include "ktools/freehand_tool.h"

#include "kmf/document/undo.h"
#include "kmf/geometry/bezier_edit.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_events.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr LONG kFreehandPositionRecordSize = 36;
constexpr int kFreehandStyleKinds[2] = {10, 12};
constexpr int kFreehandStyleSlots[2] = {1, 2};
constexpr int kFreehandPrecisionItem = 38;
constexpr int kFreehandCloseReach = 5; // pixels

} // namespace

// Builds the curve as one block: header and frame, the point pack at byte 68, then four ids and
// four slots. With a pack of 200 bytes the ids start at 268, the slots at 284, and the block ends
// at 300. It comes from calloc, so the caller must release it with free; null means no points, no
// mapper or no memory.
void* ktools::FreehandCurveRecord(const tagMEGAPLINE& fitted, IMorMapper* mapper)
{
    const int n = fitted.nPoints;
    if (n < 1 || !mapper) return nullptr;
    const int packSize = mpplMegaPackCalcSize(1, n);
    const size_t size = static_cast<size_t>(packSize) + 100;
    auto* bytes = static_cast<BYTE*>(std::calloc(1, size));
    if (!bytes) return nullptr;
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes);
    head->cbSize = static_cast<DWORD>(size);
    head->dwKind = OBJREC_OUTLINE;
    head->nRefs = 4;
    head->dwRefIds = static_cast<DWORD>(packSize + 68);
    head->dwRefSlots = static_cast<DWORD>(packSize + 84);
    head->nRecordId = -1;
    auto* pack = reinterpret_cast<tagMEGAPACK*>(bytes + 68);
    mpplMegaPackInit(pack, 1, n);
    mpplMegaPackAlloc_AssignPline(pack, 0, n);
    POINT* points = mpplMegaPackLinePoints(pack, 0);
    // The fitted points are in view pixels, while the record holds document units, so they are
    // mapped back. The box below is taken from the mapped points.
    mapper->MapPoints(fitted.lpPoints, points, n, nullptr, nullptr, MAPF_INVERSE);
    std::memcpy(mpplMegaPackLineTypes(pack, 0), fitted.lpTypes, sizeof(INT) * static_cast<size_t>(n));
    mpplMegaPackLine(pack, 0)->bClosed = fitted.bClosed ? 1 : 0;
    // Starting from the first point, not from zero, keeps the origin out of the box; the test for
    // n < 1 above guarantees that this point exists.
    RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < n; ++i) {
        box.left = std::min(box.left, points[i].x);
        box.top = std::min(box.top, points[i].y);
        box.right = std::max(box.right, points[i].x);
        box.bottom = std::max(box.bottom, points[i].y);
    }
    auto* frame = reinterpret_cast<tagMOROBJFRAME*>(bytes + sizeof(tagMORTRANSPORTHEADER));
    frame->nRefWidth = box.right - box.left;
    frame->nRefHeight = box.bottom - box.top;
    UprightFrame(POINT{box.left, box.top}, POINT{box.right, box.bottom}, frame->pt);
    auto* ids = reinterpret_cast<LONG*>(bytes + packSize + 68);
    auto* slots = reinterpret_cast<LONG*>(bytes + packSize + 84);
    for (int k = 0; k < 4; ++k) ids[k] = -1;
    slots[0] = 1, slots[1] = 2, slots[2] = 4, slots[3] = 3;
    return bytes;
}

CFreehandTool::CFreehandTool() : m_pPoints(nullptr), m_nPoints(0), m_bInMove(FALSE), m_bScrollSuspended(FALSE)
{
    m_hCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(FREEHAND_CURSOR));
}

CFreehandTool::~CFreehandTool()
{
    delete[] m_pPoints;
}

// May run more than once: the old buffer is dropped before a new one is made. If memory runs out
// the result is 1 and m_pPoints stays null, which the point hooks test for.
HRESULT CFreehandTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CCreateTool::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    m_nPoints = 0;
    delete[] m_pPoints;
    m_pPoints = new (std::nothrow) POINT[FREEHAND_MAX_POINTS];
    return m_pPoints ? 0 : 1;
}

HRESULT CFreehandTool::OnMouseMove(IMorView* view, const POINT* point)
{
    // The flag lets the mark methods tell a move, which adds one segment, from a repaint or the
    // end of the drag, which concern the whole stroke.
    m_bInMove = TRUE;
    const HRESULT hr = CCreateTool::OnMouseMove(view, point);
    m_bInMove = FALSE;
    return hr;
}

// Replaces the counted version of CDragTool, so m_nHidden plays no part for this tool. With fewer
// than two points there is no segment to draw.
void CFreehandTool::OnShowMarks()
{
    if (m_nPoints < 2 || !m_hDragDC || !m_pMapper) return;
    if (m_bInMove)
        ktools::DrawRubberPolyline(m_hDragDC, m_pMapper, m_pPoints + m_nPoints - 2, 2);
    else
        ktools::DrawRubberPolyline(m_hDragDC, m_pMapper, m_pPoints, m_nPoints);
}

void CFreehandTool::OnHideMarks()
{
    // XOR: drawing the whole stroke again erases it. A move adds one
    // segment and erases nothing.
    if (!m_bInMove) OnShowMarks();
}

// The flag pairs one TOOLEV_GIVE_POINTER with the TOOLEV_TAKE_POINTER of the press. Finishing and
// cancelling both come here, and a cancel without a drag sends nothing.
void CFreehandTool::ResumeAutoScroll()
{
    if (!m_bScrollSuspended) return;
    if (m_pToolHost) m_pToolHost->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr);
    m_bScrollSuspended = FALSE;
}

void CFreehandTool::OnStartPoint(POINT* start)
{
    if (m_pToolHost) m_pToolHost->SendEvent(nullptr, TOOLEV_TAKE_POINTER, nullptr);
    m_bScrollSuspended = TRUE;
    // The snapped start is written back through the pointer, so the stroke and the base class
    // begin at the same point.
    Snap(m_pMapper, start);
    m_nPoints = 0;
    if (m_pPoints) m_pPoints[m_nPoints++] = *start;
}

void CFreehandTool::OnMovePoint(POINT* current)
{
    if (!m_bDragging) return;
    // A full buffer drops further points without ending the drag, and the position notices below
    // go on. A point equal to the last one is not stored, which avoids segments of zero length.
    if (m_pPoints && m_nPoints < FREEHAND_MAX_POINTS) {
        const bool same =
            m_nPoints > 0 && m_pPoints[m_nPoints - 1].x == current->x && m_pPoints[m_nPoints - 1].y == current->y;
        if (!same) m_pPoints[m_nPoints++] = *current;
    }
    NotifyPosition(nullptr, current->x, current->y);
    ClearSize(nullptr);
    NotifyDragStart(current->x, current->y);
    ClearDragPoint();
}

// Adds the release point to the stroke by the same path as a move; this works because EndDrag
// clears m_bDragging only afterwards.
void CFreehandTool::OnEndPoint(POINT* end)
{
    OnMovePoint(end);
}

HRESULT CFreehandTool::OnCancelDrag()
{
    m_nPoints = 0;
    ResumeAutoScroll();
    return 0;
}

// Falls back to the default when there is no global manager, no settings group or no readable
// value. The manager is released before returning.
int CFreehandTool::Precision() const
{
    IMorUIManager* global = KmfGetGlobalUIManager(FALSE);
    if (!global) return FREEHAND_DEFAULT_PRECISION;
    int precision = FREEHAND_DEFAULT_PRECISION;
    int row = -1;
    LONG value = 0;
    if (global->FindGroup(GUID_AppSettingsGroup, &row) == S_OK && row >= 0 &&
        SUCCEEDED(global->QueryItem(row, kFreehandPrecisionItem, reinterpret_cast<LONG_PTR>(&value))))
        precision = value;
    global->Release();
    return precision;
}

// Turns the stored stroke into a curve object. The pointer is given back first, so the early exits
// cannot leave it taken, and each exit empties the point count for the next stroke.
HRESULT CFreehandTool::OnFinishDrag(IMorMapper* mapper, const POINT*, const POINT*)
{
    ResumeAutoScroll();
    if (m_nPoints == 2 || m_nPoints < 2 || !mapper || !m_pDocument) {
        m_nPoints = 0;
        return 0;
    }
    std::vector<POINT> px(static_cast<size_t>(m_nPoints));
    // Fitting is done in view pixels, so precision and the 5 pixel reach refer to what was seen on
    // screen, whatever the zoom.
    mapper->MapPoints(m_pPoints, px.data(), m_nPoints, nullptr, nullptr, 0);
    tagMEGAPLINE fitted{};
    SmoothIt(px.data(), m_nPoints, Precision(), &fitted);
    const int n = fitted.nPoints;
    // A fit that shrinks to two points within reach of each other is treated as a click and
    // inserts nothing.
    if (n < 2 || (n == 2 && IsOnPoint(fitted.lpPoints[0], fitted.lpPoints[1], kFreehandCloseReach))) {
        Delete(fitted);
        m_nPoints = 0;
        return 0;
    }

    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    const int layer = DocumentActiveLayer();
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    if (FAILED(transfer = m_pDocument) || !transfer) {
        Delete(fitted);
        m_nPoints = 0;
        return E_FAIL;
    }
    void* context = nullptr;
    transfer->CreateContextToDocument(&context);
    // Nine LONGs make up the 36 bytes given in the first one; page and layer come last. It is sent
    // before the curve through the same context.
    LONG position[kFreehandPositionRecordSize / 4] = {kFreehandPositionRecordSize, 1, 0, 0, 0, 0, -1, page, layer};
    transfer->TransferRecord(position, 0, context);

    // Stays in place if FreehandCurveRecord returns null.
    HRESULT result = E_OUTOFMEMORY;
    if (auto* bytes = static_cast<BYTE*>(ktools::FreehandCurveRecord(fitted, mapper))) {
        QueryCurrentStyles(transfer, context, bytes, kFreehandStyleKinds, kFreehandStyleSlots, 2);
        // The record has its own copies of points and types by now, so the fitted line can go
        // before the transfer.
        Delete(fitted);
        // Tracking encloses just the curve transfer and is stopped whether or not that succeeds.
        KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(FREEHAND_UNDO_NAME));
        result = transfer->TransferRecord(bytes, 6, context);
        KmfUndoStopTracking(m_pDocument);
        std::free(bytes);
    } else {
        Delete(fitted);
    }
    transfer->FreeTransferContext(context);

    if (SUCCEEDED(result)) RedrawPlacedSelection(view, page);
    m_nPoints = 0;
    return result;
}
