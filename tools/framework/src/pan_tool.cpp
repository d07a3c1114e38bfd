// The pan tool: a pan captures the mouse from the press of the middle button
// (or of the left one with Alt) to the release of either and scrolls the
// view so that the contents follow the pointer; notices 301 and 300 bracket
// it for the tools that must pause meanwhile.
#include "ktools/pan_tool.h"

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/document.h"
#include "ktools/tool_drawing.h"
#include "win/user.h"

namespace {

// Both bits count as Alt wherever this tool meets it: in the argument of OnModifierDown and
// OnModifierUp, and in the key state read for the wheel.
constexpr DWORD kAltBits = 0x4 | 0x40;
// Layer parameters about to be set.
constexpr int kLayerParamsSetting = 401;
// Host key state.
constexpr DWORD kKeyShift = 0x1 | 0x10;
constexpr DWORD kKeyCtrl = 0x2 | 0x20;
constexpr DWORD kKeyButtons = 0x8 | 0x80 | 0x100;

// The guideline and grid layers whose snapping Alt suspends, each with the
// state bit that keeps its setting.
struct SnapLayer {
    int layer;
    DWORD bit;
};
const SnapLayer kSnapLayers[] = {
    {LAYER_GUIDELINES, PANF_SNAP_GUIDES},
    {LAYER_MASTER_GUIDELINES, PANF_SNAP_MASTER_GUIDES},
    {LAYER_GRID, PANF_SNAP_GRID},
};

} // namespace

CPanTool::CPanTool()
    : m_dwState(0), m_ptLast{}, m_hPanCursor(LoadCursorA(nullptr, IDC_SIZEALL)), m_pLayers(nullptr), m_pPanView(nullptr)
{}

CPanTool::~CPanTool()
{
    // OnInit took this reference; the pointer is still null if init never ran or gave no layers.
    if (m_pLayers) m_pLayers->Release();
}

HRESULT CPanTool::OnInit(HWND)
{
    // A repeated init keeps the first reference instead of taking another that nothing would
    // release. A null result is allowed for: the snapping methods then leave the layers alone.
    if (!m_pLayers) m_pDocument->GetVirtualLayers(&m_pLayers);
    return 0;
}

HRESULT CPanTool::OnSetCursor(IMorView*)
{
    // As in the handlers below, zero claims the event for this tool and one leaves it to others.
    if (!(m_dwState & PANF_ALT)) return 1;
    SetCursor(m_hPanCursor);
    return 0;
}

// Keeps the view of the press, so that moves scroll that one even when the pointer has crossed
// into another. PANF_ALT_PANNED outlives the pan, because OnModifierUp has to know afterwards that
// Alt served for one.
void CPanTool::StartPan(IMorView* view, const POINT* point)
{
    m_dwState |= PANF_PANNING;
    if (m_dwState & PANF_ALT) m_dwState |= PANF_ALT_PANNED;
    m_ptLast = *point;
    m_pPanView = view;
    m_pToolHost->SetCapture(view);
    m_pToolHost->SendEvent(nullptr, TOOLEV_TAKE_POINTER, nullptr);
}

// The state and the view pointer are cleared before the calls out, so a call that comes back into
// the tool finds no pan running and cannot end it twice.
void CPanTool::EndPan()
{
    m_dwState &= ~PANF_PANNING;
    IMorView* view = m_pPanView;
    m_pPanView = nullptr;
    if (view) view->ScrollEnd();
    m_pToolHost->ReleaseCapture(view);
    m_pToolHost->SendEvent(nullptr, TOOLEV_GIVE_POINTER, nullptr);
}

HRESULT CPanTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (m_dwState & PANF_PANNING) return 0; // swallowed
    // Noted even when no pan starts: with the left button down OnMButtonDown declines, and
    // OnModifierDown takes Alt to mean suspended snapping instead of panning.
    m_dwState |= PANF_LBUTTON;
    if (!(m_dwState & (PANF_ALT | PANF_MBUTTON)) || !view || !point) return 1;
    StartPan(view, point);
    return 0;
}

HRESULT CPanTool::OnMButtonDown(IMorView* view, const POINT* point)
{
    if ((m_dwState & (PANF_PANNING | PANF_LBUTTON)) || !view || !point) return 1;
    m_dwState |= PANF_MBUTTON;
    SetCursor(m_hPanCursor);
    StartPan(view, point);
    return 0;
}

HRESULT CPanTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!(m_dwState & PANF_PANNING) || !point) return 1;
    if (point->x != m_ptLast.x || point->y != m_ptLast.y) {
        // Old minus new: from (100, 100) to (110, 95) the view scrolls by (-10, 5).
        SIZE by{m_ptLast.x - point->x, m_ptLast.y - point->y};
        if (IMorView* target = m_pPanView ? m_pPanView : view) target->ScrollBy(&by, 0);
        m_ptLast = *point;
    }
    return 0;
}

HRESULT CPanTool::OnLButtonUp(IMorView*, const POINT*)
{
    m_dwState &= ~PANF_LBUTTON;
    if (!(m_dwState & PANF_PANNING)) return 1;
    EndPan();
    return 0;
}

HRESULT CPanTool::OnMButtonUp(IMorView*, const POINT*)
{
    m_dwState &= ~PANF_MBUTTON;
    if (!(m_dwState & PANF_PANNING)) return 1;
    EndPan();
    return 0;
}

void CPanTool::OnViewDetach(IMorView* view)
{
    // A view that goes away must not stay in m_pPanView, where the next move would scroll it.
    if ((m_dwState & PANF_PANNING) && view == m_pPanView) EndPan();
}

HRESULT CPanTool::OnMouseWheel(IMorView* view, const POINT*, LONG delta)
{
    IMorView* target = view ? view : m_pView;
    if (!m_pView || !target) return 1;
    DWORD keys = 0;
    m_pToolHost->GetKeyState(&keys);
    if (keys & (kKeyButtons | kKeyCtrl | kAltBits)) return 1;
    // A delta of 120 gives -24 vertically, or 24 horizontally with Shift. Deltas smaller than 5
    // divide to zero and skip ScrollBy.
    SIZE by = (keys & kKeyShift) ? SIZE{delta / 5, 0} : SIZE{0, -delta / 5};
    if (by.cx != 0 || by.cy != 0) target->ScrollBy(&by, 0);
    target->ScrollEnd();
    return 0;
}

// Stores each layer's setting in its state bit, then switches the layer's snapping off. The
// suspended flag goes up after the loop, so GuardSettings does not take these writes for changes
// made elsewhere.
void CPanTool::SuspendSnapping()
{
    if (!m_pLayers) return;
    const int code = LAYERPARAM_SNAP;
    for (const SnapLayer& s : kSnapLayers) {
        LONG_PTR value = 0;
        m_pLayers->LayerParams(FALSE, s.layer, &code, &value, 1);
        if (value)
            m_dwState |= s.bit;
        else
            m_dwState &= ~s.bit;
        LONG_PTR off = 0;
        m_pLayers->LayerParams(TRUE, s.layer, &code, &off, 1);
    }
    m_dwState |= PANF_SNAP_SUSPENDED;
}

void CPanTool::RestoreSnapping()
{
    // Lowered before the writes: with the flag still up, GuardSettings would turn the restored
    // values into zeros and clear the bits they come from.
    m_dwState &= ~PANF_SNAP_SUSPENDED;
    if (!m_pLayers) return;
    const int code = LAYERPARAM_SNAP;
    for (const SnapLayer& s : kSnapLayers) {
        LONG_PTR value = (m_dwState & s.bit) ? 1 : 0;
        m_pLayers->LayerParams(TRUE, s.layer, &code, &value, 1);
    }
}

HRESULT CPanTool::OnModifierDown(DWORD bit)
{
    if (!(bit & kAltBits)) return 1;
    if (m_dwState & PANF_LBUTTON) {
        SuspendSnapping();
        return 1;
    }
    m_dwState |= PANF_ALT;
    SetCursor(m_hPanCursor);
    return 0;
}

HRESULT CPanTool::OnModifierUp(DWORD bit)
{
    if (!(bit & kAltBits)) return 1;
    if (m_dwState & PANF_SNAP_SUSPENDED) {
        RestoreSnapping();
        return 1;
    }
    m_dwState &= ~PANF_ALT;
    // Letting go of Alt ends the pan even if the button is still down.
    if (m_dwState & PANF_PANNING) EndPan();
    RefreshCursorUnderPointer();
    if (m_dwState & PANF_ALT_PANNED) {
        m_dwState &= ~PANF_ALT_PANNED;
        return 0; // the release after an Alt pan is not the menu's
    }
    return 1;
}

void CPanTool::OnNotify(IMorTool*, int event, void* data)
{
    if (event == kLayerParamsSetting) GuardSettings(data);
}

// While snapping is suspended, a new setting for one of the three layers goes into its state bit,
// for RestoreSnapping to apply, and the caller's value is overwritten with 0. Setting the grid to
// 1 thus leaves it off now and turns it on when Alt is released.
void CPanTool::GuardSettings(void* data)
{
    if (!(m_dwState & PANF_SNAP_SUSPENDED) || !data) return;
    const auto* change = static_cast<const tagMORLAYERPARAMSNOTIFY*>(data);
    if (!change->pCodes || !change->pValues) return;
    for (const SnapLayer& s : kSnapLayers) {
        if (s.layer != change->nLayer) continue;
        for (LONG i = 0; i < change->nCount; ++i) {
            if (change->pCodes[i] != LAYERPARAM_SNAP) continue;
            if (change->pValues[i])
                m_dwState |= s.bit;
            else
                m_dwState &= ~s.bit;
            change->pValues[i] = 0;
        }
    }
}
