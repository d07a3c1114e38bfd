// The bar-code tool: a creation tool of the tool bases whose creation step
// runs the bar-code dialog and builds the code at the release point.
#include "barcode_tool.h"

#include "barcode/bc_objects.h"
#include "barcode/bc_preview_control.h"
#include "barcode/ui/barcode_dialog.h"
#include "barcode/ui/kbarcode_ids.h"

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/interface_ptr.h"
#include "win/user.h"

BarCodeResult* RunBarCodeDialog()
{
    RegisterPreviewClass();
    InstallResourceStringLoader();
    CBarCodeDialog dialog(nullptr);
    if (dialog.DoModal() != IDOK) return nullptr;
    return dialog.GenerateForDocument();
}

// Made inside the add-in's start, so the cursor comes from the plug-in's
// resources.
CBarCodeTool::CBarCodeTool()
{
    m_hCursor = LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDCUR_BARCODE_TOOL));
}

CBarCodeTool::~CBarCodeTool() = default;

namespace {

// Three inclusive ranges of event numbers count as input, so the order of the TOOLEV_ constants
// matters: an event numbered inside a range is held back during the dialog too.
bool IsInputEvent(int event)
{
    return (event >= TOOLEV_LBUTTONDOWN && event <= TOOLEV_SETCURSOR) ||
           (event >= TOOLEV_TIMER && event <= TOOLEV_DEADCHAR) ||
           (event >= TOOLEV_LBUTTONDBLCLK && event <= TOOLEV_MBUTTONDBLCLK);
}

} // namespace

STDMETHODIMP CBarCodeTool::OnEvent(IMorTool* sender, int event, void* data)
{
    // The modal dialog dispatches messages while CreateObject is still on the stack, so events can
    // come back in here. Other kinds of event still go to the base tool.
    if (m_dialogRunning && IsInputEvent(event)) return S_OK;
    return CCreateTool::OnEvent(sender, event, data);
}

HRESULT CBarCodeTool::OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end)
{
    return CreateObject(mapper, start, end);
}

void CBarCodeTool::OnMovePoint(POINT* current)
{
    TrackPoint(current);
}

void CBarCodeTool::OnEndPoint(POINT* end)
{
    TrackEndPoint(end);
}

void CBarCodeTool::TrackPoint(POINT* point)
{
    if (IMorView* view = ToolView(); view && m_pDocument) {
        int page = 0;
        POINT snapped = *point;
        // The snapped point is taken only on S_OK and during a drag; before the press, or without
        // a view or document, the point is reported unsnapped.
        if (SUCCEEDED(view->GetCurrentPage(&page)) &&
            m_pDocument->SnapPoint(m_pMapper, page, point, &snapped, nullptr, 0) == S_OK && m_bDragging)
            *point = snapped;
    }
    NotifyPosition(m_pUIManager, point->x, point->y);
    ClearSize(m_pUIManager);
    NotifyDragStart(point->x, point->y);
    ClearDragPoint();
}

void CBarCodeTool::TrackEndPoint(POINT* point)
{
    TrackPoint(point);
}

// Only end decides the place; the start of a drag is ignored. Cancelling returns 0, the same as
// success, before the document is touched.
HRESULT CBarCodeTool::CreateObject(IMorMapper*, const POINT*, const POINT* end)
{
    m_dialogRunning = true;
    BarCodeResult* result = RunBarCodeDialog();
    m_dialogRunning = false;
    if (!result) return 0;
    IMorView* view = ToolView();
    BuildBarCodeObjects(result, m_pDocument, view, end);

    // The build leaves the new code selected, so the selection's outer bounds give the area to
    // repaint. A failing step here skips only the redraw.
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    tagMORSELECTIONINFO* info = nullptr;
    int page = 0;
    if (m_pDocument && SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection &&
        SUCCEEDED(selection->GetInfo(&info)) && info && view && SUCCEEDED(view->GetCurrentPage(&page))) {
        CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
        if (SUCCEEDED(views = m_pDocument) && views) views->RedrawRect(page, &info->rcOuterBounds, 0);
    }
    // RunBarCodeDialog handed the result over to this method, so it is freed whether or not the
    // redraw took place.
    FreeBarCodeResult(result);
    return 0;
}
