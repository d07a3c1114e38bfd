// Tips for the child controls of windows that enabled them: one tooltip
// control per thread holds a single tool, the control under the mouse in the
// nearest window with tips; the message loops pass it the mouse messages.
#include "tool_tips.h"

#include "mfc/app.h"
#include "mfc/wnd.h"
#include "win/commctrl.h"

#include <string>

namespace {

struct ThreadTip {
    HWND tip = nullptr;
    HWND owner = nullptr;   // the window with tips the tool belongs to
    HWND control = nullptr; // the child control of owner under the mouse
    bool tool = false;      // it has a text: the tip holds it as its tool
};

thread_local ThreadTip t_tip;

TOOLINFOA toolOf(HWND owner, HWND control)
{
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    return ti;
}

void dropTool()
{
    if (t_tip.tool && t_tip.tip && ::IsWindow(t_tip.tip)) {
        TOOLINFOA ti = toolOf(t_tip.owner, t_tip.control);
        ::SendMessageA(t_tip.tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
    t_tip.owner = t_tip.control = nullptr;
    t_tip.tool = false;
}

std::string loadText(HINSTANCE inst, UINT id)
{
    char buf[1024];
    int n = ::LoadStringA(inst, id, buf, int(sizeof buf));
    return std::string(buf, size_t(n > 0 ? n : 0));
}

// The owner's answer to TTN_NEEDTEXT, else the tip part of the control id's
// string (after the status prompt's line break, the whole string without one).
std::string tipText(HWND owner, HWND control)
{
    NMTTDISPINFOA di{};
    di.hdr.hwndFrom = t_tip.tip;
    di.hdr.idFrom = reinterpret_cast<UINT_PTR>(control);
    di.hdr.code = TTN_NEEDTEXTA;
    di.uFlags = TTF_IDISHWND;
    di.lpszText = di.szText;
    ::SendMessageA(owner, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di));
    di.szText[sizeof di.szText - 1] = 0;
    std::string text;
    if (di.hinst && di.lpszText && IS_INTRESOURCE(di.lpszText))
        text = loadText(di.hinst, UINT(reinterpret_cast<UINT_PTR>(di.lpszText)));
    else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA)
        text = di.lpszText;
    if (!text.empty()) return text;
    int id = ::GetDlgCtrlID(control);
    if (id <= 0 || id > 0xFFFF) return {};
    text = loadText(AfxGetResourceHandle(), UINT(id));
    size_t nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

HWND threadTip(HWND owner)
{
    if (!t_tip.tip || !::IsWindow(t_tip.tip)) {
        // Owned by the top-level window, so it goes with it.
        t_tip.tip = ::CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                      ::GetAncestor(owner, GA_ROOT), nullptr, nullptr, nullptr);
        t_tip.owner = t_tip.control = nullptr;
        t_tip.tool = false;
    }
    return t_tip.tip;
}

// The nearest window with tips that holds h (h itself included).
CWnd* windowWithTips(HWND h)
{
    for (; h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->m_bToolTips) return w;
    }
    return nullptr;
}

// The child control of owner that the message is for: the child on the way up
// from the message's window, or, over owner itself, the visible child under
// the point (a disabled control sends no mouse messages of its own).
HWND controlOf(HWND owner, const MSG& m)
{
    if (m.hwnd != owner) {
        HWND h = m.hwnd;
        while (h && ::GetParent(h) != owner) h = ::GetParent(h);
        return h;
    }
    POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    HWND h = ::ChildWindowFromPoint(owner, pt);
    return h && h != owner && ::IsWindowVisible(h) ? h : nullptr;
}

bool isMouse(UINT msg)
{
    return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

} // namespace

namespace kvfx {

void filterToolTipMessage(const MSG* msg)
{
    if (!msg) return;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    if (!key && !isMouse(msg->message)) return;
    CWnd* w = windowWithTips(msg->hwnd);
    if (!w || key) {
        dropTool();
        return;
    }
    HWND control = controlOf(w->m_hWnd, *msg);
    if (control != t_tip.control || w->m_hWnd != t_tip.owner) {
        dropTool();
        if (!control) return;
        HWND tip = threadTip(w->m_hWnd);
        if (!tip) return;
        // Asked once while the mouse stays on the control, tip or not.
        t_tip.owner = w->m_hWnd;
        t_tip.control = control;
        std::string text = tipText(w->m_hWnd, control);
        if (text.empty()) return;
        TOOLINFOA ti = toolOf(w->m_hWnd, control);
        ti.lpszText = text.data();
        t_tip.tool = ::SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
        ::SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
    }
    if (!t_tip.tool) return;
    // The tool is the control's window: the tip sees the message as the control's.
    MSG relayed = *msg;
    relayed.hwnd = t_tip.control;
    POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    ::MapWindowPoints(msg->hwnd, t_tip.control, &pt, 1);
    relayed.lParam = MAKELPARAM(pt.x, pt.y);
    ::SendMessageA(t_tip.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

} // namespace kvfx

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    if (!m_hWnd) return FALSE;
    m_bToolTips = bEnable != FALSE;
    if (!m_bToolTips && t_tip.owner == m_hWnd) dropTool();
    return m_bToolTips ? threadTip(m_hWnd) != nullptr : TRUE;
}
