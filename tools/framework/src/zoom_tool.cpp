// The permanent zoom tool: zoom commands of the document and view command
// bars, Control with the wheel or the right button, and the zoom mode of
// Control and Space that starts a zoom rectangle.
#include "ktools/zoom_tool.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/view_zoom.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "win/user.h"

#include <new>

// Translates keys, mouse input and bar commands into Zoom calls on a view, and hands rectangle
// zooming to a separate CZoomRectTool. The modifier handlers keep m_dwZoomFlags up to date with
// the zoom mode and its direction; the cursor and the left button read it later. StartZoomRect
// puts the rectangle tool on the host, and EndZoomRect reaches it again only through a
// TOOLEV_FINISH event. OnInit fetches the UI manager that OnCommand compares against, and the
// destructor releases it.
CZoomTool::CZoomTool() : m_pUIManager(nullptr), m_dwZoomFlags(0)
{
    HINSTANCE resources = KmfGetResourceInstExt();
    m_hZoomIn = LoadCursorA(resources, MAKEINTRESOURCEA(ZOOMCUR_IN));
    m_hZoomOut = LoadCursorA(resources, MAKEINTRESOURCEA(ZOOMCUR_OUT));
}

// The member is cleared before Release, so anything that comes back to this object during the call
// finds no stale pointer.
CZoomTool::~CZoomTool()
{
    if (IMorUIManager* ui = m_pUIManager) {
        m_pUIManager = nullptr;
        ui->Release();
    }
}

// Needs m_pDocument to be set. The reference it obtains stays in m_pUIManager for the life of the
// tool, and other success codes are reduced to 0.
HRESULT CZoomTool::OnInit(HWND)
{
    const HRESULT hr = m_pDocument->GetUIManager(&m_pUIManager);
    return FAILED(hr) ? hr : 0;
}

// Without a host the result is 0, which callers read as no key and no button down.
DWORD CZoomTool::KeyState() const
{
    DWORD keys = 0;
    if (m_pToolHost) m_pToolHost->GetKeyState(&keys);
    return keys;
}

HRESULT CZoomTool::OnSetCursor(IMorView*)
{
    if (!(m_dwZoomFlags & ZOOMF_MODE)) return 1;
    SetCursor((m_dwZoomFlags & ZOOMF_OUT) ? m_hZoomOut : m_hZoomIn);
    return 0;
}

// Sets the direction both ways, so letting go of Shift while the mode lasts turns zooming out back
// into zooming in. The cursor is refreshed here because a key press brings no mouse move.
void CZoomTool::ReadZoomKeys(DWORD keys)
{
    m_dwZoomFlags |= ZOOMF_MODE;
    if (keys & ZOOMKEY_SHIFT)
        m_dwZoomFlags |= ZOOMF_OUT;
    else
        m_dwZoomFlags &= ~ZOOMF_OUT;
    OnSetCursor(m_pView);
}

HRESULT CZoomTool::OnModifierDown(DWORD)
{
    const DWORD keys = KeyState();
    // The mode begins only with Control and Space down together and no mouse button held, so a
    // gesture under way is not switched.
    if (!(keys & ZOOMKEY_BUTTONS) && (keys & ZOOMKEY_CTRL) && (keys & ZOOMKEY_SPACE)) ReadZoomKeys(keys);
    return 1;
}

HRESULT CZoomTool::OnModifierUp(DWORD)
{
    const DWORD keys = KeyState();
    if (keys & ZOOMKEY_BUTTONS) return 1;
    // If both keys are still down, some other key was released, perhaps Shift, and only the
    // direction needs reading again. Otherwise the mode ends, and with it the direction.
    if ((keys & ZOOMKEY_CTRL) && (keys & ZOOMKEY_SPACE)) {
        ReadZoomKeys(keys);
    } else if (m_dwZoomFlags & (ZOOMF_MODE | ZOOMF_OUT)) {
        m_dwZoomFlags &= ~(ZOOMF_MODE | ZOOMF_OUT);
        OnSetCursor(m_pView);
    }
    return 1;
}

HRESULT CZoomTool::StartZoomRect()
{
    if (!m_pToolHost) return E_UNEXPECTED;
    void* key = nullptr;
    m_pToolHost->GetCurrentValue(&key);
    auto* tool = new (std::nothrow) CZoomRectTool;
    if (!tool) return E_OUTOFMEMORY;
    // This reference keeps the tool alive across StartTool. The Release below drops it again, so
    // after a failed start the tool goes away unless someone else holds it.
    tool->AddRef();
    const HRESULT hr = m_pToolHost->StartTool(tool, nullptr, nullptr, key, TRUE, nullptr);
    tool->Release();
    return hr;
}

// No pointer to the rectangle tool is kept; the event goes out through the host. A CZoomRectTool
// answers it by cancelling its drag or, when idle, by asking to be removed.
void CZoomTool::EndZoomRect()
{
    if (m_pToolHost) m_pToolHost->SendEvent(nullptr, TOOLEV_FINISH, nullptr);
}

// Takes a point in view pixels, while Zoom expects document coordinates, so the point goes through
// the view's mapper in the inverse direction first.
HRESULT CZoomTool::ZoomAt(IMorView* view, int mode, const POINT* viewPoint)
{
    if (!view || !viewPoint) return 1;
    IMorMapper* mapper = nullptr;
    HRESULT hr = view->GetDefaultMapper(&mapper);
    // A call that succeeds but yields no mapper must not look like success, so it becomes E_FAIL.
    if (FAILED(hr) || !mapper) return FAILED(hr) ? hr : E_FAIL;
    tagMORZOOMDATA data{};
    data.point = *viewPoint;
    hr = mapper->MapPoints(viewPoint, &data.point, 1, nullptr, nullptr, MAPF_INVERSE);
    // Released before the result is checked, so the failure path gives the reference back too.
    mapper->Release();
    if (FAILED(hr)) return hr;
    return view->Zoom(mode, &data);
}

HRESULT CZoomTool::OnLButtonDown(IMorView*, const POINT*)
{
    // The press itself is left to the zoom rectangle the host offers it to next.
    if (m_dwZoomFlags & ZOOMF_MODE) StartZoomRect();
    return 1;
}

HRESULT CZoomTool::OnRButtonDown(IMorView* view, const POINT* point)
{
    const DWORD keys = KeyState();
    if ((keys & (0x8 | 0x100)) || (keys & ZOOMKEY_ALT)) return 1;
    if (!(keys & ZOOMKEY_CTRL)) return 1;
    ZoomAt(view, (keys & ZOOMKEY_SHIFT) ? VIEWZOOM_TOGGLE2_AT : VIEWZOOM_TOGGLE_AT, point);
    // The click counts as handled even if ZoomAt failed, since its result is not passed on.
    return 0;
}

HRESULT CZoomTool::OnMouseWheel(IMorView* view, const POINT* point, LONG delta)
{
    const DWORD keys = KeyState();
    // Control has to be the only modifier, with no button down; other wheel turns are left alone
    // by returning 1.
    if (!(keys & ZOOMKEY_CTRL) || (keys & (ZOOMKEY_SHIFT | ZOOMKEY_ALT | ZOOMKEY_BUTTONS))) return 1;
    EndZoomRect();
    // Only the sign of the delta matters: 120 and 240 each give one step in, -120 one step out.
    ZoomAt(view, delta >= 1 ? VIEWZOOM_PLUS_AT : VIEWZOOM_OUT_AT, point);
    return 0;
}

HRESULT CZoomTool::OnCommand(IUnknown*, IMorView*, IMorUIManager* ui, int group, int item)
{
    int row = -1;
    // Group numbers have meaning only within one bar, so the sender must be the document's manager
    // before the row is compared.
    if (m_pUIManager && ktools::SameObject(ui, m_pUIManager) &&
        SUCCEEDED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row)) && row == group) {
        switch (item) {
        // A rectangle that is already running is ended first, so choosing the command twice does
        // not leave two of them.
        case 11: EndZoomRect(); return StartZoomRect();
        case 12:
        case 13:
        case 14: {
            EndZoomRect();
            if (!m_pView) return 1;
            static const int kModes[3] = {VIEWZOOM_MINUS, VIEWZOOM_FIT_PAGE, VIEWZOOM_SHEET};
            // The item number indexes the table: 12 gives VIEWZOOM_MINUS, 13 VIEWZOOM_FIT_PAGE and
            // 14 VIEWZOOM_SHEET. A new case label needs a matching entry.
            return m_pView->Zoom(kModes[item - 12], nullptr);
        }
        default: return 1;
        }
    }
    if (!m_pView) return 1;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> viewUi;
    if (FAILED(m_pView->GetViewUIManager(&viewUi.m_p, FALSE)) || !viewUi || !ktools::SameObject(ui, viewUi)) return 1;
    if (FAILED(viewUi->FindGroup(GUID_ViewCommandGroup, &row)) || row != group) return 1;
    switch (item) {
    case 0: EndZoomRect(); return m_pView->Zoom(VIEWZOOM_PREVIOUS, nullptr);
    case 1: EndZoomRect(); return m_pView->Zoom(VIEWZOOM_OBJECTS, nullptr);
    case 2: return m_pView->Zoom(VIEWZOOM_SELECTION, nullptr);
    default: return 1;
    }
}

void CZoomTool::UpdateZoomToSelection()
{
    if (!m_pView || !m_pDocument) return;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> viewUi;
    if (FAILED(m_pView->GetViewUIManager(&viewUi.m_p, FALSE)) || !viewUi) return;
    int row = -1;
    if (FAILED(viewUi->FindGroup(GUID_ViewCommandGroup, &row))) return;
    // The state for no usable selection. Any step that fails below leaves it at 8.
    DWORD state = 8;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    tagMORSELECTIONINFO* info = nullptr;
    int page = -1;
    // GetInfo must return exactly S_OK; another success code counts as no selection. The && order
    // also matters, because info is read only after it was filled in and page only after the view
    // supplied it.
    if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection && selection->GetInfo(&info) == S_OK &&
        info && SUCCEEDED(m_pView->GetCurrentPage(&page)) && info->nPage == page)
        state = 12;
    // Item 2 is the one OnCommand turns into VIEWZOOM_SELECTION.
    viewUi->SetItemState(row, 2, state, 1);
}

void CZoomTool::OnViewAttach(IMorView*)
{
    UpdateZoomToSelection();
}

void CZoomTool::OnSelectionChanged(int)
{
    if (m_pView) UpdateZoomToSelection();
}

void CZoomTool::OnNotify(IMorTool*, int event, void* data)
{
    // What data points to depends on the event, so the cast below is valid only after this check.
    if (event != TOOLEV_PAGE_CHANGED || !m_pView || !data) return;
    // Page changes in other views do not affect this tool's item.
    if (ktools::SameObject(static_cast<const tagEVVIEWPAGEDATA*>(data)->pView, m_pView)) UpdateZoomToSelection();
}
