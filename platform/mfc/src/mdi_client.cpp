// The MDI client: the window in the multiple-document frame's client area
// that holds the child frames, keeps which one is active and their stacking,
// arranges them (cascade, tile, icons, maximise carried from child to child)
// and lists them at the end of the frame's Window popup.
#include "mdi_client.h"

#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The list shows nine children; the tenth entry opens the full list.
constexpr UINT kListed = 9;

struct MdiClient {
    HMENU windowMenu = nullptr;
    UINT firstId = 0;
    std::vector<HWND> created; // creation order: the list's order and the children's ids
    std::vector<HWND> stack;   // front is the topmost
    HWND active = nullptr;
    HMENU listedIn = nullptr;  // the popup that carries the list (and its separator)
    HMENU buttonsIn = nullptr; // the menu bar that carries a maximised child's buttons
};

// Clients live on the GUI thread only.
std::map<HWND, MdiClient>& clients()
{
    static std::map<HWND, MdiClient> map;
    return map;
}

MdiClient* clientOf(HWND h)
{
    auto it = clients().find(h);
    return it == clients().end() ? nullptr : &it->second;
}

bool shown(HWND h)
{
    return ::IsWindow(h) && (::GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE);
}

void removeList(MdiClient& c)
{
    HMENU m = c.listedIn;
    c.listedIn = nullptr;
    if (!m || !::IsMenu(m)) return;
    for (int i = ::GetMenuItemCount(m) - 1; i >= 0; --i) {
        UINT id = ::GetMenuItemID(m, i);
        if (id >= c.firstId && id <= c.firstId + kListed) ::RemoveMenu(m, UINT(i), MF_BYPOSITION);
    }
    int n = ::GetMenuItemCount(m);
    if (n > 0 && (::GetMenuState(m, UINT(n - 1), MF_BYPOSITION) & MF_SEPARATOR))
        ::RemoveMenu(m, UINT(n - 1), MF_BYPOSITION);
}

void refreshList(HWND client, MdiClient& c)
{
    removeList(c);
    HMENU m = c.windowMenu;
    if (!m || !::IsMenu(m)) return;
    std::vector<HWND> listed;
    for (HWND h : c.created)
        if (shown(h)) listed.push_back(h);
    if (!listed.empty()) {
        ::AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        for (UINT i = 0; i < listed.size() && i < kListed; ++i) {
            char title[256] = {};
            ::GetWindowTextA(listed[i], title, sizeof title);
            std::string text = "&" + std::to_string(i + 1) + " " + title;
            UINT flags = MF_STRING | (listed[i] == c.active ? MF_CHECKED : MF_UNCHECKED);
            ::AppendMenuA(m, flags, UINT_PTR(c.firstId + i), text.c_str());
        }
        if (listed.size() > kListed) ::AppendMenuA(m, MF_STRING, UINT_PTR(c.firstId + kListed), "&More Windows...");
        c.listedIn = m;
    }
    ::DrawMenuBar(::GetParent(client));
}

// A maximised child shows no caption: its minimise, restore and close
// buttons sit at the right of the frame's menu bar, as commands the frame
// hands to the active child.
constexpr UINT kZoomButtons[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};

void removeZoomButtons(MdiClient& c)
{
    HMENU m = c.buttonsIn;
    c.buttonsIn = nullptr;
    if (!m || !::IsMenu(m)) return;
    for (int i = ::GetMenuItemCount(m) - 1; i >= 0; --i) {
        UINT id = ::GetMenuItemID(m, i);
        bool ours = std::find(std::begin(kZoomButtons), std::end(kZoomButtons), id) != std::end(kZoomButtons);
        if (ours && (::GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_BITMAP)) ::RemoveMenu(m, UINT(i), MF_BYPOSITION);
    }
}

void refreshZoomButtons(HWND client, MdiClient& c)
{
    HWND frame = ::GetParent(client);
    HMENU bar = ::GetMenu(frame);
    bool want = c.active && ::IsWindow(c.active) && ::IsZoomed(c.active) && bar;
    if (want && c.buttonsIn == bar) return;
    if (!want && !c.buttonsIn) return;
    removeZoomButtons(c);
    if (want) {
        DWORD style = DWORD(::GetWindowLongA(c.active, GWL_STYLE));
        UINT minFlags = (style & WS_MINIMIZEBOX) ? 0 : MF_GRAYED;
        ::AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY | minFlags, SC_MINIMIZE,
                      reinterpret_cast<LPCSTR>(HBMMENU_MBAR_MINIMIZE));
        ::AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_RESTORE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_RESTORE));
        ::AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_CLOSE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_CLOSE));
        c.buttonsIn = bar;
    }
    ::DrawMenuBar(frame);
}

// The children keep ids from the first child id in creation order.
void renumber(MdiClient& c)
{
    for (size_t i = 0; i < c.created.size(); ++i) ::SetWindowLongPtrA(c.created[i], GWLP_ID, LONG_PTR(c.firstId + i));
}

POINT minTrackSize(HWND child)
{
    MINMAXINFO mmi{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    ::SendMessageA(child, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return {std::max(0, int(mmi.ptMinTrackSize.x)), std::max(0, int(mmi.ptMinTrackSize.y))};
}

// Moves a child, never below the smallest size it allows.
void place(HWND child, int x, int y, int cx, int cy)
{
    POINT m = minTrackSize(child);
    ::SetWindowPos(child, nullptr, x, y, std::max(cx, int(m.x)), std::max(cy, int(m.y)), SWP_NOZORDER | SWP_NOACTIVATE);
}

void activate(HWND client, MdiClient& c, HWND child)
{
    if (!child || std::find(c.created.begin(), c.created.end(), child) == c.created.end()) return;
    HWND prev = c.active;
    if (prev == child) {
        ::SetFocus(child);
        return;
    }
    bool carryMax = prev && ::IsWindow(prev) && ::IsZoomed(prev);
    c.active = child;
    c.stack.erase(std::remove(c.stack.begin(), c.stack.end(), child), c.stack.end());
    c.stack.insert(c.stack.begin(), child);
    ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A maximised child hands its state to the next: maximise first, then
    // restore, so the client never shows both.
    if (carryMax) {
        ::ShowWindow(child, SW_SHOWMAXIMIZED);
        ::ShowWindow(prev, SW_RESTORE);
    }
    if (prev && ::IsWindow(prev)) ::SendMessageA(prev, WM_NCACTIVATE, FALSE, 0);
    ::SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
    if (prev && ::IsWindow(prev))
        ::SendMessageA(prev, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(prev), reinterpret_cast<LPARAM>(child));
    ::SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(prev), reinterpret_cast<LPARAM>(child));
    if (::IsWindow(child)) ::SetFocus(child);
    refreshList(client, c);
}

std::vector<HWND> arrangeable(const MdiClient& c)
{
    std::vector<HWND> out;
    for (HWND h : c.stack)
        if (shown(h) && !::IsIconic(h)) out.push_back(h);
    return out;
}

void restoreMaximized(MdiClient& c)
{
    if (c.active && ::IsZoomed(c.active)) ::ShowWindow(c.active, SW_RESTORE);
}

int cascadeStep()
{
    return ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME);
}

void cascade(HWND client, MdiClient& c)
{
    restoreMaximized(c);
    std::vector<HWND> wins = arrangeable(c);
    if (wins.empty()) return;
    RECT rc;
    ::GetClientRect(client, &rc);
    int n = int(wins.size()), step = cascadeStep();
    int cx = std::max(rc.right * 2 / 3, rc.right - step * (n - 1));
    int cy = std::max(rc.bottom * 2 / 3, rc.bottom - step * (n - 1));
    // The bottom one first; the active child ends on top, last in the row.
    for (int i = 0; i < n; ++i) {
        HWND h = wins[size_t(n - 1 - i)];
        place(h, i * step, i * step, cx, cy);
        ::SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Horizontal tiling stacks the children in columns of wide windows; vertical
// tiling puts them side by side in rows. The later lines take the remainder.
void tile(HWND client, MdiClient& c, UINT how)
{
    restoreMaximized(c);
    std::vector<HWND> wins = arrangeable(c);
    if (wins.empty()) return;
    RECT rc;
    ::GetClientRect(client, &rc);
    int n = int(wins.size());
    int lines = std::max(1, int(std::sqrt(double(n))));
    bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
    int along = horizontal ? rc.right : rc.bottom;  // across the lines
    int across = horizontal ? rc.bottom : rc.right; // within a line
    size_t k = 0;
    for (int line = 0; line < lines; ++line) {
        int inLine = n / lines + (line >= lines - n % lines ? 1 : 0);
        int l0 = along * line / lines, l1 = along * (line + 1) / lines;
        for (int j = 0; j < inLine && k < wins.size(); ++j, ++k) {
            int a0 = across * j / inLine, a1 = across * (j + 1) / inLine;
            if (horizontal)
                place(wins[k], l0, a0, l1 - l0, a1 - a0);
            else
                place(wins[k], a0, l0, a1 - a0, l1 - l0);
        }
    }
}

void arrangeIcons(HWND client, MdiClient& c)
{
    RECT rc;
    ::GetClientRect(client, &rc);
    int cx = ::GetSystemMetrics(SM_CXMINIMIZED), cy = ::GetSystemMetrics(SM_CYMINIMIZED);
    if (cx <= 0) cx = 160;
    if (cy <= 0) cy = cascadeStep() + 2;
    int x = 0, y = rc.bottom - cy;
    for (HWND h : c.created) {
        if (!shown(h) || !::IsIconic(h)) continue;
        if (x > 0 && x + cx > rc.right) {
            x = 0;
            y -= cy;
        }
        ::SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        x += cx;
    }
}

void next(HWND client, MdiClient& c, HWND from, bool previous)
{
    if (!from) from = c.active;
    std::vector<HWND> cand;
    for (HWND h : c.stack)
        if (shown(h)) cand.push_back(h);
    if (cand.size() < 2) return;
    auto it = std::find(cand.begin(), cand.end(), from);
    if (it == cand.end()) return;
    if (previous) {
        activate(client, c, cand.back() == from ? cand[cand.size() - 2] : cand.back());
        return;
    }
    HWND target = (it + 1 == cand.end()) ? cand.front() : *(it + 1);
    // The one left goes to the bottom, so repeated steps visit every child.
    c.stack.erase(std::remove(c.stack.begin(), c.stack.end(), from), c.stack.end());
    c.stack.push_back(from);
    activate(client, c, target);
    ::SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void childGone(HWND client, MdiClient& c, HWND child)
{
    if (std::find(c.created.begin(), c.created.end(), child) == c.created.end()) return;
    bool wasActive = c.active == child;
    bool wasMax = ::IsZoomed(child);
    c.created.erase(std::remove(c.created.begin(), c.created.end(), child), c.created.end());
    c.stack.erase(std::remove(c.stack.begin(), c.stack.end(), child), c.stack.end());
    renumber(c);
    if (wasActive) {
        c.active = nullptr;
        HWND successor = nullptr;
        for (HWND h : c.stack)
            if (shown(h)) {
                successor = h;
                break;
            }
        if (successor) {
            if (wasMax) ::ShowWindow(successor, SW_SHOWMAXIMIZED);
            // The closing child hears its deactivation first, as on any change
            // of the active child: its view lets go of the active view's hold.
            ::SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), reinterpret_cast<LPARAM>(successor));
            activate(client, c, successor);
        } else {
            // The last child: its deactivation tells the frame no child is active.
            ::SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        }
    }
    refreshList(client, c);
}

RECT defaultRect(HWND client, const MdiClient& c)
{
    RECT rc;
    ::GetClientRect(client, &rc);
    int step = cascadeStep();
    int room = std::max(1, (rc.bottom / 3) / std::max(1, step));
    int at = int(c.created.size() % size_t(room)) * step;
    return {at, at, at + rc.right * 3 / 4, at + rc.bottom * 3 / 4};
}

// Children come in through WM_MDICREATE or as windows made with the parent
// and WS_EX_MDICHILD directly (the framework's frames); both are counted when
// their creation reports to the client.
void childCreated(MdiClient& c, HWND child)
{
    if (!(::GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_MDICHILD)) return;
    if (std::find(c.created.begin(), c.created.end(), child) != c.created.end()) return;
    c.created.push_back(child);
    c.stack.push_back(child);
    renumber(c);
}

HWND create(HWND client, MdiClient& c, const MDICREATESTRUCTA* mcs)
{
    if (!mcs) return nullptr;
    RECT def = defaultRect(client, c);
    int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    if (x == CW_USEDEFAULT) x = def.left, y = def.top;
    if (cx == CW_USEDEFAULT || cx <= 0) cx = def.right - def.left;
    if (cy == CW_USEDEFAULT || cy <= 0) cy = def.bottom - def.top;
    DWORD style = (mcs->style | WS_CHILD | WS_CLIPSIBLINGS) & ~(WS_POPUP | WS_MAXIMIZE);
    bool visible = (style & WS_VISIBLE) != 0;
    bool maximize = (mcs->style & WS_MAXIMIZE) || (c.active && ::IsZoomed(c.active));
    HWND h = ::CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style & ~WS_VISIBLE, x, y, cx, cy, client,
                               reinterpret_cast<HMENU>(UINT_PTR(c.firstId + c.created.size())),
                               static_cast<HINSTANCE>(mcs->hOwner), const_cast<MDICREATESTRUCTA*>(mcs));
    if (!h) return nullptr;
    MdiClient* again = clientOf(client); // creation may have run messages that changed the map
    if (again && visible) {
        ::ShowWindow(h, maximize ? SW_SHOWMAXIMIZED : SW_SHOW);
        activate(client, *again, h);
    }
    return h;
}

LRESULT clientMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp);

LRESULT CALLBACK mdiClientProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT r = clientMessage(h, msg, wp, lp);
    // Whatever changed the active child, its state or the frame's menu bar,
    // the bar's buttons follow.
    bool mdi = (msg >= WM_MDICREATE && msg <= WM_MDIREFRESHMENU) || msg == WM_PARENTNOTIFY;
    if (mdi && msg != WM_MDIGETACTIVE)
        if (MdiClient* c = clientOf(h)) refreshZoomButtons(h, *c);
    return r;
}

LRESULT clientMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        MdiClient c;
        if (auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams)) {
            c.windowMenu = ccs->hWindowMenu;
            c.firstId = ccs->idFirstChild;
        }
        clients()[h] = c;
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        clients().erase(h);
        return ::DefWindowProcA(h, msg, wp, lp);
    }
    MdiClient* c = clientOf(h);
    if (!c) return ::DefWindowProcA(h, msg, wp, lp);
    auto child = reinterpret_cast<HWND>(wp);
    switch (msg) {
    case WM_MDICREATE: return reinterpret_cast<LRESULT>(create(h, *c, reinterpret_cast<MDICREATESTRUCTA*>(lp)));
    case WM_MDIDESTROY:
        if (std::find(c->created.begin(), c->created.end(), child) != c->created.end()) ::DestroyWindow(child);
        return 0;
    case WM_MDIACTIVATE:
        if (shown(child)) activate(h, *c, child);
        return 0;
    case WM_MDIGETACTIVE:
        if (lp) *reinterpret_cast<BOOL*>(lp) = c->active && ::IsZoomed(c->active);
        return reinterpret_cast<LRESULT>(c->active);
    case WM_MDINEXT: next(h, *c, child, lp != 0); return 0;
    case WM_MDICASCADE: cascade(h, *c); return TRUE;
    case WM_MDITILE: tile(h, *c, UINT(wp)); return TRUE;
    case WM_MDIICONARRANGE: arrangeIcons(h, *c); return 0;
    case WM_MDIMAXIMIZE:
        if (std::find(c->created.begin(), c->created.end(), child) != c->created.end())
            ::ShowWindow(child, SW_SHOWMAXIMIZED);
        return 0;
    case WM_MDIRESTORE:
        if (std::find(c->created.begin(), c->created.end(), child) != c->created.end()) ::ShowWindow(child, SW_RESTORE);
        return 0;
    case WM_SETFOCUS:
        // The client passes the keyboard on to its active child.
        if (c->active && ::IsWindow(c->active) && !::IsIconic(c->active)) ::SetFocus(c->active);
        return 0;
    case WM_MDISETMENU: {
        HWND frame = ::GetParent(h);
        HMENU old = ::GetMenu(frame);
        removeList(*c);
        removeZoomButtons(*c);
        if (wp) ::SetMenu(frame, reinterpret_cast<HMENU>(wp));
        if (lp) c->windowMenu = reinterpret_cast<HMENU>(lp);
        refreshList(h, *c);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: refreshList(h, *c); return reinterpret_cast<LRESULT>(::GetMenu(::GetParent(h)));
    case WM_PARENTNOTIFY:
        if (LOWORD(wp) == WM_CREATE) childCreated(*c, reinterpret_cast<HWND>(lp));
        if (LOWORD(wp) == WM_DESTROY) childGone(h, *c, reinterpret_cast<HWND>(lp));
        return 0;
    case WM_SIZE:
        // A maximised child follows the client's size.
        for (HWND k : c->created)
            if (::IsZoomed(k)) ::SetWindowPos(k, nullptr, 0, 0, LOWORD(lp), HIWORD(lp), SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    default: return ::DefWindowProcA(h, msg, wp, lp);
    }
}

} // namespace

namespace kvfx {

RECT mdiDefaultChildRect(HWND client)
{
    MdiClient* c = clientOf(client);
    if (!c) return {0, 0, 0, 0};
    return defaultRect(client, *c);
}

LPCSTR mdiClientClassName()
{
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = mdiClientProc;
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = ::GetSysColorBrush(COLOR_APPWORKSPACE);
        wc.lpszClassName = "KvFxMDIClient";
        return ::RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return "KvFxMDIClient";
}

} // namespace kvfx
