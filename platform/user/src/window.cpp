// Window objects: finding them, their surfaces, creation and destruction,
// window longs and texts.
#include "clipboard.h"
#include "defproc.h"
#include "hooks.h"
#include "menus.h"
#include "metrics.h"
#include "nonclient.h"
#include "pump.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "timers.h"
#include "user_state.h"
#include "window_class.h"
#include "window_state.h"

#include "win/errors.h"

#include <algorithm>
#include <cstring>

namespace kvuser {

// Creates, finds, changes and destroys the window objects in the shared table, and keeps the image
// a window's client area is drawn into. Functions ending in Locked expect the caller to hold the
// state mutex, which is not recursive; the exported functions take it for short blocks and let go
// before they send a message or call a hook. Such a call may destroy the window, so creation
// checks the handle again between its stages. DestroyWindow announces WM_DESTROY from the top of
// the tree down, then freeWindowTree empties the table from the bottom up. A window marked
// destroyed counts as not found.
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

// The returned reference keeps the object alive after the lock is gone, but not its place in the
// table. Callers that go on to read or write its changing fields take the lock again, as
// DestroyWindow does.
WindowPtr getWindow(HWND h)
{
    std::lock_guard lk(st().mx);
    return findValidLocked(h);
}

// A window counts as visible when it and its whole parent chain carry WS_VISIBLE, so a child of a
// hidden parent is not visible whatever its own style says. Owners play no part.
bool isVisibleLocked(const Window& w)
{
    const Window* p = &w;
    while (p) {
        if (!(p->style & WS_VISIBLE)) return false;
        if (!p->parent) break;
        auto pw = findLocked(p->parent);
        // The raw pointer outlives pw, which ends with this pass; the table still holds a
        // reference, and the lock keeps the entry from being removed.
        p = pw.get();
    }
    return true;
}

// Gives the window's outer corner in screen coordinates. A child's rect is relative to its
// parent's client area, so each step up adds the parent's position and its left and top frame. A
// child at (10,20) in a parent at (100,100) with a frame of 4 left and 23 top comes out at
// (114,143).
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

// Climbs parents, not owners. A window without a parent yields its own handle, an unknown handle
// yields null, and if a parent is no longer in the table the last window found is the answer.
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

// A window is not its own descendant: the comparison starts with its parent.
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

// The surface is made on first use, white and opaque. Both sides are at least 1 because a QImage
// with a zero side is a null image that cannot be painted on.
void ensureSurfaceLocked(Window& w)
{
    if (w.surface) return;
    int cx = std::max<LONG>(1, clientWidth(w));
    int cy = std::max<LONG>(1, clientHeight(w));
    w.surface = std::make_unique<QImage>(cx, cy, QImage::Format_ARGB32_Premultiplied);
    w.surface->fill(0xFFFFFFFFu);
}

namespace {

// Qt calls this when the last image sharing the pixel data goes. It drops that image's own
// reference to the buffer; the memory itself goes with the last reference, which may be the
// window's.
void releaseSurfaceBuffer(void* info)
{
    delete static_cast<std::shared_ptr<unsigned char[]>*>(info);
}

// An image over the buffer; each image keeps the buffer alive while it lives.
QImage imageOnBuffer(const std::shared_ptr<unsigned char[]>& buffer, int cx, int cy, int roomX)
{
    // The row stride comes from the room, not from the visible width, so images of different sizes
    // over one buffer agree on where each pixel lies.
    return QImage(buffer.get(), cx, cy, qsizetype(roomX) * 4, QImage::Format_ARGB32_Premultiplied, releaseSurfaceBuffer,
                  new std::shared_ptr<unsigned char[]>(buffer));
}

} // namespace

// Fits the surface to the client size and keeps the pixels that both sizes share. Without a
// surface there is nothing to do, as ensureSurfaceLocked will create one at the size of that
// moment.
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
    const int ow = old.width(), oh = old.height();
    // The image may not be lying in the room buffer: the first one, from ensureSurfaceLocked, has
    // its own memory, and a QImage that detaches moves to new memory. Pointer, format and stride
    // must all match before pixels can be reused in place.
    const bool onBuffer = w.surfaceBuffer && old.constBits() == w.surfaceBuffer.get() &&
                          old.format() == QImage::Format_ARGB32_Premultiplied &&
                          old.bytesPerLine() == qsizetype(w.surfaceRoomX) * 4;
    if (onBuffer && cx <= w.surfaceRoomX && cy <= w.surfaceRoomY) {
        // Within the room: the pixels stay where they are; what the old size
        // did not cover is white, as in a new image.
        QImage img = imageOnBuffer(w.surfaceBuffer, cx, cy, w.surfaceRoomX);
        for (int y = 0; y < cy; ++y) {
            // The new image object is not shared, so scanLine hands out the buffer itself and
            // makes no copy.
            auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
            // Growing from 100x50 to 120x60 whitens columns 100 to 119 in rows 0 to 49 and the
            // full width of rows 50 to 59. Shrinking to 80 columns starts the fill at min(100, 80)
            // = 80, which leaves the kept rows untouched.
            std::fill(row + (y < oh ? std::min(ow, cx) : 0), row + cx, 0xFFFFFFFFu);
        }
        *w.surface = std::move(img);
        return;
    }
    // The copy below counts 4 bytes per pixel, so the old image has to be in the same 32-bit
    // format first.
    if (old.format() != QImage::Format_ARGB32_Premultiplied)
        old = old.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A quarter more room each way, so that a window resized by the mouse or
    // back and forth is not copied at every step.
    const int roomX = cx + cx / 4 + 16, roomY = cy + cy / 4 + 16;
    // For a client area of 800x600 the room is 1016x766 pixels, so a later resize to 1000x700
    // takes the path without a copy. The casts make the product size_t before it is multiplied
    // out.
    std::shared_ptr<unsigned char[]> buffer(new unsigned char[size_t(roomX) * size_t(roomY) * 4]);
    QImage img = imageOnBuffer(buffer, cx, cy, roomX);
    img.fill(0xFFFFFFFFu);
    int rows = std::min(cy, old.height());
    int bytes = std::min(cx, old.width()) * 4;
    // Rows are copied one at a time because the two images can have different strides. What the
    // smaller of the two sizes does not cover stays white from the fill.
    for (int y = 0; y < rows; ++y) std::memcpy(img.scanLine(y), old.constScanLine(y), static_cast<size_t>(bytes));
    *w.surface = std::move(img);
    w.surfaceBuffer = std::move(buffer);
    w.surfaceRoomX = roomX;
    w.surfaceRoomY = roomY;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    // ---- creation and destruction ---------------------------------------------------------

    HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx,
                                int cy, HWND parentHandle, HMENU menu, HINSTANCE inst, LPVOID param)
    {
        // These run before the lock is taken. The system classes must be in the class table before
        // the look-up below, or a first window of such a class would not be found.
        currentQueue();
        ensureGuiPump();
        ensureSystemClasses();
        HWND h = nullptr;
        // The show bits are held back until creation has succeeded. The window starts without
        // them, so it counts as hidden while its first messages run, and they are applied at the
        // end.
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
                // The desktop as parent counts as no parent: the new window becomes a top-level
                // one without an owner, and WS_CHILD is refused by the next check.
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
            // The extra bytes start as zero and are sized here from the class; windowLong checks
            // its offsets against this size.
            w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
            w->tid = currentTid();
            w->messageOnly = messageOnly;
            // WS_POPUP with WS_CHILD: a pop-up owned by the parent's top-level window.
            bool child = (style & WS_CHILD) && !(style & WS_POPUP) && parent;
            if (child) {
                w->parent = parent->handle;
                w->id = reinterpret_cast<LONG_PTR>(menu);
            } else {
                w->id = reinterpret_cast<LONG_PTR>(menu);
                // The owner is the top-level window above the given parent, so a dialog opened
                // from a button belongs to the button's main window and not to the button.
                if (parent) w->owner = topLevelOfLocked(parent->handle);
            }
            if (child) {
                // For a child the default means zero, and a default x also overrides the y that
                // was passed, just as a default cx overrides cy.
                if (x == CW_USEDEFAULT) x = y = 0;
                if (cx == CW_USEDEFAULT) cx = cy = 0;
            } else {
                if (x == CW_USEDEFAULT) {
                    // Where it shows is the window manager's choice; until then it
                    // stands where the desktop's cascade begins.
                    x = 100;
                    y = 100;
                    w->placedByDesktop = !messageOnly;
                }
                if (cx == CW_USEDEFAULT) {
                    // On a 1920x1080 screen the default size is 1440x810.
                    cx = screenWidth() * 3 / 4;
                    cy = screenHeight() * 3 / 4;
                }
            }
            cx = std::max(0, cx);
            cy = std::max(0, cy);
            w->rect = {x, y, x + cx, y + cy};
            w->normalRect = w->rect;
            // Paired with the decrement in freeWindowTree; UnregisterClassA refuses a class while
            // this count is above zero.
            cls->windows++;
            s.windows[w->handle] = w;
            // A new child goes to the end of its parent's list, a new top-level window to the
            // front of the z-order, which is the topmost place. A message-only window enters
            // neither list and is reached by its handle alone.
            if (child)
                parent->children.push_back(w->handle);
            else if (!messageOnly)
                s.topLevels.insert(s.topLevels.begin(), w->handle);
            h = w->handle;
        }

        // Built after the defaults are resolved, so hooks and the window procedure see real
        // coordinates. The style is the caller's own, with the show bits that the window object
        // does not yet have.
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
        // The hook ran without the lock and may have destroyed the window while letting creation
        // go on.
        if (!IsWindow(h)) return nullptr;
        // A hook changes the placement by writing into cs, so a difference from the local values
        // is what shows that it did. Negative sizes are cut to zero here as well.
        if (hooked && (cs.x != x || cs.y != y || cs.cx != cx || cs.cy != cy)) {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(h)) {
                w->rect = {cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy)};
                w->normalRect = w->rect;
            }
        }
        if (!(style & WS_CHILD) || (style & WS_POPUP)) {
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
        // From WM_CREATE on, a refusal takes the full DestroyWindow path, so the window also gets
        // WM_DESTROY and can release what it had set up.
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
            // The values are read afresh, since the handlers that have just run may have moved or
            // restyled the window, and copied out so that the messages go without the lock.
            std::lock_guard lk(st().mx);
            auto w = findLocked(h);
            if (!w) return nullptr;
            rc = {0, 0, clientWidth(*w), clientHeight(*w)};
            org = {w->rect.left + w->nc.left, w->rect.top + w->nc.top};
            parentOfChild = w->parent;
            id = w->id;
            ex = w->exStyle;
        }
        // Width goes in the low word and height in the high word: 800x600 is sent as 0x02580320.
        SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
        SendMessageA(h, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
        if (parentOfChild && !(ex & WS_EX_NOPARENTNOTIFY))
            SendMessageA(parentOfChild, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(id)),
                         reinterpret_cast<LPARAM>(h));
        if (!IsWindow(h)) return nullptr;
        if (shownStyle & WS_VISIBLE) {
            // When both bits are given, maximized wins over minimized.
            int cmd = (shownStyle & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                      : (shownStyle & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                                   : SW_SHOW;
            ShowWindow(h, cmd);
        } else if (shownStyle & (WS_MAXIMIZE | WS_MINIMIZE)) {
            std::lock_guard lk(st().mx);
            // The window stays hidden, but its style now records the state that was asked for.
            if (auto w = findLocked(h)) w->style |= shownStyle;
        }
        return IsWindow(h) ? h : nullptr;
    }
}

// Post-order: children first get WM_NCDESTROY, then the window; the handles
// go out of the table.
void kvuser::freeWindowTree(HWND h, bool notify)
{
    // The list is copied because each child, as it is freed, removes itself from the parent's own
    // list. The lock has to end before the recursion, which takes it again.
    std::vector<HWND> kids;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return;
        kids = w->children;
    }
    for (HWND k : kids) freeWindowTree(k, notify);
    // Sent while the handle is still in the table, so the window procedure can use it one last
    // time.
    if (notify) SendMessageA(h, WM_NCDESTROY, 0, 0);
    KvWidget* widget = nullptr;
    // The window's last reference goes after the lock: what it owns (a
    // control's widget) may call back into the window table as it dies.
    WindowPtr dying;
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        // WM_NCDESTROY ran without the lock, so the entry is looked up again; if it has gone
        // meanwhile, there is nothing left to undo.
        auto it = s.windows.find(h);
        if (it == s.windows.end()) return;
        dying = it->second;
        WindowPtr& w = dying;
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
        // Nothing in the thread's queue may still name the handle: its posted messages are
        // dropped, and focus, active window and capture are cleared where they point to it.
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
        // Windows it owned that still exist, such as those of other threads, become unowned and do
        // not keep a dead handle.
        for (auto& [hh, other] : s.windows)
            if (other->owner == h) other->owner = nullptr;
        if (w->cls) w->cls->windows--;
        // The pointer is taken out under the lock and the widget destroyed after it, as that can
        // call back into code that takes the lock.
        widget = w->widget;
        w->widget = nullptr;
        s.windows.erase(it);
    }
    dying.reset();
    if (widget) widgetDestroy(widget);
}

// The parent hears WM_DESTROY before its children, the reverse of the order in freeWindowTree. A
// child that a handler has already destroyed is no longer found and is passed over.
static void sendDestroyTree(HWND h)
{
    std::vector<HWND> kids;
    HWND lostCapture = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return;
        // Once marked, a DestroyWindow call on this window from one of its own handlers returns
        // TRUE without starting a second round.
        w->destroying = true;
        kids = w->children;
        if (auto q = queueOfLocked(w->tid)) {
            if (q->capture == h) {
                // Capture is given up under the lock, and the message follows outside it, so the
                // handler already sees the capture released.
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
            // A window can be destroyed by the thread that created it and by no other; the desktop
            // cannot be destroyed at all.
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
            // Asked again because the hook ran without the lock and may have called DestroyWindow
            // itself.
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
        // Hidden while the whole tree still exists and before any of it hears WM_DESTROY.
        if (visible)
            SetWindowPos(h, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Owned windows go before their owner. They are collected first because destroying one
        // changes the table this loop walks; if one takes another on the list with it, the later
        // call simply fails on the unknown handle.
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
            // The whole value must fit: with 8 extra bytes, a 4-byte value at index 4 is accepted,
            // but an 8-byte one there would end at 12 and is refused.
            if (static_cast<size_t>(index) + width > w->extra.size()) {
                setError(ERROR_INVALID_INDEX);
                return false;
            }
            if (width == sizeof(LONG)) {
                LONG v = 0;
                // Copied bytewise because the caller's index need not be aligned. A 4-byte value
                // is widened with its sign.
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
                // Replacing the window procedure is left to the window's own thread; the other
                // values here have no such check.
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
        // A style change is read, announced, written and announced again, with the lock free
        // between the steps. The WM_STYLECHANGING handler may edit styleNew, and what it leaves
        // there is what gets stored.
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
        // Zero is returned both for a failure and for a stored zero; the error code is what tells
        // them apart.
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
        // A null text is sent as an empty string, so handlers of WM_SETTEXT get a valid pointer.
        return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
    }

    int WINAPI GetWindowTextA(HWND h, LPSTR buf, int max)
    {
        WindowPtr w = getWindow(h);
        if (!w) return 0;
        if (!buf || max <= 0) return 0;
        // The thread's own window is asked by message, so its procedure may answer with something
        // other than the stored text.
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
}
