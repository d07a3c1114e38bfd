// The creation sub-tools' base: points snapped to guidelines, grid and step
// on the view's page, no drag on a layer the user may not work on, and the
// position and size of the gesture on the command bars.
#include "ktools/drag_tool.h"

#include "kmf/document/layer_access.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/interface_ptr.h"
#include "win/user.h"

// Turns pointer positions into snapped document points for tools that create objects, and reports
// them to the command bars. OnInit fetches the UI manager that the destructor releases. Between
// drags OnMouseMove shows where a click would land; during one, OnStartPoint, OnMovePoint and
// OnEndPoint pass their point through Snap. CBandCreateTool adds a rubber frame, drawn between
// OnBeginDraw and OnEndDraw.
CCreateTool::CCreateTool() : m_pUIManager(nullptr), m_hCursor(nullptr)
{
    m_dwFlags |= TOOLF_SELF_REMOVING;
}

CCreateTool::~CCreateTool()
{
    if (IMorUIManager* ui = m_pUIManager) {
        // Cleared before Release, so code reached from that call finds null and not a pointer on
        // its way out.
        m_pUIManager = nullptr;
        ui->Release();
    }
}

HRESULT CCreateTool::OnInit(HWND)
{
    const HRESULT hr = m_pDocument->GetUIManager(&m_pUIManager);
    return FAILED(hr) ? hr : 0;
}

HRESULT CCreateTool::OnSetCursor(IMorView*)
{
    if (m_hCursor) SetCursor(m_hCursor);
    return 0;
}

// The result goes to a copy first, so *point is unchanged whenever this returns false.
bool CCreateTool::Snap(IMorMapper* mapper, POINT* point)
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (!m_pDocument || !view || !mapper) return false;
    int page = 0;
    if (FAILED(view->GetCurrentPage(&page))) return false;
    POINT snapped = *point;
    if (m_pDocument->SnapPoint(mapper, page, point, &snapped, nullptr, 0) != S_OK) return false;
    *point = snapped;
    return true;
}

HRESULT CCreateTool::OnMouseMove(IMorView* view, const POINT* point)
{
    CDragTool::OnMouseMove(view, point);
    if (m_bClickTaken) return 1;
    if (!m_bDragging && view && point) {
        IMorMapper* mapper = nullptr;
        if (SUCCEEDED(view->GetDefaultMapper(&mapper)) && mapper) {
            POINT at = *point;
            // The inverse mapping takes the pointer from view pixels to document units, which
            // SnapPoint and the notifications work in.
            if (SUCCEEDED(mapper->MapPoints(point, &at, 1, nullptr, nullptr, MAPF_INVERSE))) {
                int page = 0;
                POINT snapped = at;
                if (SUCCEEDED(view->GetCurrentPage(&page)) &&
                    m_pDocument->SnapPoint(mapper, page, &at, &snapped, nullptr, 0) == S_OK)
                    at = snapped;
                NotifyPosition(nullptr, at.x, at.y);
                NotifyDragStart(at.x, at.y);
                ClearDragPoint();
            }
            mapper->Release();
        }
    }
    return 0;
}

// Returns 0 only for an accessible active layer; a missing document or layer list also refuses the
// drag.
HRESULT CCreateTool::CanStartDrag(const POINT*, IMorMapper*)
{
    CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> layers;
    if (!m_pDocument || FAILED(m_pDocument->GetVirtualLayers(&layers.m_p)) || !layers) return 1;
    return KmfIsActiveLayerAccessible(layers) > 0 ? 0 : 1;
}

void CCreateTool::OnStartPoint(POINT* start)
{
    Snap(m_pMapper, start);
}

void CCreateTool::OnMovePoint(POINT* current)
{
    if (!m_bDragging) return;
    Snap(m_pMapper, current);
    NotifyPosition(m_pUIManager, current->x, current->y);
    // The size is signed: a drag from x 100 to x 70 reports -30.
    NotifySize(m_pUIManager, current->x - m_ptStart.x, current->y - m_ptStart.y);
    NotifyDragStart(m_ptStart.x, m_ptStart.y);
    NotifyDragPoint(current->x, current->y);
}

void CCreateTool::OnEndPoint(POINT* end)
{
    // The end is snapped like the moves before it, so the object ends where the feedback showed
    // it.
    Snap(m_pMapper, end);
    ClearDragPoint();
}

HRESULT CBandCreateTool::OnBeginDraw(HDC dc)
{
    return m_band.Begin(dc) ? 0 : E_OUTOFMEMORY;
}

void CBandCreateTool::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

void CBandCreateTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current)
{
    if (!dc || !start || !current) return;
    ktools::DrawRubberFrame(dc, mapper, *start, *current);
}
