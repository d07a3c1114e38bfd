// The View Manager and Views pages and the named-view list.
#include "galleries/views_pages.h"

#include "galleries/gallery_host.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/codepage.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/oleauto.h"
#include "win/user.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_DYNCREATE(CViewManagerPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CViewsPage, CPropertyPage)

namespace {

constexpr UINT kViewIcons = 1098, kViewDragCursor = 1755, kItemCursor = 1142, kViewMenu = 1872;
constexpr UINT kPageText = 2325, kPasteboardText = 2326, kViewText = 2327, kAltText = 2040;
constexpr UINT kAddView = 20128, kDeleteView = 20129, kModifyView = 20130, kRenameView = 20131;
constexpr UINT kMainAddView = 20329, kFirstNamedViewCommand = 1224;
constexpr UINT kZoomToPage = 20341, kZoomToPasteboard = 20342;

std::string viewString(UINT id)
{
    char text[256] = {};
    if (::LoadStringA(AfxGetResourceHandle(), id, text, sizeof text) <= 0) return std::string();
    return text;
}

std::string ansiOf(BSTR text)
{
    if (!text) return std::string();
    const int length = int(SysStringLen(text));
    const int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// The caller frees it with SysFreeString.
BSTR bstrOf(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, UINT(n > 0 ? n : 0));
    if (out && n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out, n);
    return out;
}

int viewCount(IMorNamedViews* views)
{
    int count = 0;
    if (!views || FAILED(views->GetCount(&count))) return 0;
    return count;
}

IUnknown* activeCoreView()
{
    CGalleryAppHost* host = GalleryAppHost();
    return host ? reinterpret_cast<IUnknown*>(host->ActiveCoreView()) : nullptr;
}

} // namespace

IMorNamedViews* ActiveNamedViews()
{
    IMorDocument* document = nullptr;
    if (KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument) != 0 || !document) return nullptr;
    IMorNamedViews* named = nullptr;
    IUnknown* views = nullptr;
    if (SUCCEEDED(document->GetNamedViews(&views)) && views) {
        if (FAILED(views->QueryInterface(IID_IMorNamedViews, reinterpret_cast<void**>(&named)))) named = nullptr;
        views->Release();
    }
    document->Release();
    return named;
}

// ---- the list ----

CViewsGalleryView::CViewsGalleryView()
{
    m_nCount = 0;
    m_nHGap = 0;
    m_nVGap = 0;
    m_nItemWidth = 25;
    m_nItemHeight = 20;
    m_bGrid = FALSE;
}

CViewsGalleryView::~CViewsGalleryView()
{
    if (m_hWnd) DestroyWindow();
    if (m_hIcons) ::ImageList_Destroy(m_hIcons);
}

void CViewsGalleryView::relayout()
{
    if (!m_hWnd) return;
    UpdateLayout();
    RebuildTooltips();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CViewsGalleryView::redraw(int index)
{
    if (!m_hWnd || index < 0 || index >= m_nCount) return;
    HDC dc = ::GetDC(m_hWnd);
    DrawItem(dc, index, FALSE, TRUE);
    ::ReleaseDC(m_hWnd, dc);
}

void CViewsGalleryView::ReloadViews()
{
    IMorNamedViews* views = ActiveNamedViews();
    if (!views) return;
    const int count = viewCount(views);
    views->Release();
    m_nCount = count + 2;
    if (CGalleryAppHost* host = GalleryAppHost()) host->SetNextViewNumber(count + 1);
    relayout();
}

void CViewsGalleryView::ClearViews()
{
    m_nCount = 0;
    relayout();
}

void CViewsGalleryView::ApplyView(int n)
{
    IMorNamedViews* views = ActiveNamedViews();
    if (!views) return;
    if (n >= 0 && n < viewCount(views)) views->ApplyView(n, activeCoreView());
    views->Release();
}

void CViewsGalleryView::OnAddView()
{
    IMorNamedViews* views = ActiveNamedViews();
    if (!views) return;
    CGalleryAppHost* host = GalleryAppHost();
    // Views past the hundredth would have no command to apply them.
    if (!host || viewCount(views) >= kNamedViewLimit) {
        views->Release();
        return;
    }
    char proposal[300];
    std::snprintf(proposal, sizeof proposal, "%s %i", viewString(kViewText).c_str(), host->NextViewNumber());
    std::string name = proposal;
    if (host->AskViewName(m_hWnd, name)) {
        BSTR text = bstrOf(name);
        const int count = viewCount(views);
        if (SUCCEEDED(views->AddView(activeCoreView(), text, count - 1, nullptr))) {
            ++m_nCount;
            host->SetNextViewNumber(host->NextViewNumber() + 1);
        }
        SysFreeString(text);
        relayout();
    }
    views->Release();
}

void CViewsGalleryView::OnModifyView()
{
    if (m_nPressed <= 1) return;
    if (IMorNamedViews* views = ActiveNamedViews()) {
        views->SetView(m_nPressed - 2, activeCoreView());
        views->Release();
    }
}

void CViewsGalleryView::OnDeleteView()
{
    if (m_nPressed <= 1) return;
    if (IMorNamedViews* views = ActiveNamedViews()) {
        if (SUCCEEDED(views->DeleteView(m_nPressed - 2))) --m_nCount;
        views->Release();
        relayout();
    }
}

void CViewsGalleryView::OnRenameView()
{
    if (m_nPressed <= 1) return;
    IMorNamedViews* views = ActiveNamedViews();
    CGalleryAppHost* host = GalleryAppHost();
    if (!views) return;
    BSTR old = nullptr;
    views->GetName(m_nPressed - 2, &old);
    std::string name = ansiOf(old);
    if (old) SysFreeString(old);
    if (host && host->AskViewName(m_hWnd, name)) {
        BSTR text = bstrOf(name);
        views->SetName(m_nPressed - 2, text);
        SysFreeString(text);
    }
    views->Release();
    relayout();
}

std::string CViewsGalleryView::GetItemText(int index)
{
    if (index == 0) return viewString(kPageText);
    if (index == 1) return viewString(kPasteboardText);
    IMorNamedViews* views = ActiveNamedViews();
    if (!views) return std::string();
    BSTR name = nullptr;
    std::string text;
    if (SUCCEEDED(views->GetName(index - 2, &name))) text = ansiOf(name);
    if (name) SysFreeString(name);
    views->Release();
    return text;
}

void CViewsGalleryView::DrawItem(HDC dc, int index, BOOL, BOOL)
{
    if (index < 0 || index >= m_nCount) return;
    const RECT r = GetItemRect(index);
    const bool lit = index == m_nPressed && m_bPressedState;
    ::FillRect(dc, &r, ::GetSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (m_hIcons) ::ImageList_Draw(m_hIcons, index < 2 ? index : 2, dc, r.left + 2, r.top + 2, ILD_NORMAL);
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dc, ::GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    CString text(GetItemText(index).c_str());
    const int x = r.left + m_nItemWidth + m_nHGap;
    const int y = r.top + (r.bottom - r.top - int(tm.tmHeight)) / 2;
    const std::string keys = ShortcutText(index);
    if (!keys.empty()) {
        const char* shortcut = keys.c_str();
        SIZE sz{};
        ::GetTextExtentPoint32A(dc, shortcut, int(std::strlen(shortcut)), &sz);
        const int w = int(sz.cx) + 4;
        FitTextWithEllipsis(dc, text, r.right - x - w - 3);
        const RECT clip{x, r.top, r.right - w, r.bottom};
        const std::string s = text.str();
        ::ExtTextOutA(dc, x, y, ETO_CLIPPED, &clip, s.c_str(), UINT(s.size()), nullptr);
        ::ExtTextOutA(dc, r.right - w, y, 0, nullptr, shortcut, UINT(std::strlen(shortcut)), nullptr);
    } else {
        FitTextWithEllipsis(dc, text, r.right - x);
        const RECT clip{x, r.top, r.right, r.bottom};
        const std::string s = text.str();
        ::ExtTextOutA(dc, x, y, ETO_CLIPPED, &clip, s.c_str(), UINT(s.size()), nullptr);
    }
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    ::LineTo(dc, r.right, r.bottom - 1);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

std::string CViewsGalleryView::ShortcutText(int index) const
{
    if (index < 2 || index > 11) return std::string();
    char shortcut[64];
    std::snprintf(shortcut, sizeof shortcut, "%s+%i", viewString(kAltText).c_str(), index == 11 ? 0 : index - 1);
    return shortcut;
}

// ---- mouse ----

void CViewsGalleryView::onPress(int x, int y)
{
    const int hit = HitTest(x, y);
    if (hit < 0) return;
    m_nSelected = hit;
    m_nPressed = hit;
    m_bPressedState = TRUE;
    m_bButtonDown = TRUE;
    ::SetCapture(m_hWnd);
    redraw(hit);
}

void CViewsGalleryView::BeginDrag(int index)
{
    if (index <= 1) return;
    m_bDragging = TRUE;
    ::SetCapture(m_hWnd);
    ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kViewDragCursor)));
}

void CViewsGalleryView::onMove(int x, int y)
{
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    const int c = client.PtInRect(CPoint(x, y)) ? HitTest(x, y) : -1;
    const int dragged = m_nPressed;
    bool valid = false, after = false;
    RECT r{};
    if (c >= 2) {
        r = GetItemRect(c);
        after = y >= (r.top + r.bottom) / 2;
        valid = c != dragged && c != (after ? dragged - 1 : dragged + 1);
    }
    if (!valid) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_NO));
        EraseDropMark();
        m_nTarget = m_nDropPos = -1;
        return;
    }
    ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kViewDragCursor)));
    if (c == m_nTarget && BOOL(after) == m_bDropAfter) return;
    EraseDropMark();
    const int markY = after ? r.bottom - 2 : r.top - 2;
    DrawInsertMark(markY);
    m_nTarget = c;
    m_nDropPos = markY;
    m_bDropAfter = after ? TRUE : FALSE;
}

void CViewsGalleryView::onRelease(int x, int y)
{
    const int pressed = m_nPressed;
    if (m_bDragging) {
        if (m_nTarget >= 0) {
            if (IMorNamedViews* views = ActiveNamedViews()) {
                views->MoveView(pressed - 2, m_nTarget + (m_bDropAfter ? 1 : 0) - 3);
                views->Release();
            }
            if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
        } else {
            redraw(pressed);
        }
        m_bDragging = FALSE;
        EraseDropMark();
        m_nTarget = m_nDropPos = -1;
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        RebuildTooltips();
    } else if (pressed >= 0 && HitTest(x, y) == pressed) {
        CWnd* main = AfxGetMainWnd();
        if (pressed == 0 && main && main->m_hWnd)
            ::PostMessageA(main->m_hWnd, WM_COMMAND, kZoomToPage, 0);
        else if (pressed == 1 && main && main->m_hWnd)
            ::PostMessageA(main->m_hWnd, WM_COMMAND, kZoomToPasteboard, 0);
        else if (pressed >= 2)
            ApplyView(pressed - 2);
    }
    m_nPressed = -1;
    if (m_bPressedState) redraw(pressed);
    m_bPressedState = FALSE;
    m_bButtonDown = FALSE;
    ::ReleaseCapture();
}

void CViewsGalleryView::EraseDropMark()
{
    const int t = m_nTarget;
    if (t < 0 || !m_hWnd) return;
    if (t > 0) redraw(t - 1);
    redraw(t);
    if (t != m_nCount - 1) {
        redraw(t + 1);
    } else if (m_bDropAfter) {
        RECT strip = GetItemRect(t);
        ::OffsetRect(&strip, 0, m_nItemHeight);
        HDC dc = ::GetDC(m_hWnd);
        ::FillRect(dc, &strip, ::GetSysColorBrush(COLOR_WINDOW));
        ::ReleaseDC(m_hWnd, dc);
    }
}

HMENU CViewsGalleryView::BuildPopupMenu(int x, int y, HMENU* popup)
{
    m_nPressed = HitTest(x, y);
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kViewMenu));
    HMENU sub = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (popup) *popup = sub;
    if (!sub) return menu;
    if (m_nPressed < 2)
        for (UINT id : {kDeleteView, kModifyView, kRenameView}) ::EnableMenuItem(sub, id, MF_BYCOMMAND | MF_GRAYED);
    IMorNamedViews* views = ActiveNamedViews();
    if (viewCount(views) >= kNamedViewLimit) ::EnableMenuItem(sub, kAddView, MF_BYCOMMAND | MF_GRAYED);
    if (views) views->Release();
    return menu;
}

void CViewsGalleryView::onRightPress(int x, int y)
{
    IUnknown* active = nullptr;
    if (GetActiveDocument(&active) != S_OK || !active) return;
    active->Release();
    HMENU popup = nullptr;
    HMENU menu = BuildPopupMenu(x, y, &popup);
    if (popup) {
        POINT at{x, y};
        ::ClientToScreen(m_hWnd, &at);
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    }
    if (menu) ::DestroyMenu(menu);
}

BOOL CViewsGalleryView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_CREATE: {
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        if (!m_hIcons)
            m_hIcons = ::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kViewIcons), 16, 0,
                                              RGB(0, 255, 0), IMAGE_BITMAP, LR_CREATEDIBSECTION);
        return r;
    }
    case WM_SIZE: {
        // Items drawn for the old height would stay half drawn.
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return r;
    }
    case WM_LBUTTONDOWN:
        onPress(x, y);
        *pResult = 0;
        return TRUE;
    case WM_MOUSEMOVE:
        if (m_bDragging) onMove(x, y);
        break;
    case WM_LBUTTONUP:
        onRelease(x, y);
        *pResult = 0;
        return TRUE;
    case WM_RBUTTONDOWN: onRightPress(x, y); break;
    case WM_SETCURSOR: {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(m_hWnd, &p);
        if (LOWORD(lParam) == HTCLIENT && HitTest(p.x, p.y) >= 0) {
            ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kItemCursor)));
            *pResult = TRUE;
            return TRUE;
        }
        break;
    }
    default: break;
    }
    return CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CViewsGalleryView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kAddView: OnAddView(); return TRUE;
    case kRenameView: OnRenameView(); return TRUE;
    case kDeleteView: OnDeleteView(); return TRUE;
    case kModifyView: OnModifyView(); return TRUE;
    default: return CGalleryListWnd::OnCommand(wParam, lParam);
    }
}

// ---- the pages ----

CViewManagerPage::CViewManagerPage(UINT templateId) : CPropertyPage(templateId) {}

BOOL CViewManagerPage::OnInitDialog()
{
    const BOOL r = CPropertyPage::OnInitDialog();
    // A page made from its template may see no WM_CREATE of its own.
    if (!m_navigator.m_hWnd)
        m_navigator.Create("ViewManagerView", WS_CHILD | WS_VISIBLE | WS_BORDER | BS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                           UINT(-1));
    return r;
}

// Makes the page's navigator (sized with the page); -1 when it cannot be
// made.
int CViewManagerPage::OnCreate(LPCREATESTRUCTA lpcs)
{
    LRESULT result = 0;
    CPropertyPage::OnWndMsg(WM_CREATE, 0, reinterpret_cast<LPARAM>(lpcs), &result);
    if (result != -1 && !m_navigator.m_hWnd &&
        !m_navigator.Create("ViewManagerView", WS_CHILD | WS_VISIBLE | WS_BORDER | BS_OWNERDRAW, CRect(0, 0, 0, 0),
                            this, UINT(-1)))
        result = -1;
    return int(result);
}

BOOL CViewManagerPage::OnSetActive()
{
    UpdateBarTitle(this);
    m_navigator.SetActive(TRUE);
    const BOOL r = CPropertyPage::OnSetActive();
    FitGalleryPage(this);
    return r;
}

BOOL CViewManagerPage::OnKillActive()
{
    m_navigator.SetActive(FALSE);
    return CPropertyPage::OnKillActive();
}

BOOL CViewManagerPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CREATE: *pResult = OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam)); return TRUE;
    case WM_SIZE: {
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        if (cx > 10000 || cy > 10000) {
            *pResult = 0;
            return TRUE;
        }
        const BOOL r = CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
        if (m_navigator.m_hWnd)
            ::SetWindowPos(m_navigator.m_hWnd, nullptr, 0, 1, cx, cy - 1, SWP_NOZORDER | SWP_NOACTIVATE);
        return r;
    }
    case WM_COMMAND:
        // The navigator's Add View and named views are the Views page's.
        if (OnNamedViewCommand(LOWORD(wParam))) {
            *pResult = 0;
            return TRUE;
        }
        break;
    default: break;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

CViewsPage::CViewsPage(UINT templateId) : CPropertyPage(templateId) {}

BOOL CViewsPage::OnInitDialog()
{
    const BOOL r = CPropertyPage::OnInitDialog();
    if (!m_list.m_hWnd)
        m_list.Create(nullptr, "ViewsGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this,
                      UINT(-1));
    return r;
}

BOOL CViewsPage::OnSetActive()
{
    UpdateBarTitle(this);
    const BOOL r = CPropertyPage::OnSetActive();
    FitGalleryPage(this);
    return r;
}

BOOL CViewsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CREATE:
        CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
        if (*pResult != -1 && !m_list.m_hWnd &&
            !m_list.Create(nullptr, "ViewsGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this,
                           UINT(-1)))
            *pResult = -1;
        return TRUE;
    case WM_SIZE: {
        const BOOL r = CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
        if (m_list.m_hWnd)
            ::SetWindowPos(m_list.m_hWnd, nullptr, 0, 1, LOWORD(lParam), HIWORD(lParam) - 1,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        return r;
    }
    default: break;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

CViewsGalleryView* ViewsGalleryList()
{
    auto* page = dynamic_cast<CViewsPage*>(GetGalleryWindow(12));
    return page ? &page->m_list : nullptr;
}

BOOL OnNamedViewCommand(UINT id)
{
    int view = -1;
    if (id == 20319)
        view = 0;
    else if (id == 20320)
        view = 9;
    else if (id >= 20321 && id <= 20328)
        view = int(id - 20321) + 1;
    else if (id >= kFirstNamedViewCommand && id < kFirstNamedViewCommand + kNamedViewLimit)
        view = int(id - kFirstNamedViewCommand);
    else if (id != kMainAddView)
        return FALSE;
    CViewsGalleryView* list = ViewsGalleryList();
    if (!list) return TRUE;
    if (view < 0)
        list->OnAddView();
    else
        list->ApplyView(view);
    return TRUE;
}

void ForwardNavigatorKey(UINT message, WPARAM key, LPARAM flags)
{
    if (key != VK_CONTROL && key != VK_SHIFT) return;
    auto* page = dynamic_cast<CViewManagerPage*>(GetGalleryWindow(11));
    if (!page || !page->m_navigator.m_hWnd) return;
    CNavigatorCtrl& nav = page->m_navigator;
    if (message == WM_KEYDOWN) {
        // Bit 30: the key was down already, an auto-repeat.
        if (flags & (LPARAM(1) << 30)) return;
        if (key == VK_CONTROL)
            nav.OnCtrlKeyDown();
        else
            nav.OnShiftKeyDown();
    } else if (message == WM_KEYUP) {
        if (key == VK_CONTROL)
            nav.OnCtrlKeyUp();
        else
            nav.OnShiftKeyUp();
    }
}
