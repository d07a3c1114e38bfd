// Window objects, their handle maps and the message dispatch through maps.
#include "bar_layout.h"
#include "mfc/dialog.h"
#include "win/thread.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kvfx {

// An update that only records whether the command is enabled (a command
// from a menu or an accelerator is checked before it runs).
class TestCmdUI : public CCmdUI {
public:
    // Notes the answer and does nothing else; OnCommand reads m_bEnabled back once the update
    // handlers have run.
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    // An update handler may also set checks, radio marks or text. No menu or control stands behind
    // this object, so those calls are dropped.
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(const char*) override {}
    // Starts as TRUE so that a command without an update handler counts as enabled and runs.
    BOOL m_bEnabled = TRUE;
};

} // namespace kvfx

namespace {

// The message a window object is handling now, kept so that Default() can pass it on with the
// parameters it arrived with.
struct CurrentMsg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The maps belong to the thread that creates the windows.
thread_local std::unordered_map<HWND, CWnd*> t_permanent;
// Temporary wrappers still in the map when the thread ends go with it.
struct TemporaryMap : std::unordered_map<HWND, CWnd*> {
    // The handle is cleared before each delete because a wrapper does not own its window: the
    // destructor then finds nothing to destroy or detach.
    ~TemporaryMap()
    {
        for (auto& [h, w] : *this) {
            w->m_hWnd = nullptr;
            delete w;
        }
    }
};
thread_local TemporaryMap t_temporary;
// The object whose window is being created: it takes the first message of
// the new handle.
thread_local CWnd* t_pendingCreate = nullptr;
// Set by AfxWndProc around every dispatch to an object and put back afterwards, since messages
// nest.
thread_local CurrentMsg t_current{};
// The object that takes over a window of another class as it is created,
// before its first message (WM_NCCREATE, WM_CREATE reach the object's map).
thread_local CWnd* t_subclassOnCreate = nullptr;
// The hook behind t_subclassOnCreate; CreateEx saves and restores both, because one creation can
// start another.
thread_local HHOOK t_createHook = nullptr;

// Runs while CreateWindowExA is still at work, before the new window gets its first message. The
// waiting object is cleared before subclassing, so only the first window created takes it; windows
// that this one creates in turn find nothing waiting.
LRESULT CALLBACK subclassOnCreate(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && t_subclassOnCreate) {
        CWnd* wnd = t_subclassOnCreate;
        t_subclassOnCreate = nullptr;
        wnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
    }
    return ::CallNextHookEx(t_createHook, code, wParam, lParam);
}

} // namespace

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    // Only the terminating entry: CWnd maps no message itself, and a search goes on to the map of
    // CCmdTarget.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

LPCSTR AfxWndClassName()
{
    // The static's initializer registers the class on the first call only; later calls just return
    // the name.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = AfxWndProc;
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "KvFxWnd";
        return ::RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return "KvFxWnd";
}

LPCSTR AfxFrameOrViewClassName()
{
    static const bool registered = [] {
        WNDCLASSA wc{};
        // The two redraw styles repaint the whole client area whenever the width or height
        // changes, which the plain class does not ask for.
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = AfxWndProc;
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "KvFxFrameOrView";
        return ::RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return "KvFxFrameOrView";
}

CWnd::CWnd() = default;

// A window with a saved procedure gets it back and lives on; any other window that still exists is
// destroyed. The derived parts of the object are gone by now, so messages sent during the
// destruction reach CWnd's own virtuals, and a derived PostNcDestroy does not run.
CWnd::~CWnd()
{
    if (m_hWnd && !m_bTemporary) {
        if (m_pfnSuper)
            UnsubclassWindow();
        else if (::IsWindow(m_hWnd))
            ::DestroyWindow(m_hWnd);
        // Still set only if no WM_NCDESTROY cleared it, for instance when the handle was already
        // dead; the map must not keep a pointer to this object.
        if (m_hWnd) Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    auto it = t_permanent.find(hWnd);
    return it == t_permanent.end() ? nullptr : it->second;
}

// Gives the owning object if there is one, otherwise a wrapper made on demand and reused for the
// same handle. A wrapper lasts only until DeleteTempMap runs or another object attaches to the
// handle, so callers must not store the pointer.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd || !::IsWindow(hWnd)) return nullptr;
    if (CWnd* w = FromHandlePermanent(hWnd)) return w;
    auto& slot = t_temporary[hWnd];
    if (!slot) {
        slot = new CWnd;
        slot->m_hWnd = hWnd;
        slot->m_bTemporary = true;
    }
    return slot;
}

void CWnd::DeleteTempMap()
{
    // The map is emptied by the swap before anything is deleted, so a lookup during the deletions
    // cannot return a wrapper that is already gone.
    std::unordered_map<HWND, CWnd*> temps;
    temps.swap(t_temporary);
    for (auto& [h, w] : temps) {
        w->m_hWnd = nullptr;
        delete w;
    }
}

BOOL CWnd::Attach(HWND hWnd)
{
    // Keeps the pairing one to one within the thread: an object holds at most one window and a
    // handle has at most one permanent object. A refused call changes nothing.
    if (!hWnd || m_hWnd || FromHandlePermanent(hWnd)) return FALSE;
    m_hWnd = hWnd;
    t_permanent[hWnd] = this;
    // A temporary wrapper made before must not outlive the handle's owner.
    if (auto it = t_temporary.find(hWnd); it != t_temporary.end()) {
        it->second->m_hWnd = nullptr;
        delete it->second;
        t_temporary.erase(it);
    }
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h) {
        auto it = t_permanent.find(h);
        // The entry goes only if it names this object, so detaching cannot remove another object's
        // claim to the same handle.
        if (it != t_permanent.end() && it->second == this) t_permanent.erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

// Last chance to change the creation parameters. An override that returns FALSE makes CreateEx
// give up before any window exists.
BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!cs.lpszClass) cs.lpszClass = AfxWndClassName();
    return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, void* pContext)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, void* lpParam)
{
    // The rectangle becomes a position and a size: left 10 and right 110 give x 10 and a width of
    // 100. For a child window the menu argument carries the control's ID.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y, int cx,
                    int cy, HWND hWndParent, HMENU nIDorHMenu, void* lpParam)
{
    if (m_hWnd) return FALSE;
    CREATESTRUCTA cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = LONG(dwStyle);
    cs.x = x, cs.y = y, cs.cx = cx, cs.cy = cy;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // No window will ever send WM_NCDESTROY here, so PostNcDestroy is called directly. An override
    // may delete the object, hence nothing touches its members afterwards.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // Windows of the two own classes start with AfxWndProc, which attaches the object at the first
    // message. A window of another class starts with a foreign procedure and needs the hook to be
    // taken over in time.
    bool ours = cs.lpszClass && (std::string_view(cs.lpszClass) == AfxWndClassName() ||
                                 std::string_view(cs.lpszClass) == AfxFrameOrViewClassName());
    // Creations nest: a WM_CREATE handler may create child windows before the outer call returns.
    // The earlier values are kept to be put back.
    CWnd* prev = t_pendingCreate;
    CWnd* prevSubclass = t_subclassOnCreate;
    HHOOK prevHook = t_createHook;
    if (ours) {
        t_pendingCreate = this;
    } else {
        t_subclassOnCreate = this;
        t_createHook = ::SetWindowsHookExA(WH_CBT, subclassOnCreate, nullptr, ::GetCurrentThreadId());
    }
    HWND h = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                               cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Still this object only if no message of a new window took it. Left in place, it would be
    // attached to the next unknown window that reaches AfxWndProc.
    if (t_pendingCreate == this) t_pendingCreate = prev;
    if (!ours) {
        // A nested call has restored t_createHook by now, so this removes the hook installed above
        // and not another one.
        if (t_createHook) ::UnhookWindowsHookEx(t_createHook);
        t_createHook = prevHook;
        t_subclassOnCreate = prevSubclass;
    }
    if (!h) {
        // A window that failed in WM_CREATE has been through WM_NCDESTROY already.
        if (m_hWnd) Detach();
        return FALSE;
    }
    // Normally the hook has subclassed the window already. If it did not, the window is taken over
    // now, after its creation messages have passed.
    if (!ours) return m_hWnd == h ? TRUE : SubclassWindow(h);
    if (!m_hWnd) Attach(h);
    return TRUE;
}

// WM_DESTROY and WM_NCDESTROY are handled before this returns. An object that deletes itself in
// PostNcDestroy is then gone and must not be used by the caller.
BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // The object is attached before the procedure is switched, so AfxWndProc finds it from the
    // first message on.
    if (!Attach(hWnd)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
    // A window already on AfxWndProc keeps m_pfnSuper null. Saving AfxWndProc as the procedure to
    // fall back on would make DefWindowProc call it without end.
    if (old != AfxWndProc) {
        m_pfnSuper = old;
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND h = pParent ? ::GetDlgItem(pParent->m_hWnd, int(nID)) : nullptr;
    return h ? SubclassWindow(h) : FALSE;
}

// Puts the former procedure back while the handle is still known, then forgets both. The window
// itself stays alive, and its handle is returned.
HWND CWnd::UnsubclassWindow()
{
    if (m_hWnd && m_pfnSuper && ::IsWindow(m_hWnd))
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// Entry point for messages of windows with an object. An unknown handle goes to the object waiting
// in t_pendingCreate, which is cleared first so that only one window can take it; with none
// waiting, the system default answers.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (!wnd && t_pendingCreate) {
        wnd = t_pendingCreate;
        t_pendingCreate = nullptr;
        wnd->Attach(hWnd);
    }
    if (!wnd) return ::DefWindowProcA(hWnd, message, wParam, lParam);
    // A handler may send further messages that pass through here again. Without the saved copy,
    // Default() called after such a send would repeat the inner message.
    CurrentMsg saved = t_current;
    t_current = {message, wParam, lParam};
    LRESULT r = wnd->WindowProc(message, wParam, lParam);
    t_current = saved;
    // WM_NCDESTROY is the last message, so the object lets go of the handle here, after its
    // handlers have had their turn. PostNcDestroy comes last because an override may delete the
    // object; only the local result is used after it.
    if (message == WM_NCDESTROY && wnd->m_hWnd == hWnd) {
        wnd->m_pfnSuper = nullptr;
        wnd->Detach();
        wnd->PostNcDestroy();
    }
    return r;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    // A FALSE from OnWndMsg means nobody took the message, and whatever result was prepared gives
    // way to that of the default procedure.
    if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
    return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The saved value must go through CallWindowProc: Windows may hand out a special handle in
    // place of a procedure's address.
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived: values that a handler changed in its own arguments have no
// effect. It makes sense only while a message is being dispatched.
LRESULT CWnd::Default()
{
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Commands and notifications are routed by control ID and code through OnCommand and OnNotify;
    // other messages are looked up in the map by number. FALSE sends the message to the default
    // procedure, and *pResult is written only with TRUE.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* n = reinterpret_cast<NMHDR*>(lParam);
        LRESULT r = 0;
        if (!n || !OnNotify(wParam, lParam, &r)) return FALSE;
        *pResult = r;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0, 0);
    if (!e) {
        // Owner-drawn controls draw, measure and free their own items when the
        // parent leaves those messages.
        HWND ctl = nullptr;
        switch (message) {
        case WM_DRAWITEM:
            // For a menu item, hwndItem holds a menu handle and not a window, so such items are
            // left alone.
            if (auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam); d && d->CtlType != ODT_MENU) ctl = d->hwndItem;
            break;
        case WM_MEASUREITEM:
            // This structure carries no window handle, only the control's ID, so the control is
            // looked up among the children.
            if (auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); m && m->CtlType != ODT_MENU)
                ctl = ::GetDlgItem(m_hWnd, int(m->CtlID));
            break;
        case WM_DELETEITEM:
            if (auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lParam)) ctl = d->hwndItem;
            break;
        case WM_COMPAREITEM:
            if (auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)) ctl = c->hwndItem;
            break;
        default: return FALSE;
        }
        // Only controls with a permanent object can answer. CWnd::OnChildNotify refuses these
        // messages, so it takes an override to draw or measure.
        CWnd* child = ctl ? FromHandlePermanent(ctl) : nullptr;
        LRESULT r = TRUE;
        if (!child || child == this || !child->OnChildNotify(message, wParam, lParam, &r)) return FALSE;
        *pResult = r;
        return TRUE;
    }
    AFX_CALL call{message, wParam, lParam, 0, 0, nullptr, 0};
    // A handler can still decline by returning FALSE, which passes the message to the default
    // procedure.
    if (!e->pfn(this, call)) return FALSE;
    *pResult = call.result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    HWND hCtl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    // The high word is 0 for a menu and 1 for an accelerator; both become CN_COMMAND so that one
    // map entry serves them.
    if (!hCtl) {
        // Menu or accelerator: a command whose update disables it does not run.
        nCode = CN_COMMAND;
        kvfx::TestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // TRUE although nothing ran: a disabled command counts as handled and goes no further.
        if (!state.m_bEnabled) return TRUE;
    } else {
        CWnd* child = FromHandlePermanent(hCtl);
        // The control gets the first chance to handle its own notification; the parent's map sees
        // it only if the control declines.
        if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
        if (nID == 0) return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// Offers the notification to the control that sent it and then to this window's command routing.
// OnWndMsg has already ruled out a null structure.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* n = reinterpret_cast<NMHDR*>(lParam);
    CWnd* child = FromHandlePermanent(n->hwndFrom);
    if (child && child != this && child->OnChildNotify(WM_NOTIFY, 0, lParam, pResult)) return TRUE;
    AFX_NOTIFY nf{pResult, n};
    // The low word holds the notification code and the high word WM_NOTIFY, so it cannot equal a
    // 16-bit control code from WM_COMMAND. NM_CLICK, which is -2, becomes 0x004EFFFE.
    return OnCmdMsg(UINT(n->idFrom), int(MAKELONG(WORD(n->code), WM_NOTIFY)), &nf, nullptr);
}

// Looks in the control's own map for an entry under WM_REFLECT_BASE plus the message. FALSE, from
// a missing entry or from the handler, lets the parent handle the notification.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_COMMAND && message != WM_NOTIFY) return FALSE;
    UINT code = message == WM_COMMAND ? HIWORD(wParam) : reinterpret_cast<NMHDR*>(lParam)->code;
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + message, code, 0);
    if (!e) return FALSE;
    // OnCommand passes no result pointer, so handlers get this one to write to.
    LRESULT dummy = 0;
    AFX_NOTIFY nf{pResult ? pResult : &dummy, reinterpret_cast<NMHDR*>(lParam)};
    AFX_CALL call{WM_REFLECT_BASE + message,
                  wParam,
                  lParam,
                  UINT(GetDlgCtrlID()),
                  int(code),
                  message == WM_NOTIFY ? &nf : nullptr,
                  0};
    return e->pfn(this, call);
}

// Called once the window is gone or was refused by PreCreateWindow; objects that own themselves
// override it to delete themselves.
void CWnd::PostNcDestroy() {}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// TRUE moves the controls' contents to the members, FALSE the members to the controls. A
// CUserException stops the exchange where it was thrown: fields handled before it keep their new
// values, and the caller gets FALSE.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

namespace {
// Update UI of a dialog control.
class ControlCmdUI : public CCmdUI {};
} // namespace

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        ControlCmdUI ui;
        ui.m_nID = UINT(::GetDlgCtrlID(h));
        // Skips children without a usable ID, where 0xFFFF is the 16-bit form of -1 that static
        // controls share, and the OK and Cancel buttons, which are never disabled from here.
        if (ui.m_nID == 0 || ui.m_nID == UINT(IDOK) || ui.m_nID == UINT(IDCANCEL) || ui.m_nID == 0xFFFF) continue;
        ui.m_pOther = FromHandle(h);
        // Buttons without a handler are left alone: the dialog handles them.
        ui.DoUpdate(pTarget, bDisableIfNoHndler && !(::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON));
    }
}

// A window gets the message before its own children do. Without bDeep only the direct children are
// reached.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        ::SendMessageA(h, message, wParam, lParam);
        // Testing for children first saves making a temporary wrapper for windows that have none.
        if (bDeep && ::GetWindow(h, GW_CHILD)) {
            CWnd* w = FromHandle(h);
            if (w) w->SendMessageToDescendants(message, wParam, lParam, TRUE);
        }
    }
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

// The search starts above this window, so a frame does not find itself. Windows without a
// permanent object are passed over, and since GetParent gives a popup's owner, a dialog finds the
// frame that owns it.
CFrameWnd* CWnd::GetParentFrame() const
{
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        CWnd* w = FromHandlePermanent(h);
        if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT nFlags)
{
    DWORD style = GetStyle();
    // Removal comes first, so a bit named in both arguments ends up set: style 5 with 1 removed
    // and 2 added gives 6.
    DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, LONG(next));
    // Flags such as SWP_FRAMECHANGED make the window take up the new style; size, position and
    // order are kept.
    if (nFlags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, nFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    return TRUE;
}

void CWnd::GetWindowText(CString& text) const
{
    // The reported length can exceed the real one, so it only sizes the buffer, with one more for
    // the terminator.
    int n = ::GetWindowTextLengthA(m_hWnd);
    char* p = text.GetBuffer(n + 1);
    ::GetWindowTextA(m_hWnd, p, n + 1);
    text.ReleaseBuffer();
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type)
{
    CWinApp* app = AfxGetApp();
    return ::MessageBoxA(m_hWnd, text, caption ? caption : (app ? app->m_pszAppName : nullptr), type);
}

// A child is centred in its parent's client area, in the parent's coordinates. A top-level window
// is centred on the root window of its owner, in screen coordinates.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    CRect me, area;
    GetWindowRect(&me);
    const bool child = (GetStyle() & WS_CHILD) != 0;
    HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (owner && !child) owner = ::GetAncestor(owner, GA_ROOT);
    // A top-level window stays within the work area; a hidden or minimised
    // owner gives no place, and the work area is centred on instead.
    CRect work(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    if (owner && child)
        ::GetClientRect(owner, &area);
    else if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &area);
    else
        area = work;
    int x = area.left + (area.Width() - me.Width()) / 2, y = area.top + (area.Height() - me.Height()) / 2;
    if (!child) {
        // The left and top limits are applied last and win. With a work area from 0 to 1000, a
        // window 1200 wide gets min(x, -200) and then 0, so its left edge stays visible.
        x = std::max(work.left, std::min(x, work.right - me.Width()));
        y = std::max(work.top, std::min(y, work.bottom - me.Height()));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlag, LPRECT lpRectParam)
{
    // nFlag 1 (query): only the room left is asked for; nothing moves.
    const bool query = nFlag == 1;
    std::vector<CControlBar*> bars = kvfx::barsOf(m_hWnd, nIDFirst, nIDLast);
    CRect rc;
    GetClientRect(&rc);
    // One place more than there are bars, for the left-over window. A query has no list of moves
    // at all.
    HDWP hdwp = query ? nullptr : ::BeginDeferWindowPos(int(bars.size()) + 1);
    kvfx::layoutBars(bars, rc, hdwp);
    // A caller that passes a rectangle receives the remaining room and places the left-over window
    // itself; it is moved here only without one.
    if (lpRectParam) *lpRectParam = rc;
    if (HWND left = ::GetDlgItem(m_hWnd, int(nIDLeftOver)); left && hdwp && !lpRectParam)
        hdwp = ::DeferWindowPos(hdwp, left, nullptr, rc.left, rc.top, rc.Width(), rc.Height(),
                                SWP_NOZORDER | SWP_NOACTIVATE);
    if (hdwp) ::EndDeferWindowPos(hdwp);
}

// Default handlers: what the window would have done without the map entry.
int CWnd::OnCreate(LPCREATESTRUCTA)
{
    // The result matters: -1 makes the creation of the window fail.
    return int(Default());
}
void CWnd::OnDestroy()
{
    Default();
}
void CWnd::OnClose()
{
    // The system's default destroys the window, so an override that does not call this keeps it
    // open.
    Default();
}
void CWnd::OnPaint()
{
    // The default validates the update region, and a subclassed control draws itself here. A
    // handler that does neither gets WM_PAINT again and again.
    Default();
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(HDC)
{
    // Nonzero tells the system that the background has been erased.
    return BOOL(Default());
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnHScroll(UINT, int, HWND)
{
    Default();
}
void CWnd::OnVScroll(UINT, int, HWND)
{
    Default();
}
void CWnd::OnSetFocus(HWND)
{
    Default();
}
void CWnd::OnKillFocus(HWND)
{
    Default();
}
BOOL CWnd::OnSetCursor(HWND, UINT, UINT)
{
    // TRUE ends the search for a cursor, so windows further down do not set theirs over it.
    return BOOL(Default());
}
void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}
void CWnd::OnInitMenuPopup(HMENU, UINT, BOOL)
{
    Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*)
{
    // The default writes the client rectangle into the structure the message points to, so an
    // override can adjust it after this call.
    Default();
}
void CWnd::OnNcPaint()
{
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint)
{
    // For a press on the caption or a sizing border, the default runs the whole drag and returns
    // only when it has ended.
    Default();
}
void CWnd::OnNcLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnNcMouseMove(UINT, CPoint)
{
    Default();
}
