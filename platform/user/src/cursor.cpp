// Cursors: the system cursors, cursors made from monochrome planes, the
// current cursor and its show count, and the cursor position. The cursor
// shows on the widget under the mouse (or of the capture window).
#include "atoms.h"
#include "cursors.h"
#include "pump.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"
#include "win/resource.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace kvuser {

namespace {

// Keeps a table of cursors by handle, along with the current one, the show count, the position and
// the clip rectangle, in the shared state under one mutex. The Win32 calls change that state
// first; Qt's cursor is touched afterwards, and only on the GUI thread. SetCursor and ShowCursor
// release the lock and then call applyCursor, which picks the target widget and the shape, and
// reposts itself when called from another thread. Positions set here pass through
// clampToCursorClipLocked, which keeps them inside the clip.
QCursor qcursorOf(const CursorObj& c)
{
    if (c.shape == Qt::BitmapCursor && !c.image.isNull()) return QCursor(QPixmap::fromImage(c.image), c.hotX, c.hotY);
    return QCursor(static_cast<Qt::CursorShape>(c.shape));
}

} // namespace

void applyCursor()
{
    if (!onGuiThread()) {
        postToGuiLoop([] { applyCursor(); });
        return;
    }
    QWidget* kw = nullptr;
    QCursor qc(Qt::ArrowCursor);
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        HWND target = s.lastMouseWindow;
        // A window that holds the capture wins over the one last under the mouse. The queue asked
        // is the GUI thread's, as calls from other threads have returned by now.
        if (auto q = queueOfLocked(currentTid()); q && q->capture) target = q->capture;
        if (auto w = findLocked(target)) kw = widgetOfLocked(*w);
        auto it = s.cursors.find(s.currentCursor);
        // Hidden beats any shape. A null current cursor is blank as well, while a handle that is
        // not in the table keeps the arrow set above.
        if (s.cursorCount < 0)
            qc = QCursor(Qt::BlankCursor);
        else if (it != s.cursors.end())
            qc = qcursorOf(it->second);
        else if (!s.currentCursor)
            qc = QCursor(Qt::BlankCursor);
    }
    if (kw) kw->setCursor(qc);
}

// Answers only for bitmap cursors; for a plain shape or an unknown handle it returns false and
// leaves the outputs alone. Each output may be null.
bool cursorImage(HCURSOR cursor, QImage* image, int* hotX, int* hotY)
{
    std::lock_guard lk(st().mx);
    auto& s = st();
    const auto it = s.cursors.find(cursor);
    if (it == s.cursors.end() || it->second.shape != Qt::BitmapCursor || it->second.image.isNull()) return false;
    if (image) *image = it->second.image;
    if (hotX) *hotX = it->second.hotX;
    if (hotY) *hotY = it->second.hotY;
    return true;
}

HICON addIconObject(const QImage& image, int hotX, int hotY, bool icon, bool shared)
{
    if (image.isNull()) return nullptr;
    std::lock_guard lk(st().mx);
    auto& s = st();
    // Handles come from a counter that CreateCursor also draws on, so icons and cursors made
    // either way do not collide.
    auto h = reinterpret_cast<HICON>(s.nextCursor);
    s.nextCursor += 4;
    CursorObj& o = s.cursors[h];
    o.shape = Qt::BitmapCursor;
    o.icon = icon;
    o.system = shared;
    o.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The hot spot stays on a pixel of the image: 40 in one 32 wide becomes 31.
    o.hotX = std::clamp(hotX, 0, std::max(0, image.width() - 1));
    o.hotY = std::clamp(hotY, 0, std::max(0, image.height() - 1));
    return h;
}

RECT virtualScreenRect()
{
    return RECT{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// The caller holds the lock. Returns whether the point moved, so ClipCursor knows if the pointer
// has to follow. right and bottom are outside the clip: with right 800 the largest x is 799.
bool clampToCursorClipLocked(POINT* p)
{
    const auto& s = st();
    if (!s.cursorClipped) return false;
    const POINT was = *p;
    p->x = std::clamp(p->x, s.cursorClip.left, s.cursorClip.right - 1);
    p->y = std::clamp(p->y, s.cursorClip.top, s.cursorClip.bottom - 1);
    return p->x != was.x || p->y != was.y;
}

} // namespace kvuser

using namespace kvuser;

int kvCursorShapeOf(HCURSOR c)
{
    std::lock_guard lk(st().mx);
    auto it = st().cursors.find(c);
    return it == st().cursors.end() ? -1 : it->second.shape;
}

KV_EXTERN_C
{
    BOOL WINAPI GetCursorPos(LPPOINT p)
    {
        if (!p) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard lk(st().mx);
        *p = st().cursorPos;
        return TRUE;
    }

    BOOL WINAPI SetCursorPos(int x, int y)
    {
        {
            std::lock_guard lk(st().mx);
            POINT p{x, y};
            clampToCursorClipLocked(&p);
            x = p.x;
            y = p.y;
            st().cursorPos = p;
        }
        if (onGuiThread()) QCursor::setPos(x, y);
        return TRUE;
    }

    BOOL WINAPI ClipCursor(const RECT* r)
    {
        POINT moved{};
        bool move = false;
        const RECT screen = virtualScreenRect();
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            if (!r) {
                s.cursorClipped = false;
                return TRUE;
            }
            // Within the virtual screen, and never empty.
            RECT c{std::max(r->left, screen.left), std::max(r->top, screen.top), std::min(r->right, screen.right),
                   std::min(r->bottom, screen.bottom)};
            // A rectangle from 300 to 300 becomes 300 to 301. clampToCursorClipLocked needs that
            // pixel, as std::clamp with a lower bound above right - 1 has no defined result.
            if (c.right <= c.left) c.right = c.left + 1;
            if (c.bottom <= c.top) c.bottom = c.top + 1;
            s.cursorClip = c;
            s.cursorClipped = true;
            moved = s.cursorPos;
            // The pointer may lie outside the new clip and is moved in at once: at x 500 with a
            // clip of 0 to 400 it goes to 399.
            move = clampToCursorClipLocked(&moved);
            if (move) s.cursorPos = moved;
        }
        if (move && onGuiThread()) QCursor::setPos(moved.x, moved.y);
        return TRUE;
    }

    BOOL WINAPI GetClipCursor(LPRECT r)
    {
        if (!r) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const RECT screen = virtualScreenRect();
        std::lock_guard lk(st().mx);
        *r = st().cursorClipped ? st().cursorClip : screen;
        return TRUE;
    }

    HCURSOR WINAPI LoadCursorA(HINSTANCE inst, LPCSTR name)
    {
        // With a module the cursor comes from loadModuleCursor; without one the name must be a
        // number, as the system cursors have no text names here.
        if (inst) return loadModuleCursor(inst, name);
        if (!isIntAtom(name)) {
            setError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        int shape;
        switch (static_cast<int>(reinterpret_cast<ULONG_PTR>(name))) {
        case 32512: shape = Qt::ArrowCursor; break;
        case 32513: shape = Qt::IBeamCursor; break;
        case 32514: shape = Qt::WaitCursor; break;
        case 32515: shape = Qt::CrossCursor; break;
        case 32516: shape = Qt::UpArrowCursor; break;
        case 32640:
        case 32646: shape = Qt::SizeAllCursor; break;
        case 32641: shape = Qt::ArrowCursor; break;
        case 32642: shape = Qt::SizeFDiagCursor; break;
        case 32643: shape = Qt::SizeBDiagCursor; break;
        case 32644: shape = Qt::SizeHorCursor; break;
        case 32645: shape = Qt::SizeVerCursor; break;
        case 32648: shape = Qt::ForbiddenCursor; break;
        case 32649: shape = Qt::PointingHandCursor; break;
        case 32650: shape = Qt::BusyCursor; break;
        case 32651: shape = Qt::WhatsThisCursor; break;
        default: setError(ERROR_RESOURCE_NAME_NOT_FOUND); return nullptr;
        }
        // System cursors are shared: one handle per id.
        auto h = reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(0x20000 + reinterpret_cast<ULONG_PTR>(name)));
        std::lock_guard lk(st().mx);
        // Loading the same id again finds the same entry: 32512, which is 0x7F00, gives 0x27F00
        // each time. The system mark makes DestroyCursor leave it alone, since other holders share
        // the handle.
        auto& c = st().cursors[h];
        c.shape = shape;
        c.system = true;
        return h;
    }

    HCURSOR WINAPI SetCursor(HCURSOR c)
    {
        HCURSOR prev;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            // Null is allowed and shows no cursor; an unknown handle leaves the current one as it
            // is.
            if (c && !s.cursors.count(c)) {
                setError(ERROR_INVALID_CURSOR_HANDLE);
                return nullptr;
            }
            prev = s.currentCursor;
            s.currentCursor = c;
            if (prev == c) return prev;
        }
        applyCursor();
        return prev;
    }

    HCURSOR WINAPI GetCursor()
    {
        std::lock_guard lk(st().mx);
        return st().currentCursor;
    }

    int WINAPI ShowCursor(BOOL show)
    {
        int n;
        {
            std::lock_guard lk(st().mx);
            n = show ? ++st().cursorCount : --st().cursorCount;
        }
        // The cursor is visible at a count of 0 or more, so its look can only change when the
        // count arrives at 0 or -1. Calls add up: from 0, two hides need two shows to bring the
        // cursor back.
        if (n == -1 || n == 0) applyCursor();
        return n;
    }

    BOOL WINAPI DestroyCursor(HCURSOR c)
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        auto it = s.cursors.find(c);
        if (it == s.cursors.end()) {
            setError(ERROR_INVALID_CURSOR_HANDLE);
            return FALSE;
        }
        // System cursors report success but stay. Any other one that is current is unset before
        // its entry goes, so currentCursor does not keep a dead handle.
        if (!it->second.system) {
            if (s.currentCursor == c) s.currentCursor = nullptr;
            s.cursors.erase(it);
        }
        return TRUE;
    }

    HCURSOR WINAPI CreateCursor(HINSTANCE, int hotX, int hotY, int w, int h, const void* andPlane, const void* xorPlane)
    {
        if (w <= 0 || h <= 0 || w > 256 || h > 256 || !andPlane || !xorPlane) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Monochrome planes, rows padded to 16 bits: AND 0 / XOR 0 black, 0/1
        // white, 1/0 transparent, 1/1 inverted (shown black).
        int stride = ((w + 15) / 16) * 2;
        auto* a = static_cast<const BYTE*>(andPlane);
        auto* x = static_cast<const BYTE*>(xorPlane);
        QImage img(w, h, QImage::Format_ARGB32);
        for (int yy = 0; yy < h; ++yy) {
            for (int xx = 0; xx < w; ++xx) {
                // A width of 17 takes a stride of 4 bytes, and the leftmost pixel is the top bit
                // of its byte: x 10 in row 1 is byte 1 * 4 + 1 = 5, bit 7 - 2 = 5.
                int byte = yy * stride + xx / 8, bit = 7 - (xx % 8);
                bool ab = (a[byte] >> bit) & 1, xb = (x[byte] >> bit) & 1;
                QRgb c = !ab ? (xb ? 0xFFFFFFFFu : 0xFF000000u) : (xb ? 0xFF000000u : 0x00000000u);
                img.setPixel(xx, yy, c);
            }
        }
        std::lock_guard lk(st().mx);
        auto& s = st();
        auto hc = reinterpret_cast<HCURSOR>(s.nextCursor);
        s.nextCursor += 4;
        CursorObj& o = s.cursors[hc];
        o.shape = Qt::BitmapCursor;
        o.image = img;
        o.hotX = std::clamp(hotX, 0, w - 1);
        o.hotY = std::clamp(hotY, 0, h - 1);
        return hc;
    }
}

bool kvCursorImage(HCURSOR cursor, QImage* image, int* hotX, int* hotY)
{
    return kvuser::cursorImage(cursor, image, hotX, hotY);
}
