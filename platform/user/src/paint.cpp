// Update regions, WM_PAINT, and the DCs that draw into a window's backing
// image.
#include "paint.h"
#include "nonclient.h"
#include "pump.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"
#include "win/gdi.h"
#include "win/gdi_surface.h"
#include "win/user_testing.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPainter>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace kvuser {

// The area is cut to the client rectangle first, so with a client 100 wide a request for x 90 to
// 119 adds only 90 to 99. When nothing is left, neither the erase flag nor the queue is touched. A
// false erase leaves an erase asked for earlier in place. The caller holds st().mx.
void invalidateLocked(Window& w, const QRegion& r, bool erase)
{
    QRegion add = r & QRegion(clientQRect(w));
    if (add.isEmpty()) return;
    w.update |= add;
    if (erase) w.erasePending = true;
    // The window may belong to another thread than the caller, so it is the owner's queue that is
    // woken to find the paint.
    if (auto q = queueOfLocked(w.tid)) wakeLocked(*q);
}

void invalidateNonClientLocked(Window& w)
{
    if (w.desktop || w.destroyed) return;
    // With all four insets zero there is no frame to paint, so no message is made due.
    if (!w.nc.left && !w.nc.top && !w.nc.right && !w.nc.bottom) return;
    w.ncPaintPending = true;
    if (auto q = queueOfLocked(w.tid)) wakeLocked(*q);
}

// The flag is cleared under the lock before the message goes out, so a request made while the
// handler runs stays pending for the next round. The lock is dropped before sending because the
// handler may call functions here that take it, such as GetWindowDC.
void sendPendingNcPaint(HWND h)
{
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || !w->ncPaintPending) return;
        w->ncPaintPending = false;
        // A hidden window loses its pending flag without a message; invalidateNonClientLocked has
        // to set it again later.
        if (!isVisibleLocked(*w)) return;
    }
    SendMessageA(h, WM_NCPAINT, 1, 0);
}

// One of three reasons is enough: a non-empty update region, an internal paint request, or a
// pending frame paint. The last one counts even when the client area has nothing to draw.
static bool paintCandidate(const Window& w, DWORD tid, HWND filter)
{
    if (w.tid != tid || (w.update.isEmpty() && !w.internalPaint && !w.ncPaintPending) || !isVisibleLocked(w))
        return false;
    return hwndMatchesLocked(filter, w.handle);
}

// Depth first, a parent before its children. A window without WS_VISIBLE ends the search of its
// whole subtree, but one that merely belongs to another thread or fails the filter still has its
// children searched.
static bool searchPaint(HWND h, DWORD tid, HWND filter, HWND* out)
{
    auto w = findLocked(h);
    if (!w || !(w->style & WS_VISIBLE)) return false;
    if (paintCandidate(*w, tid, filter)) {
        *out = h;
        return true;
    }
    for (HWND c : w->children)
        if (searchPaint(c, tid, filter, out)) return true;
    return false;
}

// Writes *out only when it returns true. The caller holds the lock through the whole search.
bool findPaintWindowLocked(DWORD tid, HWND filter, HWND* out)
{
    for (HWND h : st().topLevels)
        if (searchPaint(h, tid, filter, out)) return true;
    return false;
}

// What window DCs held outside painting drew goes to the screen at once:
// at GdiFlush, and whenever the GUI loop is about to wait, not only at
// ReleaseDC.
static void showHeldDcs()
{
    // The handles are copied out so that no lock and no iterator into st().dcs is held across the
    // repaints below. DCs from BeginPaint are left out; they show when EndPaint releases them.
    std::vector<std::pair<HDC, HWND>> held;
    {
        std::lock_guard lk(st().mx);
        for (const auto& [dc, rec] : st().dcs)
            if (rec.window && !rec.paint && !rec.window->destroyed) held.emplace_back(dc, rec.hwnd);
    }
    for (const auto& [dc, hwnd] : held) {
        RECT r{};
        bool windowDc;
        {
            std::lock_guard lk(st().mx);
            // Looked up again because the lock was dropped after the list was made and the record
            // may have gone since. A set ncImage marks a window DC.
            auto it = st().dcs.find(dc);
            windowDc = it != st().dcs.end() && it->second.ncImage;
        }
        if (!kvGdiTakeTouchedArea(dc, &r)) continue;
        // A window DC's area is in window coordinates: its whole widget.
        widgetRepaintNow(hwnd, windowDc ? QRect() : QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    }
}

// The two hooks have different conditions: the flush handler is set on the first call from
// whatever thread, the dispatcher hook only from the GUI thread. A first call from a worker
// therefore leaves the second hook to a later GUI call.
static void watchHeldDcs()
{
    static std::once_flag flush;
    std::call_once(flush, [] { kvGdiSetFlushHandler(&showHeldDcs); });
    static std::atomic<bool> watching{false};
    if (watching.load() || !onGuiThread()) return;
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    // Without a dispatcher the flag stays false, so the next call tries again. The exchange lets
    // just one caller connect.
    if (!dispatcher || watching.exchange(true)) return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &showHeldDcs);
}

// Returns null for an invalid window or when the surface DC can't be made; in the second case the
// count is taken back. The lock is held before and after kvGdiCreateSurfaceDC, not during it.
static HDC makeDc(HWND h, bool paint)
{
    QImage* surface;
    WindowPtr w;
    {
        std::lock_guard lk(st().mx);
        w = findValidLocked(h);
        if (!w) return nullptr;
        ensureSurfaceLocked(*w);
        surface = w->surface.get();
        // The raw image pointer is used after the lock is dropped, so the count is raised first:
        // releaseDc carries out a pending resize only when the count is back at zero.
        w->dcCount++;
    }
    HDC dc = kvGdiCreateSurfaceDC(surface, h);
    {
        std::lock_guard lk(st().mx);
        if (!dc) {
            w->dcCount--;
            return nullptr;
        }
        // The record keeps the WindowPtr beside the handle, so releaseDc reaches the count and the
        // destroyed flag without looking the handle up again.
        st().dcs[dc] = DcRecord{h, w, false, paint, {}, {}};
    }
    if (!paint) watchHeldDcs();
    return dc;
}

// The record is taken out first, so a second release of the same DC finds nothing and returns
// false. A screen DC has no window and is only deleted.
static bool releaseDc(HDC dc)
{
    DcRecord rec;
    {
        std::lock_guard lk(st().mx);
        auto it = st().dcs.find(dc);
        if (it == st().dcs.end()) return false;
        // The copy also holds the ncImage reference, which keeps a window DC's image alive until
        // the DC on it has been deleted.
        rec = it->second;
        st().dcs.erase(it);
    }
    // Only what the DC drew goes to the screen: a DC taken and given back
    // without drawing (a tool taking its marks off where it has none) costs
    // no repaint of its window.
    RECT touched{};
    // The touched area has to be read while the DC still exists.
    const bool drew = kvGdiTakeTouchedArea(dc, &touched);
    kvGdiDeleteSurfaceDC(dc);
    // Window DCs never raised dcCount in GetWindowDC, so they must not reach the decrement below.
    if (rec.window && rec.ncImage) {
        if (drew && !rec.window->destroyed) widgetRepaint(rec.hwnd, QRect()); // the whole widget
    } else if (rec.window) {
        QRect area;
        bool resized = false;
        {
            std::lock_guard lk(st().mx);
            Window& w = *rec.window;
            // A resize asked for while DCs were out waits for the last one: with two DCs held, the
            // first release goes from 2 to 1 and changes nothing, the second reaches 0 and
            // resizes. The whole client area is then repainted, even if this DC drew nothing.
            if (--w.dcCount == 0 && w.resizePending) {
                resizeSurfaceLocked(w);
                resized = true;
            }
            if (resized)
                area = clientQRect(w);
            else if (drew)
                area = QRect(QPoint(touched.left, touched.top), QPoint(touched.right - 1, touched.bottom - 1));
        }
        if (!area.isEmpty() && !rec.window->destroyed) widgetRepaint(rec.hwnd, area);
    }
    return true;
}

// Gives the region in client coordinates. It answers for DCs from BeginPaint and for the one
// eraseUpdate marks as painting; for others it returns false and leaves *out alone.
bool paintRegionOfDc(HDC dc, QRegion* out)
{
    std::lock_guard lk(st().mx);
    auto it = st().dcs.find(dc);
    if (it == st().dcs.end() || !it->second.paint) return false;
    *out = it->second.paintRegion;
    return true;
}

// WM_ERASEBKGND for a pending erase, outside a paint: clipped to the update
// region (whose bounds are b) as BeginPaint would clip it.
static void eraseUpdate(HWND h, const QRect& b)
{
    HDC dc = GetDC(h);
    if (!dc) return;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        auto& rec = st().dcs[dc];
        // GetDC made an ordinary record. Marking it as painting lets paintRegionOfDc answer during
        // WM_ERASEBKGND and keeps showHeldDcs from showing it half done.
        rec.paint = true;
        if (w) rec.paintRegion = w->update;
    }
    // QRect's right and bottom are inclusive, RECT's are not: x 5 with width 10 has right() 14 and
    // gives 15 here.
    RECT clip{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    kvGdiSetClipToRect(dc, &clip);
    // Zero from the handler means it did not erase, so the flag stays and BeginPaint will ask
    // again. The update region itself is not changed here.
    if (SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) {
        std::lock_guard lk(st().mx);
        if (auto w = findLocked(h)) w->erasePending = false;
    }
    ReleaseDC(h, dc);
}

// The screen as the program shows it: at a screen point the backing image of
// its topmost visible window there (the deepest visible child), client area
// or the non-client image the window drew; nothing beyond its windows.
static COLORREF screenPixel(INT x, INT y)
{
    std::lock_guard lk(st().mx);
    const auto inside = [](const RECT& r, LONG px, LONG py) {
        return px >= r.left && px < r.right && py >= r.top && py < r.bottom;
    };
    for (HWND top : st().topLevels) {
        WindowPtr w = findLocked(top);
        if (!w || w->destroyed || w->desktop || w->messageOnly || !(w->style & WS_VISIBLE) || !inside(w->rect, x, y))
            continue;
        // Each turn replaces w by its first visible child that holds the point, and stops when
        // there is none. Child rectangles are relative to the parent's client origin: with the
        // origin at (100, 80), the screen point (115, 95) is tested as (15, 15).
        for (bool deeper = true; deeper;) {
            deeper = false;
            const POINT o = clientOriginLocked(*w);
            for (HWND c : w->children) {
                WindowPtr cw = findLocked(c);
                if (cw && !cw->destroyed && (cw->style & WS_VISIBLE) && inside(cw->rect, x - o.x, y - o.y)) {
                    w = cw;
                    deeper = true;
                    break;
                }
            }
        }
        const POINT o = clientOriginLocked(*w);
        const int cx = x - o.x, cy = y - o.y;
        QImage* image = nullptr;
        int ix = cx, iy = cy;
        if (cx >= 0 && cy >= 0 && cx < clientWidth(*w) && cy < clientHeight(*w)) {
            ensureSurfaceLocked(*w);
            image = w->surface.get();
        } else if (w->ncSurface) {
            image = w->ncSurface.get();
            // The non-client image starts at the window's corner, the client area at the insets.
            // With a left inset of 4, cx = -2 reads column 2.
            ix = cx + w->nc.left;
            iy = cy + w->nc.top;
        }
        // Also reached when the point is on a frame without a non-client image; the search does
        // not go on to the windows beneath.
        if (!image || ix < 0 || iy < 0 || ix >= image->width() || iy >= image->height()) return CLR_INVALID;
        const QRgb p = image->pixel(ix, iy);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
    return CLR_INVALID;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    BOOL WINAPI InvalidateRect(HWND h, const RECT* rc, BOOL erase)
    {
        std::lock_guard lk(st().mx);
        // A null window marks all windows except destroyed ones and the desktop, each over its
        // whole client area; rc is ignored.
        if (!h) {
            for (auto& [hh, w] : st().windows)
                if (!w->destroyed && !w->desktop) invalidateLocked(*w, QRegion(clientQRect(*w)), erase != FALSE);
            return TRUE;
        }
        auto w = findValidLocked(h);
        if (!w) return FALSE;
        // RECT's right and bottom are exclusive, so {0, 0, 10, 10} becomes pixels 0 to 9. An empty
        // rectangle gives an empty region and invalidates nothing.
        QRegion r = rc ? QRegion(QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)))
                       : QRegion(clientQRect(*w));
        invalidateLocked(*w, r, erase != FALSE);
        return TRUE;
    }

    BOOL WINAPI ValidateRect(HWND h, const RECT* rc)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        if (!w) return FALSE;
        // Validating everything also withdraws an internal paint request; validating a rectangle
        // leaves that request standing.
        if (!rc) {
            w->update = QRegion();
            w->erasePending = false;
            w->internalPaint = false;
        } else {
            w->update -= QRegion(QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)));
            if (w->update.isEmpty()) w->erasePending = false;
        }
        return TRUE;
    }

    BOOL WINAPI GetUpdateRect(HWND h, LPRECT rc, BOOL erase)
    {
        bool pendingErase;
        QRect b;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return FALSE;
            b = w->update.boundingRect();
            pendingErase = w->erasePending;
        }
        if (rc) *rc = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
        // Runs after the lock is dropped because it sends a message. The result still comes from
        // the bounds read at the start.
        if (erase && pendingErase && !b.isEmpty()) eraseUpdate(h, b);
        return !b.isEmpty();
    }

    int WINAPI GetUpdateRgn(HWND h, HRGN rgn, BOOL erase)
    {
        QRegion update;
        bool pendingErase;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return ERROR;
            update = w->update;
            pendingErase = w->erasePending;
        }
        // Client coordinates, band by band; an invalid handle fails here.
        if (!SetRectRgn(rgn, 0, 0, 0, 0)) return ERROR;
        if (!update.isEmpty()) {
            HRGN band = CreateRectRgn(0, 0, 0, 0);
            for (const QRect& r : update) {
                SetRectRgn(band, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
                CombineRgn(rgn, rgn, band, RGN_OR);
            }
            DeleteObject(band);
        }
        if (erase && pendingErase && !update.isEmpty()) eraseUpdate(h, update.boundingRect());
        // The kind follows from the number of rectangles in the copy: none, one, or more.
        return update.isEmpty() ? NULLREGION : update.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
    }

    static void updateTree(HWND h)
    {
        bool need, ncNeed;
        std::vector<HWND> kids;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(h);
            if (!w) return;
            // Messages go only to windows of the calling thread. A window of another thread is
            // passed over, but its children are still visited.
            need = (!w->update.isEmpty() || w->internalPaint) && isVisibleLocked(*w) && w->tid == currentTid();
            ncNeed = w->ncPaintPending && w->tid == currentTid();
            // Copied because the handlers below may create or destroy children; a handle that has
            // gone by then ends at findLocked.
            kids = w->children;
        }
        if (ncNeed) sendPendingNcPaint(h);
        if (need) SendMessageA(h, WM_PAINT, 0, 0);
        for (HWND k : kids) updateTree(k);
    }

    BOOL WINAPI UpdateWindow(HWND h)
    {
        if (!getWindow(h)) return FALSE;
        updateTree(h);
        return TRUE;
    }

    static void redrawOne(Window & w, const QRegion* r, UINT flags, bool recurse)
    {
        // A null region means the whole client area, and it is this resolved area that the
        // children receive.
        QRegion area = r ? *r : QRegion(clientQRect(w));
        if (flags & RDW_INVALIDATE) invalidateLocked(w, area, (flags & RDW_ERASE) != 0);
        if (flags & RDW_VALIDATE) {
            w.update -= area;
            if (w.update.isEmpty() || (flags & RDW_NOERASE)) w.erasePending = false;
        }
        if (flags & RDW_INTERNALPAINT) {
            w.internalPaint = true;
            if (auto q = queueOfLocked(w.tid)) wakeLocked(*q);
        }
        if (flags & RDW_NOINTERNALPAINT) w.internalPaint = false;
        if ((flags & RDW_FRAME) && (flags & RDW_INVALIDATE)) invalidateNonClientLocked(w);
        if (!recurse) return;
        for (HWND c : w.children) {
            auto cw = findLocked(c);
            if (!cw) continue;
            // Moves the area into the child's own coordinates: x 0 to 99 in the parent is -30 to
            // 69 for a child at left 30. invalidateLocked then cuts off what lies outside the
            // child.
            QRegion sub = area.translated(-cw->rect.left, -cw->rect.top);
            redrawOne(*cw, &sub, flags, true);
        }
    }

    BOOL WINAPI RedrawWindow(HWND h, const RECT* rc, HRGN rgn, UINT flags)
    {
        std::vector<HWND> targets;
        {
            std::lock_guard lk(st().mx);
            if (h) {
                auto w = findValidLocked(h);
                if (!w) return FALSE;
                // The desktop's handle and a null handle both stand for all top-level windows.
                if (w->desktop)
                    targets = st().topLevels;
                else
                    targets.push_back(h);
            } else {
                targets = st().topLevels;
            }
        }
        RECT box{};
        bool haveArea = false;
        // A region takes precedence over rc and counts by its bounding box. With neither, each
        // target is redrawn over its whole client area.
        if (rgn) {
            if (GetRgnBox(rgn, &box) != ERROR) haveArea = true;
        } else if (rc) {
            box = *rc;
            haveArea = true;
        }
        {
            std::lock_guard lk(st().mx);
            for (HWND t : targets) {
                auto w = findLocked(t);
                if (!w) continue;
                QRegion area(QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1)));
                redrawOne(*w, haveArea ? &area : nullptr, flags, (flags & RDW_ALLCHILDREN) != 0);
            }
        }
        // Done outside the lock, after all targets are marked, since updateTree sends messages.
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
            for (HWND t : targets) updateTree(t);
        return TRUE;
    }

    HDC WINAPI BeginPaint(HWND h, LPPAINTSTRUCT ps)
    {
        if (!ps) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::memset(ps, 0, sizeof *ps);
        QRect b;
        QRegion region;
        bool erase;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return nullptr;
            // Cut to the client area again, which may have become smaller since the invalidation.
            region = w->update & QRegion(clientQRect(*w));
            b = region.boundingRect();
            erase = w->erasePending;
            // Cleared before any drawing, so what is invalidated during the paint stays due for
            // the next WM_PAINT.
            w->update = QRegion();
            w->erasePending = false;
            w->internalPaint = false;
        }
        HDC dc = makeDc(h, true);
        if (!dc) return nullptr;
        {
            std::lock_guard lk(st().mx);
            st().dcs[dc].paintRegion = region;
        }
        RECT rcPaint = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
        // The clip is only the bounding rectangle; the exact region is kept in the record for
        // paintRegionOfDc. An empty update region gives an empty clip.
        kvGdiSetClipToRect(dc, &rcPaint);
        ps->hdc = dc;
        ps->rcPaint = rcPaint;
        ps->fErase = FALSE;
        // Sent only after the clip and paint region are set, so the erase stays within them.
        // fErase is TRUE when the handler returned zero and the background is left to the caller.
        if (erase && !b.isEmpty())
            ps->fErase = SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
        return dc;
    }

    BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps)
    {
        if (!ps) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The DC alone identifies the paint; the release is what brings the drawing to the screen.
        releaseDc(ps->hdc);
        return TRUE;
    }

    HDC WINAPI GetDC(HWND h)
    {
        if (!h) {
            static std::once_flag reader;
            // The pixel reader is installed once, before the first screen DC exists, so reads
            // through such a DC can be answered from the backing images.
            std::call_once(reader, [] { kvGdiSetScreenPixelReader(&screenPixel); });
            HDC dc = kvGdiCreateScreenDC();
            if (dc) {
                std::lock_guard lk(st().mx);
                st().dcs[dc] = DcRecord{nullptr, nullptr, true, false, {}, {}};
            }
            return dc;
        }
        return makeDc(h, false);
    }

    // DCX_WINDOW: the window DC over the whole window; the cache and the
    // update lock change nothing here, every DC is the caller's until released.
    HDC WINAPI GetDCEx(HWND h, HRGN, DWORD flags)
    {
        return (flags & DCX_WINDOW) ? GetWindowDC(h) : GetDC(h);
    }

    // Window coordinates over the window's non-client image, made here the
    // first time (or at a new size) with the layer's own parts drawn in it;
    // what it draws shows in the non-client area (the client area shows what
    // the client DCs drew).
    HDC WINAPI GetWindowDC(HWND h)
    {
        if (!h) return GetDC(h);
        WindowPtr w;
        std::shared_ptr<QImage> image;
        bool fresh = false;
        bool clientOnly = false;
        {
            std::lock_guard lk(st().mx);
            w = findValidLocked(h);
            if (!w) return nullptr;
            // Without a non-client area the window DC is the client area's.
            clientOnly = w->desktop || (!w->nc.left && !w->nc.top && !w->nc.right && !w->nc.bottom);
        }
        // The client DC takes the window lock itself.
        if (clientOnly) return makeDc(h, false);
        {
            std::lock_guard lk(st().mx);
            // Checked again because the lock was dropped since the window was found.
            if (w->destroyed) return nullptr;
            // At least 1 by 1, because a QImage of zero size is null and can't be painted on.
            QSize size(std::max<LONG>(1, w->rect.right - w->rect.left),
                       std::max<LONG>(1, w->rect.bottom - w->rect.top));
            if (!w->ncSurface || w->ncSurface->size() != size) {
                // DCs still open on the former image keep it alive through their own records.
                w->ncSurface = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
                fresh = true;
            }
            image = w->ncSurface;
        }
        if (fresh) {
            // A new QImage has undefined contents, so it is filled before the frame parts are
            // drawn.
            image->fill(Qt::white);
            QPainter p(image.get());
            paintNonClient(h, p, image->rect());
        }
        HDC dc = kvGdiCreateSurfaceDC(image.get(), h);
        if (!dc) return nullptr;
        {
            std::lock_guard lk(st().mx);
            // No dcCount is taken: the image reference in the record keeps the surface alive, and
            // it is also what sends releaseDc down its window DC path.
            st().dcs[dc] = DcRecord{h, w, false, false, {}, image};
        }
        watchHeldDcs();
        return dc;
    }

    int WINAPI ReleaseDC(HWND, HDC dc)
    {
        return releaseDc(dc) ? 1 : 0;
    }

    HWND WINAPI WindowFromDC(HDC dc)
    {
        std::lock_guard lk(st().mx);
        auto it = st().dcs.find(dc);
        // Screen DCs have no window, and a DC may outlive its window; both give null, like an
        // unknown handle.
        if (it == st().dcs.end() || !it->second.window || it->second.window->destroyed) return nullptr;
        return it->second.hwnd;
    }
}

const QImage* kvWindowSurface(HWND h)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    if (!w) return nullptr;
    // The image is made on demand, so a window that has never been drawn to still gives one. It
    // stays owned by the window, and the lock no longer covers it once the pointer is returned.
    ensureSurfaceLocked(*w);
    return w->surface.get();
}
