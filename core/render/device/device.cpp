// The rendering devices: the back buffer a view's drawing thread paints and the main
// thread copies out, its locks and scrolling, and the direct device over a given DC.
#include "kmf/render/device.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kbl32c.h"
#include "kmf/render/mapper.h"
#include "kmf/runtime/library.h"
#include "win/handle.h"
#include "win/user.h"

namespace {

// Timeout value that makes LockDevice wait without limit.
constexpr DWORD kInfinite = 0xFFFFFFFFu;

// Takes r as inclusive on the right and bottom: {0, 0, 99, 59} paints 100 x 60 pixels. A box with
// exclusive edges, as GDI returns it, is therefore painted one column and one row further.
void SolidPatBlt(HDC dc, COLORREF colour, const RECT& r)
{
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, r.left, r.top, std::abs(r.right - r.left) + 1, std::abs(r.bottom - r.top) + 1, PATCOPY);
    // The brush has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(brush);
}

// The region's clip box filled under the region as clip, or the whole of
// fallback without a region; the clip is removed afterwards.
void ClearOn(HDC dc, COLORREF colour, HRGN region, const RECT& fallback)
{
    if (region) {
        SelectClipRgn(dc, region);
        RECT box{};
        // An empty region paints nothing. The box's extra column and row fall outside the clip:
        // region (5, 5, 10, 10) still changes only pixels 5 to 9.
        if (GetRgnBox(region, &box) != NULLREGION) SolidPatBlt(dc, colour, box);
    } else {
        SelectClipRgn(dc, nullptr);
        SolidPatBlt(dc, colour, fallback);
    }
    // The buffer DC is cached between calls, so a clip left in it would cut off later painting.
    SelectClipRgn(dc, nullptr);
}

// Moves a bottom-up 24-bit DIB's pixels by (dx, dy) in picture
// coordinates; what is uncovered keeps its old pixels.
void ScrollDib(BYTE* bits, int width, int height, int stride, int dx, int dy)
{
    if (dx != 0 && std::abs(dx) < width) {
        // Three bytes per pixel. With width 101 and dx = 5, 96 pixels (288 bytes) move from offset
        // 0 to 15; with dx = -3, 98 pixels move from offset 9 to 0. The ranges overlap, hence
        // memmove.
        const int moved = (width - std::abs(dx)) * 3;
        const int from = dx > 0 ? 0 : -dx * 3;
        const int to = dx > 0 ? dx * 3 : 0;
        for (int row = 0; row < height; ++row) {
            BYTE* line = bits + static_cast<size_t>(row) * stride;
            std::memmove(line + to, line + from, moved);
        }
    }
    if (dy != 0 && std::abs(dy) < height) {
        // Picture row r lives at memory row height - 1 - r, so moving the
        // picture down moves memory rows towards lower addresses.
        const int rows = height - std::abs(dy);
        // With height 61 and dy = 4, memory rows 4 to 60 move to 0 to 56: picture row 10 sits in
        // memory row 50, lands in 46 and so becomes picture row 14.
        BYTE* src = dy > 0 ? bits + static_cast<size_t>(dy) * stride : bits;
        BYTE* dst = dy > 0 ? bits : bits + static_cast<size_t>(-dy) * stride;
        std::memmove(dst, src, static_cast<size_t>(rows) * stride);
    }
}

// The mapper's client area takes precedence over the window's; with neither the rectangle stays
// all zero.
RECT ClientOf(CMapper* mapper, HWND window)
{
    RECT r{};
    if (mapper)
        mapper->GetClient(&r);
    else if (window)
        GetClientRect(window, &r);
    return r;
}

} // namespace

// ---- CDestDevice ---------------------------------------------------------------------------------------------------

CDestDevice::CDestDevice()
{
    // The critical section guards the bitmap, its DC and the pending region; the mutex guards
    // drawing on the target. Both are re-entrant for their owning thread, which the nested calls
    // below rely on, and each acquisition needs its own release.
    InitializeCriticalSection(&m_bufferLock);
    m_hDeviceLock = CreateMutexA(nullptr, FALSE, nullptr);
    // SetupAntialias reads the low byte of a context device's dwReserved2 as its sub-sampling
    // factor; here that byte is 4, the one factor it marks complete.
    m_deviceType = {0x401, 1, REDRAW_TRANSPARENCY, 0x20004};
    if (KmfGetDialogData(47) != 0) m_deviceType.dwType |= 0x200;
}

CDestDevice::~CDestDevice()
{
    DeleteCriticalSection(&m_bufferLock);
    if (m_hDeviceLock) CloseHandle(m_hDeviceLock);
}

void CDestDevice::LockDevice()
{
    WaitForSingleObject(m_hDeviceLock, kInfinite);
}

// Must be called by the owning thread. The flush runs while the mutex is still held, so its own
// TryLockDevice succeeds by re-entry; GdiFlush then pushes out this thread's batched drawing
// before another thread can get in.
void CDestDevice::UnlockDevice(int flush)
{
    if (flush) FlushBuffer(0);
    GdiFlush();
    ReleaseMutex(m_hDeviceLock);
}

int CDestDevice::TryLockDevice()
{
    // A zero timeout returns at once. The owning thread also gets 1 and then owes one more
    // UnlockDevice.
    return WaitForSingleObject(m_hDeviceLock, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

void CDestDevice::LockBuffer()
{
    EnterCriticalSection(&m_bufferLock);
}

void CDestDevice::UnlockBuffer()
{
    // Batched drawing must have reached the bitmap before another thread may touch its pixels.
    GdiFlush();
    LeaveCriticalSection(&m_bufferLock);
}

int CDestDevice::TryLockBuffer()
{
    return 0;
}

// ---- CBmpScrDevice -------------------------------------------------------------------------------------------------

CBmpScrDevice::CBmpScrDevice() = default;

CBmpScrDevice::~CBmpScrDevice()
{
    ReleaseBufferDC();
    ReleaseBmp();
    if (m_hPending) DeleteObject(m_hPending);
    m_hPending = nullptr;
}

// Without a window this succeeds but makes no bitmap, so GetBufferDC returns null until ChangeSize
// has made one.
int CBmpScrDevice::Init(CMapper* mapper, HWND window, SIZE size)
{
    m_pMapper = mapper;
    m_hWnd = window;
    if (!window) return 1;
    return ChangeSize(size);
}

// Replaces the bitmap, losing its picture and invalidating any DC that GetBufferDC handed out
// earlier. On failure the device is left without a buffer and 0 is returned. A pending flush
// survives and is later cut to the new size.
int CBmpScrDevice::ChangeSize(SIZE size)
{
    EnterCriticalSection(&m_bufferLock);
    ReleaseBmp();
    // Zero counts as 1 and one pixel is added: 100 gives 101, 0 gives 2. A negative size ends at 0
    // or below and is refused by the next test.
    const int width = (size.cx == 0 ? 1 : size.cx) + 1;
    const int height = (size.cy == 0 ? 1 : size.cy) + 1;
    int made = 0;
    if (width > 1 && height > 1) {
        const int stride = KBLCalcScanBytes(width, 24);
        BITMAPINFO info{};
        BITMAPINFOHEADER& h = info.bmiHeader;
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        // A positive height makes the rows bottom-up, which ScrollDib depends on.
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(height);
        void* bits = nullptr;
        HBITMAP bitmap = stride > 0 ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (bitmap && bits) {
            std::memset(bits, 0xFF, h.biSizeImage);
            m_buffer.hBitmap = bitmap;
            m_buffer.pBits = bits;
            m_buffer.bih = h;
            made = 1;
        } else if (bitmap) {
            DeleteObject(bitmap);
        }
    }
    LeaveCriticalSection(&m_bufferLock);
    return made;
}

// Creates the DC on first use and keeps it; the device owns it, so callers must not delete it. The
// lock covers just this lookup, so painting shared with another thread needs LockBuffer around it.
HDC CBmpScrDevice::GetBufferDC()
{
    EnterCriticalSection(&m_bufferLock);
    if (!m_hBufferDC && m_buffer.hBitmap) {
        m_hBufferDC = CreateCompatibleDC(nullptr);
        if (m_hBufferDC) m_hOldBitmap = SelectObject(m_hBufferDC, m_buffer.hBitmap);
    }
    HDC dc = m_hBufferDC;
    LeaveCriticalSection(&m_bufferLock);
    return dc;
}

HDC CBmpScrDevice::GetDeviceDC()
{
    return GetDC(m_hWnd);
}

void CBmpScrDevice::ReleaseDeviceDC(HDC dc)
{
    ReleaseDC(m_hWnd, dc);
}

int CBmpScrDevice::ClearDevice(COLORREF colour, HRGN region)
{
    LockDevice();
    if (HDC dc = GetDC(m_hWnd)) {
        ClearOn(dc, colour, region, ClientOf(m_pMapper, m_hWnd));
        ReleaseDC(m_hWnd, dc);
    }
    UnlockDevice(0);
    return 1;
}

// Changes the bitmap alone and marks nothing pending; the window shows the result after a later
// FlushBufferWith.
int CBmpScrDevice::ClearBuffer(COLORREF colour, HRGN region)
{
    EnterCriticalSection(&m_bufferLock);
    if (HDC dc = GetBufferDC()) ClearOn(dc, colour, region, ClientOf(m_pMapper, m_hWnd));
    UnlockBuffer();
    return 1;
}

// Adds to the pending request and, unless noFlush is set, tries to carry it out. A pending flag
// with no region stands for the whole buffer. Returns 1 once nothing is pending, 0 while the copy
// is still owed.
int CBmpScrDevice::FlushBufferWith(HRGN region, int noFlush, int wait)
{
    EnterCriticalSection(&m_bufferLock);
    if (region) {
        if (m_hPending) {
            CombineRgn(m_hPending, m_hPending, region, RGN_OR);
        } else if (!m_bFlushPending) {
            // Nothing pending yet: a copy of the caller's region.
            m_hPending = CreateRectRgn(0, 0, 0, 0);
            // If the region could not be created, m_hPending stays null and the request widens to
            // the whole buffer.
            if (m_hPending) CombineRgn(m_hPending, region, nullptr, RGN_COPY);
        }
        // A whole-buffer flush already pending covers the region.
    } else if (m_hPending) {
        DeleteObject(m_hPending);
        m_hPending = nullptr;
    }
    // Has to be set before the call below, as FlushBuffer returns at once when nothing is pending.
    m_bFlushPending = 1;
    if (!noFlush) FlushBuffer(wait);
    const int done = m_bFlushPending ? 0 : 1;
    LeaveCriticalSection(&m_bufferLock);
    return done;
}

void CBmpScrDevice::FlushBuffer(int wait)
{
    EnterCriticalSection(&m_bufferLock);
    if (!m_bFlushPending) {
        LeaveCriticalSection(&m_bufferLock);
        return;
    }
    if (wait)
        LockDevice();
    else if (!TryLockDevice()) {
        LeaveCriticalSection(&m_bufferLock);
        return; // still pending: the next flush copies it
    }
    HDC source = GetBufferDC();
    // GetDC on a null window would give the screen's DC.
    HDC dc = m_hWnd ? GetDC(m_hWnd) : nullptr;
    if (dc && source) {
        // A null region removes the clip, so the whole buffer is copied.
        SelectClipRgn(dc, m_hPending);
        const int bw = m_buffer.bih.biWidth;
        const int bh = m_buffer.bih.biHeight;
        RECT box{0, 0, bw - 1, bh - 1};
        if (m_hPending) GetRgnBox(m_hPending, &box);
        // Scrolling can push the pending region past the bitmap's edges, so the box is cut to it.
        // The whole-buffer box ends at bw - 1, and adding 1 gives bw; a region's box is already
        // exclusive, and the clip drops the extra pixel.
        const int left = box.left < 0 ? 0 : box.left;
        const int top = box.top < 0 ? 0 : box.top;
        const int right = box.right + 1 > bw ? bw : box.right + 1;
        const int bottom = box.bottom + 1 > bh ? bh : box.bottom + 1;
        GdiFlush();
        if (right > left && bottom > top) BitBlt(dc, left, top, right - left, bottom - top, source, left, top, SRCCOPY);
        SelectClipRgn(dc, nullptr);
    }
    if (dc) ReleaseDC(m_hWnd, dc);
    // The request ends here whether or not a DC and a buffer were there to copy.
    FreeFlushBuffer();
    UnlockDevice(0);
    LeaveCriticalSection(&m_bufferLock);
}

// Scrolls the window's own pixels. A given region is both input and output: it comes back as the
// moved region plus everything to redraw. Without one, the invalidated area stays with the window.
// Returns 0, with nothing scrolled, if no region can be created.
int CBmpScrDevice::ScrollDevice(int dx, int dy, HRGN region)
{
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    if (!r) return 0;
    LockDevice();
    if (region) {
        CombineRgn(r, region, nullptr, RGN_COPY);
        OffsetRgn(region, dx, dy);
    }
    ScrollWindowEx(m_hWnd, dx, dy, nullptr, nullptr, r, nullptr, SW_INVALIDATE);
    if (region) {
        // The window layer keeps update areas as rectangles to paint; its
        // update rectangle bounds everything still to redraw.
        RECT update{};
        if (GetUpdateRect(m_hWnd, &update, FALSE)) {
            HRGN u = CreateRectRgnIndirect(&update);
            if (u) {
                CombineRgn(r, r, u, RGN_OR);
                DeleteObject(u);
            }
        }
        // The caller now redraws from its region, so the window's own update area is cleared; it
        // has to be read before this.
        ValidateRect(m_hWnd, nullptr);
        CombineRgn(region, region, r, RGN_OR);
    }
    UnlockDevice(0);
    DeleteObject(r);
    return 1;
}

// An axis whose shift reaches the bitmap's size counts as 0: with width 101, dx = 200 moves
// nothing sideways. Uncovered strips are not added to the pending region.
int CBmpScrDevice::ScrollBuffer(int dx, int dy)
{
    EnterCriticalSection(&m_bufferLock);
    if (m_buffer.pBits) {
        // The pixels are moved directly in memory, so batched GDI drawing must land first.
        GdiFlush();
        const int width = m_buffer.bih.biWidth;
        const int height = m_buffer.bih.biHeight;
        ScrollDib(static_cast<BYTE*>(m_buffer.pBits), width, height, KBLCalcScanBytes(width, 24),
                  std::abs(dx) < width ? dx : 0, std::abs(dy) < height ? dy : 0);
        // The pending area follows its picture, or the next flush would copy the wrong place.
        if (m_hPending) OffsetRgn(m_hPending, std::abs(dx) < width ? dx : 0, std::abs(dy) < height ? dy : 0);
    }
    LeaveCriticalSection(&m_bufferLock);
    return 1;
}

void CBmpScrDevice::ReleaseBufferDC()
{
    EnterCriticalSection(&m_bufferLock);
    if (m_hBufferDC) {
        GdiFlush();
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back before
        // ReleaseBmp deletes ours.
        SelectObject(m_hBufferDC, m_hOldBitmap);
        DeleteDC(m_hBufferDC);
        m_hBufferDC = nullptr;
        m_hOldBitmap = nullptr;
    }
    LeaveCriticalSection(&m_bufferLock);
}

void CBmpScrDevice::ReleaseBmp()
{
    EnterCriticalSection(&m_bufferLock);
    ReleaseBufferDC();
    if (m_buffer.hBitmap) DeleteObject(m_buffer.hBitmap);
    // Empty fields make GetBufferDC and ScrollBuffer treat the buffer as absent.
    m_buffer = {};
    LeaveCriticalSection(&m_bufferLock);
}

void CBmpScrDevice::FreeFlushBuffer()
{
    EnterCriticalSection(&m_bufferLock);
    m_bFlushPending = 0;
    if (m_hPending) DeleteObject(m_hPending);
    m_hPending = nullptr;
    LeaveCriticalSection(&m_bufferLock);
}

// ---- CDirectDevice -------------------------------------------------------------------------------------------------

CDirectDevice::CDirectDevice(HDC dc, CMapper* mapper) : m_hDC(dc)
{
    m_pMapper = mapper;
}

// Ignores the region and fills the mapper's client area under whatever clip the DC already has;
// without a DC or mapper nothing is painted, yet 1 is returned.
int CDirectDevice::ClearDevice(COLORREF colour, HRGN)
{
    LockDevice();
    if (m_hDC && m_pMapper) {
        RECT r{};
        m_pMapper->GetClient(&r);
        SolidPatBlt(m_hDC, colour, r);
    }
    UnlockDevice(0);
    return 1;
}

// ---- FillClipBox ---------------------------------------------------------------------------------------------------

void FillClipBox(HDC dc, COLORREF colour, const RECT* rect)
{
    RECT box{};
    // A null DC is handled like a failed query: no box is available, and the last line then paints
    // nothing.
    const int kind = dc ? GetClipBox(dc, &box) : ERROR;
    const bool haveBox = kind != ERROR && kind != NULLREGION && box.right > box.left && box.bottom > box.top;
    RECT fill{};
    if (haveBox && rect) {
        // Clip box (0, 0, 10, 30) and rectangle (5, 5, 20, 20) give (5, 5, 10, 20).
        fill.left = box.left > rect->left ? box.left : rect->left;
        fill.top = box.top > rect->top ? box.top : rect->top;
        fill.right = box.right < rect->right ? box.right : rect->right;
        fill.bottom = box.bottom < rect->bottom ? box.bottom : rect->bottom;
        if (fill.right < fill.left || fill.bottom < fill.top) return;
    } else if (haveBox) {
        fill = box;
    } else if (rect) {
        fill = *rect;
    } else {
        return;
    }
    if (dc) SolidPatBlt(dc, colour, fill);
}
