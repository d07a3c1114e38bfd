// The navigator (see navigator.h).
#include "controls/navigator.h"

#include "kmf/guids.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/document.h"
#include "kmf/records/tool_events.h"
#include "kmf/render/view_zoom.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "shell/draw_helpers.h"
#include "win/codepage.h"
#include "win/gdi.h"
#include "win/oleauto.h"
#include "win/user.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Shows the active document in a small view of its own and marks in it, with a blue frame, the
// part the drawing view shows. Notifications bind the view to a document and keep its page and
// frame current. UpdateViewRect maps the drawing view's client area through document units into
// m_rcView, which DrawViewRect paints. Mouse input takes the opposite path: onPress, onMove and
// onRelease turn points into scrolls and zooms of the drawing view. The key handlers must keep
// m_bCtrl and m_bShift current, since onPress chooses between moving and zooming by them.
const NavigatorServices* g_navigatorServices = nullptr;

constexpr UINT kNavigatorMenu = 1890;
constexpr UINT kAltText = 2040;
constexpr UINT kCursorZoomOut = 1756, kCursorZoomIn = 1757;
constexpr UINT kShowPage = 20331, kShowPasteboard = 20332, kShowObjects = 20330, kAddView = 20329;
// Ids 1224 to 1323 stand for the named views 0 to 99; BuildPopupMenu gives them out and OnWndMsg
// recognises them by this range.
constexpr UINT kFirstNamedView = 1224;
constexpr int kNamedViewLimit = 100;
// Indexed by m_nFitMode: 0 fits the page, 1 the pasteboard and 2 the objects.
constexpr int kFitZoom[3] = {VIEWZOOM_FIT_PAGE, 0, 4};
constexpr COLORREF kFrameColour = RGB(0, 0, 255);
constexpr int kViewKind = 3;
constexpr DWORD kDrawState = 0x10010, kCtrlFilter = 0x33FF0;

// The navigator uses the result without releasing it. It is null until services with this function
// are set.
IMorView* activeDrawingView()
{
    return g_navigatorServices && g_navigatorServices->activeDrawingView ? g_navigatorServices->activeDrawingView()
                                                                         : nullptr;
}

// The caller owns the reference and must release it.
IUnknown* activeDocument()
{
    IUnknown* document = nullptr;
    if (FAILED(GetActiveDocument(&document))) return nullptr;
    return document;
}

// The mapper comes referenced, so callers release it; a null view gives null.
IMorMapper* mapperOf(IMorView* view)
{
    IMorMapper* mapper = nullptr;
    if (!view || FAILED(view->GetDefaultMapper(&mapper))) return nullptr;
    return mapper;
}

HWND mainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

std::string wideToText(BSTR text)
{
    if (!text) return std::string();
    // The stored length is passed on, so the result takes in embedded zeros, and no terminator is
    // counted. The first conversion measures and the second fills the string.
    const int length = int(SysStringLen(text));
    const int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

void SetNavigatorServices(const NavigatorServices* services)
{
    // Just the pointer is kept, so the services must outlive their use by the navigator.
    g_navigatorServices = services;
}

// A menu starts its shortcut column at a tab and underlines the letter after a single ampersand,
// so tabs are dropped and ampersands doubled. "R&D" at index 0 becomes "R&&D", a space, a tab and
// "Alt+1".
std::string NavigatorViewItemText(const std::string& name, int index, const std::string& alt)
{
    // The name is the document's: it becomes menu text, never a format.
    std::string text;
    for (char c : name) {
        if (c == '\t') continue;
        if (c == '&') text += '&';
        text += c;
    }
    // Indices 0 to 8 get the digits 1 to 9, index 9 gets 0, and later views have no shortcut.
    if (index >= 0 && index < 10) text += " \t" + alt + "+" + std::to_string(index < 9 ? index + 1 : 0);
    return text;
}

CNavigatorCtrl::CNavigatorCtrl()
{
    if (auto* service = static_cast<IMorNotificationService*>(
            KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService))) {
        service->AddCallback(&CNavigatorCtrl::OnDocumentNotify, reinterpret_cast<LONG_PTR>(this), &m_pCookie);
        service->Release();
    }
}

CNavigatorCtrl::~CNavigatorCtrl()
{
    // The callback is removed before the view is released, as OnDocumentNotify works on that view.
    if (m_pCookie)
        if (auto* service = static_cast<IMorNotificationService*>(
                KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService))) {
            service->RemoveCallback(m_pCookie);
            service->Release();
        }
    if (m_pView) m_pView->Release();
}

void CNavigatorCtrl::OnDocumentNotify(LONG_PTR navigator, IUnknown* document, int code, void* data)
{
    auto* self = reinterpret_cast<CNavigatorCtrl*>(navigator);
    if (!self) return;
    switch (code) {
    case 410:
        self->BindDocument(document);
        // Cleared here as well as in BindDocument, because a bind to the same document returns
        // before reaching its own reset.
        self->m_bBusy = FALSE;
        return;
    case 411:
        // From here until the next 410 or bind, codes 419 and 420 are ignored.
        self->m_bBusy = TRUE;
        if (KmfOpenDocumentCount() == 1) self->UnbindDocument(document);
        return;
    default: break;
    }
    // The codes below work on the navigator's view, so without one there is nothing to do.
    if (!self->m_pView) return;
    auto viewOf = [data]() -> IUnknown* { return data ? static_cast<tagEVVIEWDATA*>(data)->pView : nullptr; };
    switch (code) {
    case 419:
        // The frame is not part of the core's picture, so it is drawn again when the notice
        // concerns the navigator's own view.
        if (IUnknown* view = viewOf(); view && !self->m_bBusy && KmfCompareCOMObject(view, self->m_pView))
            self->DrawViewRect();
        break;
    case 420: {
        IUnknown* view = viewOf();
        auto* other = static_cast<IMorView*>(view);
        if (!other || self->m_bBusy) break;
        IUnknown *a = nullptr, *b = nullptr;
        // GetDocument hands out references, so both are released whatever the comparison says.
        other->GetDocument(&a);
        self->m_pView->GetDocument(&b);
        if (a && b && KmfCompareCOMObject(a, b)) self->UpdateViewRect();
        if (a) a->Release();
        if (b) b->Release();
        break;
    }
    case 421:
        if (document && self->m_pDocument && KmfCompareCOMObject(document, self->m_pDocument))
            self->onViewAttached(viewOf());
        break;
    case 431: self->RefitObjects(); break;
    case 436:
        if (data) self->onPageShown(int(static_cast<tagMORDOCNOTIFY*>(data)->nPage));
        break;
    default: break;
    }
}

void CNavigatorCtrl::fit()
{
    // The mode must stay within 0 to 2, as it indexes the table directly.
    if (m_pView) m_pView->Zoom(kFitZoom[m_nFitMode], nullptr);
}

void CNavigatorCtrl::BindDocument(IUnknown* document)
{
    if (document == m_pDocument) return;
    // No reference is taken on the document, so UnbindDocument has to clear this pointer when the
    // document goes.
    m_pDocument = document;
    if (m_pView) m_pView->Release();
    m_pView = nullptr;
    if (!document) {
        if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return;
    }
    // View notices that arrive while the new view is half set up are ignored.
    m_bBusy = TRUE;
    IMorDocumentViews* views = nullptr;
    if (m_hWnd && SUCCEEDED(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) &&
        views) {
        if (FAILED(views->AddPaintOnHWND(&m_pView, m_hWnd, kViewKind))) m_pView = nullptr;
        views->Release();
    }
    if (m_pView) {
        m_pView->SetDrawState(kDrawState);
        m_pView->SetDrawStateBitsCtrlFilter(kCtrlFilter);
        RECT c{};
        ::GetClientRect(m_hWnd, &c);
        // The view is one pixel smaller than the window both ways, which matches the right and
        // bottom limits DrawViewRect clamps to.
        c.right -= 1;
        c.bottom -= 1;
        m_pView->SetClient(&c);
        // The navigator starts on the page the drawing view shows.
        if (IMorView* drawing = activeDrawingView()) {
            int page = 1;
            if (SUCCEEDED(drawing->GetCurrentPage(&page))) {
                m_pView->SetCurrentPage(page);
                m_nShownPage = page;
            }
        }
        // The fit comes after the client area and the page, since both bear on the zoom it finds.
        fit();
        // A view made while the navigator is inactive gets the command SetActive would have sent,
        // as SetActive sends nothing without a view.
        if (!m_bActive) m_pView->Command(1, nullptr);
    }
    m_bBusy = FALSE;
    UpdateViewRect();
}

void CNavigatorCtrl::UnbindDocument(IUnknown* document)
{
    // A document other than the bound one leaves the view untouched.
    if (!document || document != m_pDocument) return;
    if (m_pView) m_pView->Release();
    m_pView = nullptr;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
    m_pDocument = nullptr;
}

void CNavigatorCtrl::SetActive(BOOL active)
{
    // Reduced to TRUE or FALSE first, so that two different nonzero values do not look like a
    // change.
    active = active ? TRUE : FALSE;
    const BOOL changed = active != m_bActive;
    m_bActive = active;
    if (!changed || !m_pView) return;
    if (!active) {
        m_pView->Command(1, nullptr);
    } else {
        m_pView->Command(2, nullptr);
        m_pView->DrawDocument(nullptr);
    }
}

void CNavigatorCtrl::onViewAttached(IUnknown* view)
{
    auto* other = static_cast<IMorView*>(view);
    int page = -1;
    if (!other || !m_pView || FAILED(other->GetCurrentPage(&page))) return;
    if (page != m_nShownPage) {
        m_pView->SetCurrentPage(page);
        m_nShownPage = page;
    }
}

void CNavigatorCtrl::onPageShown(int page)
{
    if (m_bPageGuard || page == m_nShownPage || !m_pView) return;
    // m_nShownPage still holds the old page during SetCurrentPage, so it is the guard that stops a
    // notice raised by that call from entering again.
    m_bPageGuard = TRUE;
    m_pView->SetCurrentPage(page);
    m_bPageGuard = FALSE;
    m_pView->DrawDocument(nullptr);
    m_nShownPage = page;
}

void CNavigatorCtrl::RefitObjects()
{
    // Just the objects fit depends on where the objects lie; the other modes need no new zoom.
    if (m_nFitMode == 2 && m_pView) m_pView->Zoom(4, nullptr);
}

// Two steps through document units: the inverse map turns the drawing view's client pixels into
// document coordinates, and the navigator's mapper turns those into its own pixels. If a step
// fails, the old frame stays.
void CNavigatorCtrl::UpdateViewRect()
{
    IMorView* drawing = activeDrawingView();
    if (!drawing || !m_pView || !m_hWnd) return;
    IMorMapper* theirs = mapperOf(drawing);
    IMorMapper* ours = mapperOf(m_pView);
    RECT client{}, document{}, here{};
    if (theirs && ours && SUCCEEDED(drawing->GetClient(&client)) &&
        SUCCEEDED(theirs->MapRects(&client, &document, 1, nullptr, nullptr, MAPF_INVERSE)) &&
        SUCCEEDED(ours->MapRects(&document, &here, 1, nullptr, nullptr, 0))) {
        m_rcView = here;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    if (theirs) theirs->Release();
    if (ours) ours->Release();
}

void CNavigatorCtrl::DrawViewRect()
{
    if (!m_hWnd) return;
    const RECT& v = m_rcView;
    // A frame of 60 by 40 gives 1.5, the proportion DrawZoomRect builds its rectangle on; a frame
    // without height counts as square.
    m_fAspect = v.bottom == v.top ? 1.0f : float(v.right - v.left) / float(v.bottom - v.top);
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
    // A side that lies outside the window is moved to the window's edge and drawn dotted.
    const bool clampL = v.left < c.left, clampT = v.top < c.top;
    const bool clampR = v.right > c.right - 1, clampB = v.bottom > c.bottom - 1;
    const int l = clampL ? c.left : v.left, t = clampT ? c.top : v.top;
    const int r = clampR ? c.right - 1 : v.right, b = clampB ? c.bottom - 1 : v.bottom;
    // With the four sides outside there is no frame to take hold of, and onPress then zooms
    // instead of moving.
    m_bFullyClipped = clampL && clampT && clampR && clampB;
    auto line = [dc](int x1, int y1, int x2, int y2, bool dotted) {
        DrawLine(dc, x1, y1, x2, y2, dotted ? PS_DOT : PS_SOLID, 1, kFrameColour);
    };
    line(l, t, l, b, clampL);
    // Each side is two pixels thick, the second line lying inside the first.
    line(l + 1, t, l + 1, b, clampL);
    line(l, t, r, t, clampT);
    line(l, t + 1, r, t + 1, clampT);
    line(r, t, r, b + 1, clampR);
    line(r - 1, t, r - 1, b + 1, clampR);
    line(l, b, r + 1, b, clampB);
    line(l, b - 1, r + 1, b - 1, clampB);
    ::RestoreDC(dc, saved);
    ::ReleaseDC(m_hWnd, dc);
}

// While the frame is held, the view moves by the step since the last point; otherwise the frame's
// centre is brought to the point. For a frame from 40,20 to 80,60, a press at 100,50 gives an
// offset of 40,10.
void CNavigatorCtrl::MoveView(POINT point)
{
    IMorView* drawing = activeDrawingView();
    if (!m_pView || !m_pDocument || !drawing) return;
    POINT offset{};
    if (m_bGrab) {
        offset = POINT{point.x - m_ptLast.x, point.y - m_ptLast.y};
    } else {
        const POINT centre{m_rcView.left + (m_rcView.right - m_rcView.left) / 2,
                           m_rcView.top + (m_rcView.bottom - m_rcView.top) / 2};
        offset = POINT{point.x - centre.x, point.y - centre.y};
    }
    IMorMapper* ours = mapperOf(m_pView);
    IMorMapper* theirs = mapperOf(drawing);
    if (ours && theirs) {
        POINT units{}, pixels{};
        // MAPF_LENGTHS is set because an offset is a distance, not a position. Navigator pixels
        // become document units, and these become pixels of the drawing view.
        ours->MapPoints(&offset, &units, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS);
        theirs->MapPoints(&units, &pixels, 1, nullptr, nullptr, MAPF_LENGTHS);
        SIZE by{pixels.x, pixels.y};
        drawing->ScrollBy(&by, 0);
    }
    if (ours) ours->Release();
    if (theirs) theirs->Release();
}

void CNavigatorCtrl::ZoomInAt(POINT point)
{
    IMorView* drawing = activeDrawingView();
    if (!m_pView || !m_pDocument || !drawing) return;
    if (IMorMapper* ours = mapperOf(m_pView)) {
        tagMORZOOMDATA data{};
        // The point is passed in document coordinates, which do not depend on the navigator's own
        // scale.
        ours->MapPoints(&point, &data.point, 1, nullptr, nullptr, MAPF_INVERSE);
        ours->Release();
        drawing->Zoom(VIEWZOOM_PLUS_AT, &data);
    }
}

void CNavigatorCtrl::ZoomToRect(const RECT& rect)
{
    IMorView* drawing = activeDrawingView();
    if (!m_pView || !m_pDocument || !drawing) return;
    if (IMorMapper* ours = mapperOf(m_pView)) {
        tagMORZOOMDATA data{};
        ours->MapRects(&rect, &data.rect, 1, nullptr, nullptr, MAPF_INVERSE);
        ours->Release();
        drawing->Zoom(VIEWZOOM_RECT_TIGHT, &data);
    }
}

void CNavigatorCtrl::ZoomOutMain()
{
    if (IMorView* drawing = activeDrawingView()) drawing->Zoom(7, nullptr);
}

// Inverts the rectangle on the screen, so a second call with the same points erases it. The
// pointer's position goes through ToLine, with a line of the frame's proportions from the press;
// at 1.5 that line leads 150 across and 100 down. The corner found is returned for the final zoom.
POINT CNavigatorCtrl::DrawZoomRect(POINT press, POINT point)
{
    const POINT towards{press.x + int(m_fAspect * 100), press.y + 100};
    POINT corner{};
    ToLine(press, towards, point, corner);
    if (m_hWnd)
        if (HDC dc = ::GetDC(m_hWnd)) {
            RECT c{};
            ::GetClientRect(m_hWnd, &c);
            const int saved = ::SaveDC(dc);
            ::IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
            ::SetROP2(dc, R2_NOTXORPEN);
            DrawFrameRect(dc, press.x, press.y, corner.x, corner.y, PS_DOT, 1, kFrameColour);
            ::RestoreDC(dc, saved);
            ::ReleaseDC(m_hWnd, dc);
        }
    return corner;
}

bool CNavigatorCtrl::pointerInside(POINT* client) const
{
    if (!m_hWnd) return false;
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    if (client) *client = p;
    return ::PtInRect(&c, p) != FALSE;
}

HCURSOR CNavigatorCtrl::Cursor(int id)
{
    if (!id) return ::LoadCursorA(nullptr, IDC_ARROW);
    // Loaded once: every load of a resource cursor makes a new one.
    static HCURSOR zoomOut = nullptr, zoomIn = nullptr;
    // Two cursors are cached, so a nonzero id has to be one of these two; another id would land in
    // the zoom-in slot.
    HCURSOR& cached = id == int(kCursorZoomOut) ? zoomOut : zoomIn;
    if (!cached) cached = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    return cached;
}

void CNavigatorCtrl::setCursor(int which) const
{
    if (HCURSOR cursor = Cursor(which)) ::SetCursor(cursor);
}

void CNavigatorCtrl::OnCtrlKeyDown()
{
    // Key repeat ends here, so the cursor is set once per press.
    if (!m_hWnd || m_bCtrl) return;
    if (pointerInside(nullptr)) setCursor(m_bShift ? kCursorZoomOut : kCursorZoomIn);
    m_bCtrl = TRUE;
}

void CNavigatorCtrl::OnCtrlKeyUp()
{
    if (!m_hWnd) return;
    if (pointerInside(nullptr)) setCursor(0);
    // The flag changes even with the pointer outside, so that the next press or cursor request
    // finds it right.
    m_bCtrl = FALSE;
}

void CNavigatorCtrl::OnShiftKeyDown()
{
    if (!m_hWnd || m_bShift) return;
    // Shift alone has no effect on the cursor; it turns zooming in into zooming out while Ctrl is
    // down.
    if (pointerInside(nullptr) && m_bCtrl) setCursor(kCursorZoomOut);
    m_bShift = TRUE;
}

void CNavigatorCtrl::OnShiftKeyUp()
{
    if (!m_hWnd) return;
    // If Ctrl is still down, the cursor goes back to zooming in.
    if (pointerInside(nullptr)) setCursor(m_bCtrl ? kCursorZoomIn : 0);
    m_bShift = FALSE;
}

void CNavigatorCtrl::onPress(POINT at)
{
    m_ptPress = at;
    m_bDragging = m_bZooming = m_bMoved = FALSE;
    ::SetCapture(m_hWnd);
    if (m_bCtrl || m_bFullyClipped) {
        // Zooming out happens at once on the press, without a drag to follow.
        if (m_bCtrl && m_bShift) {
            ZoomOutMain();
        } else {
            m_ptLast = at;
            // onMove erases the rectangle at m_ptLast before drawing the next, so a first one has
            // to be there.
            DrawZoomRect(m_ptPress, at);
            m_bZooming = TRUE;
        }
        return;
    }
    ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEALL));
    m_ptLast = at;
    m_bGrab = ::PtInRect(&m_rcView, at);
    // A press outside the frame jumps there at once. m_bGrab then stays unset, so later moves keep
    // centring the frame on the pointer.
    if (!m_bGrab) {
        MoveView(at);
        if (IMorView* drawing = activeDrawingView()) drawing->ScrollEnd();
    }
    m_bDragging = TRUE;
}

void CNavigatorCtrl::onMove(POINT at)
{
    const double dx = at.x - m_ptPress.x, dy = at.y - m_ptPress.y;
    // A distance of exactly 5 pixels still counts as a click. Once set, the flag holds until
    // release, so a drag may come back to its start.
    if (std::sqrt(dx * dx + dy * dy) > 5.0) m_bMoved = TRUE;
    if (m_bDragging && m_bMoved) {
        MoveView(at);
        m_ptLast = at;
    }
    if (m_bZooming && m_bMoved) {
        // The first call erases the old rectangle and the second draws the new one.
        DrawZoomRect(m_ptPress, m_ptLast);
        DrawZoomRect(m_ptPress, at);
        m_ptLast = at;
    }
}

void CNavigatorCtrl::onRelease(POINT at)
{
    if (m_bZooming) {
        if (m_bMoved) {
            // This call erases the last rectangle and supplies its corner.
            const POINT c = DrawZoomRect(m_ptPress, m_ptLast);
            const POINT& p = m_ptPress;
            // Puts the sides in order whichever way the drag went: from 50,50 down to the right,
            // the press is the top left; up to the left, it is the bottom right.
            const RECT zoom{p.x < at.x ? p.x : c.x, p.y < at.y ? p.y : c.y, at.x >= p.x ? c.x : p.x,
                            at.y >= p.y ? c.y : p.y};
            ZoomToRect(zoom);
        } else {
            // A press without a real drag zooms in at the point.
            ZoomInAt(at);
        }
    }
    if (m_bDragging)
        if (IMorView* drawing = activeDrawingView()) drawing->ScrollEnd();
    ::ReleaseCapture();
    m_bMoved = m_bDragging = m_bZooming = m_bGrab = FALSE;
}

// The caller destroys the returned menu. The popup handed out is part of it and goes with it.
HMENU CNavigatorCtrl::BuildPopupMenu(HMENU* popupOut)
{
    if (!m_pView) return nullptr;
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kNavigatorMenu));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        if (menu) ::DestroyMenu(menu);
        return nullptr;
    }
    IUnknown* active = activeDocument();
    IMorDocument* document = nullptr;
    IMorNamedViews* named = nullptr;
    if (active && SUCCEEDED(active->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) &&
        document) {
        IUnknown* views = nullptr;
        if (SUCCEEDED(document->GetNamedViews(&views)) && views) {
            views->QueryInterface(IID_IMorNamedViews, reinterpret_cast<void**>(&named));
            views->Release();
        }
        document->Release();
    }
    if (active) active->Release();
    int count = 0;
    // Without named views the count stays 0, so the loop below does not touch the null pointer.
    if (named) named->GetCount(&count);
    // Views past the hundredth would take the palette commands' ids.
    if (count > kNamedViewLimit) count = kNamedViewLimit;
    char altText[64] = {};
    if (::LoadStringA(AfxGetResourceHandle(), kAltText, altText, sizeof altText) <= 0)
        std::snprintf(altText, sizeof altText, "Alt");
    // The views go in from position 4, after the menu's first four entries, with a separator
    // behind them.
    for (int i = 0; i < count; ++i) {
        BSTR name = nullptr;
        named->GetName(i, &name);
        const std::string text = NavigatorViewItemText(wideToText(name), i, altText);
        if (name) SysFreeString(name);
        ::InsertMenuA(popup, UINT(4 + i), MF_BYPOSITION | MF_STRING, kFirstNamedView + UINT(i), text.c_str());
    }
    if (count > 0) ::InsertMenuA(popup, UINT(4 + count), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // A full list takes no further view: none would have a command.
    if (count >= kNamedViewLimit) ::EnableMenuItem(popup, kAddView, MF_BYCOMMAND | MF_GRAYED);
    if (named) named->Release();
    ::CheckMenuRadioItem(popup, 0, 2, UINT(m_nFitMode), MF_BYPOSITION);
    // Positions 0 to 2 match the values of m_nFitMode, which is how the current fit gets its mark.
    if (popupOut) *popupOut = popup;
    return menu;
}

void CNavigatorCtrl::ShowPopupMenu(POINT point)
{
    HMENU popup = nullptr;
    // The choice is not returned here: it arrives as WM_COMMAND at the navigator's window, whose
    // OnWndMsg handles it.
    HMENU menu = BuildPopupMenu(&popup);
    if (!menu) return;
    ::ClientToScreen(m_hWnd, &point);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void CNavigatorCtrl::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!item || !(item->itemAction & ODA_DRAWENTIRE)) return;
    if (m_pView) {
        // The view is brought up to date first, as painting it afterwards would cover the frame.
        m_pView->Synchronize();
        m_pView->Update(nullptr, nullptr);
        DrawViewRect();
        return;
    }
    RECT r = item->rcItem;
    ::InflateRect(&r, 1, 1);
    ::FillRect(item->hDC, &r, ::GetSysColorBrush(COLOR_BTNFACE));
}

BOOL CNavigatorCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    return CButton::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CNavigatorCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Only tells whether there is an active document; the pointer is compared with null after its
    // release, not used.
    auto withDocument = [] {
        IUnknown* document = activeDocument();
        if (document) document->Release();
        return document != nullptr;
    };
    switch (message) {
    case WM_PAINT: {
        // The item is drawn after the paint ends: what the core view copies
        // and the frame drawn on the window's DC would otherwise go under
        // the paint's own image.
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = m_hWnd;
        item.hDC = dc;
        ::GetClientRect(m_hWnd, &item.rcItem);
        if (!m_pView) DrawItem(&item);
        ::EndPaint(m_hWnd, &ps);
        // The paint DC is no longer valid here; the branch with a view does not use it.
        if (m_pView) DrawItem(&item);
        *pResult = 0;
        return TRUE;
    }
    case WM_KILLFOCUS: *pResult = 0; return TRUE;
    // Leaving out the erase avoids a flash of background before the picture is drawn.
    case WM_ERASEBKGND: *pResult = 0; return TRUE;
    case WM_RBUTTONDOWN:
        if (withDocument()) ShowPopupMenu(at);
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && m_pView) {
            // Follows the same choice as onPress, so the cursor shows what a press would do.
            setCursor(m_bCtrl && m_bShift ? kCursorZoomOut : (m_bCtrl || m_bFullyClipped) ? kCursorZoomIn : 0);
            *pResult = TRUE;
            return TRUE;
        }
        break;
    case WM_SIZE:
        if (m_pView) {
            RECT c{};
            ::GetClientRect(m_hWnd, &c);
            c.right -= 1;
            c.bottom -= 1;
            m_pView->SetClient(&c);
            // The core keeps an objects fit whose objects did not change,
            // whatever the client: the page fit first makes it fit anew.
            if (m_nFitMode == 2) {
                m_pView->Zoom(VIEWZOOM_FIT_PAGE, nullptr);
                m_pView->Zoom(4, nullptr);
            }
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!withDocument()) break;
        onPress(at);
        *pResult = 0;
        return TRUE;
    case WM_MOUSEMOVE:
        // onPress takes the capture, so moves without a press go on to the button class.
        if (::GetCapture() != m_hWnd || !withDocument()) break;
        onMove(at);
        *pResult = 0;
        return TRUE;
    case WM_LBUTTONUP: {
        if (::GetCapture() != m_hWnd || !withDocument()) break;
        onRelease(at);
        // The click must not leave the keyboard focus on the navigator.
        if (HWND main = mainWindow()) ::SetFocus(main);
        *pResult = 0;
        return TRUE;
    }
    case WM_MENUSELECT:
        if (HWND main = mainWindow()) ::PostMessageA(main, 0x362, LOWORD(wParam), 0);
        break;
    case 0x365:
        if (HWND main = mainWindow()) ::SendMessageA(main, 0x365, wParam, lParam);
        *pResult = TRUE;
        return TRUE;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id == kShowPage || id == kShowPasteboard || id == kShowObjects) {
            if (m_pView) {
                // Turns the command into the index used by fit and by the menu's mark.
                m_nFitMode = id == kShowPage ? 0 : id == kShowPasteboard ? 1 : 2;
                fit();
            }
            *pResult = 0;
            return TRUE;
        }
        // Adding and applying named views belong to the page that holds the navigator.
        if (id == kAddView || (id >= kFirstNamedView && id < kFirstNamedView + kNamedViewLimit)) {
            if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageA(parent, WM_COMMAND, wParam, lParam);
            *pResult = 0;
            return TRUE;
        }
        break;
    }
    default: break;
    }
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}
