// The auto-scroll tool: a 100-ms host timer runs from the first move of a
// left-button drag to the release; once the pointer has stayed within the
// view's edge zone for five ticks in a row, every tick scrolls by the zone's
// step and replays the pointer's position as a move, so that the running
// gesture follows the scrolled content.
#include "ktools/auto_scroll_tool.h"

#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"
#include "win/user.h"

namespace {

constexpr UINT kTickMilliseconds = 100;
// Ticks in the zone before the first step: about half a second.
constexpr int kTicksBeforeScrolling = 4;

} // namespace

CAutoScrollTool::CAutoScrollTool()
    : m_nSuspended(0), m_bTimer(FALSE), m_bScrolled(FALSE), m_bButton(FALSE), m_nTimerId(0), m_nTicks(0)
{}

CAutoScrollTool::~CAutoScrollTool()
{
    if (m_bTimer && m_pToolHost) {
        m_pToolHost->KillTimer(m_pView, m_nTimerId);
        m_pToolHost->ReleaseCapture(m_pView);
    }
}

HRESULT CAutoScrollTool::OnLButtonDown(IMorView*, const POINT*)
{
    m_bButton = TRUE;
    return 1;
}

HRESULT CAutoScrollTool::OnMouseMove(IMorView* view, const POINT*)
{
    if (m_bButton && !m_bTimer && view && view == m_pView) StartTimer(view);
    return 1;
}

HRESULT CAutoScrollTool::OnLButtonUp(IMorView* view, const POINT*)
{
    if (m_bTimer) StopTimer(view ? view : m_pView);
    m_bButton = FALSE;
    return 1;
}

void CAutoScrollTool::OnViewDetach(IMorView* view)
{
    if (m_bTimer && view == m_pView) StopTimer(view);
    m_bButton = FALSE;
}

void CAutoScrollTool::StartTimer(IMorView* view)
{
    if (m_bTimer || m_nSuspended != 0 || !m_pToolHost) return;
    m_nTicks = 0;
    if (FAILED(m_pToolHost->SetCapture(view))) return;
    UINT id = 0;
    if (FAILED(m_pToolHost->SetTimer(view, kTickMilliseconds, &id))) {
        m_pToolHost->ReleaseCapture(view);
        return;
    }
    m_nTimerId = id;
    m_bTimer = TRUE;
}

void CAutoScrollTool::StopTimer(IMorView* view)
{
    if (!m_bTimer) return;
    m_bTimer = FALSE;
    if (m_bScrolled) {
        m_bScrolled = FALSE;
        m_pToolHost->SendEvent(nullptr, TOOLEV_STOP, nullptr);
        if (view) view->ScrollEnd();
        m_pToolHost->SendEvent(nullptr, TOOLEV_START, nullptr);
    }
    m_pToolHost->KillTimer(view, m_nTimerId);
    m_nTimerId = 0;
    m_pToolHost->ReleaseCapture(view);
}

HRESULT CAutoScrollTool::OnTimer(IMorView* view, UINT id)
{
    if (!m_bTimer || id != m_nTimerId || !view) return 1;
    HWND window = nullptr;
    RECT client{};
    POINT pointer{};
    if (FAILED(view->GetHWND(&window)) || !window || FAILED(view->GetClient(&client))) return 0;
    GetCursorPos(&pointer);
    ScreenToClient(window, &pointer);
    POINT step{};
    if (!KmfDetectAutoScrollingDirect(&client, pointer, &step)) {
        m_nTicks = 0;
        return 0;
    }
    if (++m_nTicks > kTicksBeforeScrolling) {
        m_pToolHost->SendEvent(nullptr, TOOLEV_STOP, nullptr);
        SIZE by{step.x, step.y};
        view->ScrollBy(&by, 0);
        m_bScrolled = TRUE;
        tagEVMOUSEDATA move{sizeof(tagEVMOUSEDATA), 1, view, pointer.x, pointer.y};
        m_pToolHost->SendEvent(nullptr, TOOLEV_MOUSEMOVE, &move);
        m_pToolHost->SendEvent(nullptr, TOOLEV_START, nullptr);
    }
    return 0;
}

HRESULT CAutoScrollTool::OnOtherEvent(IMorTool*, int event, void*)
{
    if (event == TOOLEV_GIVE_POINTER) {
        --m_nSuspended;
        return 0;
    }
    if (event == TOOLEV_TAKE_POINTER) {
        if (m_bTimer) StopTimer(m_pView);
        ++m_nSuspended;
        return 0;
    }
    return 1;
}
