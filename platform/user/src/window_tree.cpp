// The window tree: parents, owners, siblings, enumeration and the window
// calls that walk it.
#include "atoms.h"
#include "dialog_internal.h"
#include "metrics.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "remote_windows.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"

#include <algorithm>
#include <unistd.h>

namespace kvuser {

static HWND desktopLocked()
{
    auto& s = st();
    if (!s.desktop) {
        auto w = std::make_shared<Window>();
        w->handle = reinterpret_cast<HWND>(s.nextHandle);
        s.nextHandle += 4;
        w->desktop = true;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        w->rect = {0, 0, screenWidth(), screenHeight()};
        w->proc = DefWindowProcA;
        s.windows[w->handle] = w;
        s.desktop = w->handle;
    }
    return s.desktop;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HWND WINAPI GetDesktopWindow()
    {
        std::lock_guard lk(st().mx);
        return desktopLocked();
    }

    HWND WINAPI GetParent(HWND h)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return nullptr;
        if (w->parent) return w->parent;
        if (w->style & WS_POPUP) return w->owner;
        return nullptr;
    }

    HWND WINAPI GetAncestor(HWND h, UINT flags)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return nullptr;
        switch (flags) {
        case GA_PARENT: return w->parent ? w->parent : w->desktop ? nullptr : desktopLocked();
        case GA_ROOT: return topLevelOfLocked(h);
        case GA_ROOTOWNER: {
            HWND r = topLevelOfLocked(h);
            for (auto o = findLocked(r); o && o->owner;) {
                r = o->owner;
                o = findLocked(r);
            }
            return r;
        }
        default: setError(ERROR_INVALID_PARAMETER); return nullptr;
        }
    }

    HWND WINAPI SetParent(HWND child, HWND newParent)
    {
        HWND old = nullptr;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            auto w = findLocked(child);
            WindowPtr p;
            bool toMessage = newParent == HWND_MESSAGE;
            if (newParent && !toMessage) {
                p = findValidLocked(newParent);
                if (!p) return nullptr;
                if (p->desktop) p = nullptr;
            }
            if (!w || w->desktop) {
                setError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (p && (p->handle == child || isDescendantLocked(child, p->handle))) {
                setError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            old = w->parent ? w->parent : desktopLocked();
            if (w->parent) {
                if (auto op = findLocked(w->parent)) {
                    auto& c = op->children;
                    c.erase(std::remove(c.begin(), c.end(), child), c.end());
                }
            } else {
                auto& t = s.topLevels;
                t.erase(std::remove(t.begin(), t.end(), child), t.end());
            }
            w->messageOnly = toMessage;
            if (p) {
                w->parent = p->handle;
                p->children.insert(p->children.begin(), child);
            } else {
                w->parent = nullptr;
                if (!toMessage) s.topLevels.insert(s.topLevels.begin(), child);
            }
        }
        if (onGuiThread()) {
            widgetReparent(child);
        }
        return old;
    }

    static const std::vector<HWND>* siblingsLocked(const Window& w)
    {
        if (w.parent) {
            auto p = findLocked(w.parent);
            return p ? &p->children : nullptr;
        }
        if (w.messageOnly) return nullptr;
        return &st().topLevels;
    }

    HWND WINAPI GetWindow(HWND h, UINT cmd)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return nullptr;
        if (cmd == GW_CHILD) {
            if (w->desktop) return st().topLevels.empty() ? nullptr : st().topLevels.front();
            return w->children.empty() ? nullptr : w->children.front();
        }
        if (cmd == GW_OWNER) return w->owner;
        if (cmd == GW_ENABLEDPOPUP) return nullptr;
        if (cmd > GW_HWNDPREV) {
            setError(ERROR_INVALID_GW_COMMAND);
            return nullptr;
        }
        const auto* sib = siblingsLocked(*w);
        if (!sib || sib->empty()) return cmd <= GW_HWNDLAST ? h : nullptr;
        auto it = std::find(sib->begin(), sib->end(), h);
        switch (cmd) {
        case GW_HWNDFIRST: return sib->front();
        case GW_HWNDLAST: return sib->back();
        case GW_HWNDNEXT: return (it == sib->end() || it + 1 == sib->end()) ? nullptr : *(it + 1);
        case GW_HWNDPREV: return (it == sib->end() || it == sib->begin()) ? nullptr : *(it - 1);
        }
        return nullptr;
    }

    HWND WINAPI GetTopWindow(HWND h)
    {
        if (!h) {
            std::lock_guard lk(st().mx);
            return st().topLevels.empty() ? nullptr : st().topLevels.front();
        }
        return GetWindow(h, GW_CHILD);
    }

    BOOL WINAPI IsWindow(HWND h)
    {
        if (isRemote(h)) return remoteAlive(h);
        std::lock_guard lk(st().mx);
        return findLocked(h) != nullptr;
    }

    BOOL WINAPI IsWindowVisible(HWND h)
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        return w && !w->messageOnly && isVisibleLocked(*w);
    }

    BOOL WINAPI IsWindowEnabled(HWND h)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return FALSE;
        return !(w->style & WS_DISABLED);
    }

    BOOL WINAPI EnableWindow(HWND h, BOOL enable)
    {
        bool wasDisabled = false;
        bool focusInside = false;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return FALSE;
            wasDisabled = (w->style & WS_DISABLED) != 0;
            if (wasDisabled == !enable) return wasDisabled;
            if (enable)
                w->style &= ~WS_DISABLED;
            else
                w->style |= WS_DISABLED;
            if (auto q = queueOfLocked(w->tid))
                focusInside = q->focus && (q->focus == h || isDescendantLocked(h, q->focus));
        }
        if (!enable && focusInside && !dialogFocusPast(h)) SetFocus(nullptr);
        SendMessageA(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
        widgetSync(h);
        return wasDisabled;
    }

    BOOL WINAPI IsChild(HWND parent, HWND h)
    {
        std::lock_guard lk(st().mx);
        return isDescendantLocked(parent, h);
    }

    BOOL WINAPI IsIconic(HWND h)
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        return w && (w->style & WS_MINIMIZE);
    }

    BOOL WINAPI IsZoomed(HWND h)
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        return w && (w->style & WS_MAXIMIZE);
    }

    HWND WINAPI GetDlgItem(HWND dlg, int id)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(dlg);
        if (!w) return nullptr;
        for (HWND c : w->children) {
            auto cw = findLocked(c);
            if (cw && static_cast<int>(cw->id) == id) return c;
        }
        setError(1421); // ERROR_CONTROL_ID_NOT_FOUND
        return nullptr;
    }

    int WINAPI GetDlgCtrlID(HWND h)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return 0;
        return w->parent ? static_cast<int>(w->id) : 0;
    }

    HWND WINAPI FindWindowA(LPCSTR className, LPCSTR title)
    {
        std::lock_guard lk(st().mx);
        std::string fc = (className && !isIntAtom(className)) ? foldName(className) : "";
        UINT atom = (className && isIntAtom(className)) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(className)) : 0;
        std::string ft = title ? foldName(title) : "";
        for (HWND h : st().topLevels) {
            auto w = findLocked(h);
            if (!w || !w->cls) continue;
            if (atom && w->cls->atom != atom) continue;
            if (!fc.empty() && foldName(w->cls->name.c_str()) != fc) continue;
            if (title && foldName(w->text.c_str()) != ft) continue;
            return h;
        }
        setError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }

    BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lp)
    {
        if (!proc) return FALSE;
        std::vector<HWND> list;
        {
            std::lock_guard lk(st().mx);
            list = st().topLevels;
        }
        for (HWND h : list)
            if (IsWindow(h) && !proc(h, lp)) break;
        return TRUE;
    }

    static void collectDescendants(HWND h, std::vector<HWND> & out)
    {
        auto w = findLocked(h);
        if (!w) return;
        for (HWND c : w->children) {
            out.push_back(c);
            collectDescendants(c, out);
        }
    }

    BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp)
    {
        if (!proc) return FALSE;
        std::vector<HWND> list;
        {
            std::lock_guard lk(st().mx);
            if (!parent)
                list = st().topLevels;
            else
                collectDescendants(parent, list);
        }
        for (HWND h : list)
            if (IsWindow(h) && !proc(h, lp)) break;
        return TRUE;
    }

    DWORD WINAPI GetWindowThreadProcessId(HWND h, LPDWORD pid)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return 0;
        if (pid) *pid = static_cast<DWORD>(::getpid());
        return w->desktop ? 0 : w->tid;
    }
}
