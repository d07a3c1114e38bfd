// The keyboard tracker: modifier keys seen by the main thread's hooks and
// the views, the translation of a view's messages into tool events, and the
// shortcut table consulted for keys and characters no tool handled.
#include "kmf/exchange/keyboard.h"

#include <cctype>
#include <initializer_list>
#include <new>

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/tool_events.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/library.h"
#include "tool_host.h"
#include "win/com_object.h"
#include "win/user.h"

namespace kmf {

namespace {

// State shared by the hooks, the view path and the exported functions. The bits in modifiers are
// meant to match what the current host has been told, which is why changes go through SetModifier
// and ClearModifier. host is a counted reference taken by keyboardActivateHost and given back by
// keyboardDeactivateHost; both hook handles stay null until KeyboardInstallHooks runs.
struct Tracker {
    DWORD modifiers = 0;
    IMorToolHost* host = nullptr;
    HHOOK messageHook = nullptr;
    HHOOK windowHook = nullptr;
};
Tracker g_tracker;

// The platform delivers the UTF-8 bytes of one character as one WM_CHAR
// each; they are joined here, per window, before the character goes out.
struct PendingChar {
    HWND window = nullptr;
    // Kept with the window so that a WM_CHAR sequence is not completed by a byte from WM_SYSCHAR
    // or a dead-key message.
    UINT message = 0;
    DWORD value = 0;
    int missing = 0; // continuation bytes still to come
    // Smallest value that really needs the announced number of bytes; a result below it is an
    // overlong form.
    DWORD minimum = 0;
};
PendingChar g_pending;

HRESULT Send(IMorToolHost* host, IMorTool* tool, int event, void* data)
{
    return KmfToolSendEvent(host, tool, event, data);
}

// Passes a record on this stack frame with no particular tool named, so receivers must not keep
// the pointer after the call returns.
HRESULT SendKey(IMorToolHost* host, int event, DWORD value)
{
    tagEVKEYDATA record{sizeof record, 0, value};
    return Send(host, nullptr, event, &record);
}

// Bit 24 of lParam marks an extended key, which is how the right Ctrl and right Alt are told from
// the left ones. Shift gets one bit whichever side is pressed, so TOOLKEY_SHIFT2 does not come
// from here. Space counts as a modifier too; 0 means the key is none.
DWORD ModifierBit(WPARAM key, LPARAM lParam)
{
    const bool extended = (static_cast<DWORD>(lParam) >> 24) & 1;
    switch (key) {
    case 16: return TOOLKEY_SHIFT;
    case 17: return extended ? TOOLKEY_RCTRL : TOOLKEY_CTRL;
    case 18: return extended ? TOOLKEY_RALT : TOOLKEY_ALT;
    case 32: return TOOLKEY_SPACE;
    default: return 0;
    }
}

// Maps a virtual key to the code carried by TOOLEV_KEY and stored in key shortcuts. Zero means the
// key has no code and produces no key event, as with letters, which arrive as characters instead.
DWORD KeyCode(WPARAM key)
{
    switch (key) {
    case 27: return 1;
    case 13: return 2;
    case 8: return 3;
    case 9: return 4;
    case 33: return 5;
    case 34: return 6;
    case 36: return 7;
    case 35: return 8;
    case 45: return 9;
    case 46: return 10;
    case 37: return 11;
    case 39: return 12;
    case 38: return 13;
    case 40: return 14;
    case 93: return 27;
    // Keys 112 to 123 become 15 to 26: F5 is 116, so 116 - 112 + 15 = 19.
    default: return key >= 112 && key <= 123 ? static_cast<DWORD>(key - 112 + 15) : 0;
    }
}

// Records the bit even without a host, so the state is right for callers that only read it. The
// bit is set before the event goes out, so a tool that asks for the modifiers during the event
// already sees it.
void SetModifier(DWORD bit)
{
    g_tracker.modifiers |= bit;
    if (g_tracker.host) SendKey(g_tracker.host, TOOLEV_MODIFIER_DOWN, bit);
}

// Sends an up event only for a bit that was recorded, which lets callers clear bits blindly
// without producing unmatched events. S_FALSE means nothing was recorded or no host was there to
// tell.
HRESULT ClearModifier(DWORD bit)
{
    if (!(g_tracker.modifiers & bit)) return S_FALSE;
    g_tracker.modifiers &= ~bit;
    return g_tracker.host ? SendKey(g_tracker.host, TOOLEV_MODIFIER_UP, bit) : S_FALSE;
}

// Turns a key press from the view path into a tool event and returns the tool's answer. Releases
// send nothing, nor do keys above 255 or without a code.
HRESULT KeyEvent(WPARAM key, bool down)
{
    if (key > 255 || !g_tracker.host) return S_FALSE;
    const DWORD code = KeyCode(key);
    if (!code || !down) return S_FALSE;
    return SendKey(g_tracker.host, TOOLEV_KEY, code);
}

// One key message reaches this by two routes with separate jobs. The hook route records modifiers
// and sends their up and down events; the view route sends TOOLEV_KEY for keys with a code.
// Keeping them apart prevents a press from being reported twice when both routes see it.
HRESULT KeyStep(const MSG& m, bool fromHook)
{
    const DWORD bit = ModifierBit(m.wParam, m.lParam);
    HRESULT answer = S_FALSE;
    switch (m.message) {
    case WM_SYSKEYDOWN:
        if (fromHook && m.wParam != 18) {
            // Alt+key goes to the menus: the tools must not think Alt is held.
            const DWORD alt = g_tracker.modifiers & TOOLKEY_RALT  ? TOOLKEY_RALT
                              : g_tracker.modifiers & TOOLKEY_ALT ? TOOLKEY_ALT
                                                                  : 0;
            // Clearing sends the matching up event now, so the tool is not left with a held Alt
            // once the menu has the keyboard.
            if (alt) ClearModifier(alt);
            return S_FALSE;
        }
        // Reached by Alt itself from the hook, which thus answers S_OK; on the view route
        // KeyEvent's result replaces this value.
        answer = S_OK;
        [[fallthrough]];
    case WM_KEYDOWN:
        if (fromHook) {
            // Auto-repeat delivers the same key down again and again; a bit already recorded is
            // skipped, so the tool gets one down event per press.
            if (bit && (g_tracker.modifiers & bit) != bit)
                SetModifier(bit);
            else if (!bit)
                answer = S_OK;
        } else {
            answer = KeyEvent(m.wParam, true);
        }
        return answer;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (fromHook && bit && (g_tracker.modifiers & bit)) answer = ClearModifier(bit);
        // The release of Alt counts as handled from either route, even when no bit was recorded
        // for it.
        if (m.message == WM_SYSKEYUP && m.wParam == 18) answer = S_OK;
        return answer;
    default: return S_FALSE;
    }
}

// A negative code must be passed on without looking at the message. The next hook in the chain is
// called in every case, so tracking does not swallow input.
LRESULT CALLBACK MessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && lParam) KeyboardHookMessage(reinterpret_cast<const MSG*>(lParam));
    return CallNextHookEx(g_tracker.messageHook, code, wParam, lParam);
}

LRESULT CALLBACK WindowHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // A zero wParam means the application is losing activation. Later key releases go to another
    // program, so held modifiers are let go here instead of staying stuck.
    if (code >= 0 && call && call->message == WM_ACTIVATEAPP && call->wParam == 0) keyboardReleaseModifiers();
    return CallNextHookEx(g_tracker.windowHook, code, wParam, lParam);
}

// ---- the three mappers of a view's messages -------------------------------------

HRESULT WindowMessage(IMorView* view, IMorToolHost* host, IMorTool* tool, const MSG& m)
{
    tagEVVIEWDATA record{sizeof(tagEVVIEWDATA), 1, view};
    switch (m.message) {
    case WM_SETCURSOR: return Send(host, tool, TOOLEV_SETCURSOR, &record);
    case WM_SIZE: return Send(host, tool, TOOLEV_VIEW_RESIZED, &record);
    case WM_ACTIVATE:
        // The low word is zero when the window is being deactivated; the high word holds the
        // minimised state and must not take part in the test.
        return Send(host, tool, LOWORD(m.wParam) ? TOOLEV_VIEW_ACTIVATED : TOOLEV_VIEW_DEACTIVATED, &record);
    case WM_TIMER: {
        // Timers need their own record because the event also carries the timer's identifier,
        // taken from wParam.
        tagEVTIMERDATA timer{sizeof timer, 1, view, static_cast<UINT>(m.wParam)};
        return Send(host, tool, TOOLEV_TIMER, &timer);
    }
    default: return S_FALSE;
    }
}

// Repairs the recorded modifiers before a mouse event goes out, so the tool sees up and down
// events ahead of the mouse event they affect. Mouse flags can both set and clear Ctrl and Shift;
// the live keyboard state below can only clear.
void SyncModifiers(const MSG& m)
{
    if (m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL) {
        if (m.wParam & MK_CONTROL) {
            // MK_CONTROL does not say which Ctrl is held. The left bit is assumed only when
            // neither is recorded, so a right Ctrl seen by the hook keeps its own bit.
            if (!(g_tracker.modifiers & (TOOLKEY_CTRL | TOOLKEY_RCTRL))) SetModifier(TOOLKEY_CTRL);
        } else {
            ClearModifier(TOOLKEY_CTRL);
            ClearModifier(TOOLKEY_RCTRL);
        }
        if (m.wParam & MK_SHIFT) {
            if (!(g_tracker.modifiers & TOOLKEY_SHIFT)) SetModifier(TOOLKEY_SHIFT);
        } else {
            ClearModifier(TOOLKEY_SHIFT);
            ClearModifier(TOOLKEY_SHIFT2);
        }
    }
    // Keys released while another window had the keyboard.
    const auto up = [](int key) { return !(GetAsyncKeyState(key) & 0x8000); };
    // The generic key codes cover both sides, so a key reported up clears the left and the right
    // bit together. Alt and Space have no mouse flag and depend on this check.
    if (up(16)) {
        ClearModifier(TOOLKEY_SHIFT);
        ClearModifier(TOOLKEY_SHIFT2);
    }
    if (up(17)) {
        ClearModifier(TOOLKEY_CTRL);
        ClearModifier(TOOLKEY_RCTRL);
    }
    if (up(18)) {
        ClearModifier(TOOLKEY_ALT);
        ClearModifier(TOOLKEY_RALT);
    }
    if (up(32)) ClearModifier(TOOLKEY_SPACE);
}

HRESULT MouseMessage(IMorView* view, IMorToolHost* host, IMorTool* tool, const MSG& given)
{
    int event = 0;
    switch (given.message) {
    case WM_MOUSEMOVE: event = TOOLEV_MOUSEMOVE; break;
    case WM_LBUTTONDOWN: event = TOOLEV_LBUTTONDOWN; break;
    case WM_LBUTTONUP: event = TOOLEV_LBUTTONUP; break;
    case WM_LBUTTONDBLCLK: event = TOOLEV_LBUTTONDBLCLK; break;
    case WM_RBUTTONDOWN: event = TOOLEV_RBUTTONDOWN; break;
    case WM_RBUTTONUP: event = TOOLEV_RBUTTONUP; break;
    case WM_RBUTTONDBLCLK: event = TOOLEV_RBUTTONDBLCLK; break;
    case WM_MBUTTONDOWN: event = TOOLEV_MBUTTONDOWN; break;
    case WM_MBUTTONUP: event = TOOLEV_MBUTTONUP; break;
    case WM_MBUTTONDBLCLK: event = TOOLEV_MBUTTONDBLCLK; break;
    case WM_MOUSEWHEEL: event = TOOLEV_MOUSEWHEEL; break;
    default: return S_FALSE;
    }
    MSG m = given;
    // The window test matters: a null handle would make PeekMessageA take moves meant for other
    // windows of the thread.
    if (event == TOOLEV_MOUSEMOVE && m.hwnd) {
        // Only the last of the queued moves of this window counts.
        MSG later{};
        while (PeekMessageA(&later, m.hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) m = later;
    }
    // Uses the newest move, so the Ctrl and Shift flags belong to the same moment as the position
    // that is sent.
    SyncModifiers(m);
    if (event == TOOLEV_MOUSEWHEEL) {
        POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        HWND window = nullptr;
        // Wheel messages carry screen coordinates while the other mouse messages carry client
        // ones, so the point is converted to match. If the view gives no window, the point stays
        // in screen coordinates.
        if (view && SUCCEEDED(view->GetHWND(&window)) && window) ScreenToClient(window, &p);
        tagEVWHEELDATA wheel{sizeof wheel, 1, view, p.x, p.y, GET_WHEEL_DELTA_WPARAM(m.wParam)};
        return Send(host, tool, event, &wheel);
    }
    tagEVMOUSEDATA mouse{sizeof mouse, 1, view, GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    return Send(host, tool, event, &mouse);
}

// One byte of a character message: the character when it is complete, 0
// while bytes are missing or after a malformed sequence. The platform's
// character messages carry bytes of its ANSI code page, which is UTF-8,
// whatever the keyboard's code page.
DWORD JoinCharByte(const MSG& m)
{
    const auto byte = static_cast<unsigned char>(m.wParam & 0xFF);
    PendingChar& p = g_pending;
    // Bytes of the form 10xxxxxx continue a sequence and are accepted only when one is open for
    // the same window and message.
    if ((byte & 0xC0) == 0x80) {
        if (!p.missing || p.window != m.hwnd || p.message != m.message) {
            p.missing = 0; // a stray continuation byte
            return 0;
        }
        // Each continuation byte adds six bits. For E2 82 AC the lead leaves 2, then (2 << 6) |
        // 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC, the euro sign.
        p.value = (p.value << 6) | (byte & 0x3F);
        if (--p.missing) return 0;
        // Overlong forms, surrogates and values past the last plane are no
        // characters.
        if (p.value < p.minimum || (p.value >= 0xD800 && p.value <= 0xDFFF) || p.value > 0x10FFFF) return 0;
        return p.value;
    }
    // Any other byte starts afresh, which abandons an unfinished sequence without sending it.
    p.missing = 0;
    if (byte < 0x80) return byte;
    p.window = m.hwnd;
    p.message = m.message;
    // The lead byte's high bits give the length. A byte from F8 up matches no branch; missing
    // stays 0, so continuation bytes after it count as stray.
    if ((byte & 0xE0) == 0xC0) {
        p.value = byte & 0x1F, p.missing = 1, p.minimum = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
        p.value = byte & 0x0F, p.missing = 2, p.minimum = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
        p.value = byte & 0x07, p.missing = 3, p.minimum = 0x10000;
    }
    return 0;
}

HRESULT CharMessage(IMorToolHost* host, IMorTool* tool, const MSG& m)
{
    int event = 0;
    switch (m.message) {
    case WM_CHAR:
    case WM_SYSCHAR: event = TOOLEV_CHAR; break;
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR: event = TOOLEV_DEADCHAR; break;
    default: return S_FALSE;
    }
    // Alt with a letter stays with the menus; AltGr (Ctrl and Alt) passes.
    const bool altDown = GetAsyncKeyState(18) & 0x8000;
    const bool ctrlDown = GetAsyncKeyState(17) & 0x8000;
    // Tested before the byte is joined, so a character left to the menus does not disturb a
    // pending sequence.
    if (altDown && !ctrlDown) return S_FALSE;
    const DWORD character = JoinCharByte(m);
    // One test covers two cases: 0 from JoinCharByte while bytes are missing or malformed, and
    // control characters such as Escape (27).
    if (character < 32) return S_FALSE;
    tagEVKEYDATA record{sizeof record, 0, character};
    return Send(host, tool, event, &record);
}

// ---- the shortcut table ----------------------------------------------------------

struct Shortcut {
    int kind; // 0 character, 1 key code
    DWORD key;
    DWORD modifiers;
    int scope;
    GUID group;
    int item;
};

// Makes left and right variants equal by setting both bits when either is present, and drops the
// mouse buttons. Stored entries and looked-up states both pass through here, so Find can compare
// with plain equality: right Ctrl alone matches an entry registered with left Ctrl.
DWORD Normalise(DWORD bits)
{
    bits &= ~(TOOLBTN_LEFT | TOOLBTN_RIGHT | TOOLBTN_MIDDLE);
    if (bits & (TOOLKEY_CTRL | TOOLKEY_RCTRL)) bits |= TOOLKEY_CTRL | TOOLKEY_RCTRL;
    if (bits & (TOOLKEY_SHIFT | TOOLKEY_SHIFT2)) bits |= TOOLKEY_SHIFT | TOOLKEY_SHIFT2;
    if (bits & (TOOLKEY_ALT | TOOLKEY_RALT)) bits |= TOOLKEY_ALT | TOOLKEY_RALT;
    return bits;
}

// Folds case for character shortcuts only as far as Latin-1. C9 becomes E9 by adding 0x20; D7 is
// left out because it is the multiplication sign, not a letter. Characters beyond that range must
// match exactly.
DWORD LowerChar(DWORD c)
{
    if (c < 0x80) return static_cast<DWORD>(std::tolower(static_cast<int>(c)));
    // Latin-1 capitals.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    return c;
}

// A static table of heap-allocated entries. The list is created by the first Add and freed with
// its entries by LastRelease, after which a further Add starts a new one.
class CShortcutTable final : public KvComObject<CShortcutTable, KvIids<IMorShortcutTable, IID_IMorShortcutTable>> {
public:
    // The object itself is static.
    void LastRelease() { FreeEntries(); }

    STDMETHODIMP AddCharShortcut(DWORD character, DWORD modifiers, int scope, REFGUID group, int item,
                                 void** node) override
    {
        return Add(0, LowerChar(character), modifiers, scope, group, item, node);
    }
    STDMETHODIMP AddKeyShortcut(DWORD key, DWORD modifiers, int scope, REFGUID group, int item, void** node) override
    {
        return Add(1, key, modifiers, scope, group, item, node);
    }
    // The node must be one that an Add call returned and that is still in the list, since only
    // null is rejected. Removal yields the stored entry pointer, which is then deleted.
    STDMETHODIMP RemoveShortcut(void* node) override
    {
        if (!m_list) return E_UNEXPECTED;
        if (!node) return E_INVALIDARG;
        delete reinterpret_cast<Shortcut*>(dsDListRemove(m_list, static_cast<dsDListNode*>(node)));
        return S_OK;
    }

    // Walks the entries in list order and runs each match until one handles the command. S_FALSE,
    // which is also the answer when nothing matches, tells the caller that the key is still free.
    HRESULT Find(int kind, DWORD key, DWORD modifiers, IUnknown* document, IMorView* view)
    {
        if (!m_list) return S_FALSE;
        modifiers = Normalise(modifiers);
        if (kind == 0) key = LowerChar(key);
        HRESULT answer = S_FALSE;
        ULONG_PTR data = 0;
        for (dsDListNode* n = dsDListFirst(m_list, &data); n; n = dsDListNext(n, &data)) {
            const auto* s = reinterpret_cast<const Shortcut*>(data);
            if (s->kind != kind || s->key != key || s->modifiers != modifiers) continue;
            answer = Run(*s, document, view);
            // S_OK is 0 and failures are negative, so both end the search; S_FALSE is 1 and lets
            // the next matching entry try.
            if (answer <= 0) return answer;
        }
        return answer;
    }

private:
    // The list owns the entry once dsDListAdd succeeds; before that it is deleted here. On failure
    // *node is left untouched.
    HRESULT Add(int kind, DWORD key, DWORD modifiers, int scope, REFGUID group, int item, void** node)
    {
        if (!m_list) m_list = dsDListCreate();
        if (!m_list) return E_OUTOFMEMORY;
        auto* entry = new (std::nothrow) Shortcut{kind, key, Normalise(modifiers), scope, group, item};
        if (!entry) return E_OUTOFMEMORY;
        dsDListNode* added = dsDListAdd(m_list, nullptr, 0, reinterpret_cast<ULONG_PTR>(entry));
        if (!added) {
            delete entry;
            return E_OUTOFMEMORY;
        }
        if (node) *node = added;
        return S_OK;
    }

    // Sends the entry's command to the document. Scope 2 takes the UI manager from the document,
    // scope 3 from the view, and other scopes use the global one; without a manager the answer is
    // S_FALSE, so Find goes on.
    static HRESULT Run(const Shortcut& s, IUnknown* document, IMorView* view)
    {
        IMorUIManager* manager = nullptr;
        IUnknown* recordDocument = nullptr;
        IMorView* recordView = nullptr;
        if (s.scope == 2 || s.scope == 3) recordDocument = document;
        if (s.scope == 2) {
            IMorDocument* doc = nullptr;
            if (document && SUCCEEDED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) &&
                doc) {
                doc->GetUIManager(&manager);
                doc->Release();
            }
        } else if (s.scope == 3) {
            recordView = view;
            if (view) view->GetViewUIManager(&manager, TRUE);
        } else {
            manager = KmfGetGlobalUIManager(TRUE);
        }
        if (!manager) return S_FALSE;
        // The row stays -1 if the manager does not know the group, and the command is sent
        // regardless.
        int row = -1;
        manager->FindGroup(s.group, &row);
        tagEVCOMMANDDATA record{sizeof record, 3, recordDocument, recordView, manager, row, s.item};
        // Commands travel through the document's tool host, so even a shortcut of global scope
        // does nothing without a document.
        const HRESULT hr = document ? KmfToolSendEventToDocument(document, nullptr, TOOLEV_COMMAND, &record) : S_FALSE;
        manager->Release();
        return hr;
    }

    void FreeEntries()
    {
        if (!m_list) return;
        while (dsDListNode* n = m_list->head) delete reinterpret_cast<Shortcut*>(dsDListRemove(m_list, n));
        dsDListDelete(m_list);
        m_list = nullptr;
    }

    dsDList* m_list = nullptr;
};

CShortcutTable g_shortcuts;

} // namespace

DWORD KeyboardModifierBits()
{
    return g_tracker.modifiers;
}

HRESULT shortcutFindChar(DWORD character, DWORD modifiers, IUnknown* document, IMorView* view)
{
    return g_shortcuts.Find(0, character, modifiers, document, view);
}

HRESULT shortcutFindKey(DWORD key, DWORD modifiers, IUnknown* document, IMorView* view)
{
    return g_shortcuts.Find(1, key, modifiers, document, view);
}

// Adds a reference for the caller, which must release it.
IMorShortcutTable* shortcutTableGet()
{
    g_shortcuts.AddRef();
    return &g_shortcuts;
}

// The old host is dropped first, so it receives up events for modifiers still held and the new
// host starts with none. A null host only does the dropping. Activating the current host again
// also goes through this and clears its modifiers.
void keyboardActivateHost(IMorToolHost* host)
{
    if (g_tracker.host) keyboardDeactivateHost(g_tracker.host);
    if (!host) return;
    g_tracker.host = host;
    host->AddRef();
}

HRESULT keyboardDeactivateHost(IMorToolHost* host)
{
    // A host that is no longer current must not end the tracking of the one that replaced it.
    if (!host || host != g_tracker.host) return S_FALSE;
    for (DWORD bit :
         {TOOLKEY_SHIFT, TOOLKEY_CTRL, TOOLKEY_ALT, TOOLKEY_SHIFT2, TOOLKEY_RCTRL, TOOLKEY_RALT, TOOLKEY_SPACE})
        if (g_tracker.modifiers & bit) SendKey(host, TOOLEV_MODIFIER_UP, bit);
    g_tracker.modifiers = 0;
    g_tracker.host = nullptr;
    // Last, because the events above still need the host alive.
    host->Release();
    return S_OK;
}

// Returns a counted reference or null; the caller releases it.
IMorToolHost* keyboardGetHost()
{
    if (g_tracker.host) g_tracker.host->AddRef();
    return g_tracker.host;
}

HRESULT keyboardGetModifiers(DWORD* bits)
{
    if (!bits) return E_INVALIDARG;
    *bits = g_tracker.modifiers;
    return S_OK;
}

// Clears through ClearModifier, so the current host gets an up event for each bit that was set,
// and keeps the host active.
HRESULT keyboardReleaseModifiers()
{
    for (DWORD bit :
         {TOOLKEY_CTRL, TOOLKEY_RCTRL, TOOLKEY_SHIFT, TOOLKEY_SHIFT2, TOOLKEY_ALT, TOOLKEY_RALT, TOOLKEY_SPACE})
        ClearModifier(bit);
    return S_OK;
}

// The view route into KeyStep: it can send key events but does not record modifiers.
HRESULT keyboardProcessMessage(const MSG* message)
{
    return message ? KeyStep(*message, false) : S_FALSE;
}

HRESULT KeyboardHookMessage(const MSG* message)
{
    if (!message) return S_FALSE;
    switch (message->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return KeyStep(*message, true);
    default: return S_FALSE;
    }
}

BOOL keyboardIsInputPending()
{
    // The state before anything is looked at: a hook that sees the peeked
    // key must not make it look recorded already.
    const DWORD recorded = g_tracker.modifiers;
    MSG m{};
    if (HWND capture = GetCapture()) {
        POINT step{};
        // A timer counts only while a window has the capture and auto-scrolling applies, since
        // only then does the timer move the view.
        if (PeekMessageA(&m, capture, WM_TIMER, WM_TIMER, PM_NOREMOVE) && KmfDetectAutoScrolling(capture, &step))
            return TRUE;
    }
    // The range ends before WM_MOUSEWHEEL, so a waiting wheel message does not count.
    if (PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_NOREMOVE)) return TRUE;
    // The range also covers character messages. Only the first message found is judged: a waiting
    // letter or character gives FALSE even if a modifier change is queued behind it.
    if (!PeekMessageA(&m, nullptr, WM_KEYDOWN, 264, PM_NOREMOVE)) return FALSE;
    const DWORD bit = ModifierBit(m.wParam, m.lParam);
    if (!bit) return FALSE;
    switch (m.message) {
    case WM_KEYDOWN:
    // A modifier going down is news only if not yet recorded, and one going up only if it was, so
    // auto-repeat does not count as input.
    case WM_SYSKEYDOWN: return (recorded & bit) != bit ? TRUE : FALSE;
    case WM_KEYUP:
    case WM_SYSKEYUP: return (recorded & bit) ? TRUE : FALSE;
    default: return FALSE;
    }
}

// Tries the mappers in turn, moving on when one answers S_FALSE. That answer may also come from a
// tool that declined the event, so the mappers' message sets must stay disjoint, or one message
// could be sent twice.
HRESULT viewDispatchToolMessage(IMorView* view, IMorToolHost* host, IMorTool* tool, const MSG* message)
{
    if (!message) return S_FALSE;
    HRESULT hr = WindowMessage(view, host, tool, *message);
    if (hr == S_FALSE) hr = MouseMessage(view, host, tool, *message);
    if (hr == S_FALSE) hr = CharMessage(host, tool, *message);
    return hr;
}

// Both hooks watch the library's main thread. A handle that is already set is kept, so a second
// call does not install that hook twice.
HRESULT KeyboardInstallHooks()
{
    const DWORD thread = KmfGetMainThreadId();
    if (!g_tracker.messageHook) g_tracker.messageHook = SetWindowsHookExA(WH_GETMESSAGE, MessageHook, nullptr, thread);
    if (!g_tracker.messageHook) return E_FAIL;
    if (!g_tracker.windowHook) g_tracker.windowHook = SetWindowsHookExA(WH_CALLWNDPROC, WindowHook, nullptr, thread);
    if (!g_tracker.windowHook) return E_FAIL;
    // Keeps the entries alive when outside holders release the table; KeyboardRemoveHooks gives it
    // back.
    g_shortcuts.AddRef(); // the start-up reference
    return S_OK;
}

void KeyboardRemoveHooks()
{
    // The reference was taken only once both hooks were in place, so it is released on the same
    // condition, and before the handles are cleared.
    if (g_tracker.messageHook && g_tracker.windowHook) g_shortcuts.Release();
    if (g_tracker.messageHook) UnhookWindowsHookEx(g_tracker.messageHook);
    if (g_tracker.windowHook) UnhookWindowsHookEx(g_tracker.windowHook);
    g_tracker.messageHook = g_tracker.windowHook = nullptr;
}

} // namespace kmf
