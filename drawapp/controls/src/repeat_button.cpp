// The repeating bitmap button and the bar's combo box.
#include "controls/repeat_button.h"

#include "kmf/render/bitmap_helpers.h"
#include "mfc/app.h"

namespace {

// The button has one timer, and OnTimer checks its number so that other timers on the same window
// do not cause steps.
constexpr UINT_PTR kStepTimer = 1;
constexpr UINT kStepMs = 40;
// Ticks that only count before the steps start.
constexpr int kStepDelay = 7;

// The brush is made and deleted within the call, so repeated painting leaves no GDI objects
// behind.
void fillSolid(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

// The topLeft strips stop one pixel early, so the top right and bottom left corner pixels belong
// to the bottomRight colour. Swapping the two colours turns a raised edge into a sunken one, which
// DrawItem uses for the pushed state.
void draw3dRect(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    fillSolid(dc, RECT{r.left, r.top, r.left + cx - 1, r.top + 1}, topLeft);
    fillSolid(dc, RECT{r.left, r.top, r.left + 1, r.top + cy - 1}, topLeft);
    fillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    fillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

} // namespace

BEGIN_MESSAGE_MAP(CRepeatBitmapButton, CBitmapButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_MESSAGE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
ON_WM_TIMER()
END_MESSAGE_MAP()

CRepeatBitmapButton::~CRepeatBitmapButton()
{
    if (m_ToolTip.m_hWnd && ::IsWindow(m_ToolTip.m_hWnd)) m_ToolTip.DestroyWindow();
}

BOOL CRepeatBitmapButton::LoadBitmaps(UINT nID, COLORREF mask)
{
    // Only remembered here; DrawItem replaces this colour at each painting.
    m_MaskColor = mask;
    return CBitmapButton::LoadBitmaps(MAKEINTRESOURCEA(nID));
}

// Sent, not posted, so the parent has finished the step before the button goes on. wParam carries
// the control's ID, lParam is 1 for a large step and 0 for a small one.
void CRepeatBitmapButton::Step(LPARAM large)
{
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_REPEATBUTTON_STEP, GetDlgCtrlID(), large);
}

// The first step happens at once, and the timer supplies the later ones. With Shift the press
// gives a single large step and starts no timer.
void CRepeatBitmapButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    const BOOL shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0 || (nFlags & MK_SHIFT) != 0;
    Step(shift ? 1 : 0);
    // Each press has to wait out the delay again: 7 ticks of 40 ms only count, and the eighth,
    // after about 320 ms, makes the first repeated step.
    m_nRepeat = 0;
    // Inside from the press itself: a second press without a move repeats too.
    CRect client;
    GetClientRect(&client);
    m_bInside = client.PtInRect(point);
    if (!shift) m_nTimer = SetTimer(kStepTimer, kStepMs, nullptr);
    Default();
}

void CRepeatBitmapButton::OnLButtonUp(UINT, CPoint)
{
    m_bInside = FALSE;
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    Default();
}

// Windows reports the second press of a fast pair as a double click. Passing it on as an ordinary
// press makes every click of a quick series count as a step.
void CRepeatBitmapButton::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
    Default();
}

// Keeps m_bInside current while the button is held. Leaving the button pauses the steps but keeps
// the timer running, so they resume when the cursor returns.
void CRepeatBitmapButton::OnMouseMove(UINT, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    m_bInside = client.PtInRect(point);
    Default();
}

void CRepeatBitmapButton::OnRButtonDown(UINT, CPoint)
{
    Step(1);
    Default();
}

void CRepeatBitmapButton::OnRButtonUp(UINT, CPoint)
{
    Default();
}

LRESULT CRepeatBitmapButton::OnRButtonDblClk(WPARAM wParam, LPARAM lParam)
{
    SendMessage(WM_RBUTTONDOWN, wParam, lParam);
    return Default();
}

void CRepeatBitmapButton::OnTimer(UINT_PTR nIDEvent)
{
    // Ticks outside the button neither step nor count towards the delay.
    if (nIDEvent == kStepTimer && m_bInside) {
        if (m_nRepeat < kStepDelay)
            ++m_nRepeat;
        else
            Step(0);
    }
    Default();
}

void CRepeatBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    // The tooltip is made at the first painting, when the window and its caption exist. The flag
    // is cleared even if creation fails, so this is tried once.
    if (m_bTipPending) {
        if (m_ToolTip.Create(this, TTS_ALWAYSTIP)) {
            CString text;
            GetWindowText(text);
            CRect client;
            GetClientRect(&client);
            m_ToolTip.AddTool(this, text, &client, 0);
            m_ToolTip.SetDelayTime(TTDT_AUTOMATIC, 300);
        }
        m_bTipPending = FALSE;
    }
    HDC dc = lpDIS->hDC;
    const RECT item = lpDIS->rcItem;
    const BOOL pushed = (lpDIS->itemState & ODS_SELECTED) != 0;
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    draw3dRect(dc, item, pushed ? dark : light, pushed ? light : dark);
    RECT inner{item.left + 2, item.top + 2, item.right - 4, item.bottom - 4};
    fillSolid(dc, inner, ::GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    if (pushed) ::OffsetRect(&inner, 1, 1);
    HBITMAP normal = static_cast<HBITMAP>(m_bitmap.m_hObject);
    // Recolouring works on a copy, so m_bitmap keeps its mask colour and each painting can use the
    // current system face colour. Without a bitmap only the frame and face appear.
    if (HBITMAP copy = normal ? CopyBitmap(normal) : nullptr) {
        ChangeBitmapColor(copy, m_MaskColor, ::GetSysColor(COLOR_BTNFACE), nullptr);
        HBITMAP shown = copy;
        HBITMAP grey = nullptr;
        if ((lpDIS->itemState & ODS_DISABLED) && (grey = CreateDisabledBitmap(copy)) != nullptr) shown = grey;
        BITMAP bm{};
        ::GetObjectA(shown, sizeof bm, &bm);
        const int x = (inner.right - bm.bmWidth) / 2 + inner.left;
        const int y = (inner.bottom - bm.bmHeight) / 2 + inner.top;
        HDC memory = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(memory, shown);
        ::BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
        // Both bitmaps are owned here, and they can be deleted because the memory DC has already
        // let go of the shown one.
        if (grey) ::DeleteObject(grey);
        ::DeleteObject(copy);
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
}

BOOL CRepeatBitmapButton::PreTranslateMessage(MSG* pMsg)
{
    if (CBitmapButton::PreTranslateMessage(pMsg)) return TRUE;
    // The range runs from WM_MOUSEMOVE to WM_MBUTTONDBLCLK. The tooltip learns of the mouse only
    // through these relayed messages, and FALSE below still lets the button receive them.
    if (pMsg->message >= 0x200 && pMsg->message <= 0x209 && m_ToolTip.m_hWnd) {
        m_ToolTip.RelayEvent(pMsg);
        m_ToolTip.Activate(TRUE);
    }
    return FALSE;
}

// ---- the bar's combo box ---------------------------------------------------

BEGIN_MESSAGE_MAP(CBarComboBox, CComboBox)
ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelChange)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CBarComboBox::OnSelChange()
{
    // Kept from the parent, which works with the end of a choice instead.
}

void CBarComboBox::OnSetFocus(HWND hOldWnd)
{
    Default();
    // Remembers the window that had the focus before the combo box; null if there was none.
    m_pPrevFocus = hOldWnd ? CWnd::FromHandle(hOldWnd) : nullptr;
}

void CBarComboBox::OnKillFocus(HWND)
{
    Default();
}
