// Control, menu and drawing-object wrappers.
#include "internal.h"
#include "mfc/controls.h"
#include "mfc/gdiobj.h"
#include "mfc/testing.h"

#include "win/arith.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CMenu, CObject)
IMPLEMENT_DYNAMIC(CHyperLink, CStatic)
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CClientDC)

int CListBox::GetText(int i, CString& out) const
{
    int n = int(SendMessage(LB_GETTEXTLEN, WPARAM(i)));
    if (n < 0) {
        out.Empty();
        return n;
    }
    char* p = out.GetBuffer(n + 1);
    int r = int(SendMessage(LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(p)));
    out.ReleaseBuffer(r < 0 ? 0 : r);
    return r;
}

void CComboBox::GetLBText(int i, CString& out) const
{
    int n = int(SendMessage(CB_GETLBTEXTLEN, WPARAM(i)));
    if (n < 0) {
        out.Empty();
        return;
    }
    char* p = out.GetBuffer(n + 1);
    int r = int(SendMessage(CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(p)));
    out.ReleaseBuffer(r < 0 ? 0 : r);
}

CString CListCtrl::GetItemText(int i, int sub) const
{
    char buf[1024] = {};
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = int(sizeof buf);
    SendMessage(LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&it));
    return CString(buf);
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, 0, 0, 0, 0,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR text)
{
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = ::GetParent(pWnd->m_hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    ti.lpszText = const_cast<char*>(text);
    return BOOL(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CMenu::LoadMenu(UINT id)
{
    return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)));
}

BOOL CHyperLink::Open() const
{
    if (m_strURL.IsEmpty()) return FALSE;
    return kvfx::spawnProgram({"xdg-open", m_strURL.str()});
}

BOOL CHyperLink::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_LBUTTONUP) {
        Open();
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
        *pResult = TRUE;
        return TRUE;
    }
    return CStatic::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- drawing objects ---------------------------------------------------------------------------------------

BOOL CFont::CreatePointFont(int tenthsOfPoint, LPCSTR face, HDC hdc)
{
    HDC screen = hdc ? hdc : ::GetDC(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = -::MulDiv(tenthsOfPoint, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face ? face : "");
    if (!hdc) ::ReleaseDC(nullptr, screen);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)));
}

CDC::~CDC()
{
    if (m_hDC && !m_bPrinting) DeleteDC();
}

void CDC::FillSolidRect(const RECT* r, COLORREF c)
{
    COLORREF old = ::SetBkColor(m_hDC, c);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : CClientDC(nullptr)
{
    // What the base took for the screen goes back; the window's own DC instead.
    ::ReleaseDC(nullptr, Detach());
    m_hWnd = wnd ? wnd->m_hWnd : nullptr;
    Attach(::GetWindowDC(m_hWnd));
}
