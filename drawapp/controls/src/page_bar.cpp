// The page bar at the bottom left of a drawing view: first, previous,
// master, the page number with the page menu, next and last. At the ends
// of the document the arrow there offers to add a page.
#include "controls/view_bars.h"

#include "kmf/interfaces/view.h"
#include "kmf/records/document.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cstdio>

namespace {

// Runs a row of six buttons for moving through a document's pages and keeps their pictures, text
// and enabled state in step with the view. The view behind m_pView holds the current page and the
// count; page 0 is the master page and ordinary pages count from 1. Mouse messages go to the
// buttons, whose commands come back as WM_COMMAND and lead to GoToPage or AddPageBeside. Document
// notifications merely invalidate the window, and the next WM_PAINT reads the view again through
// UpdatePageText.
constexpr UINT kCmdFirst = 45307, kCmdLast = 45308, kCmdPrev = 45309, kCmdMaster = 45312, kCmdNext = 45314,
               kCmdPageMenu = 45315;
constexpr UINT kPageMenu = 1874;
constexpr UINT kAskAddFirst = 2091, kAskAddLast = 2092, kMasterPageText = 2093, kProductName = 100;
enum Glyph { kGlyphFirst = 1, kGlyphPrev, kGlyphMaster, kGlyphNormal, kGlyphNext, kGlyphLast, kGlyphAdd };

CString resourceString(UINT id, const char* fallback)
{
    char text[256] = {};
    if (::LoadStringA(AfxGetResourceHandle(), id, text, sizeof text) > 0) return CString(text);
    return CString(fallback);
}

// Counts IDYES alone as consent, so a message box that cannot be shown reads as a no and no page
// is added.
bool askYes(UINT question)
{
    CWnd* main = AfxGetMainWnd();
    const CString text = resourceString(question, "");
    const CString caption = resourceString(kProductName, "");
    return ::MessageBoxA(main ? main->m_hWnd : nullptr, text, caption, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

} // namespace

// The array points at this object's own members, so loops can treat picture and text buttons
// alike. Its order is not the order on screen, where layout puts the master button leftmost.
CPageBar::CPageBar() : m_buttons{&m_first, &m_prev, &m_master, &m_text, &m_next, &m_last} {}

CPageBar::~CPageBar() = default;

int CPageBar::Glyph(int i) const
{
    switch (i) {
    case kFirst: return m_first.GetImage();
    case kPrev: return m_prev.GetImage();
    case kMaster: return m_master.GetImage();
    case kNext: return m_next.GetImage();
    case kLast: return m_last.GetImage();
    default: return 0;
    }
}

// Needs m_pView set beforehand. The buttons start with empty rectangles: a WM_SIZE sent while the
// window is being created finds m_bCreated still unset, and a later one places them.
BOOL CPageBar::Create(LPCSTR className, LPCSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT, void* context)
{
    if (!m_pView) return FALSE;
    if (!CWnd::Create(className, name, style, rect, parent, 0, context)) return FALSE;
    const RECT empty{0, 0, 0, 0};
    m_first.Init("|<", 0, empty, this, kCmdFirst);
    m_prev.Init("<", 0, empty, this, kCmdPrev);
    m_master.Init("M", 0, empty, this, kCmdMaster);
    m_text.Init("1/5", 0, empty, this, kCmdPageMenu);
    m_next.Init(">", 0, empty, this, kCmdNext);
    m_last.Init(">|", 0, empty, this, kCmdLast);
    m_first.SetImage(kGlyphFirst);
    m_prev.SetImage(kGlyphPrev);
    m_master.SetImage(kGlyphMaster);
    m_next.SetImage(kGlyphNext);
    m_last.SetImage(kGlyphLast);
    m_text.SetText("1/1");
    m_bCreated = TRUE;
    return TRUE;
}

void CPageBar::setGlyph(CBarImageButton& b, int glyph)
{
    if (b.GetImage() != glyph) b.SetImage(glyph);
}

// Sets all six buttons alike, which is a rough state: on page 1 First would be on too, until
// UpdatePageText switches it off, either here when update is set or at the next paint.
void CPageBar::EnableButtons(BOOL enable, BOOL update)
{
    for (CBarButton* b : m_buttons) b->SetEnabled(enable);
    m_bEnabled = enable ? TRUE : FALSE;
    if (update) UpdatePageText();
}

// Sets the master button and the text, then the arrows by position, then applies the overall
// switch, and draws the arrows last in their final state. On page 1 of 1 First and Last are off,
// while Prev and Next stay on with the add picture.
void CPageBar::UpdatePageText()
{
    if (!m_pView || !m_hWnd) return;
    const int cur = m_pView->GetCurrentPage(), count = m_pView->GetPageCount();
    if (cur == 0) {
        setGlyph(m_master, kGlyphNormal);
        if (m_bEnabled) m_master.Draw();
        m_text.SetText(resourceString(kMasterPageText, "Master page"));
    } else {
        setGlyph(m_master, kGlyphMaster);
        if (m_bEnabled) m_master.Draw();
        // Two ints of up to 11 characters, the slash and the final zero need 24 bytes at most.
        char text[32];
        std::snprintf(text, sizeof text, "%i/%i", cur, count);
        m_text.SetText(text);
    }
    if (m_bEnabled) m_text.Draw();
    if (cur == 0) {
        for (CBarButton* b : {static_cast<CBarButton*>(&m_first), static_cast<CBarButton*>(&m_prev),
                              static_cast<CBarButton*>(&m_next), static_cast<CBarButton*>(&m_last)})
            b->SetEnabled(FALSE);
        setGlyph(m_prev, kGlyphPrev);
        setGlyph(m_next, kGlyphNext);
    } else {
        for (CBarButton* b : {static_cast<CBarButton*>(&m_first), static_cast<CBarButton*>(&m_prev),
                              static_cast<CBarButton*>(&m_next), static_cast<CBarButton*>(&m_last)})
            b->SetEnabled(TRUE);
        if (cur == count) {
            m_last.SetEnabled(FALSE);
            setGlyph(m_next, kGlyphAdd);
        } else {
            m_last.SetEnabled(TRUE);
            setGlyph(m_next, kGlyphNext);
        }
        if (cur == 1) {
            m_first.SetEnabled(FALSE);
            setGlyph(m_prev, kGlyphAdd);
        } else {
            m_first.SetEnabled(TRUE);
            setGlyph(m_prev, kGlyphPrev);
        }
    }
    // Has to follow the page logic, which may just have switched arrows on. The text and the
    // master button are drawn here because their draws above were skipped.
    if (!m_bEnabled) {
        for (CBarButton* b : m_buttons) b->SetEnabled(FALSE);
        m_text.Draw();
        m_master.Draw();
    }
    m_first.Draw();
    m_last.Draw();
    m_prev.Draw();
    m_next.Draw();
}

// Codes 433 and 435 count whichever view they concern; 436 counts when its view is the same COM
// object as the bar's own, and is dropped without one.
void CPageBar::OnDocumentNotify(IUnknown*, int code, void* data)
{
    if (!m_hWnd) return;
    if (code == 436) {
        IUnknown* view = data ? static_cast<const tagMORDOCNOTIFY*>(data)->pView : nullptr;
        IUnknown* own = m_pView ? m_pView->BarsCoreView() : nullptr;
        if (!view || !own || !KmfCompareCOMObject(view, own)) return;
    } else if (code != 433 && code != 435) {
        return;
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPageBar::OnFirstPage()
{
    if (m_pView && m_pView->GetCurrentPage() != 0) m_pView->GoToPage(1);
}

void CPageBar::OnLastPage()
{
    if (m_pView && m_pView->GetCurrentPage() != 0) m_pView->GoToPage(m_pView->GetPageCount());
}

void CPageBar::OnPrevPage()
{
    if (!m_pView) return;
    const int cur = m_pView->GetCurrentPage();
    if (cur == 0) return;
    if (cur == 1) {
        if (askYes(kAskAddFirst) && m_pView->AddPageBeside(FALSE)) m_pView->GoToPage(1);
        return;
    }
    m_pView->GoToPage(cur - 1);
}

void CPageBar::OnNextPage()
{
    if (!m_pView) return;
    const int cur = m_pView->GetCurrentPage();
    if (cur == 0) return;
    if (cur == m_pView->GetPageCount()) {
        // The count is read again after the add, because the old value no longer names the last
        // page: from 5 of 5 the view goes to 6.
        if (askYes(kAskAddLast) && m_pView->AddPageBeside(TRUE)) m_pView->GoToPage(m_pView->GetPageCount());
        return;
    }
    m_pView->GoToPage(cur + 1);
}

// Toggles: on page 4 the first press stores 4 and goes to page 0, the next returns to 4. The page
// must be stored before GoToPage(0) changes the current one.
void CPageBar::OnMasterPage()
{
    if (!m_pView) return;
    if (m_pView->GetCurrentPage() == 0) {
        m_pView->GoToPage(m_nRemembered);
        return;
    }
    m_nRemembered = m_pView->GetCurrentPage();
    m_pView->GoToPage(0);
}

void CPageBar::OnPageMenu()
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kPageMenu));
    if (!menu) return;
    POINT at{};
    ::GetCursorPos(&at);
    CWnd* main = AfxGetMainWnd();
    // The popup inside the loaded menu is what gets tracked; its commands go to the main window if
    // there is one. Destroying the outer menu frees the popup too.
    if (HMENU popup = ::GetSubMenu(menu, 0))
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, main ? main->m_hWnd : m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

// Positions are multiples of the client height h, one pixel down to leave the top line free. With
// h = 20, Master takes 0 to 20, First starts at 30, Prev at 50, the text at 70, Next at 170 and
// Last at 190, ending at 210. The shadow bands in WM_PAINT use the same factors, so change both
// together.
void CPageBar::layout()
{
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    const int h = c.bottom - c.top;
    const auto at = [h](double times) { return int(times * h); };
    m_master.Move(0, 1, h, h - 1, TRUE);
    m_first.Move(at(1.5), 1, h, h - 1, TRUE);
    m_prev.Move(at(2.5), 1, h, h - 1, TRUE);
    m_text.Move(at(3.5), 1, 5 * h, h - 1, TRUE);
    m_next.Move(at(8.5), 1, h, h - 1, TRUE);
    m_last.Move(at(9.5), 1, h, h - 1, TRUE);
}

BOOL CPageBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Signed, since a captured mouse can report positions left of or above the bar.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_DESTROY: m_bCreated = FALSE; break;
    case WM_SIZE:
        if (m_bCreated) layout();
        break;
    case WM_ERASEBKGND: break;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT c{};
        ::GetClientRect(m_hWnd, &c);
        const int h = c.bottom - c.top;
        HBRUSH shadow = ::CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
        const RECT a{h, 0, h + int(0.5 * h), h};
        const RECT b{int(10.5 * h), 0, int(10.5 * h) + int(12.5 * h), h};
        ::FillRect(dc, &a, shadow);
        ::FillRect(dc, &b, shadow);
        const RECT top{0, 0, c.right, 1};
        ::FillRect(dc, &top, shadow);
        ::DeleteObject(shadow);
        ::EndPaint(m_hWnd, &ps);
        // Draw takes no device context, so the buttons are drawn after EndPaint, when the bands
        // are already filled.
        UpdatePageText();
        *pResult = 0;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        ::SetCapture(m_hWnd);
        for (CBarButton* b : m_buttons) b->OnLButtonDown(x, y);
        *pResult = 0;
        return TRUE;
    case WM_MOUSEMOVE:
        for (CBarButton* b : m_buttons) b->OnMouseMove(x, y);
        *pResult = 0;
        return TRUE;
    case WM_LBUTTONUP:
        ::ReleaseCapture();
        // The capture is gone by now, so whatever a button does in answer runs with the mouse
        // free.
        for (CBarButton* b : m_buttons) b->OnLButtonUp(x, y);
        *pResult = 0;
        return TRUE;
    case WM_RBUTTONDOWN: OnPageMenu(); break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kCmdFirst: OnFirstPage(); break;
        case kCmdPrev: OnPrevPage(); break;
        case kCmdMaster: OnMasterPage(); break;
        case kCmdPageMenu: OnPageMenu(); break;
        case kCmdNext: OnNextPage(); break;
        case kCmdLast: OnLastPage(); break;
        default: return CWnd::OnWndMsg(message, wParam, lParam, pResult);
        }
        *pResult = 0;
        return TRUE;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
