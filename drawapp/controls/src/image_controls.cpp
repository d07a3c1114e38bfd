// The flat bitmap button, the image combo, the image static and the
// reference-point picker.
#include "controls/image_controls.h"

#include "kmf/render/bitmap_helpers.h"
#include "mfc/app.h"
#include "control_helpers.h"

namespace {

void fillSolid(HDC dc, int x, int y, int cx, int cy, COLORREF color)
{
    HBRUSH brush = ::CreateSolidBrush(color);
    const RECT r{x, y, x + cx, y + cy};
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

// The framework's 3-D rectangle: the top and left edges in one colour, the
// bottom and right in the other.
void draw3dRect(HDC dc, int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    fillSolid(dc, x, y, cx - 1, 1, topLeft);
    fillSolid(dc, x, y, 1, cy - 1, topLeft);
    fillSolid(dc, x + cx - 1, y, 1, cy, bottomRight);
    fillSolid(dc, x, y + cy - 1, cx, 1, bottomRight);
}

void blit(HDC dc, int x, int y, int cx, int cy, HBITMAP bitmap, DWORD rop)
{
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(dc, x, y, cx, cy, memory, 0, 0, rop);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

} // namespace

// ---- the bitmap button ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBitmapButtonEx, CBitmapButton)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CBitmapButtonEx::~CBitmapButtonEx()
{
    // The tip goes with the button (a wrapper only lets go of its window).
    if (m_ToolTip.m_hWnd && ::IsWindow(m_ToolTip.m_hWnd)) m_ToolTip.DestroyWindow();
}

BOOL CBitmapButtonEx::LoadBitmaps(UINT nID, COLORREF mask)
{
    m_MaskColor = mask;
    return CBitmapButton::LoadBitmaps(MAKEINTRESOURCEA(nID));
}

void CBitmapButtonEx::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The button control takes the second press of a double click as a
    // press of its own, so a double click counts as two presses.
    CBitmapButton::OnLButtonDblClk(nFlags, point);
}

void CBitmapButtonEx::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (m_bFirstPaint) {
        if (m_ToolTip.Create(this, TTS_ALWAYSTIP)) {
            CString text;
            GetWindowText(text);
            m_ToolTip.AddTool(this, text);
            m_ToolTip.SetDelayTime(TTDT_AUTOMATIC, 300);
        }
        m_bFirstPaint = FALSE;
    }
    HDC dc = lpDIS->hDC;
    const int w = lpDIS->rcItem.right - lpDIS->rcItem.left, h = lpDIS->rcItem.bottom - lpDIS->rcItem.top;
    const BOOL selected = (lpDIS->itemState & ODS_SELECTED) != 0;
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    draw3dRect(dc, 0, 0, w, h, selected ? dark : light, selected ? light : dark);
    fillSolid(dc, 2, 2, w - 4, h - 4, ::GetSysColor(COLOR_BTNFACE));
    HBITMAP normal = static_cast<HBITMAP>(m_bitmap.m_hObject);
    if (!normal) return;
    HBITMAP copy = CopyBitmap(normal);
    if (!copy) return;
    ChangeBitmapColor(copy, m_MaskColor, ::GetSysColor(COLOR_BTNFACE), nullptr);
    BITMAP bm{};
    ::GetObjectA(copy, sizeof bm, &bm);
    const int x = (w - 4 - bm.bmWidth) / 2 + 2 + (selected ? 1 : 0);
    const int y = (h - 4 - bm.bmHeight) / 2 + 2 + (selected ? 1 : 0);
    if (lpDIS->itemState & ODS_DISABLED) {
        if (HBITMAP grey = CreateDisabledBitmap(copy)) {
            blit(dc, x, y, bm.bmWidth, bm.bmHeight, grey, SRCCOPY);
            ::DeleteObject(grey);
        }
    } else {
        blit(dc, x, y, bm.bmWidth, bm.bmHeight, copy, SRCCOPY);
    }
    ::DeleteObject(copy);
}

BOOL CBitmapButtonEx::PreTranslateMessage(MSG* pMsg)
{
    if (CBitmapButton::PreTranslateMessage(pMsg)) return TRUE;
    if (!m_bFirstPaint && pMsg->message >= 0x200 && pMsg->message <= 0x209 && m_ToolTip.m_hWnd) {
        m_ToolTip.RelayEvent(pMsg);
        m_ToolTip.Activate(TRUE);
    }
    return FALSE;
}

// ---- the image combo ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImageCombo, CComboBox)
ON_WM_CREATE()
END_MESSAGE_MAP()

CImageCombo::CImageCombo(UINT bitmapId, int imageWidth, COLORREF mask)
{
    kdrawctl::LoadImageStrip(m_Images, bitmapId, imageWidth, mask);
}

int CImageCombo::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CComboBox::OnCreate(lpcs) == -1) return -1;
    const int count = m_Images.m_hImageList ? m_Images.GetImageCount() : 0;
    for (int i = 0; i < count; ++i) AddString("");
    SetCurSel(0);
    return 0;
}

BOOL CImageCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    default: return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CImageCombo::MeasureItem(LPMEASUREITEMSTRUCT lpMIS)
{
    int cx = 0, cy = 0;
    if (m_Images.m_hImageList) ::ImageList_GetIconSize(m_Images, &cx, &cy);
    lpMIS->itemHeight = UINT(cy + 1);
}

void CImageCombo::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (lpDIS->itemID == UINT(-1)) return;
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    const BOOL disabled = (lpDIS->itemState & ODS_DISABLED) != 0;
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW));
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(brush);
    if (lpDIS->itemState & ODS_SELECTED) ::DrawFocusRect(dc, &r);
    if (disabled || !m_Images.m_hImageList) return;
    int cx = 0, cy = 0;
    ::ImageList_GetIconSize(m_Images, &cx, &cy);
    m_Images.Draw(dc, int(lpDIS->itemID), CPoint((r.right + 1 - r.left) / 2 + r.left - cx / 2, r.top), ILD_NORMAL);
}

// ---- the image static -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImageStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CImageStatic::CreateImageList(UINT bitmapId, int imageWidth, COLORREF mask)
{
    m_Images.DeleteImageList();
    return kdrawctl::LoadImageStrip(m_Images, bitmapId, imageWidth, mask);
}

void CImageStatic::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_Images.m_hImageList) m_Images.Draw(dc, 0, CPoint(0, 0), ILD_NORMAL);
    ::EndPaint(m_hWnd, &ps);
}

// ---- the reference-point picker ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRefPointButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CRefPointButton::SetGeometry(const RECT& item)
{
    m_L = item.left + 1;
    m_R = item.right - 2;
    m_T = item.top + 1;
    m_B = item.bottom - 2;
    m_cx = (item.left + item.right - 1) / 2;
    m_cy = (item.top + item.bottom - 1) / 2;
}

POINT CRefPointButton::center(int point) const
{
    const int xs[3] = {m_L + 6, m_cx, m_R - 6}, ys[3] = {m_T + 6, m_cy, m_B - 6};
    return POINT{xs[point % 3], ys[point / 3]};
}

BOOL CRefPointButton::IsAvailable(int point) const
{
    if (point < 0 || point > 8) return FALSE;
    switch (m_nMode) {
    case REFPOINT_ALL: return TRUE;
    case REFPOINT_EDGES: return point == 1 || point == 3 || point == 5 || point == 7;
    default: return FALSE;
    }
}

int CRefPointButton::HitTest(int x, int y) const
{
    int column = -1, row = -1;
    if (m_L + 1 < x && x < m_L + 11)
        column = 0;
    else if (m_cx - 5 < x && x < m_cx + 5)
        column = 1;
    else if (m_R - 11 < x && x < m_R - 1)
        column = 2;
    if (m_T + 1 < y && y < m_T + 11)
        row = 0;
    else if (m_cy - 5 < y && y < m_cy + 5)
        row = 1;
    else if (m_B - 11 < y && y < m_B - 1)
        row = 2;
    return column < 0 || row < 0 ? -1 : row * 3 + column;
}

void CRefPointButton::drawMarker(HDC dc, int point, BOOL erase)
{
    if (point < 0 || point > 8) return;
    const POINT c = center(point);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(erase ? WHITE_BRUSH : BLACK_BRUSH));
    if (erase)
        ::Rectangle(dc, c.x - 4, c.y - 4, c.x + 5, c.y + 5);
    else
        ::Rectangle(dc, c.x - 3, c.y - 3, c.x + 4, c.y + 4);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
}

void CRefPointButton::SetPoint(int point)
{
    HDC dc = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
    if (dc) drawMarker(dc, m_nPoint, TRUE);
    m_nPoint = point;
    if (dc) {
        drawMarker(dc, m_nPoint, FALSE);
        ::ReleaseDC(m_hWnd, dc);
    }
}

BOOL CRefPointButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CRefPointButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (!(lpDIS->itemAction & ODA_DRAWENTIRE)) return;
    HDC dc = lpDIS->hDC;
    SetGeometry(lpDIS->rcItem);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, m_L + 5, m_T + 5, m_R - 5, m_B - 5);
    if (m_nMode >= REFPOINT_ALL && m_nMode <= REFPOINT_EDGES) {
        HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
        HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
        for (int p = 0; p < 9; ++p) {
            const POINT c = center(p);
            const BOOL available = IsAvailable(p);
            ::SelectObject(dc, available ? ::GetStockObject(BLACK_PEN) : shadow);
            ::SelectObject(dc, available ? ::GetStockObject(WHITE_BRUSH) : face);
            ::Rectangle(dc, c.x - 5, c.y - 5, c.x + 5, c.y + 5);
        }
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(shadow);
        ::DeleteObject(face);
        drawMarker(dc, m_nPoint, FALSE);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}

void CRefPointButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    const int hit = HitTest(point.x, point.y);
    if (hit >= 0 && IsAvailable(hit) && hit != m_nPoint) {
        if (HDC dc = ::GetDC(m_hWnd)) {
            drawMarker(dc, m_nPoint, TRUE);
            drawMarker(dc, hit, FALSE);
            ::ReleaseDC(m_hWnd, dc);
        }
        m_nPoint = hit;
    }
    CButton::OnLButtonDown(nFlags, point);
}

void CRefPointButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    CButton::OnLButtonUp(nFlags, point);
}

void CRefPointButton::OnKillFocus(HWND) {}
