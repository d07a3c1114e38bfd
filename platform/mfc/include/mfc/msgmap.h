// Message maps and command routing: tables of (message, code, id range,
// handler) built by macros, with base-class chaining. Each handler goes
// through a thunk made for its exact signature, so a handler of the wrong
// type fails to compile.
#pragma once

#include "mfc/afx.h"
#include "win/commctrl.h"
#include "win/shell.h"

#include <type_traits>

class CCmdTarget;
class CCmdUI;
class CWnd;

// The codes of command messages routed through OnCmdMsg.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (static_cast<int>(-1))
// WM_NOTIFY routed as a command: pExtra is an AFX_NOTIFY.
#define KV_CN_NOTIFY 0x4E

// The framework's private messages.
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_KICKIDLE 0x036A
// Context help mode: the help context of the point (lParam, client
// coordinates) in a window, 0 when the window has none of its own.
#define WM_HELPHITTEST 0x0366
// Help contexts: a command's, a window's by its resource.
#define HID_BASE_COMMAND 0x00010000UL
#define HID_BASE_RESOURCE 0x00020000UL
// Reflected notifications: the parent sends them back to the control.
#define WM_REFLECT_BASE 0xBC00

struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// What a thunk receives: the message and, for commands, the id, the code
// and the extra data (CCmdUI*, AFX_NOTIFY*).
struct AFX_CALL {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;
    int nCode;
    void* pExtra;
    LRESULT result;
};

// Returns FALSE when the handler declines (ON_COMMAND_EX, ON_NOTIFY_EX).
using AFX_THUNK = BOOL (*)(CCmdTarget* target, AFX_CALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // 0 ends the table; KV_MSG_REGISTERED: pRegistered holds it
    UINT nCode;    // command or notification code
    UINT nID;      // first control or command id
    UINT nLastID;  // last one, inclusive
    const UINT* pRegistered;
    AFX_THUNK pfn;
};
#define KV_MSG_REGISTERED 0xFFFFFFFFu

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

struct IDispatch;
struct IUnknown;
struct KvDispatchPart;
struct AFX_DISPMAP;

class KV_MFC_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // ---- the object handed to other components (ole_target.cpp) ----
    // References held from outside count on m_dwRef, which starts with the
    // maker's one; the release that leaves none calls OnFinalRelease.
    ULONG ExternalAddRef();
    ULONG ExternalRelease();
    HRESULT ExternalQueryInterface(REFIID iid, void** ppv);
    // The interface this object hands out as iid, without a reference, or
    // null. The base answers IID_IDispatch (and IID_IUnknown) once
    // automation is enabled; classes with interfaces of their own add theirs.
    virtual IUnknown* GetInterface(REFIID iid);
    // Deletes the object.
    virtual void OnFinalRelease();
    // An IDispatch for this object that calls the methods of its dispatch
    // map (mfc/dispatch.h); with no map every name is unknown and every call
    // finds no member.
    void EnableAutomation();
    // Null until automation is enabled.
    IDispatch* GetIDispatch(BOOL bAddRef);
    LONG m_dwRef = 1;

    // Looks the command up in this target's map (and its bases'); derived
    // targets pass it on along the routing chain.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
    // Calls the update handlers of the command; FALSE when there is none.
    BOOL DoUpdateCmdUI(CCmdUI* pCmdUI);
    void BeginWaitCursor();
    void EndWaitCursor();
    // The entry of the map chain for a message (window messages), or null.
    static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

    // The dispatch map of this target (mfc/dispatch.h); the base has no entries.
    static const AFX_DISPMAP* GetThisDispatchMap();
    virtual const AFX_DISPMAP* GetDispatchMap() const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

private:
    KvDispatchPart* m_pDispatch = nullptr;
};

// The state of one user-interface item for a command: a menu item, a
// toolbar button, a status pane or a dialog control.
class KV_MFC_API CCmdUI {
public:
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(const char* text);
    // The handler leaves the item to the next target on the route.
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Sends the update to the target; commands nobody handles are disabled
    // when bDisableIfNoHndler.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    HMENU m_pMenu = nullptr; // the menu of a menu item
    HMENU m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr; // the bar or control
    UINT m_nIndexMax = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
};

namespace kvfx {

template <class M>
struct member_traits;
template <class C, class R, class... A>
struct member_traits<R (C::*)(A...)> {
    using cls = C;
    using type = R(A...);
};

// Handler Fn of a class T with exactly the signature Sig.
template <class T, auto Fn, class Sig>
concept handler_of = std::is_member_function_pointer_v<decltype(Fn)> &&
    std::is_same_v<typename member_traits<decltype(Fn)>::type, Sig> &&
    std::is_base_of_v<typename member_traits<decltype(Fn)>::cls, T>;

template <class T>
T* self(CCmdTarget* t)
{
    return static_cast<T*>(t);
}

// Commands: void OnX(); update: void OnUpdateX(CCmdUI*); ranges take the id.
template <class T, auto Fn>
requires handler_of<T, Fn, void()> BOOL cmd(CCmdTarget* t, AFX_CALL&)
{
    (self<T>(t)->*Fn)();
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, BOOL(UINT)> BOOL cmdEx(CCmdTarget* t, AFX_CALL& c)
{
    return (self<T>(t)->*Fn)(c.nID);
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(UINT)> BOOL cmdRange(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(c.nID);
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(CCmdUI*)> BOOL update(CCmdTarget* t, AFX_CALL& c)
{
    auto* ui = static_cast<CCmdUI*>(c.pExtra);
    const BOOL outer = ui->m_bContinueRouting;
    ui->m_bContinueRouting = FALSE;
    (self<T>(t)->*Fn)(ui);
    const BOOL onwards = ui->m_bContinueRouting;
    ui->m_bContinueRouting = outer;
    return !onwards;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(NMHDR*, LRESULT*)> BOOL notify(CCmdTarget* t, AFX_CALL& c)
{
    auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);
    (self<T>(t)->*Fn)(n->pNMHDR, n->pResult);
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(UINT, NMHDR*, LRESULT*)> BOOL notifyRange(CCmdTarget* t, AFX_CALL& c)
{
    auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);
    (self<T>(t)->*Fn)(c.nID, n->pNMHDR, n->pResult);
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, LRESULT(WPARAM, LPARAM)> BOOL message(CCmdTarget* t, AFX_CALL& c)
{
    c.result = (self<T>(t)->*Fn)(c.wParam, c.lParam);
    return TRUE;
}

// Window messages, unpacked as their handlers take them.
template <class T, auto Fn>
requires handler_of<T, Fn, int(LPCREATESTRUCTA)> BOOL onCreate(CCmdTarget* t, AFX_CALL& c)
{
    c.result = (self<T>(t)->*Fn)(reinterpret_cast<LPCREATESTRUCTA>(c.lParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void()> BOOL onVoid(CCmdTarget* t, AFX_CALL&)
{
    (self<T>(t)->*Fn)();
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(UINT, int, int)> BOOL onSize(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(UINT(c.wParam), int(short(LOWORD(c.lParam))), int(short(HIWORD(c.lParam))));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(UINT, CPoint)> BOOL onMouse(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(UINT(c.wParam), CPoint(short(LOWORD(c.lParam)), short(HIWORD(c.lParam))));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(UINT, UINT, UINT)> BOOL onKey(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(UINT(c.wParam), UINT(LOWORD(c.lParam)), UINT(HIWORD(c.lParam)));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(UINT_PTR)> BOOL onTimer(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(UINT_PTR(c.wParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, BOOL(HDC)> BOOL onErase(CCmdTarget* t, AFX_CALL& c)
{
    c.result = (self<T>(t)->*Fn)(reinterpret_cast<HDC>(c.wParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(HMENU, UINT, BOOL)> BOOL onInitMenuPopup(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(reinterpret_cast<HMENU>(c.wParam), UINT(LOWORD(c.lParam)), BOOL(HIWORD(c.lParam)));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(UINT, int, HWND)> BOOL onScroll(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(UINT(LOWORD(c.wParam)), int(short(HIWORD(c.wParam))), reinterpret_cast<HWND>(c.lParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(HWND)> BOOL onFocus(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(reinterpret_cast<HWND>(c.wParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, BOOL(HWND, UINT, UINT)> BOOL onSetCursor(CCmdTarget* t, AFX_CALL& c)
{
    c.result = (self<T>(t)->*Fn)(reinterpret_cast<HWND>(c.wParam), UINT(LOWORD(c.lParam)), UINT(HIWORD(c.lParam)));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(MINMAXINFO*)> BOOL onMinMaxInfo(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(reinterpret_cast<MINMAXINFO*>(c.lParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(BOOL, NCCALCSIZE_PARAMS*)> BOOL onNcCalcSize(CCmdTarget* t, AFX_CALL& c)
{
    // Without valid rectangles lParam is a lone RECT, the first of the block.
    (self<T>(t)->*Fn)(BOOL(c.wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(c.lParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, LRESULT(CPoint)> BOOL onNcHitTest(CCmdTarget* t, AFX_CALL& c)
{
    c.result = (self<T>(t)->*Fn)(CPoint(short(LOWORD(c.lParam)), short(HIWORD(c.lParam))));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(HDROP)> BOOL onDropFiles(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(reinterpret_cast<HDROP>(c.wParam));
    return TRUE;
}
template <class T, auto Fn>
requires handler_of<T, Fn, void(BOOL, UINT)> BOOL onShow(CCmdTarget* t, AFX_CALL& c)
{
    (self<T>(t)->*Fn)(BOOL(c.wParam), UINT(c.lParam));
    return TRUE;
}

} // namespace kvfx

#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;                                                                  \
                                                                                                                       \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass = theClass;                                                                                    \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        0, 0, 0, 0, nullptr, nullptr                                                                                   \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                                         \
    return &map;                                                                                                       \
    }

#define KV_ENTRY(msg, code, first, last, thunk, fn)                                                                    \
    {UINT(msg), UINT(code), UINT(first), UINT(last), nullptr, &kvfx::thunk<ThisClass, &ThisClass::fn>},

#define ON_COMMAND(id, fn) KV_ENTRY(WM_COMMAND, CN_COMMAND, id, id, cmd, fn)
#define ON_COMMAND_EX(id, fn) KV_ENTRY(WM_COMMAND, CN_COMMAND, id, id, cmdEx, fn)
#define ON_COMMAND_EX_RANGE(first, last, fn) KV_ENTRY(WM_COMMAND, CN_COMMAND, first, last, cmdEx, fn)
#define ON_COMMAND_RANGE(first, last, fn) KV_ENTRY(WM_COMMAND, CN_COMMAND, first, last, cmdRange, fn)
#define ON_UPDATE_COMMAND_UI(id, fn) KV_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, update, fn)
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) KV_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, first, last, update, fn)
// Control notifications by WM_COMMAND code.
#define ON_CONTROL(code, id, fn) KV_ENTRY(WM_COMMAND, code, id, id, cmd, fn)
#define ON_CONTROL_RANGE(code, first, last, fn) KV_ENTRY(WM_COMMAND, code, first, last, cmdRange, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_NOTIFY(code, id, fn) KV_ENTRY(WM_NOTIFY, code, id, id, notify, fn)
#define ON_NOTIFY_RANGE(code, first, last, fn) KV_ENTRY(WM_NOTIFY, code, first, last, notifyRange, fn)
// Reflected to the control itself.
#define ON_CONTROL_REFLECT(code, fn) KV_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, cmd, fn)
#define ON_NOTIFY_REFLECT(code, fn) KV_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, notify, fn)
#define ON_MESSAGE(msg, fn) KV_ENTRY(msg, 0, 0, 0, message, fn)
#define ON_REGISTERED_MESSAGE(var, fn) {KV_MSG_REGISTERED, 0, 0, 0, &var, &kvfx::message<ThisClass, &ThisClass::fn>},

#define ON_WM_CREATE() KV_ENTRY(WM_CREATE, 0, 0, 0, onCreate, OnCreate)
#define ON_WM_DESTROY() KV_ENTRY(WM_DESTROY, 0, 0, 0, onVoid, OnDestroy)
#define ON_WM_CLOSE() KV_ENTRY(WM_CLOSE, 0, 0, 0, onVoid, OnClose)
#define ON_WM_PAINT() KV_ENTRY(WM_PAINT, 0, 0, 0, onVoid, OnPaint)
#define ON_WM_SIZE() KV_ENTRY(WM_SIZE, 0, 0, 0, onSize, OnSize)
#define ON_WM_ERASEBKGND() KV_ENTRY(WM_ERASEBKGND, 0, 0, 0, onErase, OnEraseBkgnd)
#define ON_WM_TIMER() KV_ENTRY(WM_TIMER, 0, 0, 0, onTimer, OnTimer)
#define ON_WM_LBUTTONDOWN() KV_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, onMouse, OnLButtonDown)
#define ON_WM_LBUTTONUP() KV_ENTRY(WM_LBUTTONUP, 0, 0, 0, onMouse, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() KV_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, onMouse, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() KV_ENTRY(WM_RBUTTONDOWN, 0, 0, 0, onMouse, OnRButtonDown)
#define ON_WM_RBUTTONUP() KV_ENTRY(WM_RBUTTONUP, 0, 0, 0, onMouse, OnRButtonUp)
#define ON_WM_MOUSEMOVE() KV_ENTRY(WM_MOUSEMOVE, 0, 0, 0, onMouse, OnMouseMove)
#define ON_WM_KEYDOWN() KV_ENTRY(WM_KEYDOWN, 0, 0, 0, onKey, OnKeyDown)
#define ON_WM_KEYUP() KV_ENTRY(WM_KEYUP, 0, 0, 0, onKey, OnKeyUp)
#define ON_WM_CHAR() KV_ENTRY(WM_CHAR, 0, 0, 0, onKey, OnChar)
#define ON_WM_HSCROLL() KV_ENTRY(WM_HSCROLL, 0, 0, 0, onScroll, OnHScroll)
#define ON_WM_VSCROLL() KV_ENTRY(WM_VSCROLL, 0, 0, 0, onScroll, OnVScroll)
#define ON_WM_SETFOCUS() KV_ENTRY(WM_SETFOCUS, 0, 0, 0, onFocus, OnSetFocus)
#define ON_WM_KILLFOCUS() KV_ENTRY(WM_KILLFOCUS, 0, 0, 0, onFocus, OnKillFocus)
#define ON_WM_SETCURSOR() KV_ENTRY(WM_SETCURSOR, 0, 0, 0, onSetCursor, OnSetCursor)
#define ON_WM_SHOWWINDOW() KV_ENTRY(WM_SHOWWINDOW, 0, 0, 0, onShow, OnShowWindow)
#define ON_WM_DROPFILES() KV_ENTRY(WM_DROPFILES, 0, 0, 0, onDropFiles, OnDropFiles)
#define ON_WM_GETMINMAXINFO() KV_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, onMinMaxInfo, OnGetMinMaxInfo)
#define ON_WM_INITMENUPOPUP() KV_ENTRY(WM_INITMENUPOPUP, 0, 0, 0, onInitMenuPopup, OnInitMenuPopup)
#define ON_WM_NCCALCSIZE() KV_ENTRY(WM_NCCALCSIZE, 0, 0, 0, onNcCalcSize, OnNcCalcSize)
#define ON_WM_NCPAINT() KV_ENTRY(WM_NCPAINT, 0, 0, 0, onVoid, OnNcPaint)
#define ON_WM_NCHITTEST() KV_ENTRY(WM_NCHITTEST, 0, 0, 0, onNcHitTest, OnNcHitTest)
#define ON_WM_NCLBUTTONDOWN() KV_ENTRY(WM_NCLBUTTONDOWN, 0, 0, 0, onMouse, OnNcLButtonDown)
#define ON_WM_NCLBUTTONDBLCLK() KV_ENTRY(WM_NCLBUTTONDBLCLK, 0, 0, 0, onMouse, OnNcLButtonDblClk)
#define ON_WM_NCMOUSEMOVE() KV_ENTRY(WM_NCMOUSEMOVE, 0, 0, 0, onMouse, OnNcMouseMove)
