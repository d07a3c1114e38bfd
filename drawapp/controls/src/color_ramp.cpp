// The colour-stop ramps. The stops are kept sorted by position in percent;
// the first and last are the ramp's fixed ends, the inner ones have markers.
// The active stop is known only by its marker's x and found again by
// snapping each time it is used.
#include "controls/color_ramp.h"

#include "controls/color_button.h"
#include "controls/unit_edit.h"
#include "shell/draw_helpers.h"
#include "shell/style_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Paints and edits a colour ramp inside an owner-drawn button. CStopRampCtrl does the drawing and
// the mouse and key handling, and reaches its stops through calls that the two derived ramps
// answer: CMultiColorCtrl from a CBlendColorList it owns, CColorRampCtrl from a CFillValue handed
// to it. Attach has to come first, because it supplies the stops and the side controls and then
// calls start. Moving or removing a stop erases the markers while the old positions can still be
// read, changes the stops, redraws and then calls stopsChanged. An m_nActiveX of 0 means that no
// stop is active.
RampColorQuestion g_rampQuestion = nullptr;

COLORREF Mix(COLORREF lower, COLORREF upper, float t)
{
    // The difference b - a is a signed int, so falling channels work too: 200 to 100 at t 0.5
    // gives 150. The result is truncated, not rounded.
    auto channel = [t](int a, int b) { return BYTE(int(float(a) + float(b - a) * t)); };
    return RGB(channel(GetRValue(lower), GetRValue(upper)), channel(GetGValue(lower), GetGValue(upper)),
               channel(GetBValue(lower), GetBValue(upper)));
}

// The colour at a percent position over stops given by position and colour.
template <class Position, class Rgb>
COLORREF ColorBetween(int count, float p, Position position, Rgb rgb)
{
    // An index of -1 means no stop on that side. As the stops are sorted, lower ends as the last
    // one below p and upper stays the first one above it.
    int lower = -1, upper = -1;
    for (int i = 0; i < count; ++i) {
        const float at = float(position(i));
        // Entries at 101 or more end the scan, so they and whatever follows them take no part in
        // the colour.
        if (at >= 101.0f) break;
        if (at == p) return rgb(i);
        if (at < p) lower = i;
        if (at > p && upper < 0) upper = i;
    }
    if (lower < 0 && upper < 0) return RGB(0, 0, 0);
    // Outside the outermost stops the nearest stop's colour is used flat, with no blending.
    if (lower < 0) return rgb(upper);
    if (upper < 0) return rgb(lower);
    const float span = float(position(upper) - position(lower));
    // With stops at 20 and 60, a p of 30 gives t = 10 / 40 = 0.25, a quarter of the way to the
    // upper colour.
    return Mix(rgb(lower), rgb(upper), span > 0 ? (p - float(position(lower))) / span : 0.0f);
}

} // namespace

// ---- the working list -------------------------------------------------------

CBlendColorList::~CBlendColorList()
{
    Clear();
}

// Keeps the entries sorted, which FindNearest and ColorBetween rely on. A new entry goes in front
// of one that already has the same position, because the search stops at the first position that
// is not smaller.
void CBlendColorList::Insert(const CColor& color, unsigned position)
{
    unsigned at = 0;
    while (at < m_nCount && m_pEntries[at].position < position) ++at;
    // The new array is filled completely before the old one is freed, so color may refer to an
    // entry of this same list.
    auto* entries = new Entry[m_nCount + 1];
    for (unsigned i = 0, j = 0; i < m_nCount + 1; ++i) {
        if (i == at) {
            entries[i].color = color;
            entries[i].position = position;
        } else {
            entries[i] = m_pEntries[j++];
        }
    }
    delete[] m_pEntries;
    m_pEntries = entries;
    ++m_nCount;
}

void CBlendColorList::RemoveAt(unsigned index)
{
    // An index past the end is ignored. This also covers an empty list, for which FindNearest
    // returns 0.
    if (index >= m_nCount) return;
    // Removing the last entry goes through Clear, so an empty list has a null array rather than
    // one of length zero.
    if (m_nCount == 1) {
        Clear();
        return;
    }
    auto* entries = new Entry[m_nCount - 1];
    for (unsigned i = 0, j = 0; i < m_nCount; ++i)
        if (i != index) entries[j++] = m_pEntries[i];
    delete[] m_pEntries;
    m_pEntries = entries;
    --m_nCount;
}

int CBlendColorList::FindNearest(int position) const
{
    int best = 200, index = 0;
    for (unsigned i = 0; i < m_nCount; ++i) {
        const int distance = std::abs(int(m_pEntries[i].position) - position);
        // In a sorted list the distances shrink and then grow, so the first one that is no better
        // ends the search. For 45 among 0, 40 and 100 the distances are 45, 5 and 55, which gives
        // index 1. On a tie the lower stop wins.
        if (distance >= best) break;
        best = distance;
        index = int(i);
    }
    return index;
}

COLORREF CBlendColorList::GetColorAt(float position) const
{
    return ColorBetween(
        int(m_nCount), position, [this](int i) { return int(m_pEntries[i].position); },
        [this](int i) { return COLORREF(m_pEntries[i].color.GetRGB(1)); });
}

void CBlendColorList::Clear()
{
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_nCount = 0;
}

// ---- the shared ramp --------------------------------------------------------

int CStopRampCtrl::PercentOf(int x) const
{
    const int width = m_nRight - m_nLeft;
    // Guards the division before the bounds are known or when the control has no width.
    if (width <= 0) return 0;
    // Adding 0.5 rounds to the nearest percent: 51 of 200 pixels is 25.5, which becomes 26.
    return int(float(x - m_nLeft) / float(width) * 100.0f + 0.5f);
}

int CStopRampCtrl::XOf(int percent) const
{
    // Rounds to whole pixels, so on a ramp under 100 pixels wide the way back can be off by one:
    // at width 50, 25 percent gives x 13, and PercentOf turns 13 into 26. Snap absorbs that
    // difference.
    return int(float(m_nRight - m_nLeft) / 100.0f * float(percent) + 0.5f);
}

// Returns the position of an existing stop near p, or p itself if there are no stops. A p beyond
// either end yields that end.
int CStopRampCtrl::Snap(int p)
{
    const int n = StopCount();
    int lower = -1, upper = -1;
    for (int i = 0; i < n; ++i) {
        const int at = StopPosition(i);
        if (at == p) return p;
        if (at < p) lower = at;
        if (at > p && upper < 0) upper = at;
    }
    if (lower < 0) return upper < 0 ? p : upper;
    if (upper < 0) return lower;
    // The midpoint goes to the upper stop: between 40 and 100, 69 snaps to 40 and 70 snaps to 100.
    return p < (lower + upper) / 2 ? lower : upper;
}

// Finds the middle of the widest gap between neighbours, the first such gap if several are equal.
// Stops at 0, 30 and 100 give 100 - 70 / 2 = 65. With fewer than two stops the answer is 50.
int CStopRampCtrl::ProposedPosition()
{
    const int n = StopCount();
    int widest = -1, at = 50;
    for (int i = 1; i < n; ++i) {
        const int gap = StopPosition(i) - StopPosition(i - 1);
        if (gap > widest) {
            widest = gap;
            at = StopPosition(i) - gap / 2;
        }
    }
    return at;
}

// Any of these may be null. The code that uses them checks the pointer and the window handle
// first.
void CStopRampCtrl::attachControls(CSpinEdit* positionEdit, CWnd* positionLabel, CColorButton* colourButton,
                                   CWnd* colourLabel, CWnd* removeButton, CWnd* removeAllButton)
{
    m_pPositionEdit = positionEdit;
    m_pPositionLabel = positionLabel;
    m_pColorButton = colourButton;
    m_pColorLabel = colourLabel;
    m_pRemoveButton = removeButton;
    m_pRemoveAllButton = removeAllButton;
}

void CStopRampCtrl::start()
{
    const int n = StopCount();
    enableStopControls(n != 2);
    m_nTop = 15;
    // With only the two ends there is no inner stop to make active. Past this point index 1 is an
    // inner stop.
    if (n <= 2 || !m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // XOf needs the bounds, and DrawItem may not have run yet to set them.
    m_nLeft = client.left;
    m_nRight = client.right;
    m_nBottom = client.bottom;
    const int p = StopPosition(1);
    m_nActiveX = XOf(p);
    if (m_pColorButton && m_pColorButton->m_hWnd) {
        m_pColorButton->SetColor(StopColor(1), FALSE);
        m_pColorButton->Invalidate();
    }
    writePosition(p);
}

// The edit is enabled through its own member function, the other controls through the plain window
// call.
void CStopRampCtrl::enableStopControls(BOOL enable)
{
    if (m_pPositionEdit && m_pPositionEdit->m_hWnd) m_pPositionEdit->EnableWindow(enable);
    for (CWnd* w :
         {static_cast<CWnd*>(m_pColorButton), m_pPositionLabel, m_pColorLabel, m_pRemoveButton, m_pRemoveAllButton})
        if (w && w->m_hWnd) ::EnableWindow(w->m_hWnd, enable);
}

void CStopRampCtrl::writePosition(int percent)
{
    if (!m_pPositionEdit || !m_pPositionEdit->m_hWnd) return;
    // While the flag is up SetActivePosition returns at once, so a change notice from SetPos
    // cannot move a stop. The former value is put back, not 0, because during a drag the flag is
    // already up and must stay so.
    const int was = m_bUpdating;
    m_bUpdating = 1;
    m_pPositionEdit->SetPos(float(percent));
    m_bUpdating = was;
}

// Shows the colour of the stop at exactly this percent. If there is none, the button keeps its
// colour, so callers pass a position taken from Snap or from a stop.
void CStopRampCtrl::showActive(int percent)
{
    if (!m_pColorButton || !m_pColorButton->m_hWnd) return;
    for (int i = 0; i < StopCount(); ++i)
        if (StopPosition(i) == percent) {
            m_pColorButton->SetColor(StopColor(i), transparencyFlag());
            break;
        }
    m_pColorButton->Invalidate();
}

void CStopRampCtrl::drawRamp(HDC dc)
{
    // Leaves two pixels free on each side for the frame lines that DrawItem draws.
    const int n = m_nRight - m_nLeft - 4;
    if (n <= 0) return;
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    for (int i = 0; i < n; ++i) {
        // Each column gets its own brush. With n at 196, column 98 asks for the colour at 50
        // percent. With the null pen a rectangle comes out one pixel smaller, so the two-pixel
        // width below fills a single column.
        HBRUSH brush = ::CreateSolidBrush(colorAt(100.0f / float(n) * float(i)));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        ::Rectangle(dc, m_nLeft + 2 + i, m_nTop + 2, m_nLeft + 4 + i, m_nBottom - 1);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(brush);
    }
    ::SelectObject(dc, oldPen);
}

// Repaints the bar outside of a paint message and reports the change. Without a window or a device
// context it does neither.
void CStopRampCtrl::drawRamp()
{
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    drawRamp(dc);
    ::ReleaseDC(m_hWnd, dc);
    // The overload that takes a device context does not report, so callers of that one call
    // stopsChanged themselves.
    stopsChanged();
}

void CStopRampCtrl::drawMarker(HDC dc, int x, BOOL active)
{
    // The tip points down at x. The triangle stays within the top 9 pixels that eraseMarker
    // clears, and its x range of 6 either way lies inside the cleared width.
    const POINT triangle[3] = {{x, 7}, {x - 6, 1}, {x + 6, 1}};
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(active ? BLACK_BRUSH : WHITE_BRUSH));
    ::Polygon(dc, triangle, 3);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
}

void CStopRampCtrl::eraseMarker(HDC dc, int x)
{
    const RECT r{x - 7, 0, x + 9, 9};
    DrawFilledRect(dc, &r, ::GetSysColor(COLOR_BTNFACE));
}

void CStopRampCtrl::drawInnerMarkers(HDC dc)
{
    // Writing i + 1 < count leaves out both ends and also holds for zero or one stop. The markers
    // are drawn as inactive, so the active one has to be drawn afterwards.
    for (int i = 1; i + 1 < StopCount(); ++i) drawMarker(dc, XOf(StopPosition(i)), FALSE);
}

// Takes the places from the current stops, so it must run before a stop is moved or removed, or
// the old marker would stay on screen.
void CStopRampCtrl::eraseInnerMarkers(HDC dc)
{
    for (int i = 1; i + 1 < StopCount(); ++i) eraseMarker(dc, XOf(StopPosition(i)));
}

void CStopRampCtrl::DrawItem(LPDRAWITEMSTRUCT d)
{
    // Requests that only report a change of focus or selection are ignored.
    if (!d || !(d->itemAction & ODA_DRAWENTIRE)) return;
    HDC dc = d->hDC;
    m_nLeft = d->rcItem.left;
    m_nRight = d->rcItem.right;
    m_nBottom = d->rcItem.bottom;
    // Has to follow m_nBottom, from which the fill ramp's barTop computes its result.
    m_nTop = barTop();
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    DrawLine(dc, m_nLeft, m_nBottom, m_nLeft, m_nTop, PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawLine(dc, m_nLeft, m_nTop, m_nRight, m_nTop, PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawLine(dc, m_nLeft + 1, m_nBottom - 1, m_nRight - 1, m_nBottom - 1, PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    DrawLine(dc, m_nRight - 1, m_nBottom - 1, m_nRight - 1, m_nTop, PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    ::SelectObject(dc, oldBrush);
    drawRamp(dc);
    drawInnerMarkers(dc);
    // Comes last so that black covers the white marker just drawn at the same place.
    if (m_nActiveX) drawMarker(dc, m_nActiveX, TRUE);
}

// Moves the active stop by taking it out and inserting it again, which keeps the order even when
// it passes a neighbour: with 0, 30, 60 and 100, moving 30 to 70 leaves 0, 60, 70 and 100. Does
// nothing without an active stop or while m_bUpdating is set.
void CStopRampCtrl::SetActivePosition(int percent)
{
    if (!m_nActiveX || m_bUpdating || !m_hWnd) return;
    // Keeps an inner stop off the fixed ends at 0 and 100.
    percent = std::clamp(percent, 1, 99);
    HDC dc = ::GetDC(m_hWnd);
    eraseInnerMarkers(dc);
    const int s = Snap(PercentOf(m_nActiveX));
    for (int i = 0; i < StopCount(); ++i)
        if (StopPosition(i) == s) {
            // The colour is copied out now because removeNearest discards the stop that holds it.
            m_MovingColor = StopColor(i);
            break;
        }
    removeNearest(s);
    insertStop(m_MovingColor, percent);
    drawInnerMarkers(dc);
    m_nActiveX = XOf(percent);
    drawMarker(dc, m_nActiveX, TRUE);
    drawRamp(dc);
    ::ReleaseDC(m_hWnd, dc);
    stopsChanged();
}

void CStopRampCtrl::SetStartColor(const CColor& color)
{
    if (StopCount() < 1) return;
    setStopColor(0, color);
    drawRamp();
}

void CStopRampCtrl::SetEndColor(const CColor& color)
{
    if (StopCount() < 1) return;
    setStopColor(StopCount() - 1, color);
    drawRamp();
}

// Searches the inner stops only, so an end is never recoloured here.
void CStopRampCtrl::SetActiveColor(const CColor& color)
{
    if (!m_nActiveX) return;
    const int p = PercentOf(m_nActiveX);
    for (int i = 1; i + 1 < StopCount(); ++i)
        if (StopPosition(i) == p) {
            setStopColor(i, color);
            break;
        }
    drawRamp();
}

void CStopRampCtrl::AddStop()
{
    const int position = ProposedPosition();
    CColor picked;
    // A declined question leaves the stops, the controls and the active marker as they were.
    if (!pickColor(picked) || !m_hWnd) return;
    // The old stop is still the active one here. The guard inside writePosition keeps this new
    // number from being applied to it.
    writePosition(position);
    if (m_pColorButton && m_pColorButton->m_hWnd) m_pColorButton->SetColor(picked, transparencyFlag());
    insertStop(picked, position);
    HDC dc = ::GetDC(m_hWnd);
    // The previous active marker turns white before m_nActiveX is overwritten, as its place is
    // known only from there.
    if (m_nActiveX) drawMarker(dc, m_nActiveX, FALSE);
    m_nActiveX = XOf(position);
    drawMarker(dc, m_nActiveX, TRUE);
    drawRamp(dc);
    ::ReleaseDC(m_hWnd, dc);
    enableStopControls(TRUE);
    stopsChanged();
}

void CStopRampCtrl::RemoveActiveStop()
{
    // The two ends can never be removed this way.
    if (StopCount() <= 2 || !m_nActiveX || !m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    eraseInnerMarkers(dc);
    const int s = Snap(PercentOf(m_nActiveX));
    removeNearest(s);
    drawInnerMarkers(dc);
    drawRamp(dc);
    // Picks the stop nearest to the gap as the next active one.
    int next = Snap(s);
    // Only the ends are left, so there is nothing to select and the side controls are switched
    // off.
    if (StopCount() == 2) {
        m_nActiveX = 0;
        ::ReleaseDC(m_hWnd, dc);
        enableStopControls(FALSE);
        stopsChanged();
        return;
    }
    // An end cannot be active, so its inner neighbour is taken. Removing 20 from 0, 20, 50 and 100
    // snaps to 0, and 50 becomes active.
    if (next == 0) next = StopPosition(1);
    if (next == 100) next = StopPosition(StopCount() - 2);
    m_nActiveX = XOf(next);
    drawMarker(dc, m_nActiveX, TRUE);
    ::ReleaseDC(m_hWnd, dc);
    writePosition(next);
    showActive(next);
    stopsChanged();
}

void CStopRampCtrl::RemoveAllStops()
{
    if (StopCount() < 2 || !m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    eraseInnerMarkers(dc);
    if (m_nActiveX) eraseMarker(dc, m_nActiveX);
    // The ends are copied with their positions before clearStops empties the store they are read
    // from.
    const CColor first = StopColor(0), last = StopColor(StopCount() - 1);
    const int firstAt = StopPosition(0), lastAt = StopPosition(StopCount() - 1);
    clearStops();
    insertStop(first, firstAt);
    insertStop(last, lastAt);
    drawRamp(dc);
    ::ReleaseDC(m_hWnd, dc);
    m_nActiveX = 0;
    enableStopControls(FALSE);
    stopsChanged();
}

void CStopRampCtrl::onPress(CPoint point)
{
    ::SetCapture(m_hWnd);
    // Only the marker band above the bar selects a stop, and only when there are inner ones, which
    // makes the index 1 below an inner stop.
    if (point.y < 13 && StopCount() > 2) {
        int p = Snap(PercentOf(point.x));
        if (p == 0) p = StopPosition(1);
        if (p == 100) p = StopPosition(StopCount() - 2);
        showActive(p);
        HDC dc = ::GetDC(m_hWnd);
        if (m_nActiveX) drawMarker(dc, m_nActiveX, FALSE);
        drawMarker(dc, XOf(p), TRUE);
        ::ReleaseDC(m_hWnd, dc);
        writePosition(p);
        m_nActiveX = XOf(p);
        // Arms a drag. onMove starts one only after this, and by then m_nActiveX already names the
        // stop to move.
        m_bPressed = 1;
    }
    m_PressPoint = point;
    m_DragPoint = point;
}

void CStopRampCtrl::onMove(CPoint point)
{
    // The pointer must travel at least 3 pixels, so a slightly shaky click does not move the stop.
    if (m_bPressed && !m_bDragging && std::abs(point.x - m_PressPoint.x) > 2) {
        const int pressed = PercentOf(m_PressPoint.x), s = Snap(pressed);
        // The press has to lie within one percent of a stop; elsewhere in the band it only
        // selects.
        if (std::abs(pressed - s) < 2) {
            for (int i = 0; i < StopCount(); ++i)
                if (StopPosition(i) == s) {
                    m_MovingColor = StopColor(i);
                    break;
                }
            // Stays up for the whole drag, so changes coming from the position edit are ignored
            // until onRelease.
            m_bUpdating = 1;
            m_bDragging = 1;
            m_DragPoint.x = XOf(s);
        }
    }
    if (!m_bDragging) return;
    const int x = std::clamp(int(point.x), 4, m_nRight - 4);
    // Lowered just for this call, since SetActivePosition would otherwise return without doing
    // anything.
    m_bUpdating = 0;
    SetActivePosition(PercentOf(x));
    m_bUpdating = 1;
    HDC dc = ::GetDC(m_hWnd);
    eraseInnerMarkers(dc);
    // The dragged marker is drawn at the pointer's x, which can differ from the stop's rounded
    // place, so the former x is cleared separately.
    eraseMarker(dc, m_DragPoint.x);
    drawInnerMarkers(dc);
    drawMarker(dc, x, TRUE);
    ::ReleaseDC(m_hWnd, dc);
    m_DragPoint.x = x;
    writePosition(PercentOf(x));
}

void CStopRampCtrl::onRelease(CPoint point)
{
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_bPressed = 0;
    // A plain click ends here; its selection was already made in onPress.
    if (!m_bDragging) return;
    const int x = std::clamp(int(point.x), 4, m_nRight - 4);
    HDC dc = ::GetDC(m_hWnd);
    drawRamp(dc);
    eraseMarker(dc, x);
    eraseInnerMarkers(dc);
    drawInnerMarkers(dc);
    // The marker moves from the pointer's x to the x of the whole percent, matching what the stop
    // stores.
    m_nActiveX = XOf(PercentOf(x));
    drawMarker(dc, m_nActiveX, TRUE);
    ::ReleaseDC(m_hWnd, dc);
    m_bUpdating = 0;
    m_bDragging = 0;
    stopsChanged();
}

// Adds a stop at the clicked percent, where AddStop would choose the widest gap. Otherwise the
// steps are the same: ask first, insert, then make the new stop active.
void CStopRampCtrl::onDoubleClick(CPoint point)
{
    const int p = PercentOf(point.x);
    CColor picked;
    if (!pickColor(picked) || !m_hWnd) return;
    writePosition(p);
    if (m_pColorButton && m_pColorButton->m_hWnd) m_pColorButton->SetColor(picked, transparencyFlag());
    insertStop(picked, p);
    HDC dc = ::GetDC(m_hWnd);
    drawInnerMarkers(dc);
    if (m_nActiveX) drawMarker(dc, m_nActiveX, FALSE);
    m_nActiveX = XOf(p);
    drawMarker(dc, m_nActiveX, TRUE);
    drawRamp(dc);
    ::ReleaseDC(m_hWnd, dc);
    enableStopControls(TRUE);
    stopsChanged();
}

// Handles the draw request that the parent passes back to the control. TRUE tells the parent that
// it is done.
BOOL CStopRampCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

BOOL CStopRampCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Runs the ramp's own step and the button's default handling in the order defaultFirst asks
    // for, and marks the message as handled.
    auto handled = [&](auto own) {
        // The fill ramp lets the button have the message first; the blend
        // colours' ramp afterwards.
        if (defaultFirst()) {
            *pResult = Default();
            own();
        } else {
            own();
            *pResult = Default();
        }
        return TRUE;
    };
    switch (message) {
    case WM_LBUTTONDOWN: return handled([&] { onPress(point); });
    case WM_MOUSEMOVE: return handled([&] { onMove(point); });
    case WM_LBUTTONUP: return handled([&] { onRelease(point); });
    case WM_LBUTTONDBLCLK: return handled([&] { onDoubleClick(point); });
    case WM_KEYDOWN:
        if (wParam == VK_DELETE) RemoveActiveStop();
        *pResult = Default();
        return TRUE;
    // Answered here without Default, so the button's own procedure does not see the loss of focus.
    case WM_KILLFOCUS: *pResult = 0; return TRUE;
    default: return CButton::OnWndMsg(message, wParam, lParam, pResult);
    }
}

// ---- the blend colours' ramp ------------------------------------------------

CMultiColorCtrl::~CMultiColorCtrl()
{
    delete m_pList;
}

void CMultiColorCtrl::Attach(const tagCOLORSTOP* stops, int count, CSpinEdit* positionEdit, CWnd* positionLabel,
                             CColorButton* colourButton, CWnd* colourLabel, CWnd* removeButton, CWnd* removeAllButton)
{
    attachControls(positionEdit, positionLabel, colourButton, colourLabel, removeButton, removeAllButton);
    // Attach may be called again; the earlier list is freed and a new one built. The stops are
    // copied into it, and a null array gives an empty ramp.
    delete m_pList;
    m_pList = new CBlendColorList;
    for (int i = 0; stops && i < count; ++i) {
        tagCOLORDATALITE lite{DWORD(stops[i].color.nType), stops[i].color.crValue, nullptr};
        CColor color;
        color.SetCDLite(&lite);
        // Positions arrive as fractions and are stored as rounded percent: 0.333 becomes 33.
        m_pList->Insert(color, unsigned(stops[i].position * 100.0f + 0.5f));
    }
    start();
}

int CMultiColorCtrl::StopCount()
{
    return m_pList ? int(m_pList->GetCount()) : 0;
}

int CMultiColorCtrl::StopPosition(int i)
{
    // Neither the list nor the index is checked. Callers stay below StopCount, which is 0 without
    // a list.
    return int(m_pList->GetColors()[i].position);
}

CColor CMultiColorCtrl::StopColor(int i)
{
    return m_pList->GetColors()[i].color;
}

void CMultiColorCtrl::insertStop(const CColor& color, int position)
{
    if (m_pList) m_pList->Insert(color, unsigned(position));
}

void CMultiColorCtrl::removeNearest(int position)
{
    if (m_pList) m_pList->RemoveAt(unsigned(m_pList->FindNearest(position)));
}

void CMultiColorCtrl::setStopColor(int i, const CColor& color)
{
    // Only the colour changes, so the order of the entries is kept.
    if (m_pList && i >= 0 && unsigned(i) < m_pList->GetCount()) m_pList->GetColors()[i].color = color;
}

void CMultiColorCtrl::clearStops()
{
    if (m_pList) m_pList->Clear();
}

COLORREF CMultiColorCtrl::colorAt(float position)
{
    return m_pList ? m_pList->GetColorAt(position) : RGB(0, 0, 0);
}

BOOL CMultiColorCtrl::pickColor(CColor& out)
{
    // The same object supplies the starting colour and receives the answer. Without a question set
    // the result is FALSE, which callers treat as declined.
    return g_rampQuestion ? g_rampQuestion(GetParent(), FALSE, out, &out) : FALSE;
}

// One question serves both kinds of ramp. Passing null turns off adding stops.
void SetRampColorQuestion(RampColorQuestion question)
{
    g_rampQuestion = question;
}

// ---- the fill's ramp --------------------------------------------------------

void CColorRampCtrl::Attach(CFillValue* fill, CSpinEdit* positionEdit, CWnd* positionLabel, CColorButton* colourButton,
                            CWnd* colourLabel, CWnd* removeButton, CWnd* removeAllButton, int ownerKind)
{
    attachControls(positionEdit, positionLabel, colourButton, colourLabel, removeButton, removeAllButton);
    // The fill is not copied. Edits go straight into the caller's object, which must stay alive
    // while the ramp uses it. It is set before start, which reads the stops through it.
    m_pFill = fill;
    m_nOwnerKind = ownerKind;
    start();
}

int CColorRampCtrl::StopCount()
{
    return m_pFill ? int(m_pFill->GetStopCount()) : 0;
}

int CColorRampCtrl::StopPosition(int i)
{
    return int(m_pFill->GetStops()[i].position);
}

CColor CColorRampCtrl::StopColor(int i)
{
    return m_pFill->GetStops()[i].color;
}

void CColorRampCtrl::insertStop(const CColor& color, int position)
{
    if (m_pFill) m_pFill->InsertStop(color, unsigned(position), FALSE);
}

void CColorRampCtrl::removeNearest(int position)
{
    // The count is checked first, so an empty fill is never asked for a nearest stop.
    if (m_pFill && m_pFill->GetStopCount()) m_pFill->RemoveStop(unsigned(m_pFill->FindNearestStop(position)));
}

void CColorRampCtrl::setStopColor(int i, const CColor& color)
{
    if (m_pFill && i >= 0 && unsigned(i) < m_pFill->GetStopCount()) m_pFill->GetStops()[i].color = color;
}

void CColorRampCtrl::clearStops()
{
    if (m_pFill) m_pFill->ClearStops();
}

COLORREF CColorRampCtrl::colorAt(float position)
{
    if (!m_pFill) return RGB(0, 0, 0);
    FillValueStop* stops = m_pFill->GetStops();
    return ColorBetween(
        int(m_pFill->GetStopCount()), position, [stops](int i) { return int(stops[i].position); },
        [stops](int i) { return COLORREF(stops[i].color.GetRGB(1)); });
}

BOOL CColorRampCtrl::pickColor(CColor& out)
{
    if (!g_rampQuestion) return FALSE;
    // A transparency's question starts at level 50.
    const CColor start = m_bTransparency ? CColor(DWORD(RGB(128, 128, 128))) : out;
    return g_rampQuestion(GetParent(), m_bTransparency, start, &out);
}

// Only owner kind 0 has its preview repainted, and without erasing the background first.
void CColorRampCtrl::stopsChanged()
{
    if (m_nOwnerKind == 0 && m_pFillPreview && m_pFillPreview->m_hWnd)
        ::InvalidateRect(m_pFillPreview->m_hWnd, nullptr, FALSE);
}

int CColorRampCtrl::barTop()
{
    if ((m_nOwnerKind == 0 || m_nOwnerKind == 1) && m_pStartButton && m_pStartButton->m_hWnd) {
        CRect client;
        m_pStartButton->GetClientRect(&client);
        // Makes the bar as tall as the start button's client area: a bottom of 40 and a height of
        // 22 give 18. The result never goes above the control's top.
        return std::max(0, m_nBottom - client.Height());
    }
    return 15;
}
