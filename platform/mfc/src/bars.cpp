// Control bars: layout along the frame's sides, the toolbar and the status bar.
#include "bar_layout.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

#include <algorithm>

namespace kvfx {

void layoutBars(const std::vector<CControlBar*>& bars, CRect& rc)
{
    for (CControlBar* b : bars) {
        if (!b->IsVisible()) continue;
        DWORD side = b->m_dwStyle & CBRS_ALIGN_ANY;
        bool horz = side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM || !side;
        CSize sz = b->CalcFixedLayout(TRUE, horz);
        switch (side) {
        case CBRS_ALIGN_BOTTOM:
            b->MoveWindow(rc.left, rc.bottom - sz.cy, rc.Width(), sz.cy);
            rc.bottom -= sz.cy;
            break;
        case CBRS_ALIGN_LEFT:
            b->MoveWindow(rc.left, rc.top, sz.cx, rc.Height());
            rc.left += sz.cx;
            break;
        case CBRS_ALIGN_RIGHT:
            b->MoveWindow(rc.right - sz.cx, rc.top, sz.cx, rc.Height());
            rc.right -= sz.cx;
            break;
        default:
            b->MoveWindow(rc.left, rc.top, rc.Width(), sz.cy);
            rc.top += sz.cy;
            break;
        }
        if (rc.bottom < rc.top) rc.bottom = rc.top;
        if (rc.right < rc.left) rc.right = rc.left;
    }
}

} // namespace kvfx

// ---- control bars ----------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CControlBar::~CControlBar()
{
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
}

BOOL CControlBar::AttachBar(HWND hWnd, CWnd* pParent, DWORD dwStyle)
{
    if (!hWnd || !SubclassWindow(hWnd)) {
        if (hWnd) ::DestroyWindow(hWnd);
        return FALSE;
    }
    m_dwStyle = dwStyle & 0xFFFFu;
    if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, pParent)) {
        frame->AddControlBar(this);
        frame->RecalcLayout();
    }
    return TRUE;
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL)
{
    CRect r;
    GetWindowRect(&r);
    return r.Size();
}

void CControlBar::PostNcDestroy()
{
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
    m_pDockSite = nullptr;
}

BOOL CControlBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_IDLEUPDATECMDUI) {
        auto* owner = m_pOwner ? DYNAMIC_DOWNCAST(CFrameWnd, m_pOwner) : nullptr;
        CFrameWnd* target = owner ? owner : m_pDockSite ? m_pDockSite : GetParentFrame();
        if (target && IsWindowVisible()) OnUpdateCmdUI(target, BOOL(wParam));
        *pResult = 0;
        return TRUE;
    }
    if (CWnd::OnWndMsg(message, wParam, lParam, pResult)) return TRUE;
    // What the controls on a bar tell it goes to the frame, as if they sat there.
    if ((message == WM_COMMAND && lParam && reinterpret_cast<HWND>(lParam) != m_hWnd) || message == WM_NOTIFY) {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == m_hWnd) return FALSE;
        if (CWnd* owner = m_pOwner ? m_pOwner : m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent()) {
            *pResult = owner->SendMessage(message, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- toolbar ---------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace {

class ToolCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override
    {
        m_bEnableChanged = TRUE;
        UINT state = UINT(m_pOther->SendMessage(TB_GETSTATE, m_nID));
        UINT next = bOn ? (state | TBSTATE_ENABLED) : (state & ~UINT(TBSTATE_ENABLED));
        if (next != state) m_pOther->SendMessage(TB_SETSTATE, m_nID, MAKELPARAM(next, 0));
    }
    void SetCheck(int nCheck) override
    {
        UINT state = UINT(m_pOther->SendMessage(TB_GETSTATE, m_nID));
        UINT next = state & ~UINT(TBSTATE_CHECKED | TBSTATE_INDETERMINATE);
        if (nCheck == 1) next |= TBSTATE_CHECKED;
        if (nCheck == 2) next |= TBSTATE_INDETERMINATE;
        if (next != state) m_pOther->SendMessage(TB_SETSTATE, m_nID, MAKELPARAM(next, 0));
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(const char*) override {}
};

} // namespace

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, 0, dwStyle, CRect(), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID)
{
    if (!pParentWnd || m_hWnd) return FALSE;
    DWORD style = (dwStyle & (WS_CHILD | WS_VISIBLE)) | WS_CHILD | dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NORESIZE |
                  CCS_NODIVIDER | ((dwStyle & CBRS_TOOLTIPS) ? TBSTYLE_TOOLTIPS : 0);
    HWND h = ::CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr, style, 0, 0, 100, 28, pParentWnd->m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), AfxGetInstanceHandle(), nullptr);
    if (!h) return FALSE;
    ::SendMessageA(h, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (!(dwStyle & CBRS_ALIGN_ANY)) dwStyle |= CBRS_ALIGN_TOP;
    return AttachBar(h, pParentWnd, dwStyle);
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    BOOL ok = ::kvLoadToolBarA(m_hWnd, AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return ok;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    while (GetCount() > 0) SendMessage(TB_DELETEBUTTON, 0);
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b{};
        if (lpIDArray && lpIDArray[i] != ID_SEPARATOR) {
            b.idCommand = int(lpIDArray[i]);
            b.iBitmap = image++;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = TBSTYLE_BUTTON;
        } else {
            b.fsStyle = TBSTYLE_SEP;
        }
        if (!SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b))) return FALSE;
    }
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return TRUE;
}

int CToolBar::GetCount() const
{
    return int(SendMessage(TB_BUTTONCOUNT));
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    return int(SendMessage(TB_COMMANDTOINDEX, nIDFind));
}

UINT CToolBar::GetItemID(int nIndex) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b))) return 0;
    return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : UINT(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!SendMessage(TB_GETITEMRECT, WPARAM(nIndex), reinterpret_cast<LPARAM>(lpRect))) ::SetRectEmpty(lpRect);
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b))) return 0;
    // The state's "enabled" is kept inverted, so that 0 means an enabled button.
    return UINT(b.fsStyle) | (UINT(b.fsState ^ TBSTATE_ENABLED) << 8);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    UINT id = 0, old = 0;
    int image = 0;
    GetButtonInfo(nIndex, id, old, image);
    TBBUTTONINFOA bi{};
    bi.cbSize = sizeof bi;
    bi.dwMask = TBIF_BYINDEX | TBIF_STYLE | TBIF_STATE;
    bi.fsStyle = BYTE(nStyle);
    bi.fsState = BYTE((nStyle >> 8) ^ TBSTATE_ENABLED);
    SendMessage(TB_SETBUTTONINFOA, WPARAM(nIndex), reinterpret_cast<LPARAM>(&bi));
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b))) {
        nID = 0, nStyle = 0, iImage = 0;
        return;
    }
    nID = UINT(b.idCommand);
    nStyle = GetButtonStyle(nIndex);
    iImage = b.iBitmap;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage)
{
    if (nIndex < 0 || nIndex >= GetCount()) return;
    // Replaced as a whole: a button may become a separator of a given width
    // (room for a control placed over it) and back.
    TBBUTTON b{};
    b.idCommand = int(nID);
    b.fsStyle = BYTE(nStyle);
    b.fsState = BYTE((nStyle >> 8) ^ TBSTATE_ENABLED);
    b.iBitmap = iImage;
    SendMessage(TB_DELETEBUTTON, WPARAM(nIndex));
    SendMessage(TB_INSERTBUTTONA, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b));
    if (m_pDockSite) m_pDockSite->RecalcLayout();
}

BOOL CToolBar::DeleteButton(int nIndex)
{
    BOOL ok = BOOL(SendMessage(TB_DELETEBUTTON, WPARAM(nIndex)));
    if (ok && m_pDockSite) m_pDockSite->RecalcLayout();
    return ok;
}

void CToolBar::SetButtonText(int nIndex, LPCSTR lpszText)
{
    TBBUTTONINFOA bi{};
    bi.cbSize = sizeof bi;
    bi.dwMask = TBIF_BYINDEX | TBIF_TEXT;
    bi.pszText = const_cast<char*>(lpszText ? lpszText : "");
    SendMessage(TB_SETBUTTONINFOA, WPARAM(nIndex), reinterpret_cast<LPARAM>(&bi));
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL bHorz)
{
    SIZE sz{0, 0};
    SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&sz));
    LRESULT button = SendMessage(TB_GETBUTTONSIZE);
    int cy = std::max(int(sz.cy), int(HIWORD(button))) + 4;
    int cx = std::max(int(sz.cx), int(LOWORD(button))) + 4;
    return bHorz ? CSize(cx, cy) : CSize(cx, cy);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    ToolCmdUI ui;
    ui.m_pOther = this;
    int n = GetCount();
    ui.m_nIndexMax = UINT(n);
    for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        if (!SendMessage(TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b)) || (b.fsStyle & TBSTYLE_SEP)) continue;
        ui.m_nIndex = UINT(i);
        ui.m_nID = UINT(b.idCommand);
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// ---- status bar -------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

class StatusCmdUI : public CCmdUI {
public:
    CStatusBar* bar() const { return static_cast<CStatusBar*>(m_pOther); }
    void Enable(BOOL bOn) override
    {
        m_bEnableChanged = TRUE;
        UINT style = bar()->GetPaneStyle(int(m_nIndex));
        UINT next = bOn ? (style & ~UINT(SBPS_DISABLED)) : (style | SBPS_DISABLED);
        if (next != style) bar()->SetPaneStyle(int(m_nIndex), next);
    }
    void SetCheck(int nCheck) override
    {
        UINT style = bar()->GetPaneStyle(int(m_nIndex));
        UINT next = nCheck ? (style | SBPS_POPOUT) : (style & ~UINT(SBPS_POPOUT));
        if (next != style) bar()->SetPaneStyle(int(m_nIndex), next);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(const char* text) override
    {
        if (!(bar()->GetPaneText(int(m_nIndex)) == text)) bar()->SetPaneText(int(m_nIndex), text);
    }
};

constexpr int kPanePadding = 8;

} // namespace

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || m_hWnd) return FALSE;
    // Created aligned to its parent once, to learn its height; the frame lays it out after.
    HWND h = ::CreateWindowExA(0, STATUSCLASSNAMEA, nullptr, WS_CHILD | (dwStyle & WS_VISIBLE), 0, 0, 0, 0,
                               pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)),
                               AfxGetInstanceHandle(), nullptr);
    if (!h) return FALSE;
    RECT r{};
    ::SendMessageA(h, WM_SIZE, 0, 0);
    ::GetWindowRect(h, &r);
    m_cyBar = std::max(int(r.bottom - r.top), 16);
    ::SetWindowLongA(h, GWL_STYLE, ::GetWindowLongA(h, GWL_STYLE) | LONG(CCS_NOPARENTALIGN | CCS_NORESIZE));
    if (!(dwStyle & CBRS_ALIGN_ANY)) dwStyle |= CBRS_ALIGN_BOTTOM;
    return AttachBar(h, pParentWnd, dwStyle);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    m_panes.clear();
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ oldFont = nullptr;
    if (auto font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT))) oldFont = ::SelectObject(dc, font);
    BOOL ok = TRUE;
    for (int i = 0; i < nIDCount; ++i) {
        Pane p{lpIDArray ? lpIDArray[i] : 0, SBPS_NORMAL, 0, CString()};
        if (p.nID != ID_SEPARATOR) {
            CString text;
            if (!text.LoadString(p.nID)) ok = FALSE;
            SIZE sz{0, 0};
            ::GetTextExtentPoint32A(dc, text, text.GetLength(), &sz);
            p.cxText = sz.cx;
        } else if (i == 0) {
            p.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        m_panes.push_back(p);
    }
    if (oldFont) ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
    UpdateParts();
    return ok;
}

void CStatusBar::UpdateParts()
{
    if (!m_hWnd || m_panes.empty()) return;
    CRect rc;
    GetClientRect(&rc);
    int fixed = 0, stretch = -1;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if ((m_panes[i].nStyle & SBPS_STRETCH) && stretch < 0)
            stretch = int(i);
        else
            fixed += m_panes[i].cxText + kPanePadding;
    }
    int stretchWidth = std::max(0, rc.Width() - fixed);
    std::vector<int> rights;
    int x = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        x += int(i) == stretch ? stretchWidth : m_panes[i].cxText + kPanePadding;
        rights.push_back(x);
    }
    SendMessage(SB_SETPARTS, WPARAM(rights.size()), reinterpret_cast<LPARAM>(rights.data()));
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& p = m_panes[i];
        UINT flags = p.nStyle & (SBT_NOBORDERS | SBT_POPOUT);
        SendMessage(SB_SETTEXTA, WPARAM(i) | flags,
                    reinterpret_cast<LPARAM>((p.nStyle & SBPS_DISABLED) ? "" : static_cast<const char*>(p.text)));
    }
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind) return int(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && size_t(nIndex) < m_panes.size() ? m_panes[size_t(nIndex)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!SendMessage(SB_GETRECT, WPARAM(nIndex), reinterpret_cast<LPARAM>(lpRect))) ::SetRectEmpty(lpRect);
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) {
        nID = 0, nStyle = 0, cxWidth = 0;
        return;
    }
    const Pane& p = m_panes[size_t(nIndex)];
    nID = p.nID, nStyle = p.nStyle, cxWidth = p.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) return;
    Pane& p = m_panes[size_t(nIndex)];
    p.nID = nID, p.nStyle = nStyle, p.cxText = std::max(0, cxWidth);
    UpdateParts();
}

UINT CStatusBar::GetPaneStyle(int nIndex) const
{
    return nIndex >= 0 && size_t(nIndex) < m_panes.size() ? m_panes[size_t(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle)
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) return;
    m_panes[size_t(nIndex)].nStyle = nStyle;
    UpdateParts();
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && size_t(nIndex) < m_panes.size() ? m_panes[size_t(nIndex)].text : CString();
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL)
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) return FALSE;
    Pane& p = m_panes[size_t(nIndex)];
    p.text = lpszNewText;
    UINT flags = p.nStyle & (SBT_NOBORDERS | SBT_POPOUT);
    return BOOL(SendMessage(SB_SETTEXTA, WPARAM(nIndex) | flags,
                            reinterpret_cast<LPARAM>((p.nStyle & SBPS_DISABLED) ? ""
                                                     : lpszNewText              ? lpszNewText
                                                                                : "")));
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    return CSize(32767, m_cyBar);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    StatusCmdUI ui;
    ui.m_pOther = this;
    ui.m_nIndexMax = UINT(m_panes.size());
    for (size_t i = 0; i < m_panes.size(); ++i) {
        ui.m_nIndex = UINT(i);
        ui.m_nID = m_panes[i].nID;
        // Panes without a handler keep their state.
        ui.DoUpdate(pTarget, FALSE);
    }
}

BOOL CStatusBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SIZE) {
        *pResult = DefWindowProc(message, wParam, lParam);
        UpdateParts();
        return TRUE;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}
