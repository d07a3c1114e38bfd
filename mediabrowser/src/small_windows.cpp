// The browser's small windows (see small_windows.h).
#include "small_windows.h"

#include "mfc/app.h"
#include "mfc/doc.h"
#include "kbl32c.h"

namespace kme {

// ---- the template's view --------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CKViewerView, CView)

void CKViewerView::OnDraw(HDC) {}

// OnDraw paints nothing, so erasing is the view's entire drawing. Returning TRUE with a result of
// 1 tells Windows that the background is done; pResult may be null.
BOOL CKViewerView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The empty panes show the window colour.
    if (message == WM_ERASEBKGND) {
        CRect r;
        GetClientRect(&r);
        FillSolid(reinterpret_cast<HDC>(wParam), r, ::GetSysColor(COLOR_WINDOW));
        if (pResult) *pResult = 1;
        return TRUE;
    }
    return CView::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- drawing helpers ------------------------------------------------------------------------------------

void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    // An opaque text call with no characters fills the rectangle with the background colour, which
    // needs no brush. The old colour is put back, so the caller's DC is left as it was.
    const COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

// Draws four one-pixel strips inside the rectangle. Right and bottom come last and own the corners
// they share: for a 10 by 6 frame at 0,0 the top covers x 0 to 8, the left y 0 to 4, the right
// column 9 in full and the bottom row 5 in full.
void Draw3dFrame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    FillSolid(dc, RECT{r.left, r.top, r.left + w - 1, r.top + 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.top + h - 1}, topLeft);
    FillSolid(dc, RECT{r.left + w - 1, r.top, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.left, r.top + h - 1, r.right, r.bottom}, bottomRight);
}

// Gives the disabled look: the icon's silhouette one pixel right and down in the highlight colour,
// then in place in the shadow colour over it.
void DrawEmbossedIcon(HDC dc, int x, int y, HICON icon)
{
    if (!icon) return;
    ICONINFO info{};
    // GetIconInfo hands out bitmaps that belong to the caller; both are deleted at the end.
    if (!::GetIconInfo(icon, &info)) return;
    BITMAP bm{};
    ::GetObjectA(info.hbmMask, sizeof bm, &bm);
    // An icon without a colour bitmap stacks its two masks in one bitmap of double height, so a
    // mask of 32 by 64 means an icon 32 high.
    const int w = bm.bmWidth, h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    // The icon's shape as a monochrome mask: drawn in highlight, then shadow.
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP mono = ::CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old = ::SelectObject(mem, mono);
    const RECT all{0, 0, w, h};
    FillSolid(mem, all, RGB(255, 255, 255));
    ::DrawIconEx(mem, 0, 0, icon, w, h, 0, nullptr, DI_MASK);
    for (int pass = 0; pass < 2; ++pass) {
        HBRUSH brush = ::CreateSolidBrush(::GetSysColor(pass == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        // When one-bit pixels are copied to a colour DC, 0 takes the text colour and 1 the
        // background colour. Black and white therefore carry the mask unchanged into the raster
        // operation.
        const COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
        const COLORREF oldBack = ::SetBkColor(dc, RGB(255, 255, 255));
        // Where the mask is black (the icon), the brush; elsewhere the screen.
        ::BitBlt(dc, x + (pass == 0 ? 1 : 0), y + (pass == 0 ? 1 : 0), w, h, mem, 0, 0, 0x00B8074A);
        ::SetTextColor(dc, oldText);
        ::SetBkColor(dc, oldBack);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(brush);
    }
    ::SelectObject(mem, old);
    ::DeleteObject(mono);
    ::DeleteDC(mem);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
}

// ---- the split icon button --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CKDropDownButton, CButton)

namespace {
constexpr UINT_PTR kHoverTimer = 0x4444;
}

// LoadIcon returns shared icons, so the destructor does not destroy them. The filler may be empty;
// OpenMenu tests it.
CKDropDownButton::CKDropDownButton(UINT icon, UINT menuIcon, UINT menuResource, MenuFiller filler)
    : m_menuResource(menuResource), m_filler(std::move(filler))
{
    HINSTANCE res = AfxGetResourceHandle();
    m_icon = ::LoadIconA(res, MAKEINTRESOURCEA(icon));
    m_menuIcon = ::LoadIconA(res, MAKEINTRESOURCEA(menuIcon));
}

CKDropDownButton::~CKDropDownButton()
{
    if (m_hWnd) DestroyWindow();
}

// The button draws its pictures only; its text, the command's short name
// (after the line break of the command's string), names it to assistive
// technology.
BOOL CKDropDownButton::CreateButton(CWnd* parent, UINT id, const RECT& rect)
{
    CString prompt;
    prompt.LoadString(id);
    // "Print the files\nPrint" gives "Print"; a string without a line break is used whole. The
    // button is created without WS_VISIBLE, so its creator has to show it.
    const int nl = prompt.Find('\n');
    const CString name = nl >= 0 ? prompt.Mid(nl + 1) : prompt;
    return Create(name, WS_CHILD | BS_OWNERDRAW, rect, parent, id);
}

// The x at which the menu part begins: the icon's width plus 7, so 23 for a 16-pixel icon. 16 is
// also assumed when there is no icon or it has no colour bitmap.
int CKDropDownButton::menuLeft() const
{
    SIZE icon{16, 16};
    ICONINFO info{};
    if (m_icon && ::GetIconInfo(m_icon, &info)) {
        BITMAP bm{};
        if (info.hbmColor && ::GetObjectA(info.hbmColor, sizeof bm, &bm)) icon = SIZE{bm.bmWidth, bm.bmHeight};
        if (info.hbmColor) ::DeleteObject(info.hbmColor);
        if (info.hbmMask) ::DeleteObject(info.hbmMask);
    }
    return icon.cx + 7;
}

// Returns 0 outside, 1 on the icon and 2 on the menu arrow. m_hover and m_pressed use the same
// numbers. With a 16-pixel icon x 22 is part 1 and x 23 is part 2.
int CKDropDownButton::PartAt(POINT p) const
{
    CRect r;
    GetClientRect(&r);
    if (!r.PtInRect(p)) return 0;
    return p.x >= menuLeft() ? 2 : 1;
}

void CKDropDownButton::draw(const DRAWITEMSTRUCT& d)
{
    const RECT& r = d.rcItem;
    FillSolid(d.hDC, r, ::GetSysColor(COLOR_BTNFACE));
    const bool disabled = (d.itemState & ODS_DISABLED) != 0;
    const int split = menuLeft();
    const RECT parts[2] = {{r.left, r.top, split, r.bottom}, {split, r.top, r.right, r.bottom}};
    for (int i = 0; i < 2; ++i) {
        // A frame appears on the part under the mouse alone; swapping the two colours makes it
        // look pressed in.
        if (disabled || m_hover != i + 1) continue;
        const bool pressed = m_pressed == i + 1;
        Draw3dFrame(d.hDC, parts[i], ::GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
                    ::GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    }
    // Centres a picture 16 pixels high: a button of 24 puts it at y 4.
    const int y = (r.bottom - r.top - 16) / 2;
    if (disabled) {
        DrawEmbossedIcon(d.hDC, 3, y, m_icon);
        DrawEmbossedIcon(d.hDC, split, y, m_menuIcon);
        return;
    }
    ::DrawIconEx(d.hDC, 3, y, m_icon, 0, 0, 0, nullptr, DI_NORMAL);
    ::DrawIconEx(d.hDC, split, y, m_menuIcon, 0, 0, 0, nullptr, DI_NORMAL);
}

void CKDropDownButton::OpenMenu()
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_menuResource));
    if (!menu) return;
    // The popup belongs to the loaded menu, so destroying that menu frees both.
    HMENU popup = ::GetSubMenu(menu, 0);
    // The filler runs before the items are counted, so it can fill a popup that is empty in the
    // resource, and a popup left empty is not shown.
    if (m_filler) m_filler(popup);
    CRect r;
    GetWindowRect(&r);
    CWnd* owner = GetParentFrame();
    if (!owner) owner = AfxGetMainWnd();
    if (popup && ::GetMenuItemCount(popup) > 0 && owner)
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom, 0, owner->m_hWnd, nullptr);
    ::DestroyMenu(menu);
    // The menu takes the mouse messages while it is open. The timer is set again to find out
    // whether the cursor has meanwhile left the button.
    SetTimer(kHoverTimer, 50);
}

// The parent passes an owner-drawn control's WM_DRAWITEM back to it, which is how draw gets
// called.
BOOL CKDropDownButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        draw(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CKDropDownButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_MOUSEMOVE: {
        // The coordinates are signed: the cast through short keeps a position left of or above the
        // window negative.
        const int part = PartAt(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        if (part != m_hover) {
            m_hover = part;
            Invalidate();
        }
        SetTimer(kHoverTimer, 50);
        break;
    }
    case WM_TIMER:
        // The cursor is polled every 50 ms and the timer ends itself once it is outside. Both
        // points are in screen coordinates, unlike those of the mouse messages.
        if (wParam == kHoverTimer) {
            POINT p{};
            ::GetCursorPos(&p);
            CRect r;
            GetWindowRect(&r);
            if (!r.PtInRect(p)) {
                KillTimer(kHoverTimer);
                m_hover = m_pressed = 0;
                Invalidate();
            }
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        m_pressed = PartAt(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        Invalidate();
        // The menu part opens on the press, and OpenMenu returns when the menu has closed. The
        // base class does not see this press, so no button click comes of it; a press on the icon
        // part goes on to the base class.
        if (m_pressed == 2) {
            OpenMenu();
            m_pressed = 0;
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONUP:
        m_pressed = 0;
        Invalidate();
        break;
    case WM_DESTROY: KillTimer(kHoverTimer); break;
    default: break;
    }
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the picture window --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPictureWnd, CWnd)

CPictureWnd::~CPictureWnd()
{
    // The window owns its image handle and releases it here.
    if (m_image) KBLDeleteImage(m_image);
    if (m_hWnd) DestroyWindow();
}

BOOL CPictureWnd::CreatePicture(CWnd* parent, const RECT& rect, UINT id)
{
    return CreateEx(0, AfxWndClassName(), nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// Takes over the handle and deletes the previous one, so the handle already held must not be
// passed again. Zero leaves the window with the plain button colour.
void CPictureWnd::SetImage(short image)
{
    if (m_image) KBLDeleteImage(m_image);
    m_image = image;
    if (m_hWnd) Invalidate();
}

BOOL CPictureWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    // BeginPaint and EndPaint run with or without an image; otherwise the area would stay invalid
    // and WM_PAINT would keep coming.
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        CRect r;
        GetClientRect(&r);
        if (m_image)
            KBLStretchBlt(dc, r, m_image, r, KBL_BLT_SMOOTH, m_andMode ? SRCAND : SRCCOPY, 0);
        else
            FillSolid(dc, r, ::GetSysColor(COLOR_BTNFACE));
        ::EndPaint(m_hWnd, &ps);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // The close is posted, so this window is not destroyed inside its own handler, and the
        // message still reaches the base class below.
        if (m_closeOnClick)
            if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
        break;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace kme
