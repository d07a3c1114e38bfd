// CViewZoom: a view's zoom modes, previous zoom, scroll moves and scroll bars, on the
// main thread.
#include "view_zoom.h"

#include "kmf/render/device.h"
#include "kmf/render/mapper.h"
#include "win/user.h"

#include <algorithm>

namespace kmf::render::view {
namespace {

LONG Width(const RECT& r)
{
    return r.right - r.left;
}
LONG Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Swapping leaves left and top as the smaller edges, so a later test of those two covers the whole
// rectangle: (30, 5, 10, 9) becomes (10, 5, 30, 9).
RECT Normalised(RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Tolerance of 100 database units, limits included: edges at 1000 and 1100 count as equal, 1000
// and 1101 do not.
bool Within(LONG a, LONG b)
{
    return a - b <= 100 && b - a <= 100;
}

// Page-to-zoom ratio of the toggling modes, in single precision as the
// bounds they compare against.
float PageRatio(CMapper* mapper)
{
    RECT page, zoom;
    mapper->GetPage(&page);
    mapper->GetZoomRect(&zoom);
    const LONG zw = Width(zoom), zh = Height(zoom);
    // An empty zoom rectangle would divide by zero. The 0 returned instead lies in none of the
    // ranges the toggling modes test, so they fall back to the page zoom.
    if (zw == 0 || zh == 0) return 0.0f;
    const float rx = static_cast<float>(Width(page)) / static_cast<float>(zw);
    const float ry = static_cast<float>(Height(page)) / static_cast<float>(zh);
    // The larger ratio wins: a page of 200 x 300 against a zoom rectangle of 100 x 300 gives 2 and
    // 1, so the result is 2.
    return std::max(rx, ry);
}

bool Between(float r, float lo, float hi)
{
    return lo < r && r < hi;
}

// A converted step or size is never 0: scroll code divides and steps by it.
LONG AtLeastOne(LONG v)
{
    return v == 0 ? 1 : v;
}

} // namespace

// The cache is owned here and is normally handed over and deleted by ScrollEnd; one is left over
// when the view goes in the middle of a scroll.
CViewZoom::~CViewZoom()
{
    if (m_hUpdateCache) DeleteObject(m_hUpdateCache);
}

void CViewZoom::Zoom_StoreZoomPrev()
{
    m_host->ZoomMarkCommands();
    GetZoomState(&m_prevZoom);
}

HRESULT CViewZoom::GetZoomState(tagMORZOOMSTATE* state)
{
    if (!state) return E_INVALIDARG;
    m_host->ZoomMapper()->StoreZoom(state);
    return S_OK;
}

// Runs one zoom mode between a pause and a resume of the drawing. S_OK means that the mode ran,
// and the tools, scroll bars and page then follow. S_FALSE means that there was nothing to do, and
// none of the three is touched.
HRESULT CViewZoom::Zoom(int mode, const tagMORZOOMDATA* data)
{
    // The previous mode needs the stored state as its target, so it must not be overwritten here;
    // that case stores the current zoom itself.
    if (mode != VIEWZOOM_PREVIOUS) Zoom_StoreZoomPrev();
    if (mode < 0 || mode > VIEWZOOM_LAST) return E_NOTIMPL;
    const bool needsData = mode == VIEWZOOM_PLUS_AT || mode == VIEWZOOM_PLUS2_AT || mode == VIEWZOOM_OUT_AT ||
                           mode == VIEWZOOM_RECT || mode == VIEWZOOM_RECT_TIGHT || mode == VIEWZOOM_TOGGLE_AT ||
                           mode == VIEWZOOM_TOGGLE2_AT || mode == VIEWZOOM_LAST;
    // The argument checks come before the pause, so these early returns leave no pause without its
    // resume. For the same reason the cases below leave the switch with break, not return.
    if (needsData && !data) return E_INVALIDARG;

    CMapper* mapper = m_host->ZoomMapper();
    HRESULT result = S_OK;
    m_host->ZoomCommand(1);
    switch (mode) {
    case VIEWZOOM_SHEET: mapper->ZoomSheet(); break;
    case 1: mapper->ZoomPage(); break;
    case VIEWZOOM_PAGE_ONCE: {
        mapper->ZoomPage();
        // Clearing the fit keeps the zoom when the client is resized.
        tagMORZOOMSTATE s;
        mapper->StoreZoom(&s);
        s.dwFlags &= ~ZOOMSTATE_FIT;
        mapper->RestoreZoom(&s);
        break;
    }
    case VIEWZOOM_OBJECTS:
    case VIEWZOOM_OBJECTS_TIGHT: {
        RECT bounds;
        if (!m_host->ZoomObjectsBounds(&bounds)) {
            mapper->ZoomPage();
            break;
        }
        bounds = Normalised(bounds);
        // The edges are ordered by now, so left and top are the minimum. Bounds reaching below
        // -1000000 on either axis are not zoomed to; the page is shown instead.
        if (bounds.left < -1000000 || bounds.top < -1000000) {
            mapper->ZoomPage();
            break;
        }
        if (mode == VIEWZOOM_OBJECTS_TIGHT) {
            RECT z;
            mapper->GetZoomRect(&z);
            // All four edges must match within the tolerance before the zoom counts as already in
            // place. The S_FALSE then spares the redraw.
            if (Within(z.left, bounds.left) && Within(z.top, bounds.top) && Within(z.right, bounds.right) &&
                Within(z.bottom, bounds.bottom)) {
                result = S_FALSE;
                break;
            }
        }
        mapper->ZoomRect(&bounds, mode == VIEWZOOM_OBJECTS ? 1 : 0);
        break;
    }
    case VIEWZOOM_SELECTION: {
        RECT bounds;
        if (m_host->ZoomSelectionBounds(&bounds))
            mapper->ZoomRect(&bounds, 1);
        else
            result = S_FALSE;
        break;
    }
    case VIEWZOOM_PLUS: mapper->ZoomPlus(); break;
    case VIEWZOOM_MINUS: mapper->ZoomMinus(); break;
    case VIEWZOOM_PREVIOUS:
        // The stored state starts zeroed, so without an earlier store the valid flag is clear and
        // the mode does nothing. Otherwise current and stored zoom change places, so calling this
        // mode twice returns to the starting zoom.
        if (m_prevZoom.dwFlags & ZOOMSTATE_VALID) {
            tagMORZOOMSTATE current;
            mapper->StoreZoom(&current);
            mapper->RestoreZoom(&m_prevZoom);
            m_prevZoom = current;
        } else {
            result = S_FALSE;
        }
        break;
    case VIEWZOOM_PLUS_AT: mapper->ZoomPlus(&data->point); break;
    case VIEWZOOM_PLUS2_AT:
        mapper->ZoomPlus(&data->point);
        mapper->ZoomPlus(&data->point);
        break;
    case VIEWZOOM_OUT_AT: mapper->ZoomOutAt(&data->point); break;
    case VIEWZOOM_RECT:
    case VIEWZOOM_RECT_TIGHT: mapper->ZoomRect(&data->rect, mode == VIEWZOOM_RECT ? 1 : 0); break;
    case VIEWZOOM_TOGGLE_AT: {
        const float r = PageRatio(mapper);
        // A ratio near 1 or near 4 zooms in at the point, and anything else returns to the page.
        // With a page width of 20000 and a zoom width of 10000, and no larger ratio in height, r
        // is 2 and the page zoom is chosen.
        if (Between(r, 0.9f, 1.1f) || Between(r, 3.9f, 4.1f))
            mapper->ZoomPlus(&data->point);
        else
            mapper->ZoomPage();
        break;
    }
    case VIEWZOOM_TOGGLE2_AT: {
        const float r = PageRatio(mapper);
        // The second range lies around 2 here, not 4, and a hit takes two steps in. A ratio of 4
        // therefore goes back to the page, where the other toggling mode would zoom in.
        if (Between(r, 0.9f, 1.1f) || Between(r, 1.9f, 2.1f)) {
            mapper->ZoomPlus(&data->point);
            mapper->ZoomPlus(&data->point);
        } else {
            mapper->ZoomPage();
        }
        break;
    }
    case VIEWZOOM_LAST: mapper->RestoreZoom(&data->state); break;
    }
    // Reached on S_FALSE too, since the pause above was sent whatever the outcome.
    m_host->ZoomCommand(2);
    if (result == S_OK) {
        m_host->ZoomToolEvent(kToolEventViewChanged);
        UpdateScroller();
        m_host->ZoomDrawAll(nullptr, nullptr);
    }
    return result;
}

HRESULT CViewZoom::EnableScroll(HWND horizontal, int horizontalKind, HWND vertical, int verticalKind)
{
    m_hHScroll = horizontal;
    m_nHKind = horizontalKind;
    m_hVScroll = vertical;
    m_nVKind = verticalKind;
    UpdateScroller();
    return S_OK;
}

// Fills the record from the mapper, with extents and steps in database units. The four fields
// ending in In are input, in pixels, so the caller must have set them; 0 selects a default.
HRESULT CViewZoom::GetScrollData(tagSCROLLDATA* d)
{
    if (!d) return E_INVALIDARG;
    CMapper* mapper = m_host->ZoomMapper();
    RECT sheet, client, view;
    mapper->GetSheetRect(&sheet);
    mapper->GetClient(&client);
    mapper->GetView(&view);
    const LONG cw = Width(client), ch = Height(client);
    const LONG dbw = AtLeastOne(mapper->absVWtoDB(cw)), dbh = AtLeastOne(mapper->absVWtoDB(ch));
    // A bar is needed only when the client, converted to database units, shows less than the full
    // sheet on that axis.
    d->bHNeeded = dbw < Width(sheet) ? 1 : 0;
    d->bVNeeded = dbh < Height(sheet) ? 1 : 0;
    d->nSheetLeft = sheet.left;
    d->nSheetRight = sheet.right;
    d->nSheetTop = sheet.top;
    d->nSheetBottom = sheet.bottom;
    // Without a given size, a page step is 80 percent and a line step 10 percent of the client:
    // 1000 pixels give 800 and 100 before the conversion.
    d->nHPage = AtLeastOne(mapper->absVWtoDB(d->nHPageIn ? d->nHPageIn : cw * 80 / 100));
    d->nHLine = AtLeastOne(mapper->absVWtoDB(d->nHLineIn ? d->nHLineIn : cw * 10 / 100));
    d->nVPage = AtLeastOne(mapper->absVWtoDB(d->nVPageIn ? d->nVPageIn : ch * 80 / 100));
    d->nVLine = AtLeastOne(mapper->absVWtoDB(d->nVLineIn ? d->nVLineIn : ch * 10 / 100));
    d->nClientWidth = dbw;
    d->nClientHeight = dbh;
    d->nViewLeft = view.left;
    d->nViewTop = view.top;
    return S_OK;
}

// Refreshes the scroll record and shows it in the bars. Without bars the record is left as it was,
// so code that reads its flags has to check for a bar first.
void CViewZoom::UpdateScroller()
{
    if (!m_hHScroll && !m_hVScroll) return;
    GetScrollData(&m_scroll);
    SCROLLINFO si{};
    si.cbSize = 28;
    si.fMask = 31;
    if (m_hHScroll) {
        si.nMin = m_scroll.nSheetLeft;
        si.nMax = m_scroll.nSheetRight;
        si.nPage = static_cast<UINT>(m_scroll.nClientWidth);
        si.nPos = m_scroll.nViewLeft;
        SetScrollInfo(m_hHScroll, m_nHKind, &si, TRUE);
    }
    if (m_hVScroll) {
        // The structure is shared by both bars, so each range, page and position field set for the
        // horizontal one has to be replaced here.
        si.nMin = m_scroll.nSheetTop;
        si.nMax = m_scroll.nSheetBottom;
        si.nPage = static_cast<UINT>(m_scroll.nClientHeight);
        si.nPos = m_scroll.nViewTop;
        SetScrollInfo(m_hVScroll, m_nVKind, &si, TRUE);
    }
}

HRESULT CViewZoom::ScrollBy(const SIZE* size, int units)
{
    if (!size) return E_INVALIDARG;
    LONG cx = size->cx, cy = size->cy;
    // An axis is blocked only by a bar that has nothing to scroll. Without a bar the flag may
    // never have been filled in, so the move goes through and ScrollByDB limits it.
    if (m_hHScroll && !m_scroll.bHNeeded) cx = 0;
    if (m_hVScroll && !m_scroll.bVNeeded) cy = 0;
    if (cx == 0 && cy == 0) return S_OK;
    // With units 0 the size is in pixels and is converted; otherwise it is already in database
    // units.
    if (units == 0) {
        CMapper* mapper = m_host->ZoomMapper();
        cx = mapper->absVWtoDB(cx);
        cy = mapper->absVWtoDB(cy);
    }
    ScrollByDB(cx, cy);
    UpdateScroller();
    m_host->ZoomToolEvent(kToolEventViewChanged);
    return S_OK;
}

void CViewZoom::ScrollByDB(int dx, int dy)
{
    CMapper* mapper = m_host->ZoomMapper();
    RECT sheet, view;
    mapper->GetSheetRect(&sheet);
    mapper->GetView(&view);
    // The move is cut so that the view stops at the sheet's edge: with the view at 200, the sheet
    // starting at 0 and dx -500, dx becomes -200.
    if (view.left + dx < sheet.left)
        dx = sheet.left - view.left;
    else if (view.right + dx > sheet.right)
        dx = sheet.right - view.right;
    if (view.top + dy < sheet.top)
        dy = sheet.top - view.top;
    else if (view.bottom + dy > sheet.bottom)
        dy = sheet.bottom - view.bottom;
    if (dx == 0 && dy == 0) return;
    const int p = mapper->absDBtoVW(dx), q = mapper->absDBtoVW(dy);
    // A move that rounds to no pixel on both axes is dropped, before any scroll is begun.
    if (p == 0 && q == 0) return;
    // The first step of a scroll pauses the drawing. Later steps only add to the offsets, and the
    // pause lasts until ScrollEnd.
    if (!m_bScrolling) {
        m_host->ZoomCommand(1);
        m_bScrolling = 1;
        m_nOffsetX = m_nOffsetY = 0;
    }
    if (!m_hUpdateCache) m_hUpdateCache = CreateRectRgn(0, 0, 0, 0);
    if (CDestDevice* device = m_host->ZoomDevice()) {
        device->ScrollDevice(-p, -q, m_hUpdateCache);
        device->ClearDevice(0xFFFFFF, m_hUpdateCache);
    }
    // The picture moves against the view, hence the minus: steps of 10 and 5 pixels to the right
    // add up to an offset of -15, which ScrollEnd applies to the buffer in one go.
    m_nOffsetX -= p;
    m_nOffsetY -= q;
    // The mapper moves by the whole pixels converted back, not by dx and dy, so it stays in step
    // with the picture on the device.
    mapper->MoveView(mapper->absVWtoDB(p), mapper->absVWtoDB(q));
}

// Moves the buffer by the summed offset, resumes the drawing and redraws what the scroll left in
// the cache. Without a scroll under way it does nothing, so it may be called again.
HRESULT CViewZoom::ScrollEnd()
{
    if (!m_bScrolling) return S_OK;
    // Cleared first, so that copies asked for from here on are no longer deferred into the cache.
    m_bScrolling = 0;
    if (CDestDevice* device = m_host->ZoomDevice()) device->ScrollBuffer(m_nOffsetX, m_nOffsetY);
    // The drawing side must learn of the moved buffer before the resume lets it go on.
    m_host->ZoomScrollEnded(m_nOffsetX, m_nOffsetY);
    m_host->ZoomCommand(2);
    HRGN cache = m_hUpdateCache;
    // The region is detached before the redraw, so an addition made meanwhile starts a new cache
    // and cannot touch the one deleted below.
    m_hUpdateCache = nullptr;
    if (cache) {
        RECT box{};
        const int kind = GetRgnBox(cache, &box);
        if (kind != NULLREGION && kind != ERROR && box.right > box.left && box.bottom > box.top) {
            // One more pixel to the right and below is included before the conversion to database
            // units: a box of 0 to 100 is converted as 0 to 101.
            ++box.right;
            ++box.bottom;
            m_host->ZoomMapper()->VWtoDB(&box);
            m_host->ZoomDrawAll(&box, cache);
        }
        DeleteObject(cache);
    }
    return S_OK;
}

// The region's area is merged into the cache, and the caller keeps and deletes its own handle.
// DeferCopy relies on this for its temporary region.
void CViewZoom::AddToUpdateCache(HRGN region)
{
    if (!region) return;
    if (!m_hUpdateCache) {
        m_hUpdateCache = CreateRectRgn(0, 0, 0, 0);
        if (!m_hUpdateCache) return;
        CombineRgn(m_hUpdateCache, region, nullptr, RGN_COPY);
    } else {
        CombineRgn(m_hUpdateCache, m_hUpdateCache, region, RGN_OR);
    }
}

bool CViewZoom::DeferCopy(HRGN region)
{
    if (!m_bScrolling) return false;
    if (region) {
        AddToUpdateCache(region);
        return true;
    }
    RECT client;
    m_host->ZoomMapper()->GetClient(&client);
    HRGN whole = CreateRectRgnIndirect(&client);
    AddToUpdateCache(whole);
    if (whole) DeleteObject(whole);
    return true;
}

bool CViewZoom::OnScrollMessage(UINT message, WPARAM wParam)
{
    const bool horizontal = message == WM_HSCROLL;
    if (!horizontal && message != WM_VSCROLL) return false;
    HWND window = horizontal ? m_hHScroll : m_hVScroll;
    const int kind = horizontal ? m_nHKind : m_nVKind;
    // Without a bar, or with one that has nothing to scroll, the message is left to the caller.
    if (!window || !(horizontal ? m_scroll.bHNeeded : m_scroll.bVNeeded)) return false;

    const LONG current = horizontal ? m_scroll.nViewLeft : m_scroll.nViewTop;
    const LONG line = horizontal ? m_scroll.nHLine : m_scroll.nVLine;
    const LONG page = horizontal ? m_scroll.nHPage : m_scroll.nVPage;
    const LONG low = horizontal ? m_scroll.nSheetLeft : m_scroll.nSheetTop;
    const LONG high = horizontal ? m_scroll.nSheetRight : m_scroll.nSheetBottom;
    // Held in 64 bits, since adding or taking a step could overflow a LONG near its limits before
    // the clamp.
    long long pos = current;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: pos = static_cast<long long>(current) - line; break;
    case SB_LINEDOWN: pos = static_cast<long long>(current) + line; break;
    case SB_PAGEUP: pos = static_cast<long long>(current) - page; break;
    case SB_PAGEDOWN: pos = static_cast<long long>(current) + page; break;
    case SB_TOP: pos = low; break;
    case SB_BOTTOM: pos = high; break;
    case SB_ENDSCROLL: ScrollEnd(); return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        // The position is asked from the bar because the message itself carries only 16 bits of
        // it. If that fails, pos stays at the current value and nothing moves.
        if (GetScrollInfo(window, kind, &si)) pos = si.nTrackPos;
        break;
    }
    default: break;
    }
    // A thumb dragged off the sheet stops 10 cm before the left or top edge.
    pos = std::clamp<long long>(pos, static_cast<long long>(low) - 100000, high);
    if (pos != current) {
        const LONG diff = static_cast<LONG>(pos - current);
        const SIZE size{horizontal ? diff : 0, horizontal ? 0 : diff};
        ScrollBy(&size, 1);
        SetScrollPos(window, kind, static_cast<int>(pos), TRUE);
        (horizontal ? m_scroll.nViewLeft : m_scroll.nViewTop) = static_cast<LONG>(pos);
    }
    return true;
}

} // namespace kmf::render::view
