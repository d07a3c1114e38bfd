// Window geometry: rectangles and points between coordinate systems, hit
// tests, SetWindowPos and its friends, showing and placement.
#include "metrics.h"
#include "nonclient.h"
#include "paint.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"

#include <algorithm>

using namespace kvuser;

// Helpers of the geometry calls (C++ linkage: they return C++ types).
namespace {

// The window h for a call that writes to out: null with the error set when
// either is missing.
WindowPtr findWithOutLocked(HWND h, const void* out)
{
    auto w = findValidLocked(h);
    if (w && !out) {
        setError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}

// The window's rectangle on the screen, or in its client coordinates (at 0, 0).
BOOL windowRect(HWND h, LPRECT rc, bool onScreen)
{
    std::lock_guard lk(st().mx);
    auto w = findWithOutLocked(h, rc);
    if (!w) return FALSE;
    if (w->desktop) w->rect = {0, 0, screenWidth(), screenHeight()};
    if (!onScreen) {
        *rc = {0, 0, clientWidth(*w), clientHeight(*w)};
        return TRUE;
    }
    POINT o = windowOriginLocked(*w);
    *rc = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

// Moves a point by the window's client origin, times sign (+1 client to
// screen, -1 screen to client).
BOOL shiftByClientOrigin(HWND h, LPPOINT pt, int sign)
{
    std::lock_guard lk(st().mx);
    auto w = findWithOutLocked(h, pt);
    if (!w) return FALSE;
    POINT o = clientOriginLocked(*w);
    pt->x += sign * o.x;
    pt->y += sign * o.y;
    return TRUE;
}

} // namespace

KV_EXTERN_C
{
    BOOL WINAPI GetClientRect(HWND h, LPRECT rc)
    {
        return windowRect(h, rc, false);
    }

    BOOL WINAPI GetWindowRect(HWND h, LPRECT rc)
    {
        return windowRect(h, rc, true);
    }

    BOOL WINAPI ClientToScreen(HWND h, LPPOINT pt)
    {
        return shiftByClientOrigin(h, pt, 1);
    }

    BOOL WINAPI ScreenToClient(HWND h, LPPOINT pt)
    {
        return shiftByClientOrigin(h, pt, -1);
    }

    int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n)
    {
        POINT of{0, 0}, ot{0, 0};
        {
            std::lock_guard lk(st().mx);
            if (from) {
                auto w = findValidLocked(from);
                if (!w) return 0;
                of = clientOriginLocked(*w);
            }
            if (to) {
                auto w = findValidLocked(to);
                if (!w) return 0;
                ot = clientOriginLocked(*w);
            }
        }
        LONG dx = of.x - ot.x, dy = of.y - ot.y;
        for (UINT i = 0; pts && i < n; ++i) {
            pts[i].x += dx;
            pts[i].y += dy;
        }
        setError(ERROR_SUCCESS);
        return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
    }

    static HWND childAtLocked(const Window& w, POINT client, bool visibleOnly)
    {
        for (HWND c : w.children) {
            auto cw = findLocked(c);
            if (!cw) continue;
            if (visibleOnly && (!(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED))) continue;
            if (client.x >= cw->rect.left && client.x < cw->rect.right && client.y >= cw->rect.top &&
                client.y < cw->rect.bottom)
                return c;
        }
        return nullptr;
    }

    HWND WINAPI WindowFromPoint(POINT pt)
    {
        std::lock_guard lk(st().mx);
        for (HWND h : st().topLevels) {
            auto w = findLocked(h);
            if (!w || !(w->style & WS_VISIBLE)) continue;
            if (pt.x < w->rect.left || pt.x >= w->rect.right || pt.y < w->rect.top || pt.y >= w->rect.bottom) continue;
            HWND cur = h;
            for (;;) {
                auto cw = findLocked(cur);
                POINT o = clientOriginLocked(*cw);
                HWND c = childAtLocked(*cw, {pt.x - o.x, pt.y - o.y}, true);
                if (!c) return cur;
                cur = c;
            }
        }
        return nullptr;
    }

    HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(parent);
        if (!w) return nullptr;
        LONG cx = clientWidth(*w), cy = clientHeight(*w);
        if (pt.x < 0 || pt.y < 0 || pt.x >= cx || pt.y >= cy) return nullptr;
        HWND c = childAtLocked(*w, pt, false);
        return c ? c : parent;
    }
}

// ---- SetWindowPos and friends -----------------------------------------------------------------

namespace kvuser {

static void clearActivationLocked(Window& w)
{
    auto q = queueOfLocked(w.tid);
    if (!q) return;
    if (q->focus && (q->focus == w.handle || isDescendantLocked(w.handle, q->focus))) q->focus = nullptr;
    if (q->active == w.handle) q->active = nullptr;
    if (st().foreground == w.handle) st().foreground = nullptr;
}

// forceSize: the show state changed, so WM_SIZE goes out even when the
// rectangle stays.
BOOL setPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags, bool forceSize)
{
    WindowPtr w = getWindow(h);
    if (!w) return FALSE;
    if (w->desktop) {
        setError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->tid != currentTid())
        return static_cast<BOOL>(runOnThread(
            w->tid, [=] { return static_cast<LRESULT>(setPos(h, after, x, y, cx, cy, flags, forceSize)); }));
    WINDOWPOS wp{h, after, x, y, cx, cy, flags};
    {
        std::lock_guard lk(st().mx);
        if (flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->rect.right - w->rect.left;
            wp.cy = w->rect.bottom - w->rect.top;
        }
    }
    if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    bool moved = false, sized = false, zchanged = false, shown = false, hidden = false;
    bool topLevel = false;
    LONG ow = 0, oh = 0; // client size before
    {
        std::lock_guard lk(st().mx);
        if (w->destroyed) return FALSE;
        RECT old = w->rect;
        ow = clientWidth(*w);
        oh = clientHeight(*w);
        RECT nr{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        moved = nr.left != old.left || nr.top != old.top;
        sized = (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
        w->rect = nr;
        if (moved) w->placedByDesktop = false;
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = nr;
        topLevel = !w->parent && !w->messageOnly;
        if (!(wp.flags & SWP_NOZORDER)) {
            std::vector<HWND>* sib = nullptr;
            if (w->parent) {
                if (auto p = findLocked(w->parent)) sib = &p->children;
            } else if (!w->messageOnly) {
                sib = &st().topLevels;
            }
            if (sib) {
                std::vector<HWND> before = *sib;
                sib->erase(std::remove(sib->begin(), sib->end(), h), sib->end());
                HWND ia = wp.hwndInsertAfter;
                if (ia == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
                if (ia == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
                if (ia == HWND_BOTTOM) {
                    sib->push_back(h);
                } else if (ia == HWND_TOP || ia == HWND_TOPMOST || ia == HWND_NOTOPMOST) {
                    sib->insert(sib->begin(), h);
                } else {
                    auto it = std::find(sib->begin(), sib->end(), ia);
                    if (it == sib->end())
                        sib->insert(sib->begin(), h);
                    else
                        sib->insert(it + 1, h);
                }
                zchanged = before != *sib;
            }
        }
        if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            shown = true;
            w->shownQuietly = !w->parent && (flags & SWP_NOACTIVATE);
        }
        if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            hidden = true;
            clearActivationLocked(*w);
        }
    }
    // The client area within the new rectangle is the window's answer.
    if (sized || (flags & SWP_FRAMECHANGED)) recalcNonClient(h);
    {
        std::lock_guard lk(st().mx);
        if (w->destroyed) return FALSE;
        LONG nw = clientWidth(*w), nh = clientHeight(*w);
        bool clientSized = nw != ow || nh != oh;
        if (clientSized) resizeSurfaceLocked(*w);
        if (!(wp.flags & SWP_NOREDRAW) && (shown || sized || (flags & SWP_FRAMECHANGED))) invalidateNonClientLocked(*w);
        if (!(wp.flags & SWP_NOREDRAW)) {
            QRect all = clientQRect(*w);
            UINT cs = w->cls ? w->cls->style : 0;
            if (shown || (clientSized && (((cs & CS_HREDRAW) && ow != nw) || ((cs & CS_VREDRAW) && oh != nh)))) {
                invalidateLocked(*w, QRegion(all), true);
            } else if (clientSized) {
                QRegion fresh(all);
                fresh -= QRegion(0, 0, std::min(ow, nw), std::min(oh, nh));
                if (!fresh.isEmpty()) invalidateLocked(*w, fresh, true);
            }
        }
    }
    if (!moved) wp.flags |= SWP_NOMOVE;
    if (!sized && !forceSize) wp.flags |= SWP_NOSIZE;
    if (!zchanged) wp.flags |= SWP_NOZORDER;
    if (moved || sized || forceSize || zchanged || shown || hidden || (flags & SWP_FRAMECHANGED))
        SendMessageA(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    widgetSync(h);
    if (zchanged && !topLevel) widgetRestack(GetAncestor(h, GA_PARENT));
    if (topLevel && (shown || (!(flags & SWP_NOACTIVATE) && !(flags & SWP_HIDEWINDOW))) && !(flags & SWP_NOACTIVATE) &&
        IsWindowVisible(h) && GetActiveWindow() != h)
        SetActiveWindow(h);
    return TRUE;
}

static RECT maximizedRectLocked(const Window& w)
{
    if (w.parent) {
        if (auto p = findLocked(w.parent)) return {0, 0, clientWidth(*p), clientHeight(*p)};
    }
    return {0, 0, screenWidth(), screenHeight()};
}

} // namespace kvuser

KV_EXTERN_C
{
    BOOL WINAPI SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return setPos(h, after, x, y, cx, cy, flags, false);
    }

    BOOL WINAPI MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint)
    {
        return SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
    }

    BOOL WINAPI BringWindowToTop(HWND h)
    {
        return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }

    BOOL WINAPI ShowWindow(HWND h, int cmd)
    {
        WindowPtr w = getWindow(h);
        if (!w) return FALSE;
        if (w->tid != currentTid())
            return static_cast<BOOL>(runOnThread(w->tid, [=] { return static_cast<LRESULT>(ShowWindow(h, cmd)); }));
        bool wasVisible;
        DWORD state;
        {
            std::lock_guard lk(st().mx);
            wasVisible = (w->style & WS_VISIBLE) != 0;
            state = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
        }
        if (cmd < 0 || cmd > SW_MAX) {
            setError(ERROR_INVALID_SHOWWIN_COMMAND);
            return FALSE;
        }
        if (cmd == SW_HIDE) {
            if (!wasVisible) return FALSE;
            SendMessageA(h, WM_SHOWWINDOW, FALSE, 0);
            setPos(h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
                   false);
            return TRUE;
        }
        bool noActivate = cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA || cmd == SW_SHOWMINNOACTIVE ||
                          cmd == SW_MINIMIZE || cmd == SW_FORCEMINIMIZE;
        UINT showFlags = SWP_SHOWWINDOW | SWP_NOZORDER | (noActivate ? SWP_NOACTIVATE : 0u);
        if (!wasVisible) SendMessageA(h, WM_SHOWWINDOW, TRUE, 0);
        if (!IsWindow(h)) return FALSE;
        RECT target{};
        bool change = false;
        {
            std::lock_guard lk(st().mx);
            switch (cmd) {
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
            case SW_FORCEMINIMIZE:
                if (state != WS_MINIMIZE) {
                    if (!state) w->normalRect = w->rect;
                    w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
                    change = true;
                }
                target = w->rect;
                break;
            case SW_SHOWMAXIMIZED:
                if (state != WS_MAXIMIZE) {
                    if (!state) w->normalRect = w->rect;
                    w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
                    change = true;
                }
                target = maximizedRectLocked(*w);
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
            case SW_SHOWDEFAULT:
                if (state) {
                    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                    change = true;
                    target = w->normalRect;
                } else {
                    target = w->rect;
                }
                break;
            default: target = w->rect; break;
            }
        }
        setPos(h, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top, showFlags,
               change);
        return wasVisible;
    }

    BOOL WINAPI GetWindowPlacement(HWND h, WINDOWPLACEMENT * wp)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return FALSE;
        if (!wp || wp->length != sizeof(WINDOWPLACEMENT)) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        wp->flags = 0;
        wp->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                      : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                 : SW_SHOWNORMAL;
        wp->ptMinPosition = w->minPos;
        wp->ptMaxPosition = w->maxPos;
        wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
        return TRUE;
    }

    BOOL WINAPI SetWindowPlacement(HWND h, const WINDOWPLACEMENT* wp)
    {
        WindowPtr w = getWindow(h);
        if (!w) return FALSE;
        if (!wp || wp->length != sizeof(WINDOWPLACEMENT)) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (wp->showCmd > SW_MAX) {
            setError(ERROR_INVALID_SHOWWIN_COMMAND);
            return FALSE;
        }
        bool normalState;
        RECT r = wp->rcNormalPosition;
        {
            std::lock_guard lk(st().mx);
            w->minPos = wp->ptMinPosition;
            w->maxPos = wp->ptMaxPosition;
            w->normalRect = r;
            normalState = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
        }
        if (normalState)
            setPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE, false);
        ShowWindow(h, static_cast<int>(wp->showCmd));
        return TRUE;
    }
}
