// The picture view (see view.h).
#include "view.h"

#include "app_services.h"
#include "doc.h"
#include "libraries.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "mfc/gdiobj.h"
#include "res/resource.h"

#include <cstdio>
#include <cstring>

namespace kpv {

namespace {

// Paints the document's picture in a window, either fitted (zoom 0) or at a percentage with scroll
// bars. The zoom is kept in State(); the zoom commands reach SetZoom, which normalises it, resets
// the bars and invalidates, and OnDraw then places the picture from pictureRect less the scroll
// positions. Fitted bitmaps and the composite of a transparent picture are cached under picture
// handle, bits pointer and background, and OnUpdate drops copies that a change in place would
// leave stale. A 100 ms timer drives the slide show and the selection outline, and this second,
// one-shot timer serves changes due between two ticks.
constexpr UINT_PTR kChangeTimer = 0x5C;

} // namespace

IMPLEMENT_DYNCREATE(CKPVView, CView)

BEGIN_MESSAGE_MAP(CKPVView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_COMMAND(ID_ESCAPE, OnEscape)
ON_UPDATE_COMMAND_UI(ID_ESCAPE, OnUpdateEnabled)
ON_COMMAND(ID_SELECT_NONE, OnSelectNone)
ON_UPDATE_COMMAND_UI(ID_SELECT_NONE, OnUpdateSelectNone)
ON_COMMAND(ID_TOOL_ZOOM, OnToolZoom)
ON_UPDATE_COMMAND_UI(ID_TOOL_ZOOM, OnUpdateToolZoom)
ON_COMMAND(ID_TOOL_SELECT, OnToolSelect)
ON_UPDATE_COMMAND_UI(ID_TOOL_SELECT, OnUpdateToolSelect)
ON_COMMAND(ID_TOOL_TOGGLE, OnToolToggle)
ON_UPDATE_COMMAND_UI(ID_TOOL_TOGGLE, OnUpdateEnabled)
ON_COMMAND(ID_SLIDE_END, OnSlideEnd)
ON_UPDATE_COMMAND_UI(ID_SLIDE_END, OnUpdateSlideRunning)
ON_COMMAND(ID_SLIDE_NAMES, OnSlideNames)
ON_COMMAND(ID_SLIDE_DELAY, OnSlideDelay)
ON_UPDATE_COMMAND_UI(ID_SLIDE_DELAY, OnUpdateSlideRunning)
ON_UPDATE_COMMAND_UI(ID_SLIDE_NAMES, OnUpdateSlideNames)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_COMMAND_RANGE(ID_ZOOM_100, ID_ZOOM_800, OnZoomPreset)
ON_UPDATE_COMMAND_UI_RANGE(ID_ZOOM_100, ID_ZOOM_800, OnUpdateZoomPreset)
ON_COMMAND(ID_ZOOM_IN, OnZoomIn)
ON_UPDATE_COMMAND_UI(ID_ZOOM_IN, OnUpdatePicture)
ON_COMMAND(ID_ZOOM_OUT, OnZoomOut)
ON_UPDATE_COMMAND_UI(ID_ZOOM_OUT, OnUpdatePicture)
ON_UPDATE_COMMAND_UI(ID_ZOOM_BOX, OnUpdatePicture)
ON_COMMAND(ID_APPLY_REQUESTED_ZOOM, OnApplyRequestedZoom)
ON_COMMAND(ID_ZOOM_FIT, OnZoomFit)
ON_COMMAND(ID_FILE_PRINT_PICTURE, OnFilePrintCommand)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PICTURE, OnUpdateFilePrint)
ON_UPDATE_COMMAND_UI(ID_ZOOM_FIT, OnUpdateZoomFit)
ON_COMMAND(ID_SCROLL_HOME, OnScrollHome)
ON_COMMAND(ID_RECALC_LAYOUT, OnRecalcLayout)
ON_COMMAND(ID_UPDATE_NOW, OnUpdateNow)
ON_COMMAND(ID_PICTURE_CHANGED, OnPictureChanged)
END_MESSAGE_MAP()

namespace {

// The zoom of each preset command.
int presetZoom(UINT id)
{
    switch (id) {
    case ID_ZOOM_25: return 25;
    case ID_ZOOM_50: return 50;
    case ID_ZOOM_100: return 100;
    case ID_ZOOM_200: return 200;
    case ID_ZOOM_400: return 400;
    case ID_ZOOM_800: return 800;
    // An id outside the list gives 0, which SetZoom would take as the fitted zoom.
    default: return 0;
    }
}

HWND viewMainWindow()
{
    CWnd* w = AfxGetMainWnd();
    return w ? w->m_hWnd : nullptr;
}

} // namespace

CKPVView* TheView()
{
    CKPVDoc* doc = TheDocument();
    if (!doc) return nullptr;
    // The first view of this class among the document's views is taken; without a document or such
    // a view the result is null, so callers must test it.
    for (CView* v : doc->GetViews())
        if (auto* p = DYNAMIC_DOWNCAST(CKPVView, v)) return p;
    return nullptr;
}

CKPVView::CKPVView()
{
    const UINT ids[3] = {IDB_PATTERN0, IDB_PATTERN1, IDB_PATTERN2};
    // The three bitmaps are the phases of the selection outline. One that fails to load stays
    // null, and DrawSelectionFrame then uses a plain black brush.
    for (int i = 0; i < 3; ++i) m_patterns[i] = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(ids[i]));
}

CKPVView::~CKPVView()
{
    m_composite.drop();
    for (HBITMAP& b : m_patterns)
        if (b) ::DeleteObject(b), b = nullptr;
}

CKPVDoc* CKPVView::GetDocument() const
{
    return static_cast<CKPVDoc*>(m_pDocument);
}

int CKPVView::OnCreate(LPCREATESTRUCTA cs)
{
    if (CView::OnCreate(cs) == -1) return -1;
    // The window handle's value serves as the timer id, so OnTimer and OnDestroy must build the id
    // in the same way.
    SetTimer(reinterpret_cast<UINT_PTR>(m_hWnd), 100);
    return 0;
}

void CKPVView::OnDestroy()
{
    // Timers are stopped while m_hWnd is still valid, since the id of the second one is made from
    // it.
    KillTimer(kChangeTimer);
    m_fitted.drop();
    m_fittedNext.drop();
    KillTimer(reinterpret_cast<UINT_PTR>(m_hWnd));
    CView::OnDestroy();
}

BOOL CKPVView::OnEraseBkgnd(HDC)
{
    // TRUE tells Windows that the background is done. OnDraw fills whatever the picture leaves
    // free, so erasing here would only add flicker.
    return TRUE;
}

void CKPVView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // Ranges and clamped positions depend on the client size, so they are worked out anew after
    // each resize.
    if (m_hWnd) UpdateScrollBars();
}

void CKPVView::refreshPositions()
{
    // The window's real bars are the authority; the members are a cached copy that is renewed
    // before it is used for mapping or painting.
    m_hpos = ::GetScrollPos(m_hWnd, SB_HORZ);
    m_vpos = ::GetScrollPos(m_hWnd, SB_VERT);
}

CRect CKPVView::pictureRect()
{
    CKPVDoc* doc = GetDocument();
    CRect client;
    GetClientRect(&client);
    // The rectangle is in client coordinates before scrolling; OnDraw subtracts the scroll
    // positions itself.
    return ComputePictureRect(client, doc ? doc->m_info.width : 0, doc ? doc->m_info.height : 0, State().zoom);
}

int CKPVView::fittedPercent()
{
    CKPVDoc* doc = GetDocument();
    CRect client;
    GetClientRect(&client);
    return FittedPercent(client, doc ? doc->m_info.width : 0, doc ? doc->m_info.height : 0);
}

ViewMapping CKPVView::Mapping()
{
    refreshPositions();
    ViewMapping m;
    m.zoom = State().zoom;
    m.hpos = m_hpos;
    m.vpos = m_vpos;
    GetClientRect(&m.client);
    CKPVDoc* doc = GetDocument();
    // Without a picture the size keeps its defaults, and the geometry functions answer a size of
    // zero or less with FALSE or an empty rectangle.
    if (doc && doc->m_picture) {
        m.width = doc->m_info.width;
        m.height = doc->m_info.height;
    }
    return m;
}

// ---- drawing -------------------------------------------------------------------------------------------

void CKPVView::OnDraw(HDC dc)
{
    CKPVDoc* doc = GetDocument();
    CRect client;
    GetClientRect(&client);
    CRect clip;
    const int clipKind = ::GetClipBox(dc, &clip);
    // With no usable clip box the whole client area is painted instead.
    if (clipKind == ERROR || clipKind == NULLREGION || clip.IsRectEmpty()) clip = client;

    HBRUSH brush = ::CreateSolidBrush(State().background);
    // With the null pen, Rectangle fills one pixel less at the right and bottom, hence the + 1 on
    // those edges below.
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    const short kind = State().pictureKind;
    const short picture = doc ? doc->m_picture : 0;

    if (kind == 0 || !picture) {
        ::Rectangle(dc, clip.left, clip.top, clip.right + 1, clip.bottom + 1);
    } else {
        CRect dest = pictureRect();
        refreshPositions();
        // Scrolling right by 100 moves the picture 100 pixels left, so the positions are
        // subtracted.
        dest.OffsetRect(-m_hpos, -m_vpos);
        // Up to four strips fill the background around the picture without touching its own area.
        // At a non-zero zoom the picture starts at the top left corner, so only the right and
        // bottom strips can appear there.
        if (dest.top - client.top > 0) ::Rectangle(dc, client.left, client.top, client.right + 1, dest.top + 1);
        if (dest.left - client.left > 0) ::Rectangle(dc, client.left, client.top, dest.left + 1, client.bottom + 1);
        if (client.right - dest.right > 0) ::Rectangle(dc, dest.right, client.top, client.right + 1, client.bottom + 1);
        if (client.bottom - dest.bottom > 0)
            ::Rectangle(dc, client.left, dest.bottom, client.right + 1, client.bottom + 1);
        if (kind == 1) {
            KBLSet256PaletteToDC(dc, 0);
            // False means that the zoom is not the fitted one or that no bitmap could be made; the
            // picture is then stretched straight to the DC, limited to the clip.
            if (!drawFitted(dc, picture, dest, clip))
                KBLStretchBlt(dc, dest, shownPicture(picture), clip, KBL_BLT_SMOOTH_SHRINK, SRCCOPY, 1);
        } else {
            CRect area;
            CRect d = dest;
            // Pictures of the other kinds are drawn over white into a bitmap of just the visible
            // part and copied in one step, so the half-drawn state never shows.
            if (::IntersectRect(&area, &d, &clip) && !area.IsRectEmpty()) {
                const int w = area.Width(), h = area.Height();
                HDC mem = ::CreateCompatibleDC(dc);
                HBITMAP bitmap = ::CreateCompatibleBitmap(dc, w, h);
                HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
                HGDIOBJ p = ::SelectObject(mem, ::GetStockObject(NULL_PEN));
                HGDIOBJ b = ::SelectObject(mem, ::GetStockObject(WHITE_BRUSH));
                ::Rectangle(mem, 0, 0, w + 2, h + 2);
                // The full destination is shifted so that the visible part's corner falls on 0,0
                // of the bitmap. The scale stays that of the whole picture.
                d.OffsetRect(-area.left, -area.top);
                Vectors().StretchDraw(mem, d.left, d.top, d.right, d.bottom, picture);
                ::GdiFlush();
                ::BitBlt(dc, area.left, area.top, w, h, mem, 0, 0, SRCCOPY);
                ::SelectObject(mem, p);
                ::SelectObject(mem, b);
                ::SelectObject(mem, oldBitmap);
                ::DeleteObject(bitmap);
                ::DeleteDC(mem);
            }
        }
    }

    if (doc) {
        const SlideShowState& show = doc->m_slides;
        const int oldAlign = int(::SetTextAlign(dc, TA_CENTER));
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        if (show.running && show.showNames && !show.slideName.empty()) {
            char text[600];
            // snprintf cuts a long name to fit and always ends the text with a null, so strlen
            // below stays within the buffer.
            std::snprintf(text, sizeof text, "(%d/%d) %s", show.shown, show.count, show.slideName.c_str());
            // Each caption is drawn in black and then in white one pixel up and to the left, which
            // leaves a shadow that keeps it readable on light and dark pictures.
            const int x = client.Width() / 2;
            ::SetTextColor(dc, RGB(0, 0, 0));
            ::TextOutA(dc, x, 3, text, int(std::strlen(text)));
            ::SetTextColor(dc, RGB(255, 255, 255));
            ::TextOutA(dc, x - 1, 2, text, int(std::strlen(text)));
        }
        if (show.hasFolderList && !show.currentFolder.empty()) {
            CString text;
            text.Format(LoadText(IDS_FOLDER_CAPTION), show.currentFolder.c_str());
            const int x = client.Width() / 2, y = client.Height() / 2;
            ::SetTextColor(dc, RGB(0, 0, 0));
            ::TextOutA(dc, x, y, text, text.GetLength());
            ::SetTextColor(dc, RGB(255, 255, 255));
            ::TextOutA(dc, x - 1, y - 1, text, text.GetLength());
        }
        ::SetBkMode(dc, oldMode);
        ::SetTextAlign(dc, UINT(oldAlign));
    }

    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::DeleteObject(brush);
    (void)oldPen;
    (void)oldBrush;
    // This comes last and uses a window DC of its own, so the outline lies over the freshly
    // painted picture.
    DrawSelectionFrame();
}

void CKPVView::Composite::drop()
{
    if (image) KBLDeleteImage(image);
    *this = Composite{};
}

short CKPVView::shownPicture(short picture)
{
    const short mask = picture > 0 ? KBLGetImageTransparentImageEx(picture) : 0;
    // A picture without a mask is shown as it is and costs no copy.
    if (!mask) return picture;
    const COLORREF background = State().background;
    // The bits pointer is compared as well as the handle, so a handle that has come to stand for
    // other pixel memory does not match the old composite.
    if (m_composite.image && m_composite.picture == picture && m_composite.bits == KBLGetBits(picture) &&
        m_composite.background == background)
        return m_composite.image;
    m_composite.drop();
    // The picture's colours where it shows, the background where its mask
    // hides it (the hidden pixels keep colours of their own).
    const short over = KBLColorConvert(picture, 24, 0, 0, FALSE, 0, nullptr);
    // If the copy cannot be made, the picture itself is returned, so the caller still has
    // something to draw.
    if (over <= 0) return picture;
    KBLSetImageTransparentEx(over, 0);
    KBLImageFillByColor(over, mask, background);
    // m_composite owns the new image. Callers must not delete the returned handle, and it holds
    // only until the next drop.
    m_composite = Composite{picture, KBLGetBits(picture), background, over};
    return over;
}

bool CKPVView::FittedCopy::matches(short p, const CSize& s) const
{
    // The background is read from State() at each test, so a new colour makes the copy stale
    // without any notice to the view.
    return bitmap && picture == p && bits == KBLGetBits(p) && size == s && background == State().background;
}

void CKPVView::FittedCopy::drop()
{
    // The struct is copied as plain data, handle included, so only one holder may ever call drop
    // on a given bitmap.
    if (bitmap) ::DeleteObject(bitmap);
    *this = FittedCopy{};
}

CKPVView::FittedCopy CKPVView::renderFitted(short picture, const CSize& size)
{
    FittedCopy copy;
    HDC screen = ::GetDC(m_hWnd);
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
    ::ReleaseDC(m_hWnd, screen);
    // On failure whatever was made is freed and an empty copy returned; its null bitmap never
    // matches and tells the caller to draw directly.
    if (!mem || !bitmap) {
        if (mem) ::DeleteDC(mem);
        if (bitmap) ::DeleteObject(bitmap);
        return copy;
    }
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    const CRect at(0, 0, size.cx, size.cy);
    KBLSet256PaletteToDC(mem, 0);
    // Destination and clip are the same full rectangle, because the copy must also serve later
    // paints of other parts.
    KBLStretchBlt(mem, at, shownPicture(picture), at, KBL_BLT_SMOOTH_SHRINK, SRCCOPY, 1);
    ::GdiFlush();
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    copy.picture = picture;
    copy.bits = KBLGetBits(picture);
    copy.background = State().background;
    copy.size = size;
    // The bitmap goes to the caller, who must release it with drop.
    copy.bitmap = bitmap;
    return copy;
}

void CKPVView::PrepareFitted(short picture)
{
    CKPVDoc* doc = GetDocument();
    // Only one slide is kept ahead. The old copy goes first, even when the conditions below then
    // prevent a new one.
    m_fittedNext.drop();
    if (!m_hWnd || !doc || !doc->m_slides.running || State().zoom != 0 || picture <= 0) return;
    CRect client;
    GetClientRect(&client);
    // The size is read from the image, since the document's m_info, used by pictureRect, belongs
    // to the document's picture. The resulting size must equal the one drawFitted asks for, or the
    // prepared copy goes unused.
    const CRect dest = ComputePictureRect(client, KBLWidth(picture), KBLHeight(picture), 0);
    if (dest.IsRectEmpty()) return;
    m_fittedNext = renderFitted(picture, CSize(dest.Width(), dest.Height()));
}

void CKPVView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    // The document changed: its picture may have changed in place.
    m_fitted.drop();
    // A change in place can leave handle and bits pointer as they were, so the cache keys would
    // not notice it.
    m_composite.drop();
    CView::OnUpdate(sender, hint, hintObject);
}

void CKPVView::ShowNow()
{
    if (!m_hWnd) return;
    // A window DC held outside painting reaches the screen at GdiFlush.
    HDC dc = ::GetDC(m_hWnd);
    ::GdiFlush();
    ::ReleaseDC(m_hWnd, dc);
}

bool CKPVView::drawFitted(HDC dc, short picture, const CRect& dest, const CRect& clip)
{
    CKPVDoc* doc = GetDocument();
    const CSize size(dest.Width(), dest.Height());
    // At a real zoom the fitted copies are of no use, so both are released and the caller
    // stretches the picture itself.
    if (!doc || State().zoom != 0) {
        m_fitted.drop();
        m_fittedNext.drop();
        return false;
    }
    if (m_fittedNext.matches(picture, size)) {
        m_fitted.drop();
        // Ownership of the bitmap moves from the prepared copy to the current one. The source is
        // reset rather than dropped, because drop would delete the bitmap now in use.
        m_fitted = m_fittedNext;
        m_fittedNext = FittedCopy{};
    }
    // The fitted picture is kept, so painting it again (the old picture
    // before the next one is read, an uncovered part) does not shrink the
    // whole picture once more.
    if (!m_fitted.matches(picture, size)) {
        m_fitted.drop();
        m_fitted = renderFitted(picture, size);
        if (!m_fitted.bitmap) return false;
    }
    CRect area;
    // Nothing of the picture needs paint, which still counts as done; false would make the caller
    // draw it again.
    if (!::IntersectRect(&area, &dest, &clip)) return true;
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, m_fitted.bitmap);
    ::BitBlt(dc, area.left, area.top, area.Width(), area.Height(), mem, area.left - dest.left, area.top - dest.top,
             SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return true;
}

void CKPVView::DrawSelectionFrame()
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->HasSelection() || !m_hWnd) return;
    const CRect r = SelectionToClient();
    HRGN region = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // The phase picks one of three patterns. OnTimer advances it after drawing, so successive
    // drawings make the outline appear to move.
    HBITMAP pattern = m_patterns[m_phase % 3];
    HBRUSH brush = pattern ? ::CreatePatternBrush(pattern) : ::CreateSolidBrush(RGB(0, 0, 0));
    HDC dc = ::GetDC(m_hWnd);
    ::FrameRgn(dc, region, brush, 1, 1);
    ::ReleaseDC(m_hWnd, dc);
    ::DeleteObject(brush);
    ::DeleteObject(region);
}

// ---- zoom -----------------------------------------------------------------------------------------------

void CKPVView::SetZoom(int percent)
{
    // Everything after this reads the normalised value, which may differ from percent: 150 becomes
    // 200 and 1600 becomes 1000.
    State().zoom = NormaliseZoom(percent);
    // The message is posted, so the main window handles it after this method has finished its
    // work.
    if (HWND main = viewMainWindow()) ::PostMessageA(main, WM_COMMAND, ID_ZOOM_BOX, 0);
    UpdateScrollBars();
    if (m_hWnd) Invalidate(FALSE);
}

void CKPVView::ZoomKeepingCentre(int percent)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_picture) {
        SetZoom(percent);
        return;
    }
    // The mapping must be taken before SetZoom, which changes both the zoom and the scroll
    // positions.
    const ViewMapping before = Mapping();
    const POINT centre = CentrePicturePoint(before);
    SetZoom(percent);
    // In a client 800 wide at 100 percent and position 100, the centre is column 500. At 200
    // percent the new position is 500 * 2 - 400 = 600. For the fitted zoom the result is negative
    // and ScrollToPosition clamps it to 0.
    const POINT pos = ScrollForCentre(centre, State().zoom, before.client);
    m_hpos = pos.x;
    m_vpos = pos.y;
    ScrollToPosition(pos.x, pos.y);
}

void CKPVView::UpdateScrollBars()
{
    if (!m_hWnd) return;
    CKPVDoc* doc = GetDocument();
    const bool none = !doc || !doc->m_picture, show = doc && doc->m_slides.running;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The zeroed range, page and position make Windows hide both bars, as nothing can be scrolled
    // without a picture, in a slide show or when fitted.
    if (none || show || State().zoom == 0) {
        ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
        ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
        if (none || show) m_hpos = m_vpos = 0;
        return;
    }
    const CRect dest = pictureRect();
    CRect client;
    GetClientRect(&client);
    const ScrollBarState h = ScrollBarFor(dest.Width(), client.Width(), m_hpos);
    const ScrollBarState v = ScrollBarFor(dest.Height(), client.Height(), m_vpos);
    si.nMin = 0;
    si.nMax = h.maximum;
    si.nPage = UINT(h.page);
    si.nPos = h.position;
    ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
    si.nMax = v.maximum;
    si.nPage = UINT(v.page);
    si.nPos = v.position;
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
    // The window may have changed size with the bars; take their positions.
    GetClientRect(&client);
    // A bar that appears or goes changes the client area, so the positions are clamped against the
    // new size and written back only where they differ.
    m_hpos = ClampScroll(h.position, dest.Width(), client.Width());
    m_vpos = ClampScroll(v.position, dest.Height(), client.Height());
    if (m_hpos != h.position) ::SetScrollPos(m_hWnd, SB_HORZ, m_hpos, TRUE);
    if (m_vpos != v.position) ::SetScrollPos(m_hWnd, SB_VERT, m_vpos, TRUE);
}

void CKPVView::ScrollToPosition(int x, int y)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_picture || !m_hWnd) return;
    const CRect dest = pictureRect();
    CRect client;
    GetClientRect(&client);
    // The old positions come from the bars and not from the members, which ZoomKeepingCentre has
    // already overwritten with its unclamped target.
    const int oldH = ::GetScrollPos(m_hWnd, SB_HORZ), oldV = ::GetScrollPos(m_hWnd, SB_VERT);
    const int nh = ClampScroll(x, dest.Width(), client.Width());
    const int nv = ClampScroll(y, dest.Height(), client.Height());
    if (nh != oldH) ::SetScrollPos(m_hWnd, SB_HORZ, nh, TRUE);
    if (nv != oldV) ::SetScrollPos(m_hWnd, SB_VERT, nv, TRUE);
    m_hpos = nh;
    m_vpos = nv;
    // The shown pixels move by old minus new: going from 100 to 160 shifts them 60 to the left.
    // Only the uncovered strip is invalidated and painted later.
    if (nh != oldH || nv != oldV) ::ScrollWindow(m_hWnd, oldH - nh, oldV - nv, nullptr, nullptr);
}

void CKPVView::scrollMessage(int bar, UINT code, int pos)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_picture) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ::GetScrollInfo(m_hWnd, bar, &si);
    int p = si.nPos;
    switch (code) {
    case SB_LINEUP: p -= 10; break;
    case SB_LINEDOWN: p += 10; break;
    // The page is the one ScrollBarFor sets, 50 pixels, not the height or width of the window.
    case SB_PAGEUP: p -= int(si.nPage); break;
    case SB_PAGEDOWN: p += int(si.nPage); break;
    case SB_THUMBPOSITION:
    // The mask undoes a sign extension of the 16-bit position: -25536 becomes 40000 again. Values
    // up to 65535 can be expressed.
    case SB_THUMBTRACK: p = static_cast<short>(pos) & 0xFFFF; break;
    default: break;
    }
    const CRect dest = pictureRect();
    CRect client;
    GetClientRect(&client);
    p = bar == SB_HORZ ? ClampScroll(p, dest.Width(), client.Width()) : ClampScroll(p, dest.Height(), client.Height());
    if (p != si.nPos) {
        ::SetScrollPos(m_hWnd, bar, p, TRUE);
        const int diff = si.nPos - p;
        if (bar == SB_HORZ) {
            m_hpos = p;
            ::ScrollWindow(m_hWnd, diff, 0, nullptr, nullptr);
        } else {
            m_vpos = p;
            ::ScrollWindow(m_hWnd, 0, diff, nullptr, nullptr);
        }
        // The uncovered strip is painted at once, so the picture keeps up while the thumb is
        // dragged.
        UpdateWindow();
    }
}

void CKPVView::OnHScroll(UINT code, int pos, HWND)
{
    scrollMessage(SB_HORZ, code, pos);
}

void CKPVView::OnVScroll(UINT code, int pos, HWND)
{
    scrollMessage(SB_VERT, code, pos);
}

BOOL CKPVView::ClientToPicture(POINT& point)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_picture) return FALSE;
    // The kpv:: is needed because the member of the same name hides the free function.
    return kpv::ClientToPicture(Mapping(), point);
}

CRect CKPVView::SelectionToClient()
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_picture) return CRect();
    return kpv::SelectionToClient(Mapping(), doc->m_selection);
}

// ---- commands ----------------------------------------------------------------------------------------

void CKPVView::OnZoomPreset(UINT id)
{
    ZoomKeepingCentre(presetZoom(id));
}

void CKPVView::OnUpdateZoomPreset(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->m_picture);
    ui->SetCheck(State().zoom == presetZoom(ui->m_nID) ? 1 : 0);
}

void CKPVView::OnZoomIn()
{
    // From the fitted zoom the next preset above the fitted scale is taken. Otherwise the zoom
    // doubles and is normalised, so 33 gives 66 and then 50, and 800 ends at 1000.
    ZoomKeepingCentre(State().zoom == 0 ? ZoomStepFromFit(fittedPercent(), true) : State().zoom * 2);
}

void CKPVView::OnZoomOut()
{
    // A normalised zoom is at least 10, so the half cannot reach 0 and turn into the fitted zoom;
    // 10 gives 5 and returns to 10.
    ZoomKeepingCentre(State().zoom == 0 ? ZoomStepFromFit(fittedPercent(), false) : State().zoom / 2);
}

void CKPVView::OnUpdatePicture(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->m_picture);
}

void CKPVView::OnApplyRequestedZoom()
{
    if (State().requestedZoom != State().zoom) ZoomKeepingCentre(State().requestedZoom);
}

void CKPVView::OnZoomFit()
{
    // The command toggles: the zoom left behind is saved and restored by the next call. SetZoom is
    // used directly, so the centre is not kept.
    if (State().zoom == 0) {
        SetZoom(m_savedZoom);
    } else {
        m_savedZoom = State().zoom;
        SetZoom(0);
    }
}

void CKPVView::OnUpdateZoomFit(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->m_picture);
    ui->SetCheck(State().zoom == 0 ? 1 : 0);
}

void CKPVView::OnScrollHome()
{
    // The members are cleared along with the bars, because UpdateScrollBars takes its positions
    // from them.
    m_hpos = m_vpos = 0;
    ::SetScrollPos(m_hWnd, SB_HORZ, 0, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, 0, TRUE);
    UpdateScrollBars();
}

void CKPVView::OnRecalcLayout()
{
    UpdateScrollBars();
}

void CKPVView::OnUpdateNow()
{
    UpdateWindow();
}

void CKPVView::OnPictureChanged()
{
    HWND main = viewMainWindow();
    if (!main) {
        // Without a main window to tell, the command is posted back to this view and tried again
        // on a later turn of the message loop.
        PostMessage(WM_COMMAND, ID_PICTURE_CHANGED);
        return;
    }
    CKPVDoc* doc = GetDocument();
    const bool bitmap = doc && doc->m_picture && State().pictureKind == 1;
    ::PostMessageA(main, WM_COMMAND, bitmap ? ID_SHOW_EFFECTS : ID_HIDE_EFFECTS, 0);
}

void CKPVView::OnTimer(UINT_PTR id)
{
    CKPVDoc* doc = GetDocument();
    if (id == kChangeTimer) {
        // The change due before the next tick, on time.
        KillTimer(kChangeTimer);
        if (doc) doc->SlideShowTick();
        return;
    }
    if (id != reinterpret_cast<UINT_PTR>(m_hWnd)) {
        CView::OnTimer(id);
        return;
    }
    if (doc) doc->SlideShowTick();
    // A change due within this tick's 100 ms comes at its time, not at the
    // next tick: the pictures keep their time on the screen.
    if (doc && doc->m_slides.running) {
        const double wait = doc->SecondsToChange();
        // The wait is cut to whole milliseconds and 1 is added, so the timer does not aim early:
        // 0.0426 s gives 43 ms. From 0.1 s on, the regular tick takes care of it.
        if (wait > 0 && wait < 0.1) SetTimer(kChangeTimer, UINT(wait * 1000) + 1);
    }
    CheckPanEnd();
    if (doc) {
        if (doc->HasSelection() && doc->m_picture) {
            // The countdown runs from 5 to below 0, so the outline is redrawn on every sixth tick,
            // about 600 ms apart. During a drag the first test fails and the count stands still.
            if (!m_dragging && --m_countdown < 0) {
                m_countdown = 5;
                DrawSelectionFrame();
                m_phase = (m_phase + 1) % 3;
            }
        } else {
            POINT p{};
            ::GetCursorPos(&p);
            ::ScreenToClient(m_hWnd, &p);
            CRect client;
            GetClientRect(&client);
            if (!client.PtInRect(p)) doc->EmptySelection();
        }
    }
    CView::OnTimer(id);
}

} // namespace kpv
