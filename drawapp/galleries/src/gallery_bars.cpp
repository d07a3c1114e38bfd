// The gallery bars, their sheet and the page numbers.
#include "galleries/gallery_bars.h"

#include "galleries/views_pages.h"

#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/commctrl.h"
#include "win/time.h"
#include "win/user.h"

#include <string>

// Puts sixteen tabbed pages into four dockable bars and lets the rest of the program address them
// by a number from 0 to 15. A bar's constructor makes its pages through addPages, from the makers
// in g_pageClasses or as plain template pages, so SetGalleryPageClass has to run before the bar is
// constructed. WM_CREATE then builds and measures the sheet and restores the last active page, and
// WM_DESTROY saves it. GalleryBarOfPage turns a page number into a bar and an index, and toggling,
// queries and notifications go through it.
IMPLEMENT_DYNAMIC(CGalPropertySheet, CPropertySheet)

namespace {

// A page shown by its template alone, until its own window class exists;
// its caption goes on the bar when it becomes active.
class CGalleryPage : public CPropertyPage {
public:
    CGalleryPage(UINT templateId, const char* caption) : CPropertyPage(templateId), m_caption(caption ? caption : "") {}
    BOOL OnInitDialog() override
    {
        const BOOL r = CPropertyPage::OnInitDialog();
        if (!m_caption.empty()) ::SetWindowTextA(m_hWnd, m_caption.c_str());
        return r;
    }
    BOOL OnSetActive() override
    {
        UpdateBarTitle(this);
        return CPropertyPage::OnSetActive();
    }

private:
    std::string m_caption;
};

// The caption is used by the fallback CGalleryPage alone; null keeps the one in the dialog
// template. A registered maker gets just the template id and the page number.
struct PageDef {
    UINT templateId;
    const char* caption;
};

GalleryPageMaker g_pageClasses[16] = {};
void (*g_focusLater)() = nullptr;

// Numbers the pages upwards from first, so the five pages of the bar that starts at 5 become 5 to
// 9. The last number must stay below 16, the size of g_pageClasses. Without a maker, or if it
// returns null, the plain page steps in. m_pages owns the page; the sheet gets a bare pointer.
void addPages(CGalleryBarCore& core, UINT first, std::initializer_list<PageDef> pages)
{
    UINT n = first;
    for (const PageDef& p : pages) {
        std::unique_ptr<CPropertyPage> page;
        if (GalleryPageMaker make = g_pageClasses[n]) page = make(p.templateId, n);
        if (!page) page = std::make_unique<CGalleryPage>(p.templateId, p.caption);
        core.m_pages.push_back(std::move(page));
        core.m_sheet.AddPage(core.m_pages.back().get());
        ++n;
    }
}

void focusMain()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::SetFocus(main->m_hWnd);
}

CFrameWnd* mainFrame()
{
    return DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd());
}

} // namespace

// ---- the sheet ----

CGalPropertySheet::CGalPropertySheet() : CPropertySheet(""), m_dropTarget(this)
{
    // The sheet's own reference: the target is never released to nothing.
    m_dropTarget.AddRef();
}

// The tab control does not free an image list set on it, so the sheet does.
CGalPropertySheet::~CGalPropertySheet()
{
    m_dropTarget.Revoke();
    if (m_hImages) ::ImageList_Destroy(m_hImages);
}

BOOL CGalPropertySheet::OnInitDialog()
{
    m_dropTarget.Register(m_hWnd, 0x1F);
    return CPropertySheet::OnInitDialog();
}

BOOL CGalPropertySheet::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The drop target is withdrawn while the window handle is still valid; by the time the
    // destructor runs the window may be gone.
    if (message == WM_DESTROY) m_dropTarget.Revoke();
    return CPropertySheet::OnWndMsg(message, wParam, lParam, pResult);
}

// Cuts the bitmap into pictures of imageWidth and gives picture i to tab i, with an empty text. A
// page gets its window when it is first activated, so the pages marked in createEarly are
// activated here in turn. This leaves the last of them in front, and the caller has to select the
// wanted page afterwards.
void CGalPropertySheet::SetTabIcons(UINT bitmapId, int imageWidth, COLORREF mask, int tabCount, const BOOL* createEarly)
{
    CWnd* tab = GetTabControl();
    if (!tab) return;
    if (m_hImages) ::ImageList_Destroy(m_hImages);
    m_hImages = ::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId), imageWidth, 0, mask,
                                       IMAGE_BITMAP, LR_CREATEDIBSECTION);
    ::SendMessageA(tab->m_hWnd, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_hImages));
    ::SendMessageA(tab->m_hWnd, TCM_SETPADDING, 0, MAKELPARAM(2, 3));
    for (int i = 0; i < tabCount && i < GetPageCount(); ++i) {
        TCITEMA item{};
        item.mask = TCIF_IMAGE | TCIF_TEXT;
        item.iImage = i;
        char empty[1] = {0};
        item.pszText = empty;
        ::SendMessageA(tab->m_hWnd, TCM_SETITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        if (createEarly && createEarly[i]) SetActivePage(i);
    }
}

// Opens a tab when a drag rests on it for more than 300 ms. If the drag reaches tab 2 at tick
// 1000, a call at 1200 counts 200 and does nothing, and one at 1350 counts 350 and switches.
// Moving to another tab restarts the count, and an x of -1 means the drag has left. The unsigned
// subtraction stays right when the tick count wraps.
void CGalPropertySheet::OnTabDragHover(POINT screenPoint)
{
    CWnd* tab = GetTabControl();
    int hit = -1;
    if (tab && screenPoint.x != -1) {
        TCHITTESTINFO info{};
        info.pt = screenPoint;
        ::ScreenToClient(tab->m_hWnd, &info.pt);
        hit = int(::SendMessageA(tab->m_hWnd, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if (!(info.flags & TCHT_ONITEM)) hit = -1;
    }
    const DWORD now = ::GetTickCount();
    if (hit == m_nLastHover) {
        m_dwHoverTime = now - m_dwHoverStart;
        if (m_dwHoverTime > 300 && hit != -1 && hit != GetActiveIndex()) {
            SetActivePage(hit);
            focusMain();
            m_dwHoverTime = 0;
        }
    } else {
        m_dwHoverTime = 0;
        m_dwHoverStart = now;
    }
    m_nLastHover = hit;
}

STDMETHODIMP CGalSheetDropTarget::DragLeave()
{
    if (m_pOwner) m_pOwner->OnTabDragHover(POINT{-1, -1});
    return S_OK;
}

// The sheet takes no drops itself: the target exists to report the pointer, and the answer is
// DROPEFFECT_NONE.
DWORD CGalSheetDropTarget::GetDropEffect(POINTL* point, DWORD)
{
    if (m_pOwner && point) m_pOwner->OnTabDragHover(POINT{point->x, point->y});
    return DROPEFFECT_NONE;
}

// ---- the shared bar work ----

int CGalleryBarCore::create(CSizingControlBar& bar, const GalleryBarLayout& layout)
{
    // The -1 becomes the result of WM_CREATE, which makes Windows give up the bar's window.
    if (!m_sheet.Create(&bar, WS_CHILD | WS_VISIBLE)) return -1;
    ::SetWindowPos(m_sheet.m_hWnd, nullptr, -6, -6, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    CWnd* tab = m_sheet.GetTabControl();
    CRect frame(0, 0, 0, 0);
    if (!m_pages.empty() && m_pages[0]->m_hWnd)
        if (HWND f = ::GetDlgItem(m_pages[0]->m_hWnd, int(layout.frameControl))) ::GetWindowRect(f, &frame);
    const int w = frame.Width(), h = frame.Height();
    // The bar is measured from a frame control on its first page. A frame of 200 by 300 on the
    // object styles bar gives a tab control of 206 by 328, W 208 and H 345, and from these a bar
    // of 216 by 352 docked and 212 by 350 floating.
    const int tabCx = w + 6, tabCy = h + (layout.objectStyles ? 28 : 30);
    if (tab) {
        ::SetWindowPos(tab->m_hWnd, nullptr, 0, 0, tabCx, tabCy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        // The platform's sheet keeps room for buttons below its tabs: it is
        // cut down to the tab control, which is what the bar shows.
        CRect tr;
        ::GetWindowRect(tab->m_hWnd, &tr);
        POINT tl{tr.left, tr.top};
        ::ScreenToClient(m_sheet.m_hWnd, &tl);
        ::SetWindowPos(m_sheet.m_hWnd, nullptr, 0, 0, tl.x + tabCx, tl.y + tabCy,
                       SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    const int W = w + 8, H = h + (layout.objectStyles ? 45 : 47);
    if (!layout.resizable) {
        bar.m_szHorz = bar.m_szVert = bar.m_szMinHorz = bar.m_szMinVert = CSize(W + 8, H + 7);
        bar.m_szFloat = bar.m_szMinFloat = CSize(W + 4, H + 5);
        bar.m_bFixedSize = TRUE;
    } else {
        bar.m_szVert = CSize(W + 4, H + 5);
        bar.m_szMinHorz = bar.m_szMinVert = bar.m_szFloat = bar.m_szMinFloat = CSize(W + 4, H + 5);
    }
    // The sheet covers the bar's client area and the page its tab's inside.
    bar.LoadState();
    // The icons come before the saved page, because creating pages early changes the active one.
    // The registry section must be set by then, which the bar's constructor does.
    m_sheet.SetTabIcons(layout.bitmap, 27, layout.mask, int(layout.early.size()), layout.early.data());
    const int page = LoadRegInt(CKString(bar.m_sSection.c_str()), "actPage", 0, 0, int(m_pages.size()) - 1, 0);
    m_sheet.SetActivePage(page);
    return 0;
}

// The sheet starts at -6, so a width of cx + 6 ends it at the client's right edge. For a client
// area of 300 by 400 the sheet gets 306 by 406, the tab control 299 by 399 and the active page 290
// by 368. Bars of fixed size keep what create gave them.
void CGalleryBarCore::size(int cx, int cy, const GalleryBarLayout& layout)
{
    if (!m_sheet.m_hWnd) return;
    // The client area moves when the bar's edges change (its first showing
    // docked, floating): the sheet keeps its place over it.
    ::SetWindowPos(m_sheet.m_hWnd, nullptr, -6, -6, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!layout.resizable) return;
    ::SetWindowPos(m_sheet.m_hWnd, nullptr, 0, 0, cx + 6, cy + 6, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    if (CWnd* tab = m_sheet.GetTabControl())
        ::SetWindowPos(tab->m_hWnd, nullptr, 0, 0, cx - 1, cy - 1, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    if (CPropertyPage* page = m_sheet.GetActivePage(); page && page->m_hWnd)
        ::SetWindowPos(page->m_hWnd, nullptr, 0, 0, cx - 10, cy - 32, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// A parent gets WM_DESTROY before its children, so the sheet and its tabs can still be asked for
// the active page. The image list is detached here, ahead of the sheet's destructor that destroys
// it.
void CGalleryBarCore::destroy(CSizingControlBar& bar)
{
    if (CWnd* tab = m_sheet.GetTabControl()) ::SendMessageA(tab->m_hWnd, TCM_SETIMAGELIST, 0, 0);
    SaveRegInt(CKString(bar.m_sSection.c_str()), "actPage", activePage(), 0);
}

void CGalleryBarCore::showPage(int n)
{
    m_sheet.SetActivePage(n);
}

int CGalleryBarCore::activePage() const
{
    return m_sheet.GetActiveIndex();
}

// ---- the four bars ----

#define KV_GALLERY_BAR_IMPL(Name, section, fixed, first, ...)                                                          \
    Name::Name()                                                                                                       \
    {                                                                                                                  \
        addPages(m_core, first, {__VA_ARGS__});                                                                        \
        m_sSection = section;                                                                                          \
        m_bFixedSize = fixed;                                                                                          \
    }                                                                                                                  \
    Name::~Name() = default;                                                                                           \
    BOOL Name::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)                                  \
    {                                                                                                                  \
        switch (message) {                                                                                             \
        case WM_CREATE:                                                                                                \
            CSizingControlBarG::OnWndMsg(message, wParam, lParam, pResult);                                            \
            *pResult = m_core.create(*this, Layout());                                                                 \
            return TRUE;                                                                                               \
        case WM_SIZE: m_core.size(LOWORD(lParam), HIWORD(lParam), Layout()); break;                                    \
        case WM_DESTROY: m_core.destroy(*this); break;                                                                 \
        default: break;                                                                                                \
        }                                                                                                              \
        return CSizingControlBarG::OnWndMsg(message, wParam, lParam, pResult);                                         \
    }

// The numbers 0, 5, 10 and 13 are the first page of each bar and must agree with the ranges in
// GalleryBarOfPage. WM_CREATE goes to the base class first, since the sheet needs a finished
// parent; WM_DESTROY saves the state before the base class sees it.
KV_GALLERY_BAR_IMPL(CObjectStylesGalleryBar, "Galleries\\Object Styles", TRUE, 0, {1786, nullptr}, {1789, nullptr},
                    {1795, nullptr}, {1791, nullptr}, {1784, nullptr})
KV_GALLERY_BAR_IMPL(CTransformationsGalleryBar, "Galleries\\Transformations", TRUE, 5, {1794, nullptr}, {1781, nullptr},
                    {1785, nullptr}, {1792, "Unify Objects"}, {1788, nullptr})
KV_GALLERY_BAR_IMPL(CLayersGalleryBar, "Galleries\\Layers", FALSE, 10, {1787, nullptr}, {1796, nullptr},
                    {1797, nullptr})
KV_GALLERY_BAR_IMPL(CClipartsGalleryBar, "Galleries\\Cliparts", FALSE, 13, {1790, "Styles"}, {1783, nullptr},
                    {1793, nullptr})

#undef KV_GALLERY_BAR_IMPL

const GalleryBarLayout& CObjectStylesGalleryBar::Layout()
{
    static const GalleryBarLayout s{1316, TRUE, FALSE, 1023, RGB(0, 255, 0), {TRUE, TRUE, TRUE, TRUE, TRUE}};
    return s;
}
// The early flags mark pages 5 and 9, the two that RouteGalleryNotification tells of selection
// changes. It skips pages without a window, so with the flags off they would miss these until
// first opened.
const GalleryBarLayout& CTransformationsGalleryBar::Layout()
{
    static const GalleryBarLayout s{1731, FALSE, FALSE, 1024, RGB(0, 255, 0), {TRUE, FALSE, FALSE, FALSE, TRUE}};
    return s;
}
const GalleryBarLayout& CLayersGalleryBar::Layout()
{
    static const GalleryBarLayout s{1335, FALSE, TRUE, 1022, RGB(255, 0, 0), {TRUE, TRUE, TRUE}};
    return s;
}
const GalleryBarLayout& CClipartsGalleryBar::Layout()
{
    static const GalleryBarLayout s{1357, FALSE, TRUE, 1021, RGB(0, 255, 0), {TRUE, FALSE, FALSE}};
    return s;
}

void CObjectStylesGalleryBar::ShowPage(int n)
{
    m_core.showPage(n);
    if (m_core.m_sheet.m_hWnd) ::InvalidateRect(m_core.m_sheet.m_hWnd, nullptr, FALSE);
    focusMain();
}
void CTransformationsGalleryBar::ShowPage(int n)
{
    m_core.showPage(n);
    focusMain();
}
void CLayersGalleryBar::ShowPage(int n)
{
    m_core.showPage(n);
    focusMain();
}
void CClipartsGalleryBar::ShowPage(int n)
{
    m_core.showPage(n);
    focusMain();
}

// The navigator draws only while its page can be seen.
void CLayersGalleryBar::OnContentShown(BOOL shown)
{
    // Index 1 on this bar is page 11, the number ToggleGalleryPage tests for. The cast gives null
    // if the plain page stands in for the view manager.
    if (auto* page = dynamic_cast<CViewManagerPage*>(Page(1))) page->m_navigator.SetActive(shown);
}
void CObjectStylesGalleryBar::OnContentShown(BOOL) {}
void CTransformationsGalleryBar::OnContentShown(BOOL) {}
void CClipartsGalleryBar::OnContentShown(BOOL) {}

// ---- page numbers and commands ----

CSizingControlBar* GalleryBarOfPage(UINT n, int* index)
{
    CFrameWnd* frame = mainFrame();
    if (!frame || n > 15) return nullptr;
    UINT id = 0;
    int i = 0;
    // Page 7, for example, is index 2 on the transformations bar. The index is written even if the
    // frame has no such bar and null comes back.
    if (n <= 4) {
        id = kObjectStylesBarId, i = int(n);
    } else if (n <= 9) {
        id = kTransformationsBarId, i = int(n) - 5;
    } else if (n <= 12) {
        id = kLayersBarId, i = int(n) - 10;
    } else {
        id = kClipartsBarId, i = int(n) - 13;
    }
    if (index) *index = i;
    return DYNAMIC_DOWNCAST(CSizingControlBar, frame->GetControlBar(id));
}

namespace {

// Calls f with the bar's real type. The last cast is used untested, so callers must have asked
// isGalleryBar first.
template <class F>
auto withBar(CSizingControlBar* bar, F&& f)
{
    if (auto* b = dynamic_cast<CObjectStylesGalleryBar*>(bar)) return f(*b);
    if (auto* b = dynamic_cast<CTransformationsGalleryBar*>(bar)) return f(*b);
    if (auto* b = dynamic_cast<CLayersGalleryBar*>(bar)) return f(*b);
    auto* b = dynamic_cast<CClipartsGalleryBar*>(bar);
    return f(*b);
}

bool isGalleryBar(CSizingControlBar* bar)
{
    return dynamic_cast<CObjectStylesGalleryBar*>(bar) || dynamic_cast<CTransformationsGalleryBar*>(bar) ||
           dynamic_cast<CLayersGalleryBar*>(bar) || dynamic_cast<CClipartsGalleryBar*>(bar);
}

} // namespace

CPropertyPage* GetGalleryWindow(UINT n)
{
    int i = 0;
    CSizingControlBar* bar = GalleryBarOfPage(n, &i);
    if (!bar || !isGalleryBar(bar)) return nullptr;
    return withBar(bar, [i](auto& b) { return b.Page(i); });
}

BOOL IsGalleryPageShown(UINT n)
{
    int i = 0;
    CSizingControlBar* bar = GalleryBarOfPage(n, &i);
    if (!bar || !isGalleryBar(bar) || !bar->IsVisible()) return FALSE;
    return withBar(bar, [i](auto& b) { return b.GetActivePageIndex() == i; }) ? TRUE : FALSE;
}

// A visible bar with page n in front is hidden. A visible bar with another page in front just
// switches, and a hidden one gets its page first and is shown after, so it does not appear with
// the old page. Page 11 is also told whether it can be seen.
void ToggleGalleryPage(CFrameWnd* frame, UINT n)
{
    int i = 0;
    CSizingControlBar* bar = GalleryBarOfPage(n, &i);
    if (!frame || !bar || !isGalleryBar(bar)) return;
    const bool visible = bar->IsVisible();
    const bool active = withBar(bar, [i](auto& b) { return b.GetActivePageIndex() == i; });
    if (visible && active) {
        frame->ShowControlBar(bar, FALSE, FALSE);
        if (n == 11) bar->OnContentShown(FALSE);
        return;
    }
    withBar(bar, [i](auto& b) {
        b.ShowPage(i);
        return 0;
    });
    if (!visible) frame->ShowControlBar(bar, TRUE, FALSE);
    if (n == 11) bar->OnContentShown(TRUE);
}

// Uses the margins of CGalleryBarCore::size, 10 and 32, and must change with them. Bars of fixed
// size are left alone.
void FitGalleryPage(CWnd* page)
{
    if (!page || !page->m_hWnd) return;
    HWND sheet = ::GetParent(page->m_hWnd);
    HWND barWindow = sheet ? ::GetParent(sheet) : nullptr;
    CWnd* bar = barWindow ? CWnd::FromHandle(barWindow) : nullptr;
    if (!dynamic_cast<CLayersGalleryBar*>(bar) && !dynamic_cast<CClipartsGalleryBar*>(bar)) return;
    RECT c{};
    ::GetClientRect(barWindow, &c);
    if (c.right - 10 <= 0 || c.bottom - 32 <= 0) return;
    ::SetWindowPos(page->m_hWnd, nullptr, 0, 0, c.right - 10, c.bottom - 32,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// Gets the same result from the tab control: 299 by 399 less 9 and 31 is 290 by 368. The page must
// have a window.
void FitPageToTabs(CWnd* page)
{
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(page->m_hWnd)));
    CWnd* tab = sheet ? sheet->GetTabControl() : nullptr;
    if (!tab || !tab->m_hWnd) return;
    CRect area;
    tab->GetClientRect(&area);
    ::SetWindowPos(page->m_hWnd, nullptr, 0, 0, area.Width() - 9, area.Height() - 31,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// The title is the page's window text, cut at 255 characters. The focus hook runs even if the page
// sits in no bar.
void UpdateBarTitle(CWnd* page)
{
    if (!page || !page->m_hWnd) return;
    char text[256] = {};
    ::GetWindowTextA(page->m_hWnd, text, sizeof text);
    HWND sheet = ::GetParent(page->m_hWnd);
    HWND barWindow = sheet ? ::GetParent(sheet) : nullptr;
    if (auto* bar = barWindow ? DYNAMIC_DOWNCAST(CSizingControlBar, CWnd::FromHandle(barWindow)) : nullptr)
        bar->SetTitle(text);
    if (g_focusLater) g_focusLater();
}

void SetGalleryFocusLater(void (*focusLater)())
{
    g_focusLater = focusLater;
}

// Works for bars constructed later; pages already made are not replaced, and a number above 15 is
// ignored.
void SetGalleryPageClass(UINT n, GalleryPageMaker make)
{
    if (n < 16) g_pageClasses[n] = make;
}

// The defaults do nothing, so a page overrides just the events it wants.
void CGalleryPageEvents::OnDocumentActivated(IUnknown*) {}
void CGalleryPageEvents::OnGalleryLastDocumentClosing() {}
void CGalleryPageEvents::OnGallerySelectionChanged(IUnknown*) {}
int CGalleryPageEvents::ExportGalleryStyle(int, void*, void*, void*, int*)
{
    return 0;
}

namespace {

CGalleryPageEvents* pageEvents(UINT n)
{
    CPropertyPage* page = GetGalleryWindow(n);
    return page && page->m_hWnd ? dynamic_cast<CGalleryPageEvents*>(page) : nullptr;
}

} // namespace

void RouteGalleryNotification(int code, IUnknown* document, const GalleryStyleQuery* query)
{
    switch (code) {
    case 410:
        for (UINT n : {1u, 12u, 4u, 5u})
            if (CGalleryPageEvents* page = pageEvents(n)) page->OnDocumentActivated(document);
        break;
    case 411:
        // The closing document still counts here, so a count of 1 means the last one is going.
        if (KmfOpenDocumentCount() != 1) break;
        for (UINT n : {12u, 4u, 5u})
            if (CGalleryPageEvents* page = pageEvents(n)) page->OnGalleryLastDocumentClosing();
        break;
    case 431:
        for (UINT n : {5u, 9u})
            if (CGalleryPageEvents* page = pageEvents(n)) page->OnGallerySelectionChanged(document);
        break;
    case 432: {
        if (!query || !query->result) break;
        *query->result = -1;
        // 16 stands for no page and keeps an unknown kind from being routed. The order is not
        // straight: kind 11 goes to page 2 and kind 12 to page 1. If the page has no window, the
        // result stays -1.
        UINT n = 16;
        switch (query->kind) {
        case 10: n = 0; break;
        case 11: n = 2; break;
        case 12: n = 1; break;
        case 13: n = 3; break;
        default: break;
        }
        if (CGalleryPageEvents* page = n < 16 ? pageEvents(n) : nullptr)
            page->ExportGalleryStyle(query->kind, query->sender, query->transfer, nullptr, query->result);
        break;
    }
    default: break;
    }
}
