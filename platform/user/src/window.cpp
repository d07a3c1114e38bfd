// Window classes, window objects, the window tree, window longs, texts,
// geometry, showing and placement.
#include "atoms.h"
#include "clipboard.h"
#include "defproc.h"
#include "hooks.h"
#include "menus.h"
#include "metrics.h"
#include "nonclient.h"
#include "paint.h"
#include "pump.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "timers.h"
#include "user_state.h"
#include "window_class.h"
#include "window_state.h"

#include "win/errors.h"
#include "win/thread.h"
#include "win/time.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace kvuser {

State& st()
{
    // Never destroyed: windows may still be looked up while the process ends.
    static State* s = new State;
    return *s;
}

DWORD currentTid()
{
    return GetCurrentThreadId();
}
void setError(DWORD code)
{
    SetLastError(code);
}
DWORD tickNow()
{
    return GetTickCount();
}

bool onGuiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::string foldName(const char* s)
{
    std::string r = s ? s : "";
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

WindowPtr findLocked(HWND h)
{
    auto& s = st();
    auto it = s.windows.find(h);
    if (it == s.windows.end() || it->second->destroyed) return nullptr;
    return it->second;
}

WindowPtr findValidLocked(HWND h)
{
    auto w = findLocked(h);
    if (!w) setError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

WindowPtr getWindow(HWND h)
{
    std::lock_guard lk(st().mx);
    return findValidLocked(h);
}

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

bool isVisibleLocked(const Window& w)
{
    const Window* p = &w;
    while (p) {
        if (!(p->style & WS_VISIBLE)) return false;
        if (!p->parent) break;
        auto pw = findLocked(p->parent);
        p = pw.get();
    }
    return true;
}

POINT windowOriginLocked(const Window& w)
{
    if (w.desktop) return {0, 0};
    POINT o{w.rect.left, w.rect.top};
    HWND p = w.parent;
    while (p) {
        auto pw = findLocked(p);
        if (!pw) break;
        o.x += pw->rect.left + pw->nc.left;
        o.y += pw->rect.top + pw->nc.top;
        p = pw->parent;
    }
    return o;
}

POINT clientOriginLocked(const Window& w)
{
    POINT o = windowOriginLocked(w);
    o.x += w.nc.left;
    o.y += w.nc.top;
    return o;
}

HWND topLevelOfLocked(HWND h)
{
    auto w = findLocked(h);
    while (w && w->parent) {
        auto p = findLocked(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->handle : nullptr;
}

bool isDescendantLocked(HWND ancestor, HWND h)
{
    auto w = findLocked(h);
    while (w && w->parent) {
        if (w->parent == ancestor) return true;
        w = findLocked(w->parent);
    }
    return false;
}

QRect clientQRect(const Window& w)
{
    return QRect(0, 0, clientWidth(w), clientHeight(w));
}

void ensureSurfaceLocked(Window& w)
{
    if (w.surface) return;
    int cx = std::max<LONG>(1, clientWidth(w));
    int cy = std::max<LONG>(1, clientHeight(w));
    w.surface = std::make_unique<QImage>(cx, cy, QImage::Format_ARGB32_Premultiplied);
    w.surface->fill(0xFFFFFFFFu);
}

void resizeSurfaceLocked(Window& w)
{
    if (!w.surface) return;
    if (w.dcCount > 0) {
        // A DC draws into the image: keep it until the last one is released.
        w.resizePending = true;
        return;
    }
    w.resizePending = false;
    int cx = std::max<LONG>(1, clientWidth(w));
    int cy = std::max<LONG>(1, clientHeight(w));
    QImage& old = *w.surface;
    if (old.width() == cx && old.height() == cy) return;
    if (old.format() != QImage::Format_ARGB32_Premultiplied)
        old = old.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage img(cx, cy, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFFFFFFFFu);
    int rows = std::min(cy, old.height());
    int bytes = std::min(cx, old.width()) * 4;
    for (int y = 0; y < rows; ++y) std::memcpy(img.scanLine(y), old.constScanLine(y), static_cast<size_t>(bytes));
    *w.surface = std::move(img);
}

// ---- classes ------------------------------------------------------------------------

static std::shared_ptr<WndClass> findClassLocked(LPCSTR name, HINSTANCE inst, bool exactInstance)
{
    auto& s = st();
    std::string folded;
    UINT atom = 0;
    if (isIntAtom(name)) {
        atom = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
        if (!atom) return nullptr;
    } else {
        if (!name) return nullptr;
        folded = foldName(name);
    }
    auto matches = [&](const WndClass& c) { return atom ? c.atom == atom : foldName(c.name.c_str()) == folded; };
    for (auto& c : s.classes)
        if (matches(*c) && c->inst == inst) return c;
    if (exactInstance) {
        for (auto& c : s.classes)
            if (matches(*c) && (c->style & CS_GLOBALCLASS)) return c;
        return nullptr;
    }
    for (auto& c : s.classes)
        if (matches(*c) && (c->style & CS_GLOBALCLASS)) return c;
    // Instance handles of the suite's modules and of the program differ where
    // one module registers and another creates; any class of that name serves.
    for (auto& c : s.classes)
        if (matches(*c)) return c;
    return nullptr;
}

static ATOM registerClass(const WNDCLASSEXA& wc)
{
    if (!wc.lpszClassName || (isIntAtom(wc.lpszClassName)) || !*wc.lpszClassName || wc.cbClsExtra < 0 ||
        wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT atom = addAtom(wc.lpszClassName);
    if (!atom) return 0;
    std::lock_guard lk(st().mx);
    auto& s = st();
    for (auto& c : s.classes) {
        if (c->atom == atom &&
            (c->inst == wc.hInstance || (c->style & CS_GLOBALCLASS) || (wc.style & CS_GLOBALCLASS))) {
            setError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto c = std::make_shared<WndClass>();
    c->name = wc.lpszClassName;
    c->atom = static_cast<ATOM>(atom);
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->clsExtra = wc.cbClsExtra;
    c->wndExtra = wc.cbWndExtra;
    c->inst = wc.hInstance;
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    if (wc.lpszMenuName && !isIntAtom(wc.lpszMenuName)) {
        c->menuText = wc.lpszMenuName;
        c->menuName = nullptr;
    } else {
        c->menuName = wc.lpszMenuName;
    }
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    s.classes.push_back(c);
    return c->atom;
}

void setClassAtom(LPCSTR name, ATOM atom)
{
    std::lock_guard lk(st().mx);
    auto c = findClassLocked(name, nullptr, false);
    if (c) c->atom = atom;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
    {
        if (!wc) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                       wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                       wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
        return registerClass(ex);
    }

    ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc)
    {
        if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return registerClass(*wc);
    }

    BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE inst)
    {
        std::lock_guard lk(st().mx);
        auto c = findClassLocked(name, inst, true);
        if (!c) {
            setError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        if (c->windows > 0) {
            setError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        auto& v = st().classes;
        v.erase(std::remove(v.begin(), v.end(), c), v.end());
        return TRUE;
    }

    BOOL WINAPI GetClassInfoExA(HINSTANCE inst, LPCSTR name, LPWNDCLASSEXA out)
    {
        ensureSystemClasses();
        if (!out) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard lk(st().mx);
        auto c = findClassLocked(name, inst, false);
        if (!c) {
            setError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        out->cbSize = sizeof(WNDCLASSEXA);
        out->style = c->style;
        out->lpfnWndProc = c->proc;
        out->cbClsExtra = c->clsExtra;
        out->cbWndExtra = c->wndExtra;
        out->hInstance = c->inst;
        out->hIcon = c->icon;
        out->hCursor = c->cursor;
        out->hbrBackground = c->background;
        out->lpszMenuName = c->menuText.empty() ? c->menuName : c->menuText.c_str();
        out->lpszClassName = c->name.c_str();
        out->hIconSm = c->iconSm;
        return c->atom;
    }

    BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA out)
    {
        if (!out) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        WNDCLASSEXA ex{};
        BOOL r = GetClassInfoExA(inst, name, &ex);
        if (!r) return FALSE;
        *out = {ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
        return r;
    }

    static bool classLong(HWND h, int index, bool set, LONG_PTR value, ULONG_PTR* old, size_t width)
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || !w->cls) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        WndClass& c = *w->cls;
        if (index >= 0) {
            if (static_cast<size_t>(index) + width > c.extra.size()) {
                setError(ERROR_INVALID_INDEX);
                return false;
            }
            ULONG_PTR v = 0;
            std::memcpy(&v, c.extra.data() + index, width);
            *old = v;
            if (set) std::memcpy(c.extra.data() + index, &value, width);
            return true;
        }
        switch (index) {
        case GCLP_MENUNAME:
            *old = reinterpret_cast<ULONG_PTR>(c.menuText.empty() ? c.menuName : c.menuText.c_str());
            break;
        case GCLP_HBRBACKGROUND:
            *old = reinterpret_cast<ULONG_PTR>(c.background);
            if (set) c.background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HCURSOR:
            *old = reinterpret_cast<ULONG_PTR>(c.cursor);
            if (set) c.cursor = reinterpret_cast<HCURSOR>(value);
            break;
        case GCLP_HICON:
            *old = reinterpret_cast<ULONG_PTR>(c.icon);
            if (set) c.icon = reinterpret_cast<HICON>(value);
            break;
        case GCLP_HICONSM:
            *old = reinterpret_cast<ULONG_PTR>(c.iconSm);
            if (set) c.iconSm = reinterpret_cast<HICON>(value);
            break;
        case GCLP_HMODULE:
            *old = reinterpret_cast<ULONG_PTR>(c.inst);
            if (set) c.inst = reinterpret_cast<HINSTANCE>(value);
            break;
        case GCL_CBWNDEXTRA: *old = static_cast<ULONG_PTR>(c.wndExtra); break;
        case GCL_CBCLSEXTRA: *old = static_cast<ULONG_PTR>(c.clsExtra); break;
        case GCLP_WNDPROC:
            *old = reinterpret_cast<ULONG_PTR>(c.proc);
            if (set) c.proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GCL_STYLE:
            *old = c.style;
            if (set) c.style = static_cast<UINT>(value);
            break;
        case GCW_ATOM: *old = c.atom; break;
        default: setError(ERROR_INVALID_INDEX); return false;
        }
        return true;
    }

    ULONG_PTR WINAPI GetClassLongPtrA(HWND h, int index)
    {
        ULONG_PTR v = 0;
        return classLong(h, index, false, 0, &v, sizeof(ULONG_PTR)) ? v : 0;
    }

    ULONG_PTR WINAPI SetClassLongPtrA(HWND h, int index, LONG_PTR value)
    {
        ULONG_PTR v = 0;
        return classLong(h, index, true, value, &v, sizeof(ULONG_PTR)) ? v : 0;
    }

    DWORD WINAPI GetClassLongA(HWND h, int index)
    {
        ULONG_PTR v = 0;
        return classLong(h, index, false, 0, &v, sizeof(DWORD)) ? static_cast<DWORD>(v) : 0;
    }

    int WINAPI GetClassNameA(HWND h, LPSTR buf, int max)
    {
        std::string name;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return 0;
            name = w->desktop ? "#32769" : w->cls ? w->cls->name : "";
        }
        if (!buf || max <= 0) {
            setError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        size_t n = std::min(name.size(), static_cast<size_t>(max - 1));
        std::memcpy(buf, name.data(), n);
        buf[n] = 0;
        return static_cast<int>(n);
    }

    // ---- creation and destruction ---------------------------------------------------------

    HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx,
                                int cy, HWND parentHandle, HMENU menu, HINSTANCE inst, LPVOID param)
    {
        currentQueue();
        ensureGuiPump();
        ensureSystemClasses();
        HWND h = nullptr;
        DWORD shownStyle = style & (WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            auto cls = findClassLocked(className, inst, false);
            if (!cls) {
                setError(ERROR_CANNOT_FIND_WND_CLASS);
                return nullptr;
            }
            bool messageOnly = parentHandle == HWND_MESSAGE;
            WindowPtr parent;
            if (parentHandle && !messageOnly) {
                parent = findValidLocked(parentHandle);
                if (!parent) return nullptr;
                if (parent->desktop) parent = nullptr;
            }
            if ((style & WS_CHILD) && !parent && !messageOnly) {
                setError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
            auto w = std::make_shared<Window>();
            w->handle = reinterpret_cast<HWND>(s.nextHandle);
            s.nextHandle += 4;
            w->cls = cls;
            w->proc = cls->proc;
            w->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
            w->exStyle = exStyle;
            w->inst = inst;
            w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
            w->tid = currentTid();
            w->messageOnly = messageOnly;
            bool child = (style & WS_CHILD) && parent;
            if (child) {
                w->parent = parent->handle;
                w->id = reinterpret_cast<LONG_PTR>(menu);
            } else {
                w->id = reinterpret_cast<LONG_PTR>(menu);
                if (parent) w->owner = topLevelOfLocked(parent->handle);
            }
            if (child) {
                if (x == CW_USEDEFAULT) x = y = 0;
                if (cx == CW_USEDEFAULT) cx = cy = 0;
            } else {
                if (x == CW_USEDEFAULT) {
                    x = 100;
                    y = 100;
                }
                if (cx == CW_USEDEFAULT) {
                    cx = screenWidth() * 3 / 4;
                    cy = screenHeight() * 3 / 4;
                }
            }
            cx = std::max(0, cx);
            cy = std::max(0, cy);
            w->rect = {x, y, x + cx, y + cy};
            w->normalRect = w->rect;
            cls->windows++;
            s.windows[w->handle] = w;
            if (child)
                parent->children.push_back(w->handle);
            else if (!messageOnly)
                s.topLevels.insert(s.topLevels.begin(), w->handle);
            h = w->handle;
        }

        CREATESTRUCTA cs{param,      inst,      menu,   parentHandle, cy, cx, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
        // The CBT hook sees the window before its first message and may subclass
        // it, move or size it, or refuse it.
        CBT_CREATEWNDA cbt{&cs, HWND_TOP};
        bool hooked = false;
        if (callHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt), &hooked)) {
            freeWindowTree(h, false);
            return nullptr;
        }
        if (!IsWindow(h)) return nullptr;
        if (hooked && (cs.x != x || cs.y != y || cs.cx != cx || cs.cy != cy)) {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(h)) {
                w->rect = {cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy)};
                w->normalRect = w->rect;
            }
        }
        if (!(style & WS_CHILD)) {
            int sw = screenWidth(), sh = screenHeight();
            MINMAXINFO mmi{
                {0, 0}, {sw, sh}, {0, 0}, {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)}, {sw, sh}};
            SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        }
        if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
            // Creation refused: the window goes away with WM_NCDESTROY only.
            freeWindowTree(h);
            return nullptr;
        }
        if (!IsWindow(h)) return nullptr;
        recalcNonClient(h);
        if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
            DestroyWindow(h);
            return nullptr;
        }
        if (!IsWindow(h)) return nullptr;
        RECT rc{};
        POINT org{};
        HWND parentOfChild = nullptr;
        LONG_PTR id = 0;
        DWORD ex = 0;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(h);
            if (!w) return nullptr;
            rc = {0, 0, clientWidth(*w), clientHeight(*w)};
            org = {w->rect.left + w->nc.left, w->rect.top + w->nc.top};
            parentOfChild = w->parent;
            id = w->id;
            ex = w->exStyle;
        }
        SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
        SendMessageA(h, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
        if (parentOfChild && !(ex & WS_EX_NOPARENTNOTIFY))
            SendMessageA(parentOfChild, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(id)),
                         reinterpret_cast<LPARAM>(h));
        if (!IsWindow(h)) return nullptr;
        if (shownStyle & WS_VISIBLE) {
            int cmd = (shownStyle & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                      : (shownStyle & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                                   : SW_SHOW;
            ShowWindow(h, cmd);
        } else if (shownStyle & (WS_MAXIMIZE | WS_MINIMIZE)) {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(h)) w->style |= shownStyle;
        }
        return IsWindow(h) ? h : nullptr;
    }
}

// Post-order: children first get WM_NCDESTROY, then the window; the handles
// go out of the table.
void kvuser::freeWindowTree(HWND h, bool notify)
{
    std::vector<HWND> kids;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return;
        kids = w->children;
    }
    for (HWND k : kids) freeWindowTree(k, notify);
    if (notify) SendMessageA(h, WM_NCDESTROY, 0, 0);
    KvWidget* widget = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        auto it = s.windows.find(h);
        if (it == s.windows.end()) return;
        WindowPtr w = it->second;
        w->destroyed = true;
        removeThreadTimersLocked(h);
        if (w->parent) {
            if (auto p = findLocked(w->parent)) {
                auto& c = p->children;
                c.erase(std::remove(c.begin(), c.end(), h), c.end());
            }
        } else {
            auto& t = s.topLevels;
            t.erase(std::remove(t.begin(), t.end(), h), t.end());
        }
        if (auto q = queueOfLocked(w->tid)) {
            auto& p = q->posted;
            p.erase(std::remove_if(p.begin(), p.end(), [h](const MSG& m) { return m.hwnd == h; }), p.end());
            if (q->focus == h) q->focus = nullptr;
            if (q->active == h) q->active = nullptr;
            if (q->capture == h) q->capture = nullptr;
        }
        if (s.foreground == h) s.foreground = nullptr;
        if (s.lastMouseWindow == h) s.lastMouseWindow = nullptr;
        destroyWindowMenus(*w);
        for (auto& [hh, other] : s.windows)
            if (other->owner == h) other->owner = nullptr;
        if (w->cls) w->cls->windows--;
        widget = w->widget;
        w->widget = nullptr;
        s.windows.erase(it);
    }
    if (widget) widgetDestroy(widget);
}

static void sendDestroyTree(HWND h)
{
    std::vector<HWND> kids;
    HWND lostCapture = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return;
        w->destroying = true;
        kids = w->children;
        if (auto q = queueOfLocked(w->tid)) {
            if (q->capture == h) {
                q->capture = nullptr;
                lostCapture = h;
            }
            if (q->focus == h) q->focus = nullptr;
            if (q->active == h) q->active = nullptr;
        }
    }
    if (lostCapture) SendMessageA(lostCapture, WM_CAPTURECHANGED, 0, 0);
    clipboardWindowDestroying(h);
    SendMessageA(h, WM_DESTROY, 0, 0);
    for (HWND k : kids) sendDestroyTree(k);
}

KV_EXTERN_C
{
    BOOL WINAPI DestroyWindow(HWND h)
    {
        WindowPtr w = getWindow(h);
        if (!w) return FALSE;
        HWND parent = nullptr;
        LONG_PTR id = 0;
        DWORD ex = 0;
        bool visible = false;
        {
            std::lock_guard lk(st().mx);
            if (w->desktop || w->tid != currentTid()) {
                setError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            if (w->destroying) return TRUE;
        }
        // A CBT hook may keep the window.
        if (callHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(h), 0)) return FALSE;
        {
            std::lock_guard lk(st().mx);
            if (w->destroying) return TRUE;
            w->destroying = true;
            parent = w->parent;
            id = w->id;
            ex = w->exStyle;
            visible = (w->style & WS_VISIBLE) != 0;
        }
        if (parent && !(ex & WS_EX_NOPARENTNOTIFY))
            SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(id)),
                         reinterpret_cast<LPARAM>(h));
        if (visible)
            SetWindowPos(h, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        std::vector<HWND> owned;
        {
            std::lock_guard lk(st().mx);
            for (auto& [hh, o] : st().windows)
                if (o->owner == h && !o->destroyed && o->tid == currentTid()) owned.push_back(hh);
        }
        for (HWND o : owned) DestroyWindow(o);
        sendDestroyTree(h);
        freeWindowTree(h);
        return TRUE;
    }

    LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (!proc) return 0;
        return proc(h, msg, wp, lp);
    }

    // ---- window longs -----------------------------------------------------------------------

    static bool windowLong(HWND h, int index, bool set, LONG_PTR value, LONG_PTR* old, size_t width)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return false;
        if (index >= 0) {
            if (static_cast<size_t>(index) + width > w->extra.size()) {
                setError(ERROR_INVALID_INDEX);
                return false;
            }
            if (width == sizeof(LONG)) {
                LONG v = 0;
                std::memcpy(&v, w->extra.data() + index, sizeof v);
                *old = v;
                if (set) {
                    LONG nv = static_cast<LONG>(value);
                    std::memcpy(w->extra.data() + index, &nv, sizeof nv);
                }
            } else {
                LONG_PTR v = 0;
                std::memcpy(&v, w->extra.data() + index, sizeof v);
                *old = v;
                if (set) std::memcpy(w->extra.data() + index, &value, sizeof value);
            }
            return true;
        }
        switch (index) {
        case GWLP_WNDPROC:
            *old = reinterpret_cast<LONG_PTR>(w->proc);
            if (set) {
                if (w->tid != currentTid()) {
                    setError(ERROR_ACCESS_DENIED);
                    return false;
                }
                w->proc = reinterpret_cast<WNDPROC>(value);
            }
            break;
        case GWLP_HINSTANCE:
            *old = reinterpret_cast<LONG_PTR>(w->inst);
            if (set) w->inst = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_HWNDPARENT:
            *old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
            if (set && !w->parent) w->owner = reinterpret_cast<HWND>(value);
            break;
        case GWLP_ID:
            *old = w->id;
            if (set) w->id = value;
            break;
        case GWL_STYLE:
            *old = static_cast<LONG>(w->style);
            if (set) w->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            *old = static_cast<LONG>(w->exStyle);
            if (set) w->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA:
            *old = w->userData;
            if (set) w->userData = value;
            break;
        default: setError(ERROR_INVALID_INDEX); return false;
        }
        return true;
    }

    static LONG_PTR setLong(HWND h, int index, LONG_PTR value, size_t width)
    {
        LONG_PTR old = 0;
        if (index == GWL_STYLE || index == GWL_EXSTYLE) {
            if (!windowLong(h, index, false, 0, &old, width)) return 0;
            STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
            SendMessageA(h, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            if (!windowLong(h, index, true, static_cast<LONG>(ss.styleNew), &old, width)) return 0;
            SendMessageA(h, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            widgetSync(h);
            return old;
        }
        if (!windowLong(h, index, true, value, &old, width)) return 0;
        return old;
    }

    LONG_PTR WINAPI GetWindowLongPtrA(HWND h, int index)
    {
        LONG_PTR v = 0;
        return windowLong(h, index, false, 0, &v, sizeof(LONG_PTR)) ? v : 0;
    }

    LONG_PTR WINAPI SetWindowLongPtrA(HWND h, int index, LONG_PTR value)
    {
        return setLong(h, index, value, sizeof(LONG_PTR));
    }

    LONG WINAPI GetWindowLongA(HWND h, int index)
    {
        LONG_PTR v = 0;
        return windowLong(h, index, false, 0, &v, sizeof(LONG)) ? static_cast<LONG>(v) : 0;
    }

    LONG WINAPI SetWindowLongA(HWND h, int index, LONG value)
    {
        return static_cast<LONG>(setLong(h, index, value, sizeof(LONG)));
    }

    // ---- texts ----------------------------------------------------------------------------------

    BOOL WINAPI SetWindowTextA(HWND h, LPCSTR text)
    {
        if (!getWindow(h)) return FALSE;
        return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
    }

    int WINAPI GetWindowTextA(HWND h, LPSTR buf, int max)
    {
        WindowPtr w = getWindow(h);
        if (!w) return 0;
        if (!buf || max <= 0) return 0;
        if (w->tid == currentTid())
            return static_cast<int>(
                SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buf)));
        // Another thread's window: its text is read without asking it.
        std::string text;
        {
            std::lock_guard lk(st().mx);
            text = w->text;
        }
        return copyText(text, buf, static_cast<size_t>(max));
    }

    int WINAPI GetWindowTextLengthA(HWND h)
    {
        WindowPtr w = getWindow(h);
        if (!w) return 0;
        if (w->tid == currentTid()) return static_cast<int>(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0));
        std::lock_guard lk(st().mx);
        return static_cast<int>(w->text.size());
    }

    // ---- the tree --------------------------------------------------------------------------------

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
        if (!enable && focusInside) SetFocus(nullptr);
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

// ---- geometry -------------------------------------------------------------------------------------------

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

    // ---- rectangles ------------------------------------------------------------------------------------

    BOOL WINAPI SetRect(LPRECT r, int l, int t, int rt, int b)
    {
        if (!r) return FALSE;
        *r = {l, t, rt, b};
        return TRUE;
    }
    BOOL WINAPI SetRectEmpty(LPRECT r)
    {
        if (!r) return FALSE;
        *r = {0, 0, 0, 0};
        return TRUE;
    }
    BOOL WINAPI CopyRect(LPRECT d, const RECT* s)
    {
        if (!d || !s) return FALSE;
        *d = *s;
        return TRUE;
    }
    BOOL WINAPI IsRectEmpty(const RECT* r)
    {
        return !r || r->right <= r->left || r->bottom <= r->top;
    }
    BOOL WINAPI PtInRect(const RECT* r, POINT p)
    {
        return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
    }
    BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy)
    {
        if (!r) return FALSE;
        r->left += dx;
        r->right += dx;
        r->top += dy;
        r->bottom += dy;
        return TRUE;
    }
    BOOL WINAPI InflateRect(LPRECT r, int dx, int dy)
    {
        if (!r) return FALSE;
        r->left -= dx;
        r->right += dx;
        r->top -= dy;
        r->bottom += dy;
        return TRUE;
    }
    BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b)
    {
        if (!d || !a || !b) return FALSE;
        RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
        if (r.left >= r.right || r.top >= r.bottom) {
            *d = {0, 0, 0, 0};
            return FALSE;
        }
        *d = r;
        return TRUE;
    }
    BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b)
    {
        if (!d || !a || !b) return FALSE;
        bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
        if (ea && eb) {
            *d = {0, 0, 0, 0};
            return FALSE;
        }
        if (ea)
            *d = *b;
        else if (eb)
            *d = *a;
        else
            *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
        return TRUE;
    }
    BOOL WINAPI EqualRect(const RECT* a, const RECT* b)
    {
        return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
    }
}
