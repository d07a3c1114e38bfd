// Dialog bars: a bar made from a dialog template of the resource library.
#include "mfc/dock.h"

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace {
INT_PTR CALLBACK dialogBarProc(HWND, UINT message, WPARAM, LPARAM)
{
    // The framework's maps handle the bar's messages; the dialog manager
    // only sets the focus to the first control.
    return message == WM_INITDIALOG;
}
} // namespace

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCSTR lpszTemplateName, UINT nStyle, UINT nID)
{
    if (!pParentWnd || m_hWnd || !lpszTemplateName) return FALSE;
    HWND h = ::CreateDialogParamA(AfxGetResourceHandle(), lpszTemplateName, pParentWnd->m_hWnd, dialogBarProc, 0);
    if (!h) return FALSE;
    // A child of the frame whatever the template says, shown as the style asks.
    DWORD style = DWORD(::GetWindowLongA(h, GWL_STYLE));
    style = (style & ~DWORD(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_VISIBLE)) | WS_CHILD;
    ::SetWindowLongA(h, GWL_STYLE, LONG(style));
    ::SetWindowLongA(h, GWL_ID, LONG(nID));
    CRect r;
    ::GetWindowRect(h, &r);
    m_sizeDefault = r.Size();
    if (!(nStyle & CBRS_ALIGN_ANY)) nStyle |= CBRS_ALIGN_TOP;
    if (!AttachBar(h, pParentWnd, nStyle)) return FALSE;
    if (nStyle & WS_VISIBLE) ::ShowWindow(h, SW_SHOWNOACTIVATE);
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return TRUE;
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID)
{
    return Create(pParentWnd, MAKEINTRESOURCEA(nIDTemplate), nStyle, nID);
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    if (!bStretch) return m_sizeDefault;
    return bHorz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}
