// The place-bitmap tool.
#include "ktools/place_bitmap_tool.h"

#include "kbl32c.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPlaceBitmapCursor = 1401;
constexpr int kPlaceBitmapToolboxItem = 7;
constexpr UINT kScanStep = 2240;
// Preset in the distances handed to SnapPoint; an axis that still holds it afterwards has caught
// nothing.
constexpr LONG kNoSnap = 2147483647;

} // namespace

// The tool takes over the image and deletes it itself, in OnInit, OnFinishDrag or the destructor.
// m_fAspect is width over height, so 200 by 100 pixels gives 2; it stays 0 without a height, and
// the drag is then free of proportions.
CPlaceBitmapTool::CPlaceBitmapTool(short image) : m_fAspect(0), m_nImage(image)
{
    m_bOneShot = TRUE;
    m_bToolboxItem = TRUE;
    m_nToolboxItem = kPlaceBitmapToolboxItem;
    m_bSkipQuery = TRUE;
    // The library's sizes are ints: an image wider than 32767 pixels keeps its ratio.
    const int width = image ? KBLWidth(image) : 0, height = image ? KBLHeight(image) : 0;
    if (height > 0) m_fAspect = static_cast<float>(width) / static_cast<float>(height);
}

CPlaceBitmapTool::~CPlaceBitmapTool()
{
    if (m_nImage) KBLDeleteImage(m_nImage);
}

HRESULT CPlaceBitmapTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CCreateTool::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    // An image without width or height has no proportions to place it by.
    if (!m_nImage || KBLWidth(m_nImage) <= 0 || KBLHeight(m_nImage) <= 0) {
        if (m_nImage) KBLDeleteImage(m_nImage);
        // Zeroed after each deletion, so that the destructor does not delete the image a second
        // time.
        m_nImage = 0;
        return 1;
    }
    m_hCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(kPlaceBitmapCursor));
    if (m_hCursor) SetCursor(m_hCursor);
    return 0;
}

// The view being dragged in comes first, since it may show another page than the tool's current
// view. Without a view the page is 0.
int CPlaceBitmapTool::Page() const
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    return page;
}

void CPlaceBitmapTool::OnStartPoint(POINT* start)
{
    if (!start || !m_pDocument || !m_pMapper) return;
    POINT snapped = *start;
    if (SUCCEEDED(m_pDocument->SnapPoint(m_pMapper, Page(), start, &snapped, nullptr, 0))) *start = snapped;
}

// With a known aspect the pointer is projected onto the diagonal through the start point, snapped
// there, and the other coordinate is worked out again from the aspect. The result replaces the
// caller's point, so the frame drawn and the frame placed agree.
void CPlaceBitmapTool::OnMovePoint(POINT* current)
{
    if (!current || !m_bDragging || !m_pDocument || !m_pMapper) return;
    const POINT start = m_ptStart;
    const int page = Page();
    if (m_fAspect != 0) {
        const double a = m_fAspect;
        // A second point far along the diagonal: with an aspect of 2 it lies 100000 across and
        // 50000 down from the start. The long distance keeps the loss from rounding to whole units
        // small.
        const POINT aux{start.x + 100000, static_cast<LONG>(start.y + static_cast<LONG>(100000 / a))};
        POINT projected{};
        ProjectPointOnLine(start, aux, *current, &projected);
        POINT snapped = projected, distance{kNoSnap, kNoSnap};
        m_pDocument->SnapPoint(m_pMapper, page, &projected, &snapped, &distance, 0);
        const LONG dx = std::abs(distance.x), dy = std::abs(distance.y);
        if (dx > dy && distance.x != kNoSnap) {
            POINT p{snapped.x, static_cast<LONG>(start.y + (snapped.x - start.x) / a)};
            POINT again = p;
            m_pDocument->SnapPoint(m_pMapper, page, &p, &again, nullptr, 3);
            *current = POINT{snapped.x, again.y};
        } else if (dy > dx && distance.y != kNoSnap) {
            POINT p{static_cast<LONG>(start.x + (snapped.y - start.y) * a), snapped.y};
            POINT again = p;
            m_pDocument->SnapPoint(m_pMapper, page, &p, &again, nullptr, 3);
            *current = POINT{again.x, snapped.y};
        } else {
            *current = snapped;
        }
    } else {
        POINT snapped = *current;
        if (SUCCEEDED(m_pDocument->SnapPoint(m_pMapper, page, current, &snapped, nullptr, 0))) *current = snapped;
    }
    NotifyPosition(nullptr, current->x, current->y);
    NotifySize(nullptr, current->x - start.x, current->y - start.y);
    NotifyDragStart(start.x, start.y);
    NotifyDragPoint(current->x, current->y);
}

void CPlaceBitmapTool::OnEndPoint(POINT* end)
{
    // The release goes through the same snapping and proportions as the moves. That also reports a
    // drag point, which is why it is cleared afterwards.
    OnMovePoint(end);
    ClearDragPoint();
}

HRESULT CPlaceBitmapTool::OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end)
{
    if (!m_pDocument || !start || !end || !m_nImage) return 1;
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    POINT p[4];
    // A click without a real drag gets a default frame, half as wide as the view's client area:
    // 800 pixels give 400, mapped to document units. If that is 4000 units, an aspect of 2 makes
    // the frame 2000 high.
    if (IsNearInView(*start, *end, mapper, 5)) {
        RECT client{};
        if (view) view->GetClient(&client);
        POINT half{std::abs(client.right - client.left) / 2, 0};
        // Mapped as a length, not as a position, so the view's scroll offset does not enter into
        // it.
        if (mapper) mapper->MapPoints(&half, &half, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS);
        const LONG l = std::abs(half.x);
        const LONG h = m_fAspect != 0 ? static_cast<LONG>(l / m_fAspect) : l;
        UprightFrame(*start, POINT{start->x + l, start->y + h}, p);
    } else {
        UprightFrame(*start, *end, p);
    }
    const int layer = DocumentActiveLayer();
    const int page = Page();
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    if (FAILED(transfer = m_pDocument) || !transfer) return 1;
    void* context = nullptr;
    if (FAILED(transfer->CreateContextToDocument(&context))) return 1;
    LONG position[9] = {36, 1, 0, 0, 0, 0, -1, page, layer};
    transfer->TransferRecord(position, 0, context);
    LONG bitmap = -1;
    styleTransportBitmap(&bitmap, transfer, context, 0, m_nImage);
    if (bitmap == -1) {
        // From CreateContextToDocument on, each way out has to free the context.
        transfer->FreeTransferContext(context);
        return 1;
    }
    // The record wants the frame's extent besides its corners, so the box is taken over all four
    // points whatever order they come in.
    LONG left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (const POINT& q : p) {
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    LONG record[19] = {76, 55, 0, 1, 68, 72, -1, right - left, bottom - top};
    // Four points fill eight LONGs, slots 9 to 16, which leaves 17 for the bitmap's index. The
    // array holds 19 LONGs of four bytes, equal to the 76 in its first slot.
    std::memcpy(&record[9], p, sizeof p);
    record[17] = bitmap;
    record[18] = 5;
    // Brackets only the record that places the frame; the stop must follow whether or not the
    // transfer succeeds.
    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(kScanStep));
    const HRESULT sent = transfer->TransferRecord(record, 6, context);
    KmfUndoStopTracking(m_pDocument);
    transfer->FreeTransferContext(context);
    // The image goes even when the transfer failed. With m_nImage at 0 a further call returns at
    // the top.
    KBLDeleteImage(m_nImage);
    m_nImage = 0;
    if (SUCCEEDED(sent)) RedrawPlacedSelection(view, page);
    return 0;
}
