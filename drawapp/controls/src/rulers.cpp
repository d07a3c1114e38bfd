// The drawing view's rulers: the scale in the document's display unit from
// the document origin, the cursor marker drawn by XOR, and drags out of the
// ruler handed to the active tool as view items.
#include "controls/view_bars.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/units.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/bitmap_helpers.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "mfc/app.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Least distance between two labelled ticks, in device units; PlanScale turns it into a value of
// the unit to choose the step.
constexpr int kLabelSpacing = 60;
constexpr int kBoxWidth = 16;
constexpr UINT kGuidesMenu = 1877;
constexpr UINT kBoxBitmap = 1062;

// Clearing the pointer makes a second release harmless, so Detach can run on WM_DESTROY and the
// destructor can still release the same members.
template <class T>
void releaseAndClear(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// Picks the coordinate that matters to a ruler, so the marker code can serve both directions.
int along(const POINT& p, BOOL vertical)
{
    return vertical ? p.y : p.x;
}

} // namespace

// ---- the ruler ----

CRuler::CRuler()
{
    m_bWin95 = KmfVerifyVersion(0x20001);
    // The pens take the system colours as they are at construction and are kept until the
    // destructor.
    m_penText = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    m_penHighlight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    m_penShadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
}

CRuler::~CRuler()
{
    releaseAndClear(m_pMapper);
    releaseAndClear(m_pUnit);
    releaseAndClear(m_pCoreView);
    for (HPEN pen : {m_penText, m_penHighlight, m_penShadow})
        if (pen) ::DeleteObject(pen);
    // The derived rulers delete the font on WM_DESTROY and clear the handle, so this only acts
    // when that did not happen.
    if (m_hFont) DeleteFontSafe(m_hFont);
}

// Drops the references to any earlier view first, then takes its own reference on the core view
// and fetches mapper and unit. With a null view the ruler stays without them, and PlanScale then
// yields no scale.
void CRuler::Attach(CViewBarsHost* view)
{
    Detach();
    m_pView = view;
    if (IMorView* core = view ? view->BarsCoreView() : nullptr) {
        m_pCoreView = core;
        core->AddRef();
        if (FAILED(core->GetDefaultMapper(&m_pMapper))) m_pMapper = nullptr;
    }
    UpdateUnits();
}

void CRuler::Detach()
{
    releaseAndClear(m_pMapper);
    releaseAndClear(m_pUnit);
    releaseAndClear(m_pCoreView);
}

// Fetches the display unit again from the document. If no document can be reached, the present
// unit stays. Nothing is repainted here.
void CRuler::UpdateUnits()
{
    IUnknown* core = m_pView ? m_pView->BarsCoreDocument() : nullptr;
    IMorDocument* document = nullptr;
    if (!core || FAILED(core->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return;
    releaseAndClear(m_pUnit);
    if (FAILED(document->GetUnit(&m_pUnit))) m_pUnit = nullptr;
    // Balances the QueryInterface above; the unit has its own reference in m_pUnit.
    document->Release();
}

// Goes from document coordinates to the drawing window's client area, then over the screen to the
// ruler's client area, because the two windows have different origins. On failure *out is
// untouched.
BOOL CRuler::ToRuler(const POINT& document, POINT* out) const
{
    if (!m_pMapper || !m_pView) return FALSE;
    POINT p{};
    if (FAILED(m_pMapper->MapPoints(&document, &p, 1, nullptr, nullptr, 0))) return FALSE;
    if (HWND drawing = m_pView->BarsDrawingWindow()) ::ClientToScreen(drawing, &p);
    ::ScreenToClient(m_hWnd, &p);
    *out = p;
    return TRUE;
}

// Moves the marker to one point, or to the range between two. Both are converted before anything
// is drawn or stored, so a failed conversion leaves the old marker intact.
void CRuler::SetMarkerPos(const POINT* point, const POINT* second)
{
    if (!m_pView || !point) return;
    POINT a{};
    if (!ToRuler(*point, &a)) return;
    const POINT* oldSecond = m_bRange ? &m_second : nullptr;
    if (!second) {
        const POINT old = m_pos;
        const POINT oldB = m_second;
        // A hidden marker only has its position updated; the matching ShowMarker draws it there.
        // Passing the old position lets DrawMarker erase and redraw in one go.
        if (m_nHide == 0) DrawMarker(nullptr, &a, &old, nullptr, oldSecond ? &oldB : nullptr);
        m_pos = a;
        m_bRange = FALSE;
        return;
    }
    POINT b{};
    if (!ToRuler(*second, &b)) return;
    // Sorted for x and y separately, so the range runs from low to high on either axis, whichever
    // point came first. (50,10) and (20,40) become (20,10) and (50,40).
    const POINT first{std::min(a.x, b.x), std::min(a.y, b.y)};
    const POINT last{std::max(a.x, b.x), std::max(a.y, b.y)};
    const POINT old = m_pos;
    const POINT oldB = m_second;
    if (m_nHide == 0) DrawMarker(nullptr, &first, &old, &last, oldSecond ? &oldB : nullptr);
    m_pos = first;
    m_second = last;
    m_bRange = TRUE;
}

// Shows or hides only on a real change, which keeps the hide count balanced when the same state is
// set twice.
void CRuler::EnableMarker(BOOL enable, BOOL repaint)
{
    const BOOL was = m_bEnabled;
    if (enable && !was) ShowMarker();
    if (!enable && was) HideMarker();
    m_bEnabled = enable ? TRUE : FALSE;
    if (was != m_bEnabled && repaint && m_hWnd) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        ::UpdateWindow(m_hWnd);
    }
}

// Hides nest: only the first one erases, by drawing the same XOR marker again, and only the last
// ShowMarker draws it back.
void CRuler::HideMarker()
{
    if (m_nHide++ == 0) DrawMarker(nullptr, &m_pos, nullptr, m_bRange ? &m_second : nullptr, nullptr);
}

void CRuler::ShowMarker()
{
    // A surplus call must not push the count below zero, or the marker would count as hidden from
    // then on.
    if (m_nHide <= 0) return;
    if (--m_nHide == 0) DrawMarker(nullptr, &m_pos, nullptr, m_bRange ? &m_second : nullptr, nullptr);
}

// Used during WM_PAINT, when the frame has just overwritten the old marker. It is therefore drawn
// once, with no old position to erase.
void CRuler::PaintMarker(HDC dc)
{
    if (m_nHide == 0) DrawMarker(dc, &m_pos, nullptr, m_bRange ? &m_second : nullptr, nullptr);
}

// Drawing the same line twice restores the pixels below it. LineTo leaves out its end point, and
// both this and XorBand stop short of the ruler's edge by the same amount.
void CRuler::XorLine(HDC dc, int at)
{
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    if (IsVertical()) {
        ::MoveToEx(dc, c.left, at, nullptr);
        ::LineTo(dc, c.right - 2, at);
    } else {
        ::MoveToEx(dc, at, c.top, nullptr);
        ::LineTo(dc, at, c.bottom - 2);
    }
}

void CRuler::XorBand(HDC dc, int from, int to)
{
    // Callers pass old and new positions in either order; an empty span must leave the pixels
    // alone.
    if (from == to) return;
    if (from > to) std::swap(from, to);
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    // A rectangle without a pen fills one pixel short of its right and
    // bottom: the band is [from, to) along the axis.
    if (IsVertical())
        ::Rectangle(dc, c.left, from, c.right - 2 + 1, to + 1);
    else
        ::Rectangle(dc, from, c.top, to + 1, c.bottom - 2 + 1);
}

namespace {

// The marker of either ruler: lines and the band along the ruler's axis.
struct MarkerDraw {
    BOOL vertical;
    int pos(const POINT* p) const { return along(*p, vertical); }
};

} // namespace

// Draws, erases or moves the marker by XOR, touching only what changes. pos without old toggles
// the marker at pos, which draws or erases it depending on what is on screen. With old it is a
// move, so old must be exactly what was last drawn, or traces remain.
static void drawMarkerOn(CRuler& ruler, BOOL vertical, HDC given, const POINT* pos, const POINT* old,
                         const POINT* second, const POINT* oldSecond, void (CRuler::*line)(HDC, int),
                         void (CRuler::*band)(HDC, int, int))
{
    HWND h = ruler.m_hWnd;
    if (!h) return;
    HDC dc = given ? given : ::GetDC(h);
    if (!dc) return;
    const MarkerDraw m{vertical};
    // Both ends can share a coordinate on this axis, for instance two points with the same x on
    // the horizontal ruler. A second XOR line there would cancel the first, so the range shrinks
    // to a single line.
    if (second && pos && m.pos(second) == m.pos(pos)) second = nullptr;
    if (oldSecond && old && m.pos(oldSecond) == m.pos(old)) oldSecond = nullptr;
    // Saves the raster mode, pen and brush together; RestoreDC puts them back, which matters when
    // the DC belongs to the caller.
    const int saved = ::SaveDC(dc);
    ::SetROP2(dc, R2_XORPEN);
    ::SelectObject(dc, ::GetStockObject(WHITE_PEN));
    // First line.
    if (pos) {
        if (!old) {
            (ruler.*line)(dc, m.pos(pos));
        } else if (m.pos(old) != m.pos(pos)) {
            (ruler.*line)(dc, m.pos(old));
            (ruler.*line)(dc, m.pos(pos));
        }
    }
    // Second line.
    if (second && oldSecond) {
        // An end that stayed in place is not touched, which avoids flicker.
        if (m.pos(second) != m.pos(oldSecond)) {
            (ruler.*line)(dc, m.pos(oldSecond));
            (ruler.*line)(dc, m.pos(second));
        }
    } else if (second) {
        (ruler.*line)(dc, m.pos(second));
    } else if (oldSecond) {
        (ruler.*line)(dc, m.pos(oldSecond));
    }
    // The band.
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::SelectObject(dc, ::GetStockObject(DKGRAY_BRUSH));
    // Only the differences at the two ends are toggled. Moving 10..50 to 20..60 flips [11, 21) off
    // and [50, 60) on, so the band [11, 50) becomes [21, 60). The + 1 keeps the band off the first
    // line.
    if (second && oldSecond && pos && old) {
        (ruler.*band)(dc, m.pos(old) + 1, m.pos(pos) + 1);
        (ruler.*band)(dc, m.pos(oldSecond), m.pos(second));
    } else if (second && pos) {
        (ruler.*band)(dc, m.pos(pos) + 1, m.pos(second));
    } else if (oldSecond && old) {
        (ruler.*band)(dc, m.pos(old) + 1, m.pos(oldSecond));
    }
    ::RestoreDC(dc, saved);
    // Only a DC obtained here is released; the one from WM_PAINT is given back by EndPaint.
    if (!given) ::ReleaseDC(h, dc);
}

void CRuler::Draw3dRect(HDC dc, int l, int t, int r, int b, COLORREF topLeft, COLORREF bottomRight)
{
    // Edges one pixel wide: r and b are the last column and row.
    RECT e{l, t, r, t + 1};
    auto fill = [dc](const RECT& rc, COLORREF c) {
        HBRUSH brush = ::CreateSolidBrush(c);
        ::FillRect(dc, &rc, brush);
        ::DeleteObject(brush);
    };
    fill(e, topLeft);
    fill(RECT{l, t, l + 1, b}, topLeft);
    // The right and bottom edges come last, so they own the corner pixels they share with the top
    // and left edges.
    fill(RECT{r - 1, t, r, b}, bottomRight);
    fill(RECT{l, b - 1, r, b}, bottomRight);
}

namespace {

// The ticks of one interval: c1 parts at depth d, each divided again into c2
// parts at d + 1 and those into c3; a count of 0 skips its level but the
// ticks below it still deepen.
template <class Tick>
void subdivideInterval(const Tick& tick, int depth, int a, int b, int c1, int c2, int c3)
{
    // Ends the recursion: each level shifts the counts left and fills in a 0, so after three
    // levels nothing remains.
    if (c1 == 0 && c2 == 0 && c3 == 0) return;
    if (c1 == 0) {
        subdivideInterval(tick, depth + 1, a, b, c2, c3, 0);
        return;
    }
    int previous = 0;
    for (int i = 0; i < c1; ++i) {
        // Measured from the start of the interval each time, so rounding errors do not add up. An
        // interval of 100 in 3 parts ends at 33, 66 and 100.
        const int e = (b - a) * (i + 1) / c1;
        // The start of the interval already carries a tick of a lower depth, so only the inner
        // borders get one here: 33 and 66 in that example.
        if (i > 0) tick(a + previous, depth);
        subdivideInterval(tick, depth + 1, a + previous, a + e, c2, c3, 0);
        previous = e;
    }
}

} // namespace

void CRuler::SubdivideHorz(HDC dc, const RECT& scale, int depth, int a, int b, int c1, int c2, int c3)
{
    subdivideInterval([&](int x, int d) { DrawTick(dc, scale, x, d, nullptr); }, depth, a, b, c1, c2, c3);
}

void CRuler::SubdivideVert(HDC dc, const RECT& scale, int depth, int a, int b, int c1, int c2, int c3)
{
    subdivideInterval([&](int y, int d) { DrawTick(dc, scale, y, d, nullptr); }, depth, a, b, c1, c2, c3);
}

// Turns a scale value into its label: up to nine decimals without trailing zeros, or a reduced
// fraction if wanted. Thus 2.5 gives "2.5", or "2  1/2" as a fraction, and 0.125 gives "1/8".
std::string CRuler::FormatLabel(double value, BOOL fractional)
{
    const double scaled = value * 1e9;
    // Rounds halves away from zero at the ninth decimal. This removes the small errors that
    // PlanScale collects by adding the step repeatedly.
    const double rounded = (scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5)) / 1e9;
    const int n = std::snprintf(nullptr, 0, "%.9f", rounded);
    if (n <= 0) return std::string();
    // One extra character leaves room for the terminator, which the resize below cuts off again.
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.9f", rounded);
    text.resize(size_t(n));
    size_t sep = text.find('.');
    // The C runtime writes the decimal separator of the current locale, which may be a comma.
    if (sep == std::string::npos) sep = text.find(',');
    if (sep == std::string::npos) return text;
    while (text.size() > sep + 1 && text.back() == '0') text.pop_back();
    // Only the separator is left, so this is a whole number: "10." becomes "10". Zeros before the
    // separator are never trimmed.
    if (text.size() == sep + 1) {
        text.pop_back();
        return text;
    }
    if (!fractional) return text;
    const std::string digits = text.substr(sep + 1);
    // Nine digits at most, so numerator and denominator fit into an int, the latter being at most
    // 1000000000. For .125 they start as 125 and 1000.
    int numerator = std::atoi(digits.c_str());
    int denominator = 1;
    for (size_t i = 0; i < digits.size(); ++i) denominator *= 10;
    ReduceFraction(&numerator, &denominator);
    char fraction[64];
    // A whole part of 0 is left out, so 0.5 shows as 1/2; for -0.25 the sign moves to the
    // fraction, giving -1/4.
    const bool zeroStart = text.size() > 1 && text[0] == '0' && sep == 1;
    const bool minusZero = text.size() > 2 && text[0] == '-' && text[1] == '0' && sep == 2;
    if (zeroStart) {
        std::snprintf(fraction, sizeof fraction, "%i/%i", numerator, denominator);
        return fraction;
    }
    if (minusZero) {
        std::snprintf(fraction, sizeof fraction, "-%i/%i", numerator, denominator);
        return fraction;
    }
    std::snprintf(fraction, sizeof fraction, "  %i/%i", numerator, denominator);
    return text.substr(0, sep) + fraction;
}

// Divides by each common factor as often as it fits: 125/1000 loses 5 three times and becomes 1/8.
// The limit of 1000 is enough for FormatLabel, whose denominators are powers of ten and so contain
// only the factors 2 and 5.
void CRuler::ReduceFraction(int* numerator, int* denominator)
{
    if (!numerator || !denominator || *numerator == 0 || *denominator == 0) return;
    const int top = std::min(*denominator, 1000);
    for (int i = 2; i <= top; ++i)
        while (*numerator % i == 0 && *denominator % i == 0) {
            *numerator /= i;
            *denominator /= i;
        }
}

// Computes labels, positions and subdivision counts for one axis, which DrawScale then draws. The
// pixel spacing becomes a length, then a value of the unit; the unit picks a suitable step, and
// this is converted back to a length. Returns false if anything needed for that is missing or
// fails.
bool CRuler::PlanScale(BOOL vertical, ScalePlan* plan)
{
    if (!m_pUnit || !m_pMapper || !m_pCoreView || !plan || !m_hWnd) return false;
    const DWORD axis = vertical ? MAPF_AXIS_Y : 0;
    // The least distance between labels as a value of the unit.
    LONG spacing = kLabelSpacing, length = 0;
    if (FAILED(m_pMapper->MapLengths(&spacing, &length, 1, MAPF_LENGTHS | MAPF_INVERSE))) return false;
    const int lengthValue = int(length), zero = 0;
    double least = 0;
    if (FAILED(m_pUnit->ToUnits(&lengthValue, &least, 1, &zero, 0))) return false;
    double stepValue = 0;
    int c1 = 0, c2 = 0, c3 = 0;
    if (FAILED(m_pUnit->GetRulerSteps(least, &stepValue, &c1, &c2, &c3)) || stepValue == 0) return false;
    int step = 0;
    // The step is a divisor and the loop's increment below, so zero or less must not get through.
    if (FAILED(m_pUnit->FromUnits(&stepValue, &step, 1, &zero, 0)) || step <= 0) return false;
    plan->c1 = c1, plan->c2 = c2, plan->c3 = c3;

    RECT client{}, visible{};
    if (FAILED(m_pCoreView->GetClient(&client)) ||
        FAILED(m_pMapper->MapRects(&client, &visible, 1, nullptr, nullptr, MAPF_INVERSE)))
        return false;
    int low = vertical ? visible.top : visible.left, high = vertical ? visible.bottom : visible.right;
    // The mapping may reverse an axis; the loop needs low to be the smaller end.
    if (low > high) std::swap(low, high);
    POINT origin{};
    m_pMapper->GetOrigin(&origin);
    const int o = vertical ? origin.y : origin.x;
    // Division truncates towards zero, so one further step back makes sure that the first tick
    // lies at or before the visible start. With origin 0, step 50 and low -30, k is 0, p is -50
    // and v is minus one step. With origin 100 and low 230, k is 2, p is 150 and v is one step.
    const int k = (low - o) / step;
    long long p = (long long)low - ((low - o) % step) - step;
    double v = double(k - 1) * stepValue;
    BOOL fractional = FALSE;
    int inch = 0;
    if (SUCCEEDED(m_pUnit->IsInchBased(&inch))) fractional = inch ? TRUE : FALSE;
    HWND drawing = m_pView ? m_pView->BarsDrawingWindow() : nullptr;
    POINT shift{0, 0};
    // Distance between the client origins of the drawing window and the ruler, added to each
    // position to place it in the ruler.
    if (drawing) ::ClientToScreen(drawing, &shift);
    ::ScreenToClient(m_hWnd, &shift);
    const int offset = vertical ? shift.y : shift.x;
    // A range of many millions of pixels is not a scale: stop at a bound.
    for (int guard = 0; p < high && guard < 100000; ++guard) {
        const LONG ends[2] = {LONG(p), LONG(p + step)};
        LONG device[2] = {};
        m_pMapper->MapLengths(&ends[0], &device[0], 1, axis);
        m_pMapper->MapLengths(&ends[1], &device[1], 1, axis);
        // majors and ends grow together: ends[i] closes the interval that majors[i] opens, and the
        // subdivision needs both.
        plan->majors.push_back(Tick{int(device[0]) + offset, FormatLabel(v, fractional)});
        plan->ends.push_back(int(device[1]) + offset);
        p += step;
        v += stepValue;
    }
    return true;
}

BOOL CRuler::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT scale{};
        DrawFrame(dc, &scale);
        // DrawScale narrows the clipping and changes text settings. Undoing that before
        // PaintMarker lets the marker extend beyond the scale area.
        const int saved = ::SaveDC(dc);
        DrawScale(dc, scale);
        ::RestoreDC(dc, saved);
        PaintMarker(dc);
        ::EndPaint(m_hWnd, &ps);
        *pResult = 0;
        return TRUE;
    }
    // Claims the background is erased, since DrawFrame fills the whole client area anyway and a
    // separate erase would flicker.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_RBUTTONDOWN: {
        if (HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kGuidesMenu))) {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ClientToScreen(m_hWnd, &at);
            // The main window owns the popup, so the chosen command goes there; the ruler takes it
            // only if there is no main window.
            CWnd* main = AfxGetMainWnd();
            if (HMENU popup = ::GetSubMenu(menu, 0))
                ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, main ? main->m_hWnd : m_hWnd, nullptr);
            ::DestroyMenu(menu);
        }
        break;
    }
    // Releases the view's interfaces while the window goes away, without waiting for the
    // destructor.
    case WM_DESTROY: Detach(); break;
    case WM_LBUTTONDOWN:
        CWnd::OnWndMsg(message, wParam, lParam, pResult);
        ::SetCapture(m_hWnd);
        // Starts a possible drag. With the capture set, moves outside the ruler still arrive here,
        // and that is what WM_MOUSEMOVE waits for.
        m_bButtonDown = TRUE;
        return TRUE;
    case WM_LBUTTONUP:
        if (m_bButtonDown) {
            ::ReleaseCapture();
            m_bButtonDown = FALSE;
        }
        break;
    case WM_MOUSEMOVE: {
        CWnd::OnWndMsg(message, wParam, lParam, pResult);
        RECT c{};
        ::GetClientRect(m_hWnd, &c);
        // Captured moves can have negative coordinates, so the signed macros are needed.
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Leaving the ruler with the button down turns the press into a drag. The flag and capture
        // are dropped before the item is invoked, so one press starts at most one drag and the
        // mouse is free for what follows.
        if (m_bButtonDown && !::PtInRect(&c, at)) {
            m_bButtonDown = FALSE;
            ::ReleaseCapture();
            if (IMorUIManager* ui = m_pView ? m_pView->BarsUIManager() : nullptr) {
                int row = -1;
                // DragItem supplies the item within the view command group, so each kind of ruler
                // can start its own.
                if (SUCCEEDED(ui->FindGroup(GUID_ViewCommandGroup, &row)) && row >= 0) ui->InvokeItem(row, DragItem());
            }
        }
        return TRUE;
    }
    case WM_LBUTTONDBLCLK:
        CWnd::OnWndMsg(message, wParam, lParam, pResult);
        if (m_pView) m_pView->BarsShowDocumentProperties(3);
        return TRUE;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the horizontal ruler ----

CHorzRuler::~CHorzRuler()
{
    if (m_hBox) ::DeleteObject(m_hBox);
    if (m_hBoxDisabled) ::DeleteObject(m_hBoxDisabled);
}

BOOL CHorzRuler::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CREATE:
        CRuler::OnWndMsg(message, wParam, lParam, pResult);
        m_hFont = CreateFontSafe(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, "Arial");
        // A result of -1 from WM_CREATE makes the window creation fail; the ruler does not run
        // without its font.
        if (!m_hFont) {
            *pResult = -1;
            return TRUE;
        }
        m_hBox = static_cast<HBITMAP>(
            ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kBoxBitmap), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        // The disabled picture is made once here and kept for DrawFrame; both are deleted in the
        // destructor.
        if (m_hBox) m_hBoxDisabled = CreateDisabledBitmap(m_hBox);
        *pResult = 0;
        return TRUE;
    case WM_DESTROY:
        if (m_hFont) DeleteFontSafe(m_hFont);
        // Cleared because the base destructor deletes any font still set.
        m_hFont = nullptr;
        break;
    case WM_LBUTTONDOWN: {
        RECT box{};
        ::GetClientRect(m_hWnd, &box);
        box.right = kBoxWidth;
        // Notes whether the press began in the box at the left end, before the base class starts
        // the drag.
        m_bInBox = ::PtInRect(&box, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    }
    default: break;
    }
    return CRuler::OnWndMsg(message, wParam, lParam, pResult);
}

void CHorzRuler::DrawMarker(HDC dc, const POINT* pos, const POINT* old, const POINT* second, const POINT* oldSecond)
{
    drawMarkerOn(*this, FALSE, dc, pos, old, second, oldSecond, &CHorzRuler::XorLine, &CHorzRuler::XorBand);
}

// Paints the background, the box at the left and the scale's frame, and returns the area inside
// the frame for DrawScale.
void CHorzRuler::DrawFrame(HDC dc, RECT* scale)
{
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    HBRUSH face = ::GetSysColorBrush(COLOR_BTNFACE);
    ::FillRect(dc, &c, face);
    // Enabled, the picture is combined by AND, so its white parts let the face colour through; the
    // disabled one is copied as it is.
    if (HBITMAP picture = m_bEnabled ? m_hBox : m_hBoxDisabled) {
        HDC memory = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(memory, picture);
        ::BitBlt(dc, 0, 0, 16, 16, memory, 0, 0, m_bEnabled ? SRCAND : SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
    }
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    const COLORREF light = ::GetSysColor(COLOR_3DLIGHT), dark = ::GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF high = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    // Each frame is two nested edges. Coordinates such as T - 1 lie outside the client area, so
    // those edges are clipped away.
    Draw3dRect(dc, L + 15, T - 1, R, B, light, dark);
    Draw3dRect(dc, L + 16, T, R - 1, B - 1, high, shadow);
    Draw3dRect(dc, L - 1, T - 1, L + 16, B, light, dark);
    Draw3dRect(dc, L, T, L + 15, B - 1, high, shadow);
    if (scale) *scale = RECT{L + 17, T + 1, R - 2, B - 2};
}

void CHorzRuler::DrawTick(HDC dc, const RECT& s, int x, int depth, const char* label)
{
    // Ticks stand on the bottom edge: full height at depth 0, then 6, 4 and 2 pixels for depths 1,
    // 2 and deeper.
    const int start = depth == 0 ? s.top : s.bottom - (depth == 1 ? 6 : depth == 2 ? 4 : 2);
    if (m_bEnabled) {
        ::MoveToEx(dc, x, start, nullptr);
        ::LineTo(dc, x, s.bottom);
        if (label) ::TextOutA(dc, x + 2, s.top - 3, label, int(std::strlen(label)));
        return;
    }
    // The disabled look is engraved: a highlight line first, then a shadow line one pixel up and
    // to the left. The label below follows the same order, so the shadow stays on top.
    HGDIOBJ pen = ::SelectObject(dc, m_penHighlight);
    ::MoveToEx(dc, x, start + 1, nullptr);
    ::LineTo(dc, x, s.bottom);
    ::SelectObject(dc, m_penShadow);
    ::MoveToEx(dc, x - 1, start, nullptr);
    ::LineTo(dc, x - 1, s.bottom - 1);
    ::SelectObject(dc, pen);
    if (label) {
        const int n = int(std::strlen(label));
        const COLORREF text = ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::TextOutA(dc, x + 2, s.top - 2, label, n);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
        ::TextOutA(dc, x + 1, s.top - 3, label, n);
        ::SetTextColor(dc, text);
    }
}

// Draws into the clipped scale area and relies on WM_PAINT to save and restore the DC around it.
// If no scale can be planned, the frame alone remains visible.
void CHorzRuler::DrawScale(HDC dc, const RECT& scale)
{
    ScalePlan plan;
    if (!m_pUnit || !m_pMapper || !m_pCoreView) return;
    ::IntersectClipRect(dc, scale.left, scale.top, scale.right, scale.bottom);
    if (!PlanScale(FALSE, &plan)) return;
    HGDIOBJ pen = ::SelectObject(dc, m_penText);
    HGDIOBJ font = ::SelectObject(dc, m_hFont);
    ::SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < plan.majors.size(); ++i) {
        DrawTick(dc, scale, plan.majors[i].pos, 0, plan.majors[i].label.c_str());
        // Subdivision starts at depth 1, since the labelled tick at depth 0 is already drawn.
        SubdivideHorz(dc, scale, 1, plan.majors[i].pos, plan.ends[i], plan.c1, plan.c2, plan.c3);
    }
    const char* name = nullptr;
    // The unit's name goes last and on an opaque background, so it covers ticks and labels at the
    // right end. When disabled, the second pass is transparent, or it would wipe out the highlight
    // below it.
    if (SUCCEEDED(m_pUnit->GetShortName(&name)) && name) {
        const int n = int(std::strlen(name));
        ::SetTextAlign(dc, TA_RIGHT | TA_TOP);
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        ::SetBkMode(dc, OPAQUE);
        if (m_bEnabled) {
            ::TextOutA(dc, scale.right - 2, scale.top - 3, name, n);
        } else {
            ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
            ::TextOutA(dc, scale.right - 2, scale.top - 2, name, n);
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
            ::TextOutA(dc, scale.right - 3, scale.top - 3, name, n);
        }
        ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    ::SelectObject(dc, font);
    ::SelectObject(dc, pen);
}

// ---- the vertical ruler ----

BOOL CVertRuler::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CREATE:
        CRuler::OnWndMsg(message, wParam, lParam, pResult);
        // The two 900s are tenths of a degree: the text is turned by 90 degrees and reads upwards
        // along the ruler.
        m_hFont = CreateFontSafe(-11, 0, 900, 900, FW_NORMAL, 0, 0, 0, "Arial");
        *pResult = m_hFont ? 0 : -1;
        return TRUE;
    case WM_DESTROY:
        if (m_hFont) DeleteFontSafe(m_hFont);
        m_hFont = nullptr;
        break;
    default: break;
    }
    return CRuler::OnWndMsg(message, wParam, lParam, pResult);
}

void CVertRuler::DrawMarker(HDC dc, const POINT* pos, const POINT* old, const POINT* second, const POINT* oldSecond)
{
    drawMarkerOn(*this, TRUE, dc, pos, old, second, oldSecond, &CVertRuler::XorLine, &CVertRuler::XorBand);
}

// Same nested edges as on the horizontal ruler, but without a box, so the scale begins right
// inside the frame.
void CVertRuler::DrawFrame(HDC dc, RECT* scale)
{
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    ::FillRect(dc, &c, ::GetSysColorBrush(COLOR_BTNFACE));
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    Draw3dRect(dc, L - 1, T - 1, R, B, ::GetSysColor(COLOR_3DLIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
    Draw3dRect(dc, L, T, R - 1, B - 1, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    if (scale) *scale = RECT{L + 1, T + 1, R - 2, B - 2};
}

void CVertRuler::DrawTick(HDC dc, const RECT& s, int y, int depth, const char* label)
{
    // The horizontal tick lengths turned sideways: ticks grow from the right edge towards the
    // left.
    const int start = depth == 0 ? s.left : s.right - (depth == 1 ? 6 : depth == 2 ? 4 : 2);
    // Labels move one pixel to the right if the version check in the constructor succeeded.
    const int w = m_bWin95 ? 1 : 0;
    if (m_bEnabled) {
        ::MoveToEx(dc, start, y, nullptr);
        ::LineTo(dc, s.right, y);
        if (label) ::TextOutA(dc, s.left + w - 3, y - 2, label, int(std::strlen(label)));
        return;
    }
    HGDIOBJ pen = ::SelectObject(dc, m_penHighlight);
    ::MoveToEx(dc, start + 1, y, nullptr);
    ::LineTo(dc, s.right, y);
    ::SelectObject(dc, m_penShadow);
    ::MoveToEx(dc, start, y - 1, nullptr);
    ::LineTo(dc, s.right - 1, y - 1);
    ::SelectObject(dc, pen);
    if (label) {
        const int n = int(std::strlen(label));
        const COLORREF text = ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::TextOutA(dc, s.left + w - 2, y - 1, label, n);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
        ::TextOutA(dc, s.left + w - 3, y - 2, label, n);
        ::SetTextColor(dc, text);
    }
}

// Works like the horizontal scale along y, with the turned font, and shows no unit name.
void CVertRuler::DrawScale(HDC dc, const RECT& scale)
{
    ScalePlan plan;
    if (!m_pUnit || !m_pMapper || !m_pCoreView) return;
    ::IntersectClipRect(dc, scale.left, scale.top, scale.right, scale.bottom);
    if (!PlanScale(TRUE, &plan)) return;
    HGDIOBJ pen = ::SelectObject(dc, m_penText);
    HGDIOBJ font = ::SelectObject(dc, m_hFont);
    ::SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < plan.majors.size(); ++i) {
        DrawTick(dc, scale, plan.majors[i].pos, 0, plan.majors[i].label.c_str());
        SubdivideVert(dc, scale, 1, plan.majors[i].pos, plan.ends[i], plan.c1, plan.c2, plan.c3);
    }
    ::SelectObject(dc, font);
    ::SelectObject(dc, pen);
}
