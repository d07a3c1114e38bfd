// The transparency image window: zoom, scrolling, painting through one
// display buffer, the mask tools and the history of mask states.
#include "dialogs/image_mask_wnd.h"

#include "kbl32c.h"
#include "mfc/app.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Shows a picture with a 1-bit mask over it and lets the user change the mask with the mouse. The
// window procedure creates one CImageMaskWnd per window and deletes it with the window. A gesture
// collects window coordinates in m_Drag or m_Lasso; finishGesture() then has applyShape() convert
// them to picture coordinates, change m_hMask and, for the mask tools, store a copy in the
// history. OnPaint draws from m_hImage, m_hMask, the zoom and the scroll positions. Zoom, undo,
// redo and clear states are reported to the parent by posted commands.
constexpr const char* kImageWindowClass = "IMGWND4";
// The order and the count of seven matter: ZoomIndexOf returns positions in this table, and
// SetZoom pairs its first six entries with its limits.
constexpr int kZoomPresets[] = {25, 50, 100, 200, 400, 800, 1600};
constexpr int kLassoStep = 50;
constexpr int kScrollLine = 10;
// Indexed by tool number; the constructor loads the entries from TOOL_RECTANGLE to TOOL_ZOOM, and
// the hand tool gets a system cursor instead.
constexpr UINT kToolCursorIds[8] = {0, 1626, 1133, 1685, 1237, 1408, 1757, 0};
constexpr UINT kZoomOutCursor = 1756;

// Ties the object's life to the window's: the pointer is kept in the window's user data from
// WM_CREATE to WM_DESTROY.
LRESULT CALLBACK imageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* bound = reinterpret_cast<CImageMaskWnd*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (message == WM_CREATE && !bound) {
        bound = new CImageMaskWnd;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bound));
        // The object must be attached before AfxWndProc sees WM_CREATE, since that function finds
        // the object by its window handle.
        bound->Attach(hwnd);
        return AfxWndProc(hwnd, message, wParam, lParam);
    }
    // Messages arrive before WM_CREATE and after WM_DESTROY as well. The nonzero answer matters
    // for WM_NCCREATE, where 0 would stop the window from being created.
    if (!bound) return 1;
    if (message == WM_DESTROY) {
        // The object handles its own WM_DESTROY first. It is detached before the delete because
        // the destructor of a CWnd destroys a window that is still attached.
        const LRESULT result = AfxWndProc(hwnd, message, wParam, lParam);
        bound->Detach();
        delete bound;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return result;
    }
    return AfxWndProc(hwnd, message, wParam, lParam);
}

int clampScroll(int position, int zoomed, int client)
{
    // The inner min comes first: for a picture of 200 in a client width of 300 it gives at most
    // -100, which max lifts to 0. A picture of 800 allows 0 to 500.
    return std::max(0, std::min(position, zoomed - client));
}

} // namespace

BOOL RegisterImageWindowClass()
{
    WNDCLASSA existing{};
    // A second call succeeds when the class is already registered with this window procedure, and
    // fails if the name belongs to another one.
    if (::GetClassInfoA(AfxGetInstanceHandle(), kImageWindowClass, &existing))
        return existing.lpfnWndProc == &imageWindowProc;
    WNDCLASSA wc{};
    // Any change of size repaints the whole window, which a centred picture needs because its
    // margins move.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &imageWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kImageWindowClass;
    return ::RegisterClassA(&wc) != 0;
}

BEGIN_MESSAGE_MAP(CImageMaskWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

CImageMaskWnd::CImageMaskWnd()
{
    m_Lasso.reserve(kLassoStep);
    for (int tool = TOOL_RECTANGLE; tool <= TOOL_ZOOM; ++tool)
        m_Cursors[tool] = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kToolCursorIds[tool]));
    m_Cursors[TOOL_PAN] = ::LoadCursorA(nullptr, IDC_SIZEALL);
    m_ZoomOut = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kZoomOutCursor));
}

CImageMaskWnd::~CImageMaskWnd()
{
    // The mask, the buffer and the history states belong to this object; m_hImage is only borrowed
    // and is not deleted.
    if (m_hMask) KBLDeleteImage(m_hMask);
    if (m_hBuffer) KBLDeleteImage(m_hBuffer);
    for (short state : m_History) KBLDeleteImage(state);
}

void CImageMaskWnd::SetImages(short image, short mask, BOOL redraw)
{
    m_hImage = image;
    // A handle may come back for another picture: the 32-bit copy is made anew.
    m_hPictureOf = 0;
    m_Picture.clear();
    if (m_hMask) KBLDeleteImage(m_hMask);
    // The window works on its own copy of the mask. Without a mask it creates a 1-bit one of the
    // picture's size, and without a picture too there is none, which turns the mouse tools off.
    m_hMask = mask ? KBLCreateImageFrom(mask, 0) : image ? KBLCreateImage(KBLWidth(image), KBLHeight(image), 1) : 0;
    // The buffer depends on the size of the picture, so it is checked again along with the scroll
    // bars.
    if (redraw && m_hWnd) {
        updateScrollBars();
        updateBuffer();
        Invalidate(FALSE);
    }
}

short CImageMaskWnd::GetMaskCopy() const
{
    // The caller gets a new image and has to delete it; later gestures do not alter it.
    return m_hMask ? KBLCreateImageFrom(m_hMask, 0) : 0;
}

// ---- zoom and scrolling ---------------------------------------------------------------------------------------------

int CImageMaskWnd::ZoomIndexOf(int zoom)
{
    // An exact preset gives its index. Otherwise values below 25 count as the first and values
    // above 1600 as the last, while 0 and values in between, such as 150, give -1.
    for (int i = 0; i < 7; ++i)
        if (kZoomPresets[i] == zoom) return i;
    if (zoom != 0 && zoom < 25) return 0;
    if (zoom > 1600) return 6;
    return -1;
}

int CImageMaskWnd::GetZoomIndex() const
{
    return ZoomIndexOf(m_nZoom);
}

int CImageMaskWnd::SetZoom(int percent)
{
    // The argument -1 asks for the preset set last.
    int preset = m_nLastPreset;
    if (percent != -1) {
        // Upper limits for the first six presets; anything above 1400 becomes 1600. A request for
        // 300 is over 175 but not over 350, so it snaps to 200.
        static constexpr int kUpTo[] = {44, 88, 175, 350, 700, 1400};
        preset = 1600;
        for (int i = 0; i < 6; ++i)
            if (percent <= kUpTo[i]) {
                preset = kZoomPresets[i];
                break;
            }
    }
    m_nZoom = m_nLastPreset = preset;
    if (m_hWnd) {
        updateScrollBars();
        Invalidate(FALSE);
    }
    return m_nZoom;
}

// Gives the zoomed picture's place in the window as if nothing were scrolled; callers subtract the
// scroll position themselves.
RECT CImageMaskWnd::ImageRect() const
{
    RECT client{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &client);
    const int width = m_hImage ? m_nZoom * KBLWidth(m_hImage) / 100 : 0;
    const int height = m_hImage ? m_nZoom * KBLHeight(m_hImage) / 100 : 0;
    // A picture 300 wide in a client width of 500 starts at 100. A wider one starts at 0 and is
    // reached by scrolling.
    const int left = width < client.right ? (client.right - width) / 2 : 0;
    const int top = height < client.bottom ? (client.bottom - height) / 2 : 0;
    return RECT{left, top, left + width, top + height};
}

// Undoes scrolling, centring and zoom in that order. At 200 percent, scrolled by 50 with no
// margin, window x 30 becomes (50 + 30) / 2 = 40. The result is not limited to the picture, so
// code that indexes pixels must check it.
POINT CImageMaskWnd::ClientToImage(POINT client) const
{
    const RECT r = ImageRect();
    const float scale = float(m_nZoom) / 100.0f;
    return POINT{LONG(float(m_nScrollX + client.x - r.left) / scale),
                 LONG(float(m_nScrollY + client.y - r.top) / scale)};
}

void CImageMaskWnd::updateScrollBars()
{
    if (!m_hWnd) return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const RECT r = ImageRect();
    const int zoomed[2] = {int(r.right - r.left), int(r.bottom - r.top)};
    const int page[2] = {int(client.right), int(client.bottom)};
    int* positions[2] = {&m_nScrollX, &m_nScrollY};
    // Setting a bar can show or hide it, which changes the client area and comes back here through
    // OnSize.
    for (int bar = 0; bar < 2; ++bar) {
        *positions[bar] = clampScroll(*positions[bar], zoomed[bar], page[bar]);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        // The range is inclusive, hence the -1. Windows allows positions up to nMax - nPage + 1,
        // so 800 pixels on a page of 300 end at 500, the same limit as in clampScroll.
        info.nMax = std::max(0, zoomed[bar] - 1);
        info.nPage = UINT(page[bar]);
        info.nPos = *positions[bar];
        ::SetScrollInfo(m_hWnd, bar == 0 ? SB_HORZ : SB_VERT, &info, TRUE);
    }
}

// The limits are applied here, so callers may pass any position, even a negative one.
void CImageMaskWnd::scrollTo(int x, int y)
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const RECT r = ImageRect();
    x = clampScroll(x, r.right - r.left, client.right);
    y = clampScroll(y, r.bottom - r.top, client.bottom);
    // Old minus new: scrolling right moves the pixels left. ScrollWindow shifts what is already
    // drawn, and only the uncovered strip is painted again.
    const int dx = m_nScrollX - x, dy = m_nScrollY - y;
    if (!dx && !dy) return;
    // Members and scroll bars must hold the new position before the window is updated at the end,
    // because OnPaint reads the positions back from the bars.
    m_nScrollX = x;
    m_nScrollY = y;
    ::SetScrollPos(m_hWnd, SB_HORZ, x, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, y, TRUE);
    ::ScrollWindow(m_hWnd, dx, dy, nullptr, nullptr);
    ::UpdateWindow(m_hWnd);
}

void CImageMaskWnd::scrollBy(int bar, int position)
{
    if (bar == SB_HORZ)
        scrollTo(position, m_nScrollY);
    else
        scrollTo(m_nScrollX, position);
}

void CImageMaskWnd::OnHScroll(UINT code, int pos, HWND)
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    int to = m_nScrollX;
    switch (code) {
    case SB_LINELEFT: to -= kScrollLine; break;
    case SB_LINERIGHT: to += kScrollLine; break;
    case SB_PAGELEFT: to -= client.right; break;
    case SB_PAGERIGHT: to += client.right; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = pos; break;
    // Other codes, such as the end of scrolling, move nothing.
    default: return;
    }
    scrollBy(SB_HORZ, to);
}

void CImageMaskWnd::OnVScroll(UINT code, int pos, HWND)
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    int to = m_nScrollY;
    switch (code) {
    case SB_LINEUP: to -= kScrollLine; break;
    case SB_LINEDOWN: to += kScrollLine; break;
    case SB_PAGEUP: to -= client.bottom; break;
    case SB_PAGEDOWN: to += client.bottom; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = pos; break;
    default: return;
    }
    scrollBy(SB_VERT, to);
}

void CImageMaskWnd::ZoomAround(int percent)
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The point to keep in view is the middle of the drag or, when m_Drag.left is -1 for no drag,
    // the middle of the window.
    POINT anchor{client.right / 2, client.bottom / 2};
    if (m_Drag.left != -1) anchor = POINT{(m_Drag.left + m_Drag.right) / 2, (m_Drag.top + m_Drag.bottom) / 2};
    // This has to happen before SetZoom, as the conversion uses the current zoom and scroll
    // position.
    const POINT at = ClientToImage(anchor);
    SetZoom(percent);
    const float scale = float(m_nZoom) / 100.0f;
    const RECT r = ImageRect();
    // Brings the anchor to the middle of the window: picture x 100 at 200 percent lies at 200, so
    // a client width of 300 needs a scroll position of 200 - 150 = 50. scrollTo corrects values
    // beyond the ends.
    scrollTo(int(float(at.x) * scale) - client.right / 2 + r.left,
             int(float(at.y) * scale) - client.bottom / 2 + r.top);
    updateScrollBars();
}

void CImageMaskWnd::ZoomIn()
{
    int candidate = m_nZoom * 2;
    if (m_Drag.left != -1) {
        // The drag may run in any direction, so its corners are sorted first; IntersectRect needs
        // an ordered rectangle.
        RECT drag{std::min(m_Drag.left, m_Drag.right), std::min(m_Drag.top, m_Drag.bottom),
                  std::max(m_Drag.left, m_Drag.right), std::max(m_Drag.top, m_Drag.bottom)};
        const RECT image = ImageRect();
        RECT clipped{};
        // A click without movement has no area and fails this test, so the doubled zoom stays in
        // force.
        if (::IntersectRect(&clipped, &drag, &image) && clipped.right > clipped.left && clipped.bottom > clipped.top) {
            RECT client{};
            ::GetClientRect(m_hWnd, &client);
            const int w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
            // The longer side of the selection is made to fill the window. A drag of 200 x 100 in
            // a client width of 600 at 100 percent asks for 300, which SetZoom then snaps to 200.
            candidate = w < h ? int(float(client.bottom) / float(h) * float(m_nZoom))
                              : int(float(client.right) / float(w) * float(m_nZoom));
        }
    }
    ZoomAround(candidate);
}

void CImageMaskWnd::ZoomOut()
{
    const RECT r = ImageRect();
    // A picture already less than 2 pixels wide or high is not reduced further. At the lowest
    // preset, 25 / 2 = 12 snaps back to 25.
    if (r.right - r.left >= 2 && r.bottom - r.top >= 2) ZoomAround(m_nZoom / 2);
}

// ---- painting -------------------------------------------------------------------------------------------------------

void CImageMaskWnd::updateBuffer()
{
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    int bw = std::max(w, 1), bh = std::max(h, 1);
    // The buffer has the picture's own size if that fits the window, and otherwise the window's
    // size. OnPaint compares these sizes to choose its way of drawing.
    if (m_hImage && w >= KBLWidth(m_hImage) && h >= KBLHeight(m_hImage)) {
        bw = KBLWidth(m_hImage);
        bh = KBLHeight(m_hImage);
    }
    // An unchanged size keeps the existing buffer, which spares a new allocation at each resize
    // step.
    if (m_hBuffer && KBLWidth(m_hBuffer) == bw && KBLHeight(m_hBuffer) == bh) return;
    if (m_hBuffer) KBLDeleteImage(m_hBuffer);
    m_hBuffer = KBLCreateImage(bw, bh, 24);
}

void CImageMaskWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    updateScrollBars();
    updateBuffer();
}

BOOL CImageMaskWnd::OnEraseBkgnd(HDC)
{
    // Claiming that the background is erased avoids flicker; OnPaint covers the client area
    // itself.
    return TRUE;
}

void CImageMaskWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HBRUSH background = ::CreateSolidBrush(kBackground);
    auto fill = [&](HDC target, LONG l, LONG t, LONG r, LONG b) {
        // Bands turn out empty or reversed when the picture reaches past an edge, and these are
        // skipped.
        if (r <= l || b <= t) return;
        const RECT band{l, t, r, b};
        ::FillRect(target, &band, background);
    };
    if (!m_hImage || !m_hBuffer) {
        ::FillRect(dc, &client, background);
    } else {
        RECT r = ImageRect();
        // The scroll bars have the last word on the position, and the members follow them before
        // anything is drawn.
        m_nScrollX = std::max(0, ::GetScrollPos(m_hWnd, SB_HORZ));
        m_nScrollY = std::max(0, ::GetScrollPos(m_hWnd, SB_VERT));
        ::OffsetRect(&r, -m_nScrollX, -m_nScrollY);
        BITMAPINFO* info = KBLGetBitmapInfoHeader(m_hBuffer);
        const int iw = KBLWidth(m_hImage), ih = KBLHeight(m_hImage);
        if (iw <= client.right && ih <= client.bottom && KBLWidth(m_hBuffer) == iw && KBLHeight(m_hBuffer) == ih) {
            // The image fits: drawn with its mask at its own size, then scaled once.
            KBLFillImageByRGBColor(m_hBuffer, kBackground);
            KBLStretchBltTransparent(nullptr, &info->bmiHeader, KBLGetBits(m_hBuffer), RECT{0, 0, iw, ih}, m_hImage, 0,
                                     0, m_hMask, 1, 0);
            KBLStretchBlt(dc, r, m_hBuffer, r, 2, SRCCOPY, 0);
            // Four bands surround the picture without overlapping it: full width above and below,
            // and only its own height at the sides.
            fill(dc, 0, 0, client.right, r.top);
            fill(dc, r.right, r.top, client.right, r.bottom);
            fill(dc, 0, r.bottom, client.right, client.bottom);
            fill(dc, 0, r.top, r.left, r.bottom);
        } else {
            // Larger than the window: only the visible part of the picture is
            // sampled into the window-sized buffer, pixel by pixel with the
            // mask, and the buffer copied to the window at (0, 0).
            // Only the clip box: a scroll step repaints the strip it uncovered.
            RECT clip = ps.rcPaint;
            if (::IsRectEmpty(&clip)) clip = client;
            ::IntersectRect(&clip, &clip, &client);
            composeVisible(r, clip);
            const int cw = clip.right - clip.left, ch = clip.bottom - clip.top;
            BITMAPINFO frame{};
            frame.bmiHeader.biSize = sizeof frame.bmiHeader;
            frame.bmiHeader.biWidth = cw;
            // A negative height marks the rows as running from top to bottom, as composeVisible
            // fills them.
            frame.bmiHeader.biHeight = -ch;
            frame.bmiHeader.biPlanes = 1;
            frame.bmiHeader.biBitCount = 32;
            frame.bmiHeader.biCompression = BI_RGB;
            if (cw > 0 && ch > 0)
                ::SetDIBitsToDevice(dc, clip.left, clip.top, DWORD(cw), DWORD(ch), 0, 0, 0, UINT(ch), m_Frame.data(),
                                    &frame, DIB_RGB_COLORS);
        }
    }
    ::DeleteObject(background);
    ::EndPaint(m_hWnd, &ps);
}

// Turns the picture into 32-bit pixels stored from the top row down, so that painting need not
// deal with depth or palette again.
void CImageMaskWnd::preparePicture()
{
    const int iw = KBLWidth(m_hImage), ih = KBLHeight(m_hImage), bpp = KBLbpp(m_hImage);
    // The copy is reused while handle and pixel count match. SetImages resets m_hPictureOf because
    // a deleted image's handle may be given out again.
    if (m_hPictureOf == m_hImage && m_Picture.size() == size_t(iw) * size_t(ih)) return;
    m_hPictureOf = m_hImage;
    m_Picture.resize(size_t(iw) * size_t(ih));
    uint32_t palette[256] = {};
    if (bpp <= 8)
        for (int i = 0; i < (1 << bpp); ++i) {
            const COLORREF c = KBLGetColorFromPalette(m_hImage, i);
            // A COLORREF has red in its lowest byte while the frame wants blue there, so pure red
            // 0x0000FF becomes 0xFFFF0000.
            palette[i] = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        }
    const int stride = KBLCalcScanBytes(iw, bpp);
    const BYTE* image = KBLGetBits(m_hImage);
    for (int y = 0; y < ih; ++y) {
        // The image stores its bottom row first, so row 0 of the display is the last row in
        // memory.
        const BYTE* row = image + size_t(ih - 1 - y) * size_t(stride);
        uint32_t* out = m_Picture.data() + size_t(y) * size_t(iw);
        for (int x = 0; x < iw; ++x) {
            switch (bpp) {
            case 24:
                // The three bytes of a 24-bit pixel lie in the order blue, green, red.
                out[x] = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
                break;
            case 8: out[x] = palette[row[x]]; break;
            // The left pixel of each pair is in the high half of the byte.
            case 4: out[x] = palette[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)]; break;
            // One bit per pixel, the leftmost in the highest bit: x = 10 is bit 5 of byte 1.
            default: out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
            }
        }
    }
}

// Fills m_Frame for the clip box only. Source columns and rows are worked out once, so the inner
// loops only look them up.
void CImageMaskWnd::composeVisible(const RECT& shown, const RECT& clip)
{
    preparePicture();
    // The frame covers the clip box; its pixel (x, y) is the window's (clip.left + x, clip.top + y).
    const int bw = clip.right - clip.left, bh = clip.bottom - clip.top;
    if (bw <= 0 || bh <= 0) return;
    const int iw = KBLWidth(m_hImage), ih = KBLHeight(m_hImage);
    const int zoom = m_nZoom;
    m_Frame.resize(size_t(bw) * size_t(bh));
    // Source column and row of each frame pixel (-1 off the picture).
    m_Columns.assign(size_t(bw), -1);
    // Entries left at -1 lie beside the picture and are painted as background.
    m_Rows.assign(size_t(bh), -1);
    // Example: with zoom 200, clip.left 10 and shown.left -90, frame column 0 is 100 pixels into
    // the zoomed picture and shows source column 50. The product is formed in 64 bits so that
    // large pictures do not overflow.
    for (int x = std::max<int>(0, shown.left - clip.left); x < std::min<int>(bw, shown.right - clip.left); ++x)
        m_Columns[size_t(x)] = std::min(iw - 1, int((long long)(x + clip.left - shown.left) * 100 / zoom));
    for (int y = std::max<int>(0, shown.top - clip.top); y < std::min<int>(bh, shown.bottom - clip.top); ++y)
        m_Rows[size_t(y)] = std::min(ih - 1, int((long long)(y + clip.top - shown.top) * 100 / zoom));
    const uint32_t background = 0xFF000000u | (uint32_t(GetRValue(kBackground)) << 16) |
                                (uint32_t(GetGValue(kBackground)) << 8) | GetBValue(kBackground);
    // Mask rows are found below with the picture's height, so the mask must have the same size as
    // the picture.
    const int maskStride = m_hMask ? KBLCalcScanBytes(KBLWidth(m_hMask), 1) : 0;
    const BYTE* mask = m_hMask ? KBLGetBits(m_hMask) : nullptr;
    // The picture's columns on the frame: [x0, x1).
    int x0 = 0;
    while (x0 < bw && m_Columns[size_t(x0)] < 0) ++x0;
    // The picture covers one unbroken run of columns, so two limits are enough to describe it.
    int x1 = x0;
    while (x1 < bw && m_Columns[size_t(x1)] >= 0) ++x1;
    const int* columns = m_Columns.data();
    const bool unit = zoom == 100;
    for (int y = 0; y < bh; ++y) {
        uint32_t* out = m_Frame.data() + size_t(y) * size_t(bw);
        const int sy = m_Rows[size_t(y)];
        // Testing the run here also protects columns[x0] below, which would lie past the end if no
        // column showed the picture.
        if (sy < 0 || x0 >= x1) {
            std::fill(out, out + bw, background);
            continue;
        }
        std::fill(out, out + x0, background);
        std::fill(out + x1, out + bw, background);
        const uint32_t* src = m_Picture.data() + size_t(sy) * size_t(iw);
        // At 100 percent neighbouring frame columns are neighbouring source columns, so a whole
        // run can be copied at once.
        if (unit)
            std::memcpy(out + x0, src + columns[x0], size_t(x1 - x0) * sizeof(uint32_t));
        else
            for (int x = x0; x < x1; ++x) out[x] = src[columns[x]];
        if (!mask) continue;
        const BYTE* maskRow = mask + size_t(ih - 1 - sy) * size_t(maskStride);
        if (unit) {
            // Whole mask bytes at once: clear ones skipped, full ones filled.
            const int first = columns[x0];
            int x = x0;
            while (x < x1) {
                const int sx = first + (x - x0);
                const BYTE bits = maskRow[sx >> 3];
                // The shortcut needs a source column on a byte boundary and eight columns left in
                // the run. Starting at source column 3, five pixels are tested singly before
                // column 8 allows it.
                if ((sx & 7) == 0 && x + 8 <= x1 && (bits == 0 || bits == 0xFF)) {
                    if (bits) std::fill(out + x, out + x + 8, background);
                    x += 8;
                    continue;
                }
                // A set mask bit hides the picture's pixel behind the background colour.
                if (bits & (0x80 >> (sx & 7))) out[x] = background;
                ++x;
            }
        } else {
            for (int x = x0; x < x1; ++x) {
                const int sx = columns[x];
                if (maskRow[sx >> 3] & (0x80 >> (sx & 7))) out[x] = background;
            }
        }
    }
}

// ---- the mouse ------------------------------------------------------------------------------------------------------

HCURSOR CImageMaskWnd::toolCursor() const
{
    // With Shift held the zoom tool works in reverse, and the cursor shows it.
    if (m_nTool == TOOL_ZOOM && (::GetKeyState(VK_SHIFT) & 0x8000)) return m_ZoomOut;
    return m_nTool >= TOOL_RECTANGLE && m_nTool <= TOOL_PAN ? m_Cursors[m_nTool] : nullptr;
}

BOOL CImageMaskWnd::OnSetCursor(HWND wnd, UINT hitTest, UINT message)
{
    // Outside the client area, or without a cursor for the tool, the base class decides.
    HCURSOR cursor = hitTest == HTCLIENT ? toolCursor() : nullptr;
    if (!cursor) return CWnd::OnSetCursor(wnd, hitTest, message);
    ::SetCursor(cursor);
    return TRUE;
}

void CImageMaskWnd::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // Pressing Shift does not by itself make Windows ask for a cursor, so it is changed here
    // instead of at the next mouse move.
    if (key == VK_SHIFT && m_nTool == TOOL_ZOOM) ::SetCursor(toolCursor());
    CWnd::OnKeyDown(key, repeat, flags);
}

void CImageMaskWnd::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_SHIFT && m_nTool == TOOL_ZOOM) ::SetCursor(toolCursor());
    CWnd::OnKeyUp(key, repeat, flags);
}

void CImageMaskWnd::resetLasso()
{
    m_Lasso.clear();
    // A long outline may have grown the array; its memory is given back and only the first step
    // reserved again.
    m_Lasso.shrink_to_fit();
    m_Lasso.reserve(kLassoStep);
    m_LastLasso = POINT{-1, -1};
}

// Draws the outline of the current gesture by inverting the screen, so drawing the same shape a
// second time removes it. For the lasso it also records the point.
void CImageMaskWnd::rubberBand(POINT point)
{
    if (m_nTool == TOOL_WAND || m_nTool == TOOL_PAN) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    const int oldRop = ::SetROP2(dc, R2_NOT);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    // The hollow brush keeps the inside of the shapes from being inverted as well.
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    const RECT& d = m_Drag;
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (m_nTool == TOOL_ELLIPSE) {
        ::Ellipse(dc, d.left, d.top, d.right, d.bottom);
    } else if (m_nTool == TOOL_RECTANGLE || m_nTool == TOOL_COLOR || (m_nTool == TOOL_ZOOM && !shift)) {
        ::Rectangle(dc, d.left, d.top, d.right, d.bottom);
    } else if (m_nTool == TOOL_LASSO) {
        // The first point only starts the line; each later one adds a segment from the point
        // before it.
        if (m_LastLasso.x == -1) {
            ::MoveToEx(dc, point.x, point.y, nullptr);
        } else {
            ::MoveToEx(dc, m_LastLasso.x, m_LastLasso.y, nullptr);
            ::LineTo(dc, point.x, point.y);
        }
        // A point the array cannot take ends the gesture with the points so far.
        try {
            // The array grows by 50 points at a time. After a successful reserve, push_back has
            // room and needs no further memory.
            if (m_Lasso.size() == m_Lasso.capacity()) m_Lasso.reserve(m_Lasso.capacity() + kLassoStep);
            m_Lasso.push_back(point);
        } catch (const std::bad_alloc&) {
            // OnMouseMove notices the cleared flag and finishes the gesture.
            m_bTracking = FALSE;
        }
        m_LastLasso = point;
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SetROP2(dc, oldRop);
    ::ReleaseDC(m_hWnd, dc);
}

void CImageMaskWnd::OnLButtonDown(UINT flags, CPoint point)
{
    // Without a mask there is nothing to edit, and a second press during a gesture is ignored.
    if (!m_hMask || m_bTracking) return;
    ::SetCapture(m_hWnd);
    m_bTracking = TRUE;
    m_Press = m_PanReference = point;
    // The picture point under the press is kept for panTo, which needs it at the ends of the
    // scroll range.
    m_PressImage = ClientToImage(point);
    m_Drag = RECT{point.x, point.y, point.x, point.y};
    if (m_nTool == TOOL_LASSO) m_LastLasso = POINT{-1, -1};
    // Zooming out acts on the press already. On release applyShape sees Shift still held and does
    // not zoom in as well.
    if (m_nTool == TOOL_ZOOM && (::GetKeyState(VK_SHIFT) & 0x8000)) {
        ZoomOut();
        notify(NOTIFY_ZOOM, GetZoomIndex());
    }
    // Draws the first outline, which the first mouse move then removes by drawing it again.
    rubberBand(point);
    (void)flags;
}

void CImageMaskWnd::panTo(POINT point)
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const float scale = float(m_nZoom) / 100.0f;
    const RECT r = ImageRect();
    const int zw = r.right - r.left, zh = r.bottom - r.top;
    // The scroll position moves against the mouse, so the picture follows the hand.
    int sx = m_nScrollX + (m_PanReference.x - point.x);
    int sy = m_nScrollY + (m_PanReference.y - point.y);
    m_PanReference = point;
    // Past an end the reference becomes the window position that the pressed point has at that
    // end, so the way back does not start too early. For picture x 300 at 200 percent, a zoomed
    // width of 800 and a client width of 300, that is 600 - 800 + 300 = 100.
    if (sx + client.right > zw) m_PanReference.x = LONG(float(m_PressImage.x) * scale) - zw + client.right;
    if (sx < 0) m_PanReference.x = LONG(float(m_PressImage.x) * scale);
    if (sy + client.bottom > zh) m_PanReference.y = LONG(float(m_PressImage.y) * scale) - zh + client.bottom;
    if (sy < 0) m_PanReference.y = LONG(float(m_PressImage.y) * scale);
    scrollTo(sx, sy);
}

void CImageMaskWnd::OnMouseMove(UINT flags, CPoint point)
{
    (void)flags;
    if (!m_bTracking) return;
    POINT at = point;
    if (m_nTool == TOOL_PAN) {
        // Moves waiting in the queue are coalesced: the last one counts.
        MSG m{};
        while (::PeekMessageA(&m, m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
            at = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    }
    // m_Drag still holds the old corner, so this call removes the old outline; the one after the
    // update draws the new one. The lasso skips it since its segments stay on screen.
    if (m_nTool != TOOL_LASSO) rubberBand(at);
    m_Drag.right = at.x;
    m_Drag.bottom = at.y;
    rubberBand(at);
    if (m_nTool == TOOL_PAN) panTo(at);
    // The lasso may have ended for want of memory: as a release would.
    if (!m_bTracking) finishGesture(at);
}

void CImageMaskWnd::OnLButtonUp(UINT flags, CPoint point)
{
    (void)flags;
    if (!m_bTracking) return;
    m_bTracking = FALSE;
    m_Drag.right = point.x;
    m_Drag.bottom = point.y;
    // For the lasso this call adds the release point to the outline.
    rubberBand(point);
    finishGesture(point);
}

void CImageMaskWnd::finishGesture(POINT point)
{
    ::ReleaseCapture();
    m_bTracking = FALSE;
    (void)point;
    // The shape is applied before m_Drag is reset, because applyShape and the zoom functions still
    // read it. A left value of -1 means that there is no drag.
    applyShape();
    m_Drag = RECT{-1, -1, -1, -1};
    m_Press = POINT{-1, -1};
    Invalidate(FALSE);
}

void CImageMaskWnd::applyShape()
{
    // Mode 1 paints the shapes into the mask in white, other modes in black.
    const bool add = m_nMode == 1;
    // Lends the mask's bitmap to a memory device context for a single drawing call and returns
    // that call's success. The old objects go back before the context is deleted, which releases
    // the bitmap again.
    auto withMaskDC = [&](auto draw) {
        HDC memory = ::CreateCompatibleDC(nullptr);
        HGDIOBJ oldBitmap = ::SelectObject(memory, KBLGetBitmap(m_hMask));
        HGDIOBJ oldPen = ::SelectObject(memory, ::GetStockObject(add ? WHITE_PEN : BLACK_PEN));
        HGDIOBJ oldBrush = ::SelectObject(memory, ::GetStockObject(add ? WHITE_BRUSH : BLACK_BRUSH));
        const BOOL ok = draw(memory);
        ::SelectObject(memory, oldBrush);
        ::SelectObject(memory, oldPen);
        ::SelectObject(memory, oldBitmap);
        ::DeleteDC(memory);
        return ok;
    };
    const float scale = float(m_nZoom) / 100.0f;
    auto imageRect = [&] {
        const POINT a = ClientToImage(POINT{m_Drag.left, m_Drag.top});
        // The size is scaled from the drag's own width and height: 120 window pixels at 400
        // percent are 30 picture pixels.
        const LONG w = LONG(float(m_Drag.right - m_Drag.left) / scale),
                   h = LONG(float(m_Drag.bottom - m_Drag.top) / scale);
        return RECT{a.x, a.y, a.x + w, a.y + h};
    };
    const int iw = KBLWidth(m_hImage), ih = KBLHeight(m_hImage);
    auto inside = [&](POINT p) { return p.x >= 0 && p.y >= 0 && p.x < iw && p.y < ih; };
    switch (m_nTool) {
    case TOOL_RECTANGLE: {
        const RECT r = imageRect();
        // A state is stored only if the drawing succeeded, so a failed call adds no empty undo
        // step.
        if (withMaskDC([&](HDC m) { return ::Rectangle(m, r.left, r.top, r.right, r.bottom); })) PushHistory();
        break;
    }
    case TOOL_ELLIPSE: {
        const RECT r = imageRect();
        if (withMaskDC([&](HDC m) { return ::Ellipse(m, r.left, r.top, r.right, r.bottom); })) PushHistory();
        break;
    }
    case TOOL_LASSO: {
        // The points are converted in place, which is acceptable because the lasso is emptied
        // right after use.
        for (POINT& p : m_Lasso) p = ClientToImage(p);
        if (!m_Lasso.empty() && withMaskDC([&](HDC m) {
                ::SetPolyFillMode(m, ALTERNATE);
                return ::Polygon(m, m_Lasso.data(), int(m_Lasso.size()));
            }))
            PushHistory();
        resetLasso();
        break;
    }
    case TOOL_COLOR: {
        const POINT a = ClientToImage(POINT{m_Drag.left, m_Drag.top});
        const POINT b = ClientToImage(POINT{m_Drag.right, m_Drag.bottom});
        // Both corners must lie on the picture, since its colours are read there.
        if (!inside(a) || !inside(b)) break;
        if (KBLSuckColor(m_hMask, a.x, a.y, b.x, b.y) != 0) break;
        const COLORREF colour = KBLSuckColor(m_hImage, a.x, a.y, b.x, b.y);
        // The multiplication puts the tolerance into all three colour bytes: 32 becomes 0x202020.
        KBLMaskFillByColor(m_hImage, m_hMask, colour, DWORD(m_nTolerance) * 0x010101u, m_nMode);
        PushHistory();
        break;
    }
    case TOOL_WAND: {
        const POINT at = ClientToImage(POINT{m_Drag.right, m_Drag.bottom});
        // A click beside the picture or on a pixel already in the mask does nothing and stores no
        // state.
        if (!inside(at) || maskSet(at.x, at.y)) break;
        FloodFill(at.x, at.y);
        PushHistory();
        break;
    }
    case TOOL_ZOOM:
        if (!(::GetKeyState(VK_SHIFT) & 0x8000)) {
            ZoomIn();
            notify(NOTIFY_ZOOM, GetZoomIndex());
        }
        break;
    default: break;
    }
}

// ---- pixels and the magic wand --------------------------------------------------------------------------------------

bool CImageMaskWnd::maskSet(int x, int y) const
{
    const int h = KBLHeight(m_hMask);
    // Rows run from the bottom up as in the picture. The coordinates are not checked, so callers
    // must stay inside the mask.
    const BYTE* row = KBLGetBits(m_hMask) + size_t(h - y - 1) * size_t(KBLCalcScanBytes(KBLWidth(m_hMask), 1));
    return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

void CImageMaskWnd::setMaskPixel(int x, int y)
{
    const int h = KBLHeight(m_hMask);
    BYTE* row = KBLGetBits(m_hMask) + size_t(h - y - 1) * size_t(KBLCalcScanBytes(KBLWidth(m_hMask), 1));
    // Bits are only set here, so the magic wand adds to the mask whatever the mode is.
    row[x / 8] |= BYTE(0x80 >> (x % 8));
}

COLORREF CImageMaskWnd::pixel(int x, int y) const
{
    const int w = KBLWidth(m_hImage), h = KBLHeight(m_hImage), bpp = KBLbpp(m_hImage);
    const BYTE* row = KBLGetBits(m_hImage) + size_t(h - y - 1) * size_t(KBLCalcScanBytes(w, bpp));
    switch (bpp) {
    // One-bit pictures give plain white or black without a look at the palette.
    case 1: return (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
    case 4: return KBLGetColorFromPalette(m_hImage, (x % 2) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4));
    case 8: return KBLGetColorFromPalette(m_hImage, row[x]);
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: return 0;
    }
}

void CImageMaskWnd::FloodFill(int sx, int sy)
{
    if (!m_hImage || !m_hMask) return;
    const int bpp = KBLbpp(m_hImage);
    // Other depths are refused, as pixel() would return 0 for each of their pixels and they would
    // all seem alike.
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return;
    HCURSOR before = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const int w = KBLWidth(m_hImage), h = KBLHeight(m_hImage);
    const COLORREF c0 = pixel(sx, sy);
    const int t = m_nTolerance;
    // Compares with the colour of the starting pixel, not with the neighbour's, so a slow gradient
    // cannot carry the fill along. With a tolerance of 20, a channel of 100 accepts 80 to 120.
    auto similar = [&](COLORREF c) {
        for (int shift : {0, 8, 16}) {
            const int a = int((c0 >> shift) & 0xFF), b = int((c >> shift) & 0xFF);
            if (b < a - t || b > a + t) return false;
        }
        return true;
    };
    std::vector<bool> visited(size_t(w) * size_t(h), false);
    // An explicit stack replaces recursion, whose depth could reach the number of pixels.
    std::vector<POINT> stack;
    stack.push_back(POINT{sx, sy});
    while (!stack.empty()) {
        const POINT p = stack.back();
        const size_t at = size_t(p.y) * size_t(w) + size_t(p.x);
        // A pixel is handled in two rounds: first it is marked and stays on the stack, then it is
        // removed and its neighbours are examined. One pushed twice is already marked and just
        // gets its neighbours checked again.
        if (!visited[at] && similar(pixel(p.x, p.y))) {
            setMaskPixel(p.x, p.y);
            visited[at] = true;
            continue;
        }
        stack.pop_back();
        const POINT next[4] = {{p.x + 1, p.y}, {p.x, p.y + 1}, {p.x - 1, p.y}, {p.x, p.y - 1}};
        for (const POINT& n : next) {
            if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h) continue;
            // Pixels that are already masked stop the fill like a border.
            if (maskSet(n.x, n.y) || visited[size_t(n.y) * size_t(w) + size_t(n.x)]) continue;
            if (similar(pixel(n.x, n.y))) stack.push_back(n);
        }
    }
    ::SetCursor(before);
}

// ---- the mask and its history ---------------------------------------------------------------------------------------

bool CImageMaskWnd::maskEmpty() const
{
    RECT r{};
    // A missing mask and a failed search for its bounds both count as empty.
    return !m_hMask || !KBLGetOptimalRect(&r, m_hMask, 0) || ::IsRectEmpty(&r);
}

void CImageMaskWnd::notify(UINT id, int value)
{
    // The command is posted, so the parent handles it later and not in the middle of the current
    // change. Without a window or a parent it is dropped.
    if (HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr) ::PostMessageA(parent, WM_COMMAND, id, LPARAM(value));
}

void CImageMaskWnd::notifyHistory()
{
    // Undo needs an older state than the current one, and redo a newer one.
    notify(NOTIFY_UNDO, m_nHistory > 0);
    notify(NOTIFY_REDO, m_nHistory < int(m_History.size()) - 1);
    notify(NOTIFY_CLEAR, !maskEmpty());
}

// Stores the mask as it is after a change. The state before the first change must therefore have
// been pushed too if Undo is to return to it.
void CImageMaskWnd::PushHistory()
{
    if (!m_hMask) return;
    const short snapshot = KBLCreateImageFrom(m_hMask, 0);
    // Without a copy the history stays as it was, including the states for redo.
    if (!snapshot) return;
    // A new change ends the redo branch: with states 0 to 4 and the current one at 2, states 3 and
    // 4 are deleted and the new one becomes 3.
    while (int(m_History.size()) - 1 > m_nHistory) {
        KBLDeleteImage(m_History.back());
        m_History.pop_back();
    }
    m_History.push_back(snapshot);
    // At the limit the oldest state goes, and the flag records that the beginning can no longer be
    // reached.
    if (int(m_History.size()) > kHistoryStates) {
        KBLDeleteImage(m_History.front());
        m_History.pop_front();
        m_bHistoryTruncated = TRUE;
    }
    m_nHistory = int(m_History.size()) - 1;
    notifyHistory();
}

void CImageMaskWnd::Undo()
{
    if (m_nHistory <= 0) return;
    --m_nHistory;
    if (m_hMask) KBLDeleteImage(m_hMask);
    // The mask becomes a copy of the stored state, so later drawing does not change the history.
    m_hMask = KBLCreateImageFrom(m_History[size_t(m_nHistory)], 0);
    Invalidate(FALSE);
    notifyHistory();
}

void CImageMaskWnd::Redo()
{
    if (m_nHistory >= int(m_History.size()) - 1) return;
    ++m_nHistory;
    if (m_hMask) KBLDeleteImage(m_hMask);
    m_hMask = KBLCreateImageFrom(m_History[size_t(m_nHistory)], 0);
    Invalidate(FALSE);
    notifyHistory();
}

BOOL CImageMaskWnd::InvertMask()
{
    if (!m_hMask) return FALSE;
    KBLInvert(m_hMask);
    // Inverting counts as a change and can be undone.
    PushHistory();
    Invalidate(FALSE);
    return TRUE;
}

BOOL CImageMaskWnd::ClearMask()
{
    if (!m_hMask) return FALSE;
    // Zero bits hide nothing, so the whole picture shows. Unlike InvertMask, no state is stored
    // and no command posted; a caller that wants an undo step has to call PushHistory.
    std::memset(KBLGetBits(m_hMask), 0, KBLSizeImage(m_hMask));
    Invalidate(FALSE);
    return TRUE;
}
