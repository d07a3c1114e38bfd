// The guideline tool: a drag of a guideline or of the zero point, drawn as
// grey XOR lines across the view, with the old position marked green. A new
// or moved guideline lands only strictly inside the visible area; a moved
// one dropped outside it is deleted. Guideline snapping is off for the
// length of a guideline drag.
#include "ktools/guideline_tool.h"

#include "kmf/guids.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/document.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>

namespace {

constexpr int kLayerParamZeroPoint = 18;
constexpr int kHitPixels = 2;
constexpr int kRulerVertical = 26;
constexpr int kRulerHorizontal = 27;
constexpr int kRulerZeroPoint = 28;
constexpr int kPickTool = 2;

void Line(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

} // namespace

// The cursors are shared system cursors, loaded without an instance, so the destructor does not
// destroy them.
CGuidelineTool::CGuidelineTool()
    : m_nMode(GUIDEMODE_IDLE), m_hMarkPen(nullptr), m_hSizeWE(LoadCursorA(nullptr, IDC_SIZEWE)),
      m_hSizeNS(LoadCursorA(nullptr, IDC_SIZENS)), m_hSizeAll(LoadCursorA(nullptr, IDC_SIZEALL)), m_pList(nullptr),
      m_pGuideline(nullptr), m_bHorizontal(FALSE), m_nPosition(0), m_nSavedSnap{}, m_pZeroPoint(nullptr), m_rcClient{}
{
    m_bSkipQuery = TRUE; // its presses are never offered to the others
}

// The list must be closed while m_guidelines is still held, because closing goes through that
// interface.
CGuidelineTool::~CGuidelineTool()
{
    CloseList();
    m_guidelines.Release();
    m_layers.Release();
}

// Returns 0 even if guidelines or layers cannot be had; the methods that use them test for null.
// The old layers pointer is released first, since the call writes straight into the member.
HRESULT CGuidelineTool::OnInit(HWND)
{
    IUnknown* guidelines = nullptr;
    if (SUCCEEDED(m_pDocument->GetPageGuidelines(&guidelines)) && guidelines) {
        m_guidelines = guidelines;
        guidelines->Release();
    }
    m_layers.Release();
    m_pDocument->GetVirtualLayers(&m_layers.m_p);
    return 0;
}

int CGuidelineTool::GuidelineLayer(int page)
{
    return page != 0 ? LAYER_GUIDELINES : LAYER_MASTER_GUIDELINES;
}

// Without a view the page is 0, for which GuidelineLayer chooses the master layer.
int CGuidelineTool::CurrentPage(IMorView* view) const
{
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    return page;
}

bool CGuidelineTool::Accessible(int page)
{
    if (!m_layers) return false;
    const int codes[2] = {LAYERPARAM_LOCKED, LAYERPARAM_VISIBLE};
    // Preset to locked and hidden, so a parameter the call does not fill in refuses access.
    LONG_PTR values[2] = {1, 0};
    if (FAILED(m_layers->LayerParams(FALSE, GuidelineLayer(page), codes, values, 2))) return false;
    return values[0] == 0 && values[1] != 0;
}

// The caller must have tested m_guidelines and opened the list. The reach of 2 pixels is mapped to
// a document length, so a guideline is equally easy to hit at different zoom levels.
CStdNode* CGuidelineTool::FindAt(tagMORGUIDECURSOR* list, IMorMapper* mapper, const POINT* viewPoint)
{
    POINT at{};
    if (FAILED(mapper->MapPoints(viewPoint, &at, 1, nullptr, nullptr, MAPF_INVERSE))) return nullptr;
    const LONG pixels = kHitPixels;
    LONG range = 0;
    mapper->MapLengths(&pixels, &range, 1, MAPF_LENGTHS | MAPF_INVERSE);
    CStdNode* found = nullptr;
    if (m_guidelines->Find(list, &at, range, &found) != S_OK) return nullptr;
    return found;
}

// The node is forgotten together with the list it was found in. May be called with no list open.
void CGuidelineTool::CloseList()
{
    if (m_pList && m_guidelines) m_guidelines->ClosePage(m_pList);
    m_pList = nullptr;
    m_pGuideline = nullptr;
}

// Answers the offer made by CDragTool::OnLButtonDown: 0 claims the press, other values leave it. A
// running guideline action claims at once; otherwise the pick tool must be current, the layer
// unlocked and visible, and a guideline within reach.
HRESULT CGuidelineTool::OnOtherEvent(IMorTool*, int event, void* data)
{
    if (event != TOOLEV_PRESS_OFFERED) return 1;
    if (m_nMode != GUIDEMODE_IDLE) return 0;
    const auto* press = static_cast<const tagEVMOUSEDATA*>(data);
    if (!press || !press->pView) return 1;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    HRESULT hr = m_pDocument->GetUIManager(&ui.m_p);
    if (FAILED(hr)) return hr;
    if (!ui) return E_NOINTERFACE;
    int bar = -1;
    hr = ui->FindGroup(GUID_DocumentSettingsGroup, &bar);
    if (FAILED(hr)) return hr;
    LONG_PTR current = 0;
    ui->QueryItem(bar, 0, reinterpret_cast<LONG_PTR>(&current));
    if (current != kPickTool) return 1;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    hr = press->pView->GetDefaultMapper(&mapper.m_p);
    if (FAILED(hr)) return hr;
    if (!mapper) return E_NOINTERFACE;
    const int page = CurrentPage(press->pView);
    if (!Accessible(page)) return 1;
    if (!m_guidelines) return E_NOINTERFACE;
    // A separate list serves this test and is closed again, so m_pList stays untouched.
    // CanStartDrag searches anew when the press really arrives.
    tagMORGUIDECURSOR* list = nullptr;
    hr = m_guidelines->OpenPage(page, &list);
    if (FAILED(hr)) return hr;
    const POINT at{press->x, press->y};
    CStdNode* found = FindAt(list, mapper, &at);
    m_guidelines->ClosePage(list);
    return found ? 0 : 1;
}

HRESULT CGuidelineTool::OnCommand(IUnknown*, IMorView*, IMorUIManager* ui, int group, int item)
{
    if (!m_pView || m_bDragging || !ui) return 1;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> viewUI;
    // Commands from other managers or groups are left alone, because the item numbers below have
    // their meaning just within the view's own command group.
    if (FAILED(m_pView->GetViewUIManager(&viewUI.m_p, TRUE)) || !viewUI || !ktools::SameObject(ui, viewUI)) return 1;
    int bar = -1;
    if (FAILED(viewUI->FindGroup(GUID_ViewCommandGroup, &bar)) || group != bar) return 1;
    switch (item) {
    case kRulerHorizontal:
    case kRulerVertical:
        if (!Accessible(CurrentPage(m_pView))) return 1;
        StartRulerDrag(m_pView, item == kRulerHorizontal ? GUIDEMODE_NEW_HORIZONTAL : GUIDEMODE_NEW_VERTICAL);
        return 0;
    // The zero point is not a guideline, so a locked or hidden guideline layer does not stop it.
    case kRulerZeroPoint: StartRulerDrag(m_pView, GUIDEMODE_ZERO_POINT); return 0;
    default: return 1;
    }
}

void CGuidelineTool::StartRulerDrag(IMorView* view, int mode)
{
    m_pToolHost->SendEvent(nullptr, TOOLEV_TAKE_POINTER, nullptr);
    // The mode must be set before the press is sent, since CanStartDrag reads it to decide what is
    // being dragged.
    m_nMode = mode;
    // The press starts this tool's drag at once; the mouse stays captured
    // until the button comes up.
    tagEVMOUSEDATA press{sizeof(tagEVMOUSEDATA), 1, view, 0, 0};
    m_pToolHost->SendEvent(nullptr, TOOLEV_LBUTTONDOWN, &press);
}

// Prepares the drag by mode and leaves m_pList open for OnFinishDrag or OnCancelDrag to close. An
// idle mode means a press in the view, which must hit a guideline; the other modes were set by
// StartRulerDrag.
HRESULT CGuidelineTool::CanStartDrag(const POINT* viewPoint, IMorMapper* mapper)
{
    if (!m_pView || !m_guidelines) return 1;
    const int page = CurrentPage(m_pView);
    switch (m_nMode) {
    case GUIDEMODE_IDLE: {
        if (!Accessible(page)) return 1;
        CloseList();
        if (FAILED(m_guidelines->OpenPage(page, &m_pList)) || !m_pList) {
            m_pList = nullptr;
            return 1;
        }
        CStdNode* found = FindAt(m_pList, mapper, viewPoint);
        int horizontal = 0;
        int position = 0;
        if (!found || FAILED(m_guidelines->Get(m_pList, found, &horizontal, &position))) {
            CloseList();
            return 1;
        }
        m_pGuideline = found;
        m_bHorizontal = horizontal ? TRUE : FALSE;
        m_nPosition = position;
        m_nMode = GUIDEMODE_MOVE;
        // Sent only after a hit, so the idle refusals above have no pointer to give back.
        m_pToolHost->SendEvent(nullptr, TOOLEV_TAKE_POINTER, nullptr);
        break;
    }
    case GUIDEMODE_NEW_HORIZONTAL:
    case GUIDEMODE_NEW_VERTICAL:
        CloseList();
        if (FAILED(m_guidelines->OpenPage(page, &m_pList)) || !m_pList) {
            m_pList = nullptr;
            // StartRulerDrag has already taken the pointer and set the mode, so a failure here
            // must undo both.
            m_nMode = GUIDEMODE_IDLE;
            m_pToolHost->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr);
            return 1;
        }
        m_bHorizontal = m_nMode == GUIDEMODE_NEW_HORIZONTAL;
        break;
    case GUIDEMODE_ZERO_POINT: {
        const int code = kLayerParamZeroPoint;
        LONG_PTR value = 0;
        if (m_layers) m_layers->LayerParams(FALSE, LAYER_PAGE_FRAME, &code, &value, 1);
        // The parameter carries the address of a point. It stays 0 when there are no layers, and
        // DrawMark then leaves out the mark.
        m_pZeroPoint = reinterpret_cast<const POINT*>(value);
        break;
    }
    default: return 1;
    }
    HCURSOR cursor = m_hSizeAll;
    if (m_nMode != GUIDEMODE_ZERO_POINT) cursor = m_bHorizontal ? m_hSizeNS : m_hSizeWE;
    SetCursor(cursor);
    return 0;
}

// Keeps the snap setting of both guideline layers before switching it off; RestoreSnapping writes
// them back in the same order. Without this a dragged guideline could snap to guidelines, its own
// old place included.
void CGuidelineTool::SaveAndStopSnapping()
{
    if (!m_layers) return;
    const int code = LAYERPARAM_SNAP;
    const int layers[2] = {LAYER_GUIDELINES, LAYER_MASTER_GUIDELINES};
    for (int i = 0; i < 2; ++i) {
        m_nSavedSnap[i] = 0;
        m_layers->LayerParams(FALSE, layers[i], &code, &m_nSavedSnap[i], 1);
        LONG_PTR off = 0;
        m_layers->LayerParams(TRUE, layers[i], &code, &off, 1);
    }
}

void CGuidelineTool::RestoreSnapping()
{
    if (!m_layers) return;
    const int code = LAYERPARAM_SNAP;
    const int layers[2] = {LAYER_GUIDELINES, LAYER_MASTER_GUIDELINES};
    for (int i = 0; i < 2; ++i) m_layers->LayerParams(TRUE, layers[i], &code, &m_nSavedSnap[i], 1);
}

// Draws the old position of a moved guideline or of the zero point; a new guideline has none.
// OnBeginDraw and OnEndDraw both call it, and the second XOR drawing erases the first, so mode,
// position and m_rcClient must not change between.
void CGuidelineTool::DrawMark(HDC dc, IMorMapper* mapper)
{
    if (!mapper) return;
    const RECT& c = m_rcClient;
    if (m_nMode == GUIDEMODE_MOVE) {
        LONG at = 0;
        mapper->MapLengths(&m_nPosition, &at, 1, m_bHorizontal ? MAPF_AXIS_Y : 0);
        if (m_bHorizontal)
            Line(dc, c.left, at, c.right, at);
        else
            Line(dc, at, c.top, at, c.bottom);
    } else if (m_nMode == GUIDEMODE_ZERO_POINT && m_pZeroPoint) {
        POINT at{};
        mapper->MapPoints(m_pZeroPoint, &at, 1, nullptr, nullptr, 0);
        Line(dc, c.left, at.y, c.right, at.y);
        Line(dc, at.x, c.top, at.x, c.bottom);
    }
}

HRESULT CGuidelineTool::OnBeginDraw(HDC dc)
{
    // The drag base keeps its mapper only after this step.
    IMorView* view = m_pView;
    if (!view) return E_UNEXPECTED;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    view->GetDefaultMapper(&mapper.m_p);
    view->GetClient(&m_rcClient);
    // The band's grey pen follows the pointer; the green mark stands where
    // the drag started.
    if (!m_band.Begin(dc, PS_SOLID, 0, 0x00C0C0C0)) return E_OUTOFMEMORY;
    m_hMarkPen = CreatePen(PS_SOLID, 0, 0x0000FF00);
    if (!m_hMarkPen) {
        m_band.End(dc);
        return E_OUTOFMEMORY;
    }
    SelectObject(dc, m_hMarkPen);
    // Done after both pens exist, so the failure returns above leave the snap settings unchanged.
    if (m_nMode != GUIDEMODE_ZERO_POINT) SaveAndStopSnapping();
    DrawMark(dc, mapper);
    // DrawFeedback uses whatever pen is selected, so the grey one has to be current before the
    // first move.
    SelectObject(dc, m_band.Pen());
    return 0;
}

// EndDrag calls this while mode and mapper are still set, and both are needed to erase the mark.
// The last point has been snapped by then, so it was still free of guideline snapping.
void CGuidelineTool::OnEndDraw(HDC dc)
{
    if (m_nMode == GUIDEMODE_NEW_HORIZONTAL || m_nMode == GUIDEMODE_NEW_VERTICAL || m_nMode == GUIDEMODE_MOVE)
        RestoreSnapping();
    if (m_hMarkPen) {
        SelectObject(dc, m_hMarkPen);
        DrawMark(dc, m_pMapper);
    }
    m_band.End(dc);
    // GDI does not delete a pen that is selected into a DC, so the deletion waits until m_band.End
    // has run.
    if (m_hMarkPen) DeleteObject(m_hMarkPen);
    m_hMarkPen = nullptr;
}

// Serves for drawing and erasing alike. The lines cross the whole client area, and for a guideline
// just one coordinate of the pointer counts.
void CGuidelineTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT* current)
{
    if (!dc || !mapper || !current) return;
    POINT at{};
    if (FAILED(mapper->MapPoints(current, &at, 1, nullptr, nullptr, 0))) return;
    const RECT& c = m_rcClient;
    if (m_nMode == GUIDEMODE_ZERO_POINT) {
        Line(dc, c.left, at.y, c.right, at.y);
        Line(dc, at.x, c.top, at.x, c.bottom);
    } else if (m_bHorizontal) {
        Line(dc, c.left, at.y, c.right, at.y);
    } else {
        Line(dc, at.x, c.top, at.x, c.bottom);
    }
}

void CGuidelineTool::Snap(POINT* point)
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    if (!point || !m_pMapper || !view) return;
    POINT snapped = *point;
    // The result goes through a copy, so a failed snap leaves the point as it was.
    if (SUCCEEDED(m_pDocument->SnapPoint(m_pMapper, CurrentPage(view), point, &snapped, nullptr, 0))) *point = snapped;
}

void CGuidelineTool::OnStartPoint(POINT* start)
{
    Snap(start);
}

void CGuidelineTool::OnMovePoint(POINT* current)
{
    if (!m_bDragging) return;
    Snap(current);
    NotifyPosition(nullptr, current->x, current->y);
    NotifyDragStart(current->x, current->y);
}

void CGuidelineTool::OnEndPoint(POINT* end)
{
    Snap(end);
}

// Carries out the drop, then closes the list, returns to idle and gives the pointer back, whether
// or not something was changed.
HRESULT CGuidelineTool::OnFinishDrag(IMorMapper* mapper, const POINT*, const POINT* end)
{
    if (m_nMode == GUIDEMODE_ZERO_POINT) {
        if (m_layers && end) {
            const int code = kLayerParamZeroPoint;
            POINT zero = *end;
            LONG_PTR value = reinterpret_cast<LONG_PTR>(&zero);
            m_layers->LayerParams(TRUE, LAYER_PAGE_FRAME, &code, &value, 1);
        }
        m_pZeroPoint = nullptr;
    } else if (m_nMode != GUIDEMODE_IDLE && m_pList && mapper && end) {
        // The visible area in document units, corners ordered.
        RECT area{};
        mapper->MapRects(&m_rcClient, &area, 1, nullptr, nullptr, MAPF_INVERSE);
        const LONG left = std::min(area.left, area.right), right = std::max(area.left, area.right);
        const LONG top = std::min(area.top, area.bottom), bottom = std::max(area.top, area.bottom);
        const LONG at = m_bHorizontal ? end->y : end->x;
        // The edges count as outside: with a visible range of 0 to 5000, a guideline dropped at 0
        // is deleted if it was moved and not added if it is new.
        const bool inside = m_bHorizontal ? (top < at && at < bottom) : (left < at && at < right);
        if (m_nMode == GUIDEMODE_MOVE) {
            if (inside)
                m_guidelines->Set(m_pList, m_pGuideline, m_bHorizontal, at);
            else
                m_guidelines->Delete(m_pList, m_pGuideline);
        } else if (inside) {
            m_guidelines->Add(m_pList, m_bHorizontal, at, nullptr);
        }
    }
    CloseList();
    m_nMode = GUIDEMODE_IDLE;
    m_pToolHost->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr);
    return 0;
}

HRESULT CGuidelineTool::OnCancelDrag()
{
    // CDragTool also calls this on Escape and at the end of the tool, without a drag. The test
    // keeps a pointer that was not taken from being given back.
    if (m_nMode == GUIDEMODE_IDLE) return 0;
    // Closing the list without Set, Add or Delete leaves the guidelines as they were before the
    // drag.
    CloseList();
    m_pZeroPoint = nullptr;
    m_nMode = GUIDEMODE_IDLE;
    m_pToolHost->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr);
    return 0;
}
