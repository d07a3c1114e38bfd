// The flat toolbar: its painting and custom-draw notices, hot tracking, the
// flyout buttons with their held-press timers and pop-up strips, and the
// main frame's toolbar with its fixed size and toolbars menu.
#include "controls/flat_toolbar.h"

#include "mfc/app.h"
#include "mfc/controls.h"

#include <algorithm>
#include <cstdio>

namespace flatbar {

// Paints a toolbar flat, with hot tracking and custom-draw notices, and gives up to three of its
// buttons a pop-up strip of alternative images. A press on such a button starts a timer; when it
// runs out, or the pointer leaves the button while held, ShowFlyout opens the strip. The strip
// reports a choice back to the toolbar, which swaps the button's image and sends its command. The
// hover timer has id 1 and slot k holds timer 2 + k, so the ids must stay apart. The main frame's
// toolbar adds a fixed size and a context menu.
constexpr UINT kBarHoverTimer = 1;
constexpr UINT kBarHoverMs = 250;
constexpr UINT kFlyoutHoldMs = 400;
constexpr int kCell = 23;
constexpr int kPopupHeight = 31;
constexpr UINT kToolbarsMenu = 1881;
// Shared by all strips and holds an image index, not a cell position; -1 until a cell has first
// been hot. It keeps its value when a strip is hidden.
int g_hotImage = -1;

void fill(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = ::CreateSolidBrush(c);
    ::FillRect(dc, &r, b);
    ::DeleteObject(b);
}

// A one-pixel bevel. The right and bottom edges own the corners where they meet the other two.
// Passing one colour for both wipes a frame drawn earlier.
void frame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

} // namespace flatbar

using namespace flatbar;

// ---- the flyout strip -------------------------------------------------------

CFlyoutWnd::~CFlyoutWnd()
{
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

int CFlyoutWnd::HotImage()
{
    return g_hotImage;
}

// Takes a position in the strip, not an image index. Cells touch each other: position 2 spans 50
// to 73.
CRect CFlyoutWnd::CellRect(int i)
{
    const int x = i * kCell + 4;
    return CRect(x, 4, x + kCell, 26);
}

// Makes the window without showing it; ShowFlyout places it later. The owner is kept as a plain
// pointer and must outlive the strip. Images 5 to 8 give a width of 4 * 23 + 8 = 100.
BOOL CFlyoutWnd::Create(int x, int y, int firstImage, int lastImage, CToolBarEx* owner)
{
    if (m_hWnd) return FALSE;
    m_pOwner = owner;
    m_nFirst = firstImage;
    m_nLast = lastImage;
    const int width = (lastImage - firstImage + 1) * kCell + 8;
    // A pop-up owned by the toolbar (WS_POPUP with WS_CHILD), never clipped by it.
    return CreateEx(0, AfxWndClassName(), "", WS_POPUP | WS_CHILD, x, y, width, kPopupHeight,
                    owner ? owner->m_hWnd : nullptr, nullptr);
}

// Returns an image index, or -1 in the margins. With a first image of 5, x = 60 lies in position 2
// and gives 7.
int CFlyoutWnd::cellAt(CPoint point) const
{
    for (int i = 0; i <= m_nLast - m_nFirst; ++i)
        if (CellRect(i).PtInRect(point)) return m_nFirst + i;
    return -1;
}

void CFlyoutWnd::paint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (!dc) return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::DrawFrameControl(dc, &client, DFC_BUTTON, DFCS_BUTTONPUSH);
    HIMAGELIST images = m_pOwner ? m_pOwner->GetImageList() : nullptr;
    // Asked after GetImageList, because that call sets the owner's flag telling whether the list
    // has to be destroyed here.
    const BOOL temporary = m_pOwner && m_pOwner->TempImageList();
    if (images) {
        for (int i = m_nFirst; i <= m_nLast; ++i) {
            const CRect cell = CellRect(i - m_nFirst);
            ::ImageList_Draw(images, i, dc, cell.left + 3, cell.top + 3, ILD_TRANSPARENT);
        }
        if (temporary) ::ImageList_Destroy(images);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL CFlyoutWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_PAINT:
        paint();
        *pResult = 0;
        return TRUE;
    case WM_MOUSEMOVE: {
        const int cell = cellAt(point);
        if (cell >= 0 && cell != g_hotImage) {
            HDC dc = ::GetDC(m_hWnd);
            // The last hot image may belong to another strip; its frame is wiped only if the cell
            // is in this one.
            if (g_hotImage >= m_nFirst && g_hotImage <= m_nLast) {
                const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
                frame(dc, CellRect(g_hotImage - m_nFirst), face, face);
            }
            frame(dc, CellRect(cell - m_nFirst), ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
            ::ReleaseDC(m_hWnd, dc);
            g_hotImage = cell;
        }
        break;
    }
    // Also reached by a message sent from the toolbar when the button is released over the strip.
    // A release in the margin just hides it.
    case WM_LBUTTONUP: {
        const int cell = cellAt(point);
        if (cell >= 0 && m_pOwner) m_pOwner->OnFlyoutChoice(cell - m_nFirst);
        ShowWindow(SW_HIDE);
        break;
    }
    case WM_KILLFOCUS: {
        *pResult = Default();
        CPoint cursor;
        ::GetCursorPos(&cursor);
        // With the pointer over the toolbar the strip stays; a press there hides it through
        // HideFlyouts.
        CRect bar;
        if (m_pOwner) m_pOwner->GetWindowRect(&bar);
        if (!m_pOwner || !bar.PtInRect(cursor)) ShowWindow(SW_HIDE);
        return TRUE;
    }
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the flat toolbar -------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBarEx, CToolBar)

CToolBarEx::CToolBarEx()
{
    // Colours are read here so that painting has them before any system colour change arrives.
    ReadColors();
    LOGFONTA lf{};
    HGDIOBJ gui = ::GetStockObject(DEFAULT_GUI_FONT);
    if (gui && ::GetObjectA(gui, sizeof lf, &lf)) {
        lf.lfHeight = 6;
        lf.lfWidth = 0;
    } else {
        ::GetObjectA(::GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
        lf.lfHeight = 6;
        lf.lfWidth = 0;
        lf.lfWeight = 400;
        std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", "MS Sans Serif");
    }
    m_Font.CreateFontIndirect(&lf);
}

CToolBarEx::~CToolBarEx()
{
    freeDisabledScratch();
    for (CFlyoutWnd*& flyout : m_pFlyouts) {
        // Each strip's destructor also destroys its window.
        delete flyout;
        flyout = nullptr;
    }
}

BOOL CToolBarEx::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!CToolBar::Create(pParentWnd, dwStyle, nID)) return FALSE;
    // WM_CREATE normally sets the receiver of the notices from the window's parent; this fills it
    // in only if it is still null.
    if (!m_hCustomDraw && pParentWnd) m_hCustomDraw = pParentWnd->m_hWnd;
    ComputeOffsets();
    return TRUE;
}

BOOL CToolBarEx::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID)
{
    if (!CToolBar::CreateEx(pParentWnd, dwCtrlStyle, dwStyle, rcBorders, nID)) return FALSE;
    if (!m_hCustomDraw && pParentWnd) m_hCustomDraw = pParentWnd->m_hWnd;
    ComputeOffsets();
    return TRUE;
}

// DrawDisabledImage finds the image by comparing pixels with these stored colours, so the
// background must be filled with the same m_clrFace.
void CToolBarEx::ReadColors()
{
    m_clrFace = ::GetSysColor(COLOR_BTNFACE);
    m_clrHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    m_clrShadow = ::GetSysColor(COLOR_BTNSHADOW);
    m_clrLight = ::GetSysColor(COLOR_3DLIGHT);
    // A light colour that cannot be told from the face: pressed buttons
    // take the highlight instead.
    if (m_clrLight == m_clrFace) m_clrLight = m_clrHighlight;
}

BOOL CToolBarEx::IsHorizontal() const
{
    return (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
}

// Centres the image in the button: 23 by 22 with a 16 by 15 image gives 3 and 3. Without an image
// list 16 by 15 is assumed.
void CToolBarEx::ComputeOffsets()
{
    if (!m_hWnd) return;
    const DWORD size = DWORD(SendMessage(TB_GETBUTTONSIZE));
    const int bw = LOWORD(size), bh = HIWORD(size);
    int iw = 16, ih = 15;
    if (HIMAGELIST list = HIMAGELIST(SendMessage(TB_GETIMAGELIST))) ::ImageList_GetIconSize(list, &iw, &ih);
    m_nOffsetX = (bw - iw) / 2;
    m_nOffsetY = (bh - ih) / 2;
}

HIMAGELIST CToolBarEx::GetImageList()
{
    // The list belongs to the toolbar control, so the flag tells callers not to destroy it.
    m_bTempImages = FALSE;
    return m_hWnd ? HIMAGELIST(SendMessage(TB_GETIMAGELIST)) : nullptr;
}

// Everything is checked before the slot changes, so a refusal leaves the old flyout in place. The
// slot itself is not checked and must be 0 to 2.
BOOL CToolBarEx::SetFlyoutButton(int slot, int button, int firstImage, int lastImage)
{
    HIMAGELIST images = GetImageList();
    const int count = images ? ::ImageList_GetImageCount(images) : 0;
    if (m_bTempImages && images) ::ImageList_Destroy(images);
    // A strip of no images, or of images the toolbar does not have, is refused.
    if (lastImage < firstImage || firstImage < 0 || lastImage >= count || button < 0 || button >= GetCount())
        return FALSE;
    FlyoutSlot& s = m_Slots[slot];
    s.nButton = button;
    s.nFirst = firstImage;
    s.nLast = lastImage;
    s.nChoice = 0;
    SetButtonInfo(button, GetItemID(button), 0, firstImage);
    // Replaces the slot's former strip, window included; the position given to the new one is a
    // placeholder until ShowFlyout.
    delete m_pFlyouts[slot];
    m_pFlyouts[slot] = new CFlyoutWnd;
    return m_pFlyouts[slot]->Create(200, 200, firstImage, lastImage, this);
}

// Changes the picture without sending the command, unlike OnFlyoutChoice. The offset counts from
// the slot's first image and is not checked against the last.
void CToolBarEx::SetFlyoutImage(int slot, int offset)
{
    FlyoutSlot& s = m_Slots[slot];
    if (offset == GetFlyoutImage(slot) || s.nButton < 0) return;
    s.nChoice = offset;
    SetButtonInfo(s.nButton, GetItemID(s.nButton), 0, s.nFirst + offset);
}

void CToolBarEx::ShowFlyout(int slot, int button)
{
    CFlyoutWnd* flyout = m_pFlyouts[slot];
    if (!flyout || !flyout->m_hWnd) return;
    // Stored one higher than the slot and not reset on hiding, so WM_LBUTTONUP also checks that
    // the strip is visible.
    m_nOpenFlyout = slot + 1;
    CRect r;
    GetItemRect(button, &r);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    CRect client;
    GetClientRect(&client);
    // Below the button on a wide bar, to its right on a tall one. A button at 100 to 123 across
    // and 50 to 72 down puts the strip at 97, 74 or at 125, 47.
    const CPoint at =
        client.Width() > client.Height() ? CPoint(r.left - 3, r.bottom + 2) : CPoint(r.right + 2, r.top - 3);
    ::SetWindowPos(flyout->m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    flyout->ShowWindow(SW_SHOW);
    ::ReleaseCapture();
}

void CToolBarEx::HideFlyouts()
{
    for (CFlyoutWnd* flyout : m_pFlyouts)
        if (flyout && flyout->m_hWnd) flyout->ShowWindow(SW_HIDE);
}

void CToolBarEx::OnFlyoutChoice(int offset)
{
    if (m_nOpenFlyout < 1 || m_nOpenFlyout > 3) return;
    FlyoutSlot& s = m_Slots[m_nOpenFlyout - 1];
    if (s.nButton < 0) return;
    // Choice and image are stored before the command goes out, because SendMessage runs the
    // handler at once and it may ask for the choice. Picking the current image again sends the
    // command too.
    s.nChoice = offset;
    const UINT id = GetItemID(s.nButton);
    SetButtonInfo(s.nButton, id, 0, s.nFirst + offset);
    // To the window the bar's buttons command: its owner or the frame it
    // docks in (a docked bar's parent is the dock bar).
    CWnd* target = GetOwner() ? GetOwner() : static_cast<CWnd*>(GetDockingFrame());
    if (!target) target = GetParent();
    if (target) target->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void CToolBarEx::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    if (!m_bFlat) {
        CToolBar::OnUpdateCmdUI(pTarget, bDisableIfNoHndler);
        return;
    }
    const int n = GetCount();
    // The base updates the buttons' states; comparing styles before and after finds those that
    // changed, so only these are repainted.
    m_SavedStyles.resize(size_t(n));
    for (int i = 0; i < n; ++i) m_SavedStyles[size_t(i)] = GetButtonStyle(i);
    CToolBar::OnUpdateCmdUI(pTarget, bDisableIfNoHndler);
    // The count is read again because an update handler may have removed buttons.
    for (int i = 0; i < n && i < GetCount(); ++i)
        if (GetButtonStyle(i) != m_SavedStyles[size_t(i)]) {
            CRect r;
            GetItemRect(i, &r);
            ::InvalidateRect(m_hWnd, &r, TRUE);
        }
}

// Sends the notice a common control would send and waits for the answer. With no receiver the 0
// stands for default drawing and asks for no further notices.
LRESULT CToolBarEx::CustomDraw(DWORD stage, HDC dc, const RECT& rc, DWORD_PTR item, UINT state)
{
    if (!m_hCustomDraw || !::IsWindow(m_hCustomDraw)) return 0;
    NMCUSTOMDRAW nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    nm.hdr.code = NM_CUSTOMDRAW;
    nm.dwDrawStage = stage;
    nm.hdc = dc;
    nm.rc = rc;
    nm.dwItemSpec = item;
    nm.uItemState = state;
    return ::SendMessageA(m_hCustomDraw, WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
}

void CToolBarEx::DrawSeparator(HDC dc, const CRect& r)
{
    if (r.Width() > 8) return;
    if (IsHorizontal()) {
        // A two-pixel groove in the middle: for 40 to 48 it lies at 43 and 44.
        const int c = (r.left + r.right) / 2;
        frame(dc, RECT{c - 1, r.top, c + 1, r.bottom}, m_clrShadow, m_clrHighlight);
    } else {
        // On a vertical bar the groove lies across the full button width, near the bottom of the
        // separator.
        const DWORD size = DWORD(SendMessage(TB_GETBUTTONSIZE));
        frame(dc, RECT{r.left, r.bottom - 4, r.left + LOWORD(size), r.bottom - 2}, m_clrShadow, m_clrHighlight);
    }
}

namespace {

// A colour as a 32-bit DIB holds it.
uint32_t dibPixel(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

} // namespace

// Keeps one bitmap for all disabled buttons and replaces it only when it is too small. A request
// for 24 by 23 makes 32 by 32. On false the caller falls back to GDI masks.
bool CToolBarEx::disabledScratch(int w, int h)
{
    if (m_disabledDc && m_disabledSize.cx >= w && m_disabledSize.cy >= h) return true;
    freeDisabledScratch();
    const int cx = std::max(w, 32), cy = std::max(h, 32);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    // The negative height makes row 0 the top one, as the pixel loops expect. At 32 bits a row has
    // no padding, so the width is also the stride.
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_disabledBitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_disabledDc = m_disabledBitmap ? ::CreateCompatibleDC(nullptr) : nullptr;
    if (!m_disabledDc || !bits) {
        freeDisabledScratch();
        return false;
    }
    m_disabledOld = ::SelectObject(m_disabledDc, m_disabledBitmap);
    m_disabledBits = static_cast<uint32_t*>(bits);
    m_disabledSize = CSize(cx, cy);
    return true;
}

// The bitmap is taken out of the DC before it is deleted, and m_disabledBits ends with it.
// Clearing the fields makes a second call harmless.
void CToolBarEx::freeDisabledScratch()
{
    if (m_disabledDc) {
        ::SelectObject(m_disabledDc, m_disabledOld);
        ::DeleteDC(m_disabledDc);
    }
    if (m_disabledBitmap) ::DeleteObject(m_disabledBitmap);
    m_disabledDc = nullptr;
    m_disabledBitmap = nullptr;
    m_disabledOld = nullptr;
    m_disabledBits = nullptr;
    m_disabledSize = CSize(0, 0);
}

// Works on what is already on the screen: the button's image and label must have been drawn on a
// face-coloured background, without a frame, since anything that is neither face nor highlight
// gets embossed.
void CToolBarEx::DrawDisabledImage(HDC dc, const CRect& r)
{
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return;
    // On a true-colour surface the embossed copy is worked out on the
    // pixels themselves: read once, written once. The masks and blits below
    // give the same picture at four blits and fresh objects a button.
    if (::GetDeviceCaps(dc, BITSPIXEL) == 32 && disabledScratch(w + 1, h + 1)) {
        // The stride is the scratch bitmap's width, which may be larger than the button's.
        const int stride = m_disabledSize.cx;
        ::BitBlt(m_disabledDc, 0, 0, w + 1, h + 1, dc, r.left, r.top, SRCCOPY);
        const uint32_t face = dibPixel(m_clrFace), light = dibPixel(m_clrHighlight), shadow = dibPixel(m_clrShadow);
        // The image: every pixel that is neither face nor highlight.
        m_imageMask.assign(size_t(w) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The top byte of a 32-bit pixel carries no colour and is masked off before the
                // comparison.
                const uint32_t p = m_disabledBits[size_t(y) * size_t(stride) + size_t(x)] & 0xFFFFFFu;
                m_imageMask[size_t(y) * size_t(w) + size_t(x)] = p != face && p != light;
            }
        // False outside the button, so the shifted lookup needs no edge checks of its own.
        auto image = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < w && y < h && m_imageMask[size_t(y) * size_t(w) + size_t(x)];
        };
        // The shadow copy in place over the highlight copy one pixel down
        // and right (which reaches one pixel past the button), on the face.
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x) {
                uint32_t& p = m_disabledBits[size_t(y) * size_t(stride) + size_t(x)];
                // The order decides overlaps: shadow wins over highlight, highlight over face. A
                // lone image pixel at 5, 5 gives shadow there and highlight at 6, 6. In the extra
                // column and row a pixel with no highlight keeps what was on the screen.
                if (image(x, y))
                    p = shadow;
                else if (image(x - 1, y - 1))
                    p = light;
                else if (x < w && y < h)
                    p = face;
            }
        ::BitBlt(dc, r.left, r.top, w + 1, h + 1, m_disabledDc, 0, 0, SRCCOPY);
        return;
    }
    HDC memory = ::CreateCompatibleDC(dc);
    // One bit a pixel: a colour blit into it turns pixels of the source's background colour white
    // and the rest black, so two blits joined by OR cover face and highlight.
    HBITMAP mono = ::CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old = ::SelectObject(memory, mono);
    ::PatBlt(memory, 0, 0, w, h, WHITENESS);
    // Face and highlight pixels become white, all others (the image) black.
    ::SetBkColor(dc, m_clrFace);
    ::BitBlt(memory, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
    ::SetBkColor(dc, m_clrHighlight);
    ::BitBlt(memory, 0, 0, w, h, dc, r.left, r.top, SRCPAINT);
    fill(dc, r, m_clrFace);
    ::SetBkColor(dc, RGB(0, 0, 0));
    ::SetTextColor(dc, RGB(255, 255, 255));
    // Where the mask is black the brush is laid, elsewhere the face stays.
    constexpr DWORD kThroughMask = 0x00E20746;
    // The highlight copy goes first so that the shadow copy lies over it.
    HBRUSH highlight = ::CreateSolidBrush(m_clrHighlight);
    HGDIOBJ oldBrush = ::SelectObject(dc, highlight);
    ::BitBlt(dc, r.left + 1, r.top + 1, w, h, memory, 0, 0, kThroughMask);
    HBRUSH shadow = ::CreateSolidBrush(m_clrShadow);
    ::SelectObject(dc, shadow);
    ::BitBlt(dc, r.left, r.top, w, h, memory, 0, 0, kThroughMask);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(highlight);
    ::DeleteObject(shadow);
    ::SelectObject(memory, old);
    ::DeleteObject(mono);
    ::DeleteDC(memory);
}

// Both the layout and WM_NCCALCSIZE take the room from here; if they differed, the buttons would
// not fit the client area.
CSize CToolBarEx::NonClientRoom(BOOL bHorz) const
{
    // The client moves right by 4 (down by 6 when vertical). The framework's
    // own calculation keeps no border, so a docked bar with a gripper also
    // makes room for it here: the gripper lies 4 pixels in and is 6 wide.
    const bool grip = m_bGripper && !(m_dwStyle & CBRS_FLOATING);
    const int gripRoom = grip ? kGripperRoom : 0;
    return bHorz ? CSize(4 + gripRoom, 0) : CSize(0, 6 + gripRoom);
}

CSize CToolBarEx::CalcDynamicLayout(int nLength, DWORD dwMode)
{
    // The base's fixed layout asks here too, so the room is added once.
    const BOOL horz = (dwMode & (LM_HORZ | LM_HORZDOCK)) != 0;
    const CSize room = NonClientRoom(horz);
    // The given length includes the room, the base's does not: for a horizontal floating bar, 200
    // becomes 196 and the 4 are added back below. With LM_LENGTHY the length is a height, so the
    // vertical room counts.
    if (nLength > 0) nLength = std::max(0, nLength - int((dwMode & LM_LENGTHY) ? room.cy : room.cx));
    CSize size = CToolBar::CalcDynamicLayout(nLength, dwMode);
    size.cx += room.cx;
    size.cy += room.cy;
    return size;
}

void CToolBarEx::DrawGripper(HDC dc)
{
    if (m_dwStyle & CBRS_FLOATING) return;
    CRect r;
    GetWindowRect(&r);
    // The DC covers the whole window, so the rectangle is moved to start at 0, 0.
    r.OffsetRect(-r.left, -r.top);
    r.DeflateRect(4, 4);
    if (IsHorizontal()) {
        // Two raised bars of 3 pixels side by side make up the 6 pixel gripper.
        frame(dc, RECT{r.left, r.top, r.left + 3, r.bottom}, m_clrHighlight, m_clrShadow);
        frame(dc, RECT{r.left + 3, r.top, r.left + 6, r.bottom}, m_clrHighlight, m_clrShadow);
    } else {
        frame(dc, RECT{r.left, r.top, r.right, r.top + 3}, m_clrHighlight, m_clrShadow);
        frame(dc, RECT{r.left, r.top + 3, r.right, r.top + 6}, m_clrHighlight, m_clrShadow);
    }
}

// Draws the buttons in one pass: custom-draw notice, background, frame, image, label, disabled
// look, flyout mark. Hot is judged from the cursor's position now, not from m_nHot, so HotTrack
// only has to invalidate.
void CToolBarEx::PaintFlat()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (!dc) return;
    const CRect update(ps.rcPaint);
    HIMAGELIST images = GetImageList();
    // EndPaint is needed on this way out too, as BeginPaint has already run.
    if (update.IsRectEmpty() || !images) {
        ::EndPaint(m_hWnd, &ps);
        return;
    }
    ComputeOffsets();
    int iw = 16, ih = 15;
    ::ImageList_GetIconSize(images, &iw, &ih);
    HGDIOBJ oldFont = ::SelectObject(dc, m_Font.m_hObject);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_hWnd, &cursor);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    fill(dc, update, m_clrFace);
    // The answer decides whether a notice is sent for each button and after the whole bar.
    const LRESULT prepaint = CustomDraw(CDDS_PREPAINT, dc, client, 0, 0);
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        if (!SendMessage(TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b)) || (b.fsState & TBSTATE_HIDDEN))
            continue;
        CRect r;
        GetItemRect(i, &r);
        if (b.fsStyle & TBSTYLE_SEP) {
            // A separator that ends a row of a floating bar is left undrawn.
            const bool wrappedFloating = (b.fsState & TBSTATE_WRAP) && (m_dwStyle & CBRS_FLOATING);
            if (r.Width() == 8 && !wrappedFloating) DrawSeparator(dc, r);
            continue;
        }
        RECT meet{};
        if (!::IntersectRect(&meet, &r, &update)) continue;
        const bool pressed = (b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) != 0;
        const bool enabled = SendMessage(TB_ISBUTTONENABLED, WPARAM(b.idCommand)) != 0;
        const bool hot = r.PtInRect(cursor) != FALSE;
        // A pressed button has the lighter background until the pointer is over it.
        const COLORREF background = pressed && !hot ? m_clrLight : m_clrFace;
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, background);
        const int offsetX = (r.Width() - iw) / 2;
        // Moves image, label and flyout mark one pixel right and down while pressed.
        const int p = pressed ? 1 : 0;
        LRESULT itemResult = 0;
        if (prepaint & CDRF_NOTIFYITEMDRAW)
            itemResult = CustomDraw(CDDS_ITEMPREPAINT, dc, r, DWORD_PTR(b.idCommand),
                                    (enabled ? 0u : UINT(CDIS_DISABLED)) | (pressed ? UINT(CDIS_CHECKED) : 0u));
        // A receiver that draws the button itself also takes over its frame, label and flyout
        // mark.
        if (!(itemResult & CDRF_SKIPDEFAULT)) {
            fill(dc, r, background);
            if (pressed) {
                frame(dc, r, m_clrShadow, m_clrHighlight);
                if (!hot) {
                    CRect inner = r;
                    inner.DeflateRect(1, 1);
                    frame(dc, inner, m_clrFace, m_clrFace);
                }
            } else if (hot && enabled) {
                frame(dc, r, m_clrHighlight, m_clrShadow);
            } else if (enabled) {
                frame(dc, r, m_clrFace, m_clrFace);
            }
            const int x = r.left + offsetX + p, y = r.top + m_nOffsetY + p;
            // A pressed disabled button shows its image greyed instead (below).
            if (enabled || !pressed) ::ImageList_Draw(images, b.iBitmap, dc, x, y, ILD_TRANSPARENT);
            CString text;
            if (b.iString >= 0) {
                char label[256] = {};
                if (SendMessage(TB_GETBUTTONTEXTA, WPARAM(b.idCommand), reinterpret_cast<LPARAM>(label)) > 0) {
                    // The label sits below the image: with an offset of 3 and a height of 15 it
                    // starts 19 pixels under the button's top.
                    RECT tr{r.left + 3 + p, r.top + m_nOffsetY + ih + p + 1, r.right - 3 + p, r.bottom - 3 + p};
                    ::SetBkMode(dc, TRANSPARENT);
                    ::DrawTextA(dc, label, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
                }
            }
            if (!enabled && pressed) {
                if (HICON icon = ::ImageList_GetIcon(images, b.iBitmap, ILD_NORMAL)) {
                    ::DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, r.Width(), r.Height(),
                                 DST_ICON | DSS_DISABLED);
                    ::DestroyIcon(icon);
                }
            } else if (!enabled) {
                // Has to follow the image and the label, whose pixels it reads back. No frame was
                // drawn on this path, so none is embossed.
                DrawDisabledImage(dc, r);
            }
            for (const FlyoutSlot& s : m_Slots)
                if (s.nButton == i) {
                    // A small triangle in the lower right corner: with right 100 and bottom 50 its
                    // points are 97, 44 and 97, 47 and 94, 47. It comes after the greying and so
                    // stays black.
                    const POINT mark[3] = {{r.right + p - 3, r.bottom + p - 6},
                                           {r.right + p - 3, r.bottom + p - 3},
                                           {r.right + p - 6, r.bottom + p - 3}};
                    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
                    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
                    ::Polygon(dc, mark, 3);
                    ::SelectObject(dc, oldBrush);
                    ::SelectObject(dc, oldPen);
                }
        }
        if (itemResult & CDRF_NOTIFYPOSTPAINT) CustomDraw(CDDS_ITEMPOSTPAINT, dc, r, DWORD_PTR(b.idCommand), 0);
    }
    ::SelectObject(dc, oldFont);
    if (m_bTempImages) ::ImageList_Destroy(images);
    if (prepaint & CDRF_NOTIFYPOSTPAINT) CustomDraw(CDDS_POSTPAINT, dc, client, 0, 0);
    ::EndPaint(m_hWnd, &ps);
}

// Finds the enabled button under the pointer and invalidates it and the one left. The loop goes on
// after a hit because a held flyout button the pointer has left may come later.
void CToolBarEx::HotTrack(CPoint point)
{
    const int previous = m_nHot;
    m_nHot = -1;
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        if (!SendMessage(TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b)) || (b.fsStyle & TBSTYLE_SEP) ||
            !(b.fsState & TBSTATE_ENABLED))
            continue;
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(point)) {
            if (i != previous) ::InvalidateRect(m_hWnd, &r, FALSE);
            m_nHot = i;
            continue;
        }
        if (i == previous) ::InvalidateRect(m_hWnd, &r, FALSE);
        for (int k = 0; k < 3; ++k) {
            FlyoutSlot& s = m_Slots[k];
            if (s.nPressed == i && s.nButton == i) {
                // Dragged off a held flyout button: open at once.
                if (s.nTimer) KillTimer(s.nTimer);
                s.nTimer = 0;
                ShowFlyout(k, i);
                // Cleared so that further moves do not open the strip again.
                s.nPressed = -1;
            }
        }
    }
    // Starting over at each move puts the check for a pointer that has left the bar 250 ms after
    // the last one.
    if (m_nHoverTimer) KillTimer(m_nHoverTimer);
    m_nHoverTimer = UINT(SetTimer(kBarHoverTimer, kBarHoverMs, nullptr));
}

void CToolBarEx::OnHoldTimer(int slot)
{
    FlyoutSlot& s = m_Slots[slot];
    // The button was released, or the strip already opened, before this message was handled.
    if (s.nPressed < 0) return;
    if (s.nTimer) KillTimer(s.nTimer);
    s.nTimer = 0;
    const int button = s.nPressed;
    // Reset before the messages below, so none of them finds the button still held.
    s.nPressed = -1;
    // The held press opens the strip; the button lets go without a command.
    TBBUTTON b{};
    if (SendMessage(TB_GETBUTTON, WPARAM(button), reinterpret_cast<LPARAM>(&b)))
        SendMessage(TB_SETSTATE, WPARAM(b.idCommand), MAKELPARAM(b.fsState & ~TBSTATE_PRESSED, 0));
    // Makes the control end its own tracking of the press and its capture.
    SendMessage(WM_CANCELMODE);
    ShowFlyout(slot, button);
}

BOOL CToolBarEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_CREATE: {
        // The base creates first; its -1 means failure and goes back unchanged.
        if (CToolBar::OnWndMsg(message, wParam, lParam, pResult) && *pResult == -1) return TRUE;
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        m_hCustomDraw = cs ? cs->hwndParent : nullptr;
        ComputeOffsets();
        *pResult = 0;
        return TRUE;
    }
    case WM_PAINT: {
        // Without an image list PaintFlat would draw nothing, so the control paints itself.
        if (!m_bFlat || !SendMessage(TB_GETIMAGELIST)) break;
        PaintFlat();
        *pResult = 0;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        *pResult = Default();
        // Only with wParam set does lParam point to NCCALCSIZE_PARAMS. The default result is then
        // narrowed at left and top by the room for border and gripper.
        if (!wParam || !lParam) return TRUE;
        const CSize room = NonClientRoom(IsHorizontal());
        RECT& c = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        c.left += room.cx;
        c.top += room.cy;
        return TRUE;
    }
    case WM_NCPAINT: {
        if (!m_bFlat) break;
        EraseNonClient();
        if (m_bGripper) {
            HDC dc = ::GetWindowDC(m_hWnd);
            if (dc) {
                DrawGripper(dc);
                ::ReleaseDC(m_hWnd, dc);
            }
        }
        *pResult = 0;
        return TRUE;
    }
    case WM_SYSCOLORCHANGE:
        *pResult = Default();
        ReadColors();
        return TRUE;
    case WM_MOUSEMOVE:
        if (m_bFlat) HotTrack(point);
        break;
    // Any open strip closes, and an enabled flyout button under the pointer starts its hold timer.
    // The message still goes to the base, so a short click works as on any button.
    case WM_LBUTTONDOWN: {
        HideFlyouts();
        for (int k = 0; k < 3; ++k) {
            FlyoutSlot& s = m_Slots[k];
            if (s.nButton < 0 || !m_pFlyouts[k]) continue;
            CRect r;
            GetItemRect(s.nButton, &r);
            TBBUTTON b{};
            SendMessage(TB_GETBUTTON, WPARAM(s.nButton), reinterpret_cast<LPARAM>(&b));
            if (r.PtInRect(point) && (b.fsState & TBSTATE_ENABLED)) {
                s.nTimer = UINT(SetTimer(2 + k, kFlyoutHoldMs, nullptr));
                s.nPressed = s.nButton;
            }
        }
        break;
    }
    case WM_LBUTTONUP: {
        // Disarms every slot, so a release before 400 ms leaves a normal click.
        for (int k = 0; k < 3; ++k) {
            FlyoutSlot& s = m_Slots[k];
            s.nPressed = -1;
            if (s.nTimer) KillTimer(s.nTimer);
            s.nTimer = 0;
        }
        // A release over an open strip is the strip's choice (the press that
        // opened it kept the pointer on the toolbar).
        if (m_nOpenFlyout >= 1 && m_nOpenFlyout <= 3) {
            CFlyoutWnd* flyout = m_pFlyouts[m_nOpenFlyout - 1];
            if (flyout && flyout->m_hWnd && flyout->IsWindowVisible()) {
                CPoint screen = point;
                ::ClientToScreen(m_hWnd, &screen);
                CRect popup;
                flyout->GetWindowRect(&popup);
                // The strip gets the release in its own coordinates, and the toolbar control never
                // sees it, so it cannot act on it as well.
                if (popup.PtInRect(screen)) {
                    ::ScreenToClient(flyout->m_hWnd, &screen);
                    flyout->SendMessage(WM_LBUTTONUP, wParam, MAKELPARAM(screen.x, screen.y));
                    *pResult = 0;
                    return TRUE;
                }
            }
        }
        break;
    }
    case WM_TIMER:
        if (wParam == kBarHoverTimer) {
            if (m_nHot >= 0) {
                CPoint cursor;
                ::GetCursorPos(&cursor);
                CRect bar;
                GetWindowRect(&bar);
                // While the pointer is over the bar the timer keeps running; once it has left, the
                // hot button is repainted and the timer ends.
                if (!bar.PtInRect(cursor)) {
                    CRect r;
                    GetItemRect(m_nHot, &r);
                    ::InvalidateRect(m_hWnd, &r, FALSE);
                    m_nHot = -1;
                    KillTimer(kBarHoverTimer);
                    m_nHoverTimer = 0;
                }
            }
            *pResult = 0;
            return TRUE;
        }
        if (wParam >= 2 && wParam <= 4) {
            OnHoldTimer(int(wParam) - 2);
            *pResult = 0;
            return TRUE;
        }
        break;
    case TB_SETBUTTONSIZE:
    case TB_SETBITMAPSIZE:
        *pResult = Default();
        // A new button or bitmap size moves the centred image, so the offsets follow once the
        // control has accepted it.
        if (*pResult) ComputeOffsets();
        return TRUE;
    default: break;
    }
    return CToolBar::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the main frame's toolbar -----------------------------------------------

void CMainToolBar::SetFixedSize(int cx, int cy)
{
    // Takes effect at the next layout: from then on both layout functions return this size,
    // whatever the length or direction asked for.
    m_FixedSize = CSize(cx, cy);
    m_bFixedSize = TRUE;
}

CSize CMainToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    return m_bFixedSize ? m_FixedSize : CToolBarEx::CalcFixedLayout(bStretch, bHorz);
}

CSize CMainToolBar::CalcDynamicLayout(int nLength, DWORD dwMode)
{
    return m_bFixedSize ? m_FixedSize : CToolBarEx::CalcDynamicLayout(nLength, dwMode);
}

BOOL CMainToolBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only a right press is taken over, and it is not passed on to the toolbar.
    if (message != WM_RBUTTONDOWN) return CToolBarEx::OnWndMsg(message, wParam, lParam, pResult);
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ClientToScreen(m_hWnd, &at);
    CMenu menu;
    if (menu.LoadMenu(kToolbarsMenu)) {
        // The main window, or else the parent frame, owns the menu and so receives the chosen
        // command.
        CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : GetParentFrame();
        if (HMENU popup = menu.GetSubMenu(0))
            ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, owner ? owner->m_hWnd : nullptr, nullptr);
        // TrackPopupMenu returns only when the menu is closed, so it can be destroyed here.
        menu.DestroyMenu();
    }
    *pResult = 0;
    return TRUE;
}
