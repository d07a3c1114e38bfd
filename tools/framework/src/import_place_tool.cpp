// The import-and-place tool.
#include "ktools/import_place_tool.h"

#include "kmf/document/layer_access.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/import_job.h"
#include "kmf/records/metafile_record.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Imports a file the user picks in a dialog and lets a drag or a click put the result on the page.
// Import runs from OnInit, before any drag: it parks the new objects far off the page, locks them
// and keeps them as an object list in m_pSaved. A non-null m_pSaved means that an import is
// waiting; finishing a drag, cancelling it or undoing the import consumes it through
// ReleaseWaiting. OnMovePoint holds the dragged corner to the proportions in m_fAspect, and
// OnFinishDrag moves or scales the objects from the parking place to the target.
constexpr int kImportItem = 7;
constexpr int kImportCursor = 1401;
constexpr UINT kImportStep = 2209;
constexpr UINT kImportNoFilters = 2064;
constexpr UINT kImportLoadFailed = 2038;
constexpr UINT kImportDialogTitle = 2039;
constexpr UINT kImportPictureDamaged = 2385;
constexpr UINT kImportCaption = 100;
constexpr int kImportUndoBegins = 413;
constexpr int kImportUndoEnded = 414;
constexpr int kImportEndTool = 302;
// Loaded into both parts of the snap distance before SnapPoint is called; a part that still holds
// it afterwards is taken as an axis on which nothing snapped.
constexpr LONG kImportNoSnap = 2147483647;
// Where the imported objects wait, far outside any page.
constexpr LONG kImportParked = -10000000;

// Runs body with the document's undo tracking switched off.
template <class F>
void ImportUntracked(IMorDocument* document, F body)
{
    // Calls nest: OnCancelDrag runs ReleaseWaiting inside its own body, and that comes through
    // here again. The body has to return normally, since tracking is switched on again by the
    // plain call after it.
    KmfUndoDisableTracking(document);
    body();
    KmfUndoEnableTracking(document);
}

// Tells the person that the picture of the file was damaged and only its
// part before the damage came in.
void TellPictureDamaged(const char* path)
{
    char* format = KmfLoadString(kImportPictureDamaged);
    char* caption = KmfLoadString(kImportCaption);
    if (format) {
        // The first call measures, the second writes. With the format "Bad: %s" and the path
        // "a.wmf" needed is 10, the string gets 10 characters and the size passed is 11, so that
        // the closing zero falls on the string's own terminator.
        const int needed = std::snprintf(nullptr, 0, format, path);
        std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
        if (needed > 0) std::snprintf(text.data(), text.size() + 1, format, path);
        MessageBoxA(KmfGetMainframeHwndExt(), text.c_str(), caption ? caption : "", MB_OK | MB_ICONEXCLAMATION);
    }
    // Outside the test of format, because the caption may have loaded when the format did not.
    if (caption) KmfFreeLoadedString(caption);
    if (format) KmfFreeLoadedString(format);
}

} // namespace

CImportPlaceTool::CImportPlaceTool() : m_fAspect(0), m_pSaved(nullptr)
{
    m_bOneShot = TRUE;
    m_bToolboxItem = TRUE;
    m_nToolboxItem = kImportItem;
}

CImportPlaceTool::~CImportPlaceTool()
{
    // A list is left here when the tool goes away with its import still unplaced. It is freed
    // through the document's selection, which also made it in Import.
    if (m_pSaved && m_pDocument) {
        CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
        if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) selection->FreeObjectList(m_pSaved);
    }
    m_pSaved = nullptr;
}

// The import runs before the host attaches a view to the tool: the page is
// then the one the document's first view shows.
int CImportPlaceTool::Page() const
{
    // m_pDragView wins over m_pView when both are set. Page 0 is the answer when no view can be
    // found at all.
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    int page = 0;
    if (view) {
        view->GetCurrentPage(&page);
        return page;
    }
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    void* at = nullptr;
    IMorView* first = nullptr;
    if (m_pDocument && SUCCEEDED(views = m_pDocument) && views && SUCCEEDED(views->GetFirstView(&at, &first)) &&
        first) {
        first->GetCurrentPage(&page);
        first->Release();
    }
    return page;
}

HRESULT CImportPlaceTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CCreateTool::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    {
        // Checked before the file dialog opens, so that nobody picks a file for a layer that
        // cannot take it.
        CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> layers;
        if (!m_pDocument || FAILED(m_pDocument->GetVirtualLayers(&layers.m_p)) || !layers ||
            KmfIsActiveLayerAccessible(layers) <= 0)
            return 1;
    }
    // A cancelled dialog gives 1 and an error a failure code; both become 1 here, the same answer
    // as for the layer test above.
    if (Import(mainWindow) != 0) return 1;
    // Comes after the import, which leaves the wait cursor showing.
    m_hCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(kImportCursor));
    if (m_hCursor) SetCursor(m_hCursor);
    return 0;
}

// Gives S_OK when the objects are in, 1 when the dialog was cancelled, no filter exists or opening
// answered S_FALSE, and a failure code on error. Failures up to the selection lookup return
// without a message; those of opening and running the import reach the message at the end.
HRESULT CImportPlaceTool::Import(HWND owner)
{
    tagMorImportJob job;
    std::memset(&job, 0, sizeof job);
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    if (FAILED(transfer = m_pDocument) || !transfer) return E_NOINTERFACE;

    CInterfacePtr<IMorNotificationService, IID_IMorFontService> service;
    HRESULT hr = KmfGetStockClassObjectQuery(CLSID_CNotificationService, IID_IMorFontService,
                                             reinterpret_cast<void**>(&service.m_p));
    if (FAILED(hr) || !service) return FAILED(hr) ? hr : E_NOINTERFACE;
    unsigned size = 0;
    // Asked twice: first without a buffer for the size, then for the text. The buffer is one byte
    // longer and zeroed, so the text ends in a zero even if the service fills all size bytes.
    hr = service->DescribeFilter(0, 0xFFFFFFFFu, 4, nullptr, &size);
    if (FAILED(hr)) return hr;
    if (size == 0) {
        KmfMessageBox(kImportNoFilters, MB_ICONEXCLAMATION, static_cast<DWORD>(-1));
        return 1;
    }
    char* filters = new (std::nothrow) char[size + 1];
    if (!filters) return E_OUTOFMEMORY;
    std::memset(filters, 0, size + 1);
    hr = service->DescribeFilter(0, 0xFFFFFFFFu, 4, filters, &size);
    if (FAILED(hr)) {
        delete[] filters;
        return hr;
    }

    char path[260] = {};
    char* title = KmfLoadString(kImportDialogTitle);
    // Title and filter text are freed before the answer is looked at, so that a cancelled dialog
    // leaves neither allocated.
    const int answer = FileDlgDoOpenDialog(64, "OpenSaveDlgs\\FileCopyPaste", owner, title, filters, path, nullptr);
    if (title) KmfFreeLoadedString(title);
    delete[] filters;
    if (answer != 1) return 1;

    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return E_NOINTERFACE;
    // Emptied so that the bounds and the object list read after the import do not take in what was
    // selected before.
    selection->ClearAll();

    // The filters read a description record there, not a window: none is given.
    hr = transfer->OpenImportFile(nullptr, path, nullptr, &job, 4);
    bool damaged = false;
    if (hr == S_OK) {
        int pages = 0, multiPage = 0;
        if (auto* filter = static_cast<IMorFilter*>(job.filter))
            filter->GetPageInfo(&pages, &multiPage, 0, &job.stateWord, job.filterContext);
        job.multiPage = multiPage ? 1 : 0;
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        job.layer = DocumentActiveLayer();
        job.page = Page();
        job.value = 0;
        job.filterValues[0] = job.filterValues[1] = 0;
        job.placement = RECT{kImportParked, kImportParked, kImportParked, kImportParked};
        job.noPoint = 0;
        RECT client{};
        if (m_pView) m_pView->GetClient(&client);
        POINT extent{client.right - client.left, client.bottom - client.top};
        CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
        if (m_pView && SUCCEEDED(m_pView->GetDefaultMapper(&mapper.m_p)) && mapper)
            mapper->MapPoints(&extent, &extent, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS);
        // The size is that of the view's client area, turned from pixels into document lengths;
        // abs drops the sign of a flipped axis. Lengths of 3000 and -2000 give a rectangle from
        // (-10000000, -10000000) to (-9997000, -9998000). Without a view it is empty.
        job.area =
            RECT{kImportParked, kImportParked, kImportParked + std::abs(extent.x), kImportParked + std::abs(extent.y)};

        // Start and stop enclose the import alone; the locking below and the later transform run
        // untracked.
        KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(kImportStep));
        hr = transfer->RunImport(&job, nullptr, nullptr, nullptr, nullptr, 0);
        KmfUndoStopTracking(m_pDocument);
        // What could be read of a damaged picture is placed as any import;
        // the person learns that it is only a part.
        damaged = hr == KMF_S_METAFILE_DAMAGED;
        if (damaged) hr = S_OK;

        // Width over height of what came in: 400 by 200 gives 2. Bounds without width or height
        // leave 0, which avoids a division by zero and tells OnMovePoint not to constrain the
        // drag.
        m_fAspect = 0;
        tagMORSELECTIONINFO* info = nullptr;
        if (SUCCEEDED(selection->GetInfo(&info)) && info) {
            const RECT& r = info->rcBounds;
            if (r.right != r.left && r.bottom != r.top)
                m_fAspect = static_cast<float>(r.right - r.left) / static_cast<float>(r.bottom - r.top);
        }
    } else if (hr == S_FALSE) {
        hr = 1;
    }
    if (hr == S_OK) {
        void* saved = nullptr;
        if (SUCCEEDED(selection->CreateObjectList(nullptr, &saved)) && saved) {
            selection->GetObjectList(saved, TRUE);
            m_pSaved = saved;
        }
        ImportUntracked(m_pDocument, [&] { selection->LockObjects(); });
        // Shown once the objects are saved and locked, because a message box runs its own message
        // loop and other code can run meanwhile.
        if (damaged) TellPictureDamaged(path);
    }
    if (FAILED(hr)) KmfMessageBox(kImportLoadFailed, MB_ICONEXCLAMATION, static_cast<DWORD>(-1));
    return hr;
}

// Turns the waiting import back into the current, unlocked selection, ready for Transform or
// DeleteObjects. The caller must have checked that m_pSaved is set. Selecting comes first, since
// UnlockObjects takes no list and works on the selection; clearing m_pSaved keeps the destructor
// from freeing the list twice.
void CImportPlaceTool::ReleaseWaiting(IMorSelection* selection)
{
    selection->SelectObjectList(m_pSaved, TRUE);
    selection->FreeObjectList(m_pSaved);
    m_pSaved = nullptr;
    ImportUntracked(m_pDocument, [&] { selection->UnlockObjects(); });
}

void CImportPlaceTool::OnNotify(IMorTool* sender, int event, void* data)
{
    // The objects are unlocked before the undo touches them.
    if (event == kImportUndoBegins && m_pSaved && m_pDocument) {
        CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
        if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) {
            selection->Control(SELCTRL_ENTER_REBUILD);
            ReleaseWaiting(selection);
            selection->Control(SELCTRL_LEAVE_REBUILD);
        }
        return;
    }
    // m_pSaved is not tested, because the begin event has normally cleared it by now.
    if (event == kImportUndoEnded && m_pDocument) {
        // The import is gone with the undo: it cannot be redone, and the tool has nothing left to place.
        KmfUndoFlushRedo(m_pDocument);
        if (m_pToolHost) m_pToolHost->SendEvent(nullptr, kImportEndTool, nullptr);
        return;
    }
    CCreateTool::OnNotify(sender, event, data);
}

void CImportPlaceTool::OnStartPoint(POINT* start)
{
    if (!start || !m_pDocument || !m_pMapper) return;
    // Snapping goes into a copy, so a failed call leaves the start as it came.
    POINT snapped = *start;
    if (SUCCEEDED(m_pDocument->SnapPoint(m_pMapper, Page(), start, &snapped, nullptr, 0))) *start = snapped;
}

void CImportPlaceTool::OnMovePoint(POINT* current)
{
    if (!current || !m_bDragging || !m_pDocument || !m_pMapper) return;
    const POINT start = m_ptStart;
    const int page = Page();
    POINT copy = *current;
    m_pDocument->SnapPoint(m_pMapper, page, current, &copy, nullptr, 0);
    // A move within the tolerance collapses onto the start. OnFinishDrag applies the same
    // tolerance of 5 and then treats the gesture as a click.
    if (IsNearInView(copy, start, m_pMapper, 5)) {
        *current = start;
    } else if (m_fAspect != 0) {
        const double a = m_fAspect;
        // A second point on the diagonal that has the import's proportions: with an aspect of 2 it
        // lies 100000 right of and 50000 below the start. The long distance keeps the rounding to
        // whole units from tilting the line noticeably.
        const POINT aux{start.x + 100000, static_cast<LONG>(start.y + static_cast<LONG>(100000 / a))};
        POINT projected{};
        ProjectPointOnLine(start, aux, *current, &projected);
        POINT snapped = projected, distance{kImportNoSnap, kImportNoSnap};
        m_pDocument->SnapPoint(m_pMapper, page, &projected, &snapped, &distance, 0);
        const LONG dx = std::abs(distance.x), dy = std::abs(distance.y);
        if (dx > dy && distance.x != kImportNoSnap) {
            // The snapped x leads and y follows from the proportions: start (0, 0), aspect 2 and a
            // snapped x of 200 give y 100. From the second snap just y is taken, so x stays where
            // it snapped.
            POINT p{snapped.x, static_cast<LONG>(start.y + (snapped.x - start.x) / a)};
            POINT again = p;
            m_pDocument->SnapPoint(m_pMapper, page, &p, &again, nullptr, 3);
            *current = POINT{snapped.x, again.y};
        } else if (dy > dx && distance.y != kImportNoSnap) {
            // The mirror case: a snapped y of 100 with aspect 2 gives x 200, and the second snap
            // may adjust x alone.
            POINT p{static_cast<LONG>(start.x + (snapped.y - start.y) * a), snapped.y};
            POINT again = p;
            m_pDocument->SnapPoint(m_pMapper, page, &p, &again, nullptr, 3);
            *current = POINT{again.x, snapped.y};
        } else {
            *current = snapped;
        }
    } else {
        *current = copy;
    }
    // Sent after the point has its final value, so the display matches what will be placed. The
    // size is signed: a drag to the left reports a negative width.
    NotifyPosition(nullptr, current->x, current->y);
    NotifySize(nullptr, current->x - start.x, current->y - start.y);
    NotifyDragStart(start.x, start.y);
    NotifyDragPoint(current->x, current->y);
}

void CImportPlaceTool::OnEndPoint(POINT* end)
{
    // The end point goes through the same snapping and proportions as the moves before it.
    OnMovePoint(end);
    ClearDragPoint();
}

HRESULT CImportPlaceTool::OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end)
{
    if (!m_pDocument || !start || !end || !m_pSaved) return 0;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return 0;
    selection->Control(SELCTRL_ENTER_REBUILD);
    // Must precede GetInfo: only with the import selected again are the bounds those of the
    // import.
    ReleaseWaiting(selection);
    tagMORSELECTIONINFO* info = nullptr;
    RECT r{};
    if (SUCCEEDED(selection->GetInfo(&info)) && info) r = info->rcBounds;
    // Bounds without width or height count as a click too, since they cannot be scaled to a
    // target.
    const bool click = IsNearInView(*start, *end, mapper, 5) || r.right == r.left || r.bottom == r.top;
    tagTRANSFORMMATRIX2D matrix{};
    if (click) {
        // Keeps the imported size and brings the top left corner to the click: left at -10000000
        // and a click at x 500 give an offset of 10000500.
        mtMakeOffsetMatrix(&matrix, nullptr, start->x - r.left, start->y - r.top);
    } else {
        // Sorted, so that a drag in any direction gives an upright target: (300, 200) to (100, 50)
        // becomes left 100, top 50, right 300, bottom 200.
        const RECT target{std::min(start->x, end->x), std::min(start->y, end->y), std::max(start->x, end->x),
                          std::max(start->y, end->y)};
        mtMakeRectTrnMatrix(&matrix, nullptr, &r, &target);
    }
    ImportUntracked(m_pDocument, [&] { selection->Transform(&matrix); });
    selection->Control(SELCTRL_LEAVE_REBUILD);

    return 0;
}

HRESULT CImportPlaceTool::OnCancelDrag()
{
    if (!m_pSaved || !m_pDocument) return 0;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return 0;
    // ReleaseWaiting has to come before DeleteObjects, which acts on whatever is selected. The
    // revert follows once tracking is back on.
    ImportUntracked(m_pDocument, [&] {
        selection->Control(SELCTRL_ENTER_REBUILD);
        ReleaseWaiting(selection);
        selection->DeleteObjects();
        selection->Control(SELCTRL_LEAVE_REBUILD);
    });
    KmfUndoRevert(m_pDocument, 0);
    return 0;
}
