// The browser's small windows (see small_windows.h).
#include "common/small_windows.h"

#include "mfc/app.h"
#include "mfc/doc.h"
#include "kbl32c.h"
#include "win/time.h"

#include <algorithm>

namespace kme {

// ---- the template's view --------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CKViewerView, CView)

void CKViewerView::OnDraw(HDC) {}

BOOL CKViewerView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The empty panes show the window colour.
    if (message == WM_ERASEBKGND) {
        CRect r;
        GetClientRect(&r);
        // For this message wParam carries the device context to paint on. The result of 1 tells
        // Windows that the background is done.
        FillSolid(reinterpret_cast<HDC>(wParam), r, ::GetSysColor(COLOR_WINDOW));
        if (pResult) *pResult = 1;
        return TRUE;
    }
    return CView::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- drawing helpers ------------------------------------------------------------------------------------

void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    // An opaque text call with no characters fills the rectangle with the background colour, so no
    // brush has to be made or freed. The previous colour is put back for the caller.
    const COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

void Draw3dFrame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    // The top and left strips stop one pixel short, and the other two cover the full sides. In a
    // 10 by 10 frame at 0,0 the top line covers x 0 to 8, and the corner pixel at 9,0 takes the
    // bottomRight colour.
    const int w = r.right - r.left, h = r.bottom - r.top;
    FillSolid(dc, RECT{r.left, r.top, r.left + w - 1, r.top + 1}, topLeft);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.top + h - 1}, topLeft);
    FillSolid(dc, RECT{r.left + w - 1, r.top, r.right, r.bottom}, bottomRight);
    FillSolid(dc, RECT{r.left, r.top + h - 1, r.right, r.bottom}, bottomRight);
}

void DrawEmbossedIcon(HDC dc, int x, int y, HICON icon)
{
    if (!icon) return;
    ICONINFO info{};
    // GetIconInfo hands out copies of the icon's bitmaps, which the caller owns; both are deleted
    // at the end.
    if (!::GetIconInfo(icon, &info)) return;
    BITMAP bm{};
    ::GetObjectA(info.hbmMask, sizeof bm, &bm);
    // An icon without a colour bitmap stores two masks one above the other in a single bitmap. A
    // 32 by 64 mask then belongs to an icon 32 high.
    const int w = bm.bmWidth, h = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    // The icon's shape as a monochrome mask: drawn in highlight, then shadow.
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP mono = ::CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old = ::SelectObject(mem, mono);
    const RECT all{0, 0, w, h};
    // White first, so that pixels the mask leaves alone count as outside the icon's shape.
    FillSolid(mem, all, RGB(255, 255, 255));
    ::DrawIconEx(mem, 0, 0, icon, w, h, 0, nullptr, DI_MASK);
    // The highlight copy is drawn one pixel right and down, then the shadow copy at the true
    // position on top of it. The light edge that remains visible makes the icon look engraved.
    for (int pass = 0; pass < 2; ++pass) {
        HBRUSH brush = ::CreateSolidBrush(::GetSysColor(pass == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        // Copying from a monochrome bitmap turns its 0 bits into the text colour and its 1 bits
        // into the background colour. Pure black and white are therefore needed for the mask to
        // work in the raster operation.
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

CKDropDownButton::CKDropDownButton(UINT icon, UINT menuIcon, UINT menuResource, MenuFiller filler)
    : m_menuResource(menuResource), m_filler(std::move(filler))
{
    // LoadIconA returns shared icons, which the system keeps, so the destructor does not destroy
    // them.
    HINSTANCE res = AfxGetResourceHandle();
    m_icon = ::LoadIconA(res, MAKEINTRESOURCEA(icon));
    m_menuIcon = ::LoadIconA(res, MAKEINTRESOURCEA(menuIcon));
}

CKDropDownButton::~CKDropDownButton()
{
    // Destroyed here, while virtual calls still reach this class, so that its own WM_DESTROY
    // handling can stop the hover timer.
    if (m_hWnd) DestroyWindow();
}

// The button draws its pictures only; its text, the command's short name
// (after the line break of the command's string), names it to assistive
// technology.
BOOL CKDropDownButton::CreateButton(CWnd* parent, UINT id, const RECT& rect)
{
    CString prompt;
    prompt.LoadString(id);
    const int nl = prompt.Find('\n');
    // A string without a line break serves as the name in full.
    const CString name = nl >= 0 ? prompt.Mid(nl + 1) : prompt;
    return Create(name, WS_CHILD | BS_OWNERDRAW, rect, parent, id);
}

int CKDropDownButton::menuLeft() const
{
    // The fallback size when there is no icon or it has no colour bitmap to measure.
    SIZE icon{16, 16};
    ICONINFO info{};
    if (m_icon && ::GetIconInfo(m_icon, &info)) {
        BITMAP bm{};
        if (info.hbmColor && ::GetObjectA(info.hbmColor, sizeof bm, &bm)) icon = SIZE{bm.bmWidth, bm.bmHeight};
        if (info.hbmColor) ::DeleteObject(info.hbmColor);
        if (info.hbmMask) ::DeleteObject(info.hbmMask);
    }
    // The x where the menu part begins. The main icon is drawn at x 3, so a 16 pixel icon ends at
    // 19 and the menu part starts at 23.
    return icon.cx + 7;
}

int CKDropDownButton::PartAt(POINT p) const
{
    CRect r;
    GetClientRect(&r);
    if (!r.PtInRect(p)) return 0;
    // The part numbers 0 (outside), 1 (main icon) and 2 (menu arrow) are the values kept in
    // m_hover and m_pressed.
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
        // A frame appears only around the part under the pointer, so a pressed part loses its
        // frame when the pointer moves off it.
        if (disabled || m_hover != i + 1) continue;
        // Swapping the two colours makes the frame look sunken instead of raised.
        const bool pressed = m_pressed == i + 1;
        Draw3dFrame(d.hDC, parts[i], ::GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT),
                    ::GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    }
    // Centres a picture 16 pixels high: in a button 22 high it starts at y 3.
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
    HMENU popup = ::GetSubMenu(menu, 0);
    // The filler may change the popup before it is counted, so a menu that ends up empty is not
    // shown.
    if (m_filler) m_filler(popup);
    CRect r;
    GetWindowRect(&r);
    // The owner window receives the chosen command, so the frame is preferred and the main window
    // is the fallback.
    CWnd* owner = GetParentFrame();
    if (!owner) owner = AfxGetMainWnd();
    if (popup && ::GetMenuItemCount(popup) > 0 && owner)
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom, 0, owner->m_hWnd, nullptr);
    ::DestroyMenu(menu);
    // TrackPopupMenu returns only once the menu has closed, and the pointer may be anywhere by
    // then. The timer notices if it is outside and clears the highlight.
    SetTimer(kHoverTimer, 50);
}

BOOL CKDropDownButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The parent of an owner-drawn button gets WM_DRAWITEM, and the framework reflects it to the
    // button here. That way the button paints itself and the parent needs no code for it.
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
        // The coordinates are signed: with the mouse captured, a point 5 pixels left of the button
        // arrives as 0xFFFB. The cast to short makes it -5; without it, it would read as 65531.
        const int part = PartAt(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        if (part != m_hover) {
            m_hover = part;
            Invalidate();
        }
        // Setting the same timer again only restarts it, so repeated moves do not pile up timers.
        SetTimer(kHoverTimer, 50);
        break;
    }
    case WM_TIMER:
        if (wParam == kHoverTimer) {
            POINT p{};
            ::GetCursorPos(&p);
            CRect r;
            GetWindowRect(&r);
            // The timer stands in for a leave message: it polls the pointer in screen coordinates
            // until it is outside, then stops itself and clears both states.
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
        // A press on the arrow opens the menu and skips the base class, so the button does not
        // start a click of its own. A press on the main part goes on to CButton for normal click
        // handling.
        if (m_pressed == 2) {
            OpenMenu();
            // OpenMenu has waited for the menu to close, so the press is over by now.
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
    // The window owns its image, and 0 means that it has none.
    if (m_image) KBLDeleteImage(m_image);
    if (m_hWnd) DestroyWindow();
}

BOOL CPictureWnd::CreatePicture(CWnd* parent, const RECT& rect, UINT id)
{
    return CreateEx(0, AfxWndClassName(), nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CPictureWnd::SetImage(short image)
{
    // Takes over the new image and deletes the old one first. The handle passed must therefore not
    // be the one already held; 0 just clears the picture.
    if (m_image) KBLDeleteImage(m_image);
    m_image = image;
    if (m_hWnd) Invalidate();
}

BOOL CPictureWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        // BeginPaint also marks the area as painted. Without it Windows would keep sending
        // WM_PAINT.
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
        // The close is posted and not sent, so this handler has finished before the parent starts
        // to destroy its children.
        if (m_closeOnClick)
            if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
        break;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the multi-line tool tip ----------------------------------------------------------------------------

namespace {

constexpr UINT_PTR kTipShowTimer = 1;
constexpr UINT_PTR kTipPopTimer = 2;
constexpr UINT kTipInitialMs = 500, kTipReshowMs = 100, kTipWatchMs = 200;
constexpr DWORD kTipAutoPopMs = 10000;

std::vector<std::string> tipLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // "a\r\nb" gives "a" and "b", and an empty line in the middle is kept as an empty string. A
    // line break at the very end adds no further line, since the scan stops at the text's size.
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

} // namespace

IMPLEMENT_DYNAMIC(CKMultiLineTip, CWnd)

CKMultiLineTip::~CKMultiLineTip()
{
    if (m_hWnd) DestroyWindow();
}

BOOL CKMultiLineTip::CreateTip(CWnd* owner)
{
    // Created hidden and with no size; ShowNow measures the text and places the window each time.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, AfxWndClassName(), nullptr, WS_POPUP, CRect(0, 0, 0, 0), owner,
                    0);
}

SIZE CKMultiLineTip::BoxSize(HDC dc, const std::string& text)
{
    // Must be the font that paint selects, or the measured box would not fit the drawn text.
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE box{0, 0};
    for (const std::string& line : tipLines(text)) {
        SIZE s{};
        // An empty line still takes a line's height.
        const std::string measured = line.empty() ? std::string(" ") : line;
        ::GetTextExtentPoint32A(dc, measured.c_str(), int(measured.size()), &s);
        box.cx = std::max<LONG>(box.cx, line.empty() ? 0 : s.cx);
        box.cy += s.cy;
    }
    ::SelectObject(dc, old);
    // Room for the margins: paint starts the text at 4,3, which leaves 2 pixels on the right and 3
    // at the bottom.
    return SIZE{box.cx + 6, box.cy + 6};
}

int CKMultiLineTip::toolAt(HWND hwnd, POINT client) const
{
    // Where the rectangles of two tools in one window overlap, the one earlier in the list wins.
    for (size_t i = 0; i < m_tools.size(); ++i)
        if (m_tools[i].hwnd == hwnd && ::PtInRect(&m_tools[i].rect, client)) return int(i);
    return -1;
}

void CKMultiLineTip::relay(const MSG& m)
{
    if (!m_active) return;
    if (m.message == WM_MOUSEMOVE) {
        const int t = toolAt(m.hwnd, POINT{short(LOWORD(m.lParam)), short(HIWORD(m.lParam))});
        // Moves within the same tool change nothing, so the waiting time is not restarted and a
        // tip that has timed out is not shown again by them.
        if (t == m_current) return;
        // Has to be read before pop, which clears the flag.
        const bool wasShown = m_shown;
        pop();
        m_current = t;
        // Going straight from a tool whose tip is shown to another one waits 100 ms; otherwise the
        // wait is 500 ms. Crossing a gap between tools hides the tip, so the next one waits the
        // full time.
        if (t >= 0) SetTimer(kTipShowTimer, wasShown ? kTipReshowMs : kTipInitialMs);
    } else if ((m.message >= WM_LBUTTONDOWN && m.message <= WM_MBUTTONDBLCLK) || m.message == WM_MOUSELEAVE) {
        pop();
        m_current = -1;
    }
}

void CKMultiLineTip::pop()
{
    // Both timers stop even when no tip is visible, because a show may still be pending.
    KillTimer(kTipShowTimer);
    KillTimer(kTipPopTimer);
    if (!m_shown) return;
    m_shown = false;
    ShowWindow(SW_HIDE);
}

void CKMultiLineTip::ShowNow()
{
    // Windows timers repeat, so the show timer is stopped at once to act as a single shot.
    KillTimer(kTipShowTimer);
    if (m_current < 0 || size_t(m_current) >= m_tools.size() || !m_active) return;
    const Tool& tool = m_tools[size_t(m_current)];
    if (!::IsWindow(tool.hwnd)) return;
    // Shown only while the pointer is still over the tool.
    if (!pointerOnTool()) return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The text is not stored with the tool: its window is asked each time the tip is due, as a
    // standard tool tip does for callback text. It can therefore change between two showings.
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOA;
    ::SendMessageA(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // The window may answer with a pointer or fill the small built-in buffer. The text is copied
    // into m_text, because info ends with this call while painting happens later.
    m_text = info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKA ? info.lpszText : info.szText;
    // A tool that gives no text shows no tip.
    if (m_text.empty()) return;
    HDC dc = ::GetDC(m_hWnd);
    const SIZE box = BoxSize(dc, m_text);
    ::ReleaseDC(m_hWnd, dc);
    // Below the pointer, kept on the screen.
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
    int x = cursor.x, y = cursor.y + 20;
    // At the right edge the box is moved left: on a screen 1920 wide, a box of 100 at x 1900
    // starts at 1820.
    if (x + box.cx > screenW) x = screenW - box.cx;
    // At the bottom edge it flips above the pointer, so it does not cover it. With a height of
    // 1080, the pointer at 1070 and a box of 19, y becomes 1047.
    if (y + box.cy > screenH) y = cursor.y - box.cy - 4;
    // The limits at 0 come last, so for a box larger than the screen the start of the text stays
    // visible.
    x = std::max(x, 0);
    y = std::max(y, 0);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, box.cx, box.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
    m_shown = true;
    m_shownAt = ::GetTickCount();
    // This timer ticks every 200 ms while the tip is shown and serves both to notice the pointer
    // leaving and to enforce the time limit.
    SetTimer(kTipPopTimer, kTipWatchMs);
}

bool CKMultiLineTip::pointerOnTool() const
{
    if (m_current < 0 || size_t(m_current) >= m_tools.size()) return false;
    const Tool& tool = m_tools[size_t(m_current)];
    POINT at{};
    ::GetCursorPos(&at);
    // Tool rectangles are in the client coordinates of their window, so the pointer is converted
    // first. The window may have been destroyed since the tool was added, hence the IsWindow test.
    return ::IsWindow(tool.hwnd) && ::ScreenToClient(tool.hwnd, &at) && ::PtInRect(&tool.rect, at);
}

void CKMultiLineTip::paint(HDC dc)
{
    CRect r;
    GetClientRect(&r);
    // The colours are asked for by message, so they come from the same place that answers outside
    // callers.
    const auto background = COLORREF(SendMessage(TTM_GETTIPBKCOLOR));
    const auto foreground = COLORREF(SendMessage(TTM_GETTIPTEXTCOLOR));
    FillSolid(dc, r, background);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, foreground);
    int y = 3;
    for (const std::string& line : tipLines(m_text)) {
        SIZE s{};
        ::GetTextExtentPoint32A(dc, line.empty() ? " " : line.c_str(), line.empty() ? 1 : int(line.size()), &s);
        ::TextOutA(dc, 4, y, line.c_str(), int(line.size()));
        // The step uses the same measure as BoxSize, with a space standing in for an empty line,
        // so the last line ends inside the box.
        y += s.cy;
    }
    ::SelectObject(dc, old);
}

BOOL CKMultiLineTip::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT result = 0;
    switch (message) {
    case TTM_ADDTOOLA:
    case TTM_DELTOOLA: {
        const auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lParam);
        if (!ti) break;
        // A tool is identified by its window and id together. Adding one that exists replaces it,
        // with its new rectangle, at the end of the list.
        auto same = [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; };
        const auto it = std::find_if(m_tools.begin(), m_tools.end(), same);
        // m_current is an index into m_tools, so it must follow each removal. Removing the current
        // tool hides its tip.
        if (it != m_tools.end() && int(it - m_tools.begin()) == m_current) {
            pop();
            m_current = -1;
        } else if (it != m_tools.end() && int(it - m_tools.begin()) < m_current) {
            // Tools behind the removed one move down: with current at 3 and index 1 removed, the
            // same tool is now at 2.
            --m_current;
        }
        if (it != m_tools.end()) m_tools.erase(it);
        if (message == TTM_ADDTOOLA) m_tools.push_back(Tool{ti->hwnd, ti->uId, ti->rect});
        result = TRUE;
        break;
    }
    case TTM_GETTOOLCOUNT: result = LRESULT(m_tools.size()); break;
    case TTM_ACTIVATE:
        m_active = wParam != 0;
        if (!m_active) {
            pop();
            // Forgetting the tool lets the first move after a new activation start its tip again.
            m_current = -1;
        }
        break;
    case TTM_RELAYEVENT:
        if (const auto* m = reinterpret_cast<const MSG*>(lParam)) relay(*m);
        break;
    case TTM_POP:
        pop();
        m_current = -1;
        break;
    case TTM_GETTEXTA:
        // The text shown (or last shown), cut to the caller's room.
        if (auto* ti = reinterpret_cast<TTTOOLINFOA*>(lParam); ti && ti->lpszText && wParam > 0) {
            // One place is kept for the closing zero, so a room of 80 takes at most 79 characters.
            const size_t n = std::min(m_text.size(), size_t(wParam) - 1);
            std::copy_n(m_text.data(), n, ti->lpszText);
            ti->lpszText[n] = '\0';
        }
        break;
    case TTM_GETTIPBKCOLOR: result = LRESULT(::GetSysColor(COLOR_INFOBK)); break;
    case TTM_GETTIPTEXTCOLOR: result = LRESULT(::GetSysColor(COLOR_INFOTEXT)); break;
    // Accepted without effect, since lines break only at the line breaks in the text.
    case TTM_SETMAXTIPWIDTH: break;
    case WM_TIMER:
        if (wParam == kTipShowTimer) {
            ShowNow();
        } else if (wParam == kTipPopTimer) {
            // The tools see no leaving: the pointer is watched while shown.
            if (!pointerOnTool() || ::GetTickCount() - m_shownAt >= kTipAutoPopMs) {
                pop();
                m_current = -1;
            }
        } else {
            // Timers with other ids belong to the base class.
            return CWnd::OnWndMsg(message, wParam, lParam, pResult);
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paint(dc);
        ::EndPaint(m_hWnd, &ps);
        break;
    }
    // Reported as done without drawing, because paint fills the whole client area itself. Erasing
    // first would only cause flicker.
    case WM_ERASEBKGND: result = 1; break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        pop();
        m_current = -1;
        break;
    default: return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = result;
    return TRUE;
}

} // namespace kme

namespace kme {

IMPLEMENT_DYNAMIC(CDropWnd, CWnd)

DWORD CDropWnd::OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    // Passed on through the virtual OnDragOver, so a derived window that overrides only that one
    // answers for both.
    return OnDragOver(pDataObject, dwKeyState, point);
}

DWORD CDropWnd::OnDragOver(COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

DWORD CDropWnd::OnDragScroll(DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

BOOL CDropWnd::OnDrop(COleDataObject*, DWORD, CPoint)
{
    return FALSE;
}

void CDropWnd::OnDragLeave() {}

DWORD CDropWnd::OnDropEx(COleDataObject*, DWORD, DWORD, CPoint)
{
    // The value -1 tells the framework that the drop was not handled here and that it should go on
    // to OnDrop.
    return DWORD(-1);
}

namespace {

CDropWnd* dropWindow(CWnd* pWnd)
{
    // Gives null both for a null window and for one that is not a CDropWnd. The target then
    // answers as if nothing could be dropped there.
    return dynamic_cast<CDropWnd*>(pWnd);
}

} // namespace

DWORD CKDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    CDropWnd* w = dropWindow(pWnd);
    return w ? w->OnDragEnter(pDataObject, dwKeyState, point) : DWORD(DROPEFFECT_NONE);
}

DWORD CKDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    CDropWnd* w = dropWindow(pWnd);
    return w ? w->OnDragOver(pDataObject, dwKeyState, point) : DWORD(DROPEFFECT_NONE);
}

DWORD CKDropTarget::OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point)
{
    // The window is told; the framework's own scrolling is not wanted.
    if (CDropWnd* w = dropWindow(pWnd)) w->OnDragScroll(dwKeyState, point);
    // Whatever the window answered is dropped. With no scroll effect returned, the drag continues
    // with OnDragOver.
    return DROPEFFECT_NONE;
}

BOOL CKDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point)
{
    CDropWnd* w = dropWindow(pWnd);
    return w ? w->OnDrop(pDataObject, dropEffect, point) : FALSE;
}

void CKDropTarget::OnDragLeave(CWnd* pWnd)
{
    if (CDropWnd* w = dropWindow(pWnd)) w->OnDragLeave();
}

DWORD CKDropTarget::OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropDefault, DWORD dropList, CPoint point)
{
    CDropWnd* w = dropWindow(pWnd);
    return w ? w->OnDropEx(pDataObject, dropDefault, dropList, point) : DWORD(-1);
}

IMPLEMENT_DYNAMIC(CKeyEdit, CEdit)

BOOL CKeyEdit::PreTranslateMessage(MSG* pMsg)
{
    // Only key presses meant for this edit are handled. Returning TRUE below ends their handling,
    // so they are not dispatched to the control as well.
    if (pMsg->message != WM_KEYDOWN || pMsg->hwnd != m_hWnd) return CEdit::PreTranslateMessage(pMsg);
    switch (pMsg->wParam) {
    case VK_RETURN:
        // Enter only moves the focus to the parent, so a parent that wants the text can react to
        // the edit losing the focus.
        if (HWND parent = ::GetParent(m_hWnd)) ::SetFocus(parent);
        return TRUE;
    case VK_ESCAPE:
        // Posted so that this function has returned before the parent reacts, which matters if the
        // parent destroys the edit in response.
        if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageA(parent, kCancelMessage, 0, 0);
        return TRUE;
    case VK_DELETE: {
        int start = 0, end = 0;
        GetSel(start, end);
        // With no selection, the character after the caret is selected so that WM_CLEAR has
        // something to delete: a caret at 3 selects 3 to 4. An existing selection is deleted as it
        // is.
        if (start == end) ++end;
        SetSel(start, end);
        SendMessage(EM_SCROLLCARET);
        SendMessage(WM_CLEAR);
        return TRUE;
    }
    default: return CEdit::PreTranslateMessage(pMsg);
    }
}

} // namespace kme
