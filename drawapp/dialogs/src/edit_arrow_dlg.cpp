// The arrow editor (template 1821) and its canvas.
#include "dialogs/edit_arrow_dlg.h"

#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/line_geometry.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/runtime/reg_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kCenterH = 1528, kCenterV = 1529, kCanvas = 1530, kFillCheck = 1531, kMirrorH = 1532, kMirrorV = 1533;
constexpr UINT kCenterHBitmap = 1032, kCenterVBitmap = 1033, kMirrorHBitmap = 1034, kMirrorVBitmap = 1035;
constexpr const char* kArrowKey = "Dialogs\\Arrow Editor";
constexpr const char* kFillValue = "Fill preview";
constexpr int kInset = 8;
constexpr int kHandle = 4;
constexpr float kMarkerReach = 0.15f;

const char* cursorOf(int kind)
{
    switch (kind) {
    case CArrowCanvas::HIT_MOVE: return IDC_SIZEALL;
    case CArrowCanvas::HIT_MARKER:
    case CArrowCanvas::HIT_RIGHT:
    case CArrowCanvas::HIT_LEFT: return IDC_SIZEWE;
    case CArrowCanvas::HIT_TOP_LEFT:
    case CArrowCanvas::HIT_BOTTOM_RIGHT: return IDC_SIZENWSE;
    case CArrowCanvas::HIT_TOP:
    case CArrowCanvas::HIT_BOTTOM: return IDC_SIZENS;
    case CArrowCanvas::HIT_TOP_RIGHT:
    case CArrowCanvas::HIT_BOTTOM_LEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
    }
}

// The ranges are half open, so a handle at 100 takes in 96 to 103. That matches the painted
// handles, which come out eight pixels wide because their rectangle is drawn with the null pen.
bool inHandle(POINT p, int hx, int hy)
{
    return p.x >= hx - kHandle && p.x < hx + kHandle && p.y >= hy - kHandle && p.y < hy + kHandle;
}

void drawLine(HDC dc, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
}

} // namespace

// ---- the canvas ----------------------------------------------------------------------------------------

CArrowCanvas::CArrowCanvas() = default;

CArrowCanvas::~CArrowCanvas()
{
    if (m_pCurve) Delete(m_pCurve);
}

// The drawing square spans 20 arrow units, from -10 to 10 with 0 in its middle. With left 8 and
// width 200 a unit is 10 pixels, so -0.5 becomes -5 + 108 + 0.5 = 103.5 and is cut to pixel 103.
int CArrowCanvas::ToPixel(float a, int left, int width)
{
    return int(a * (float(width) / 20.0f) + float(left + width / 2) + 0.5f);
}

// Inverse of ToPixel up to the rounding: pixel 103 with left 8 and width 200 gives 95 / 10 - 10 =
// -0.5.
float CArrowCanvas::ToArrow(int p, int left, int width)
{
    return float(p - left) / (float(width) / 20.0f) - 10.0f;
}

// The square sits at the top left of the client area, not in its centre, and is inset by 8 pixels
// on each side: a client area of 216 by 240 gives 8 to 208 both ways.
CRect CArrowCanvas::DrawingSquare() const
{
    CRect r;
    if (m_hWnd) GetClientRect(&r);
    const int side = std::min(r.Width(), r.Height());
    return CRect(r.left + kInset, r.top + kInset, r.left + side - kInset, r.top + side - kInset);
}

// Serves x and y alike, which works because client coordinates start at 0 and the square's left
// and top are therefore equal. Centring the square would break this, and units() with it.
int CArrowCanvas::px(float a) const
{
    const CRect s = DrawingSquare();
    return ToPixel(a, s.left, s.Width());
}

float CArrowCanvas::units(int p) const
{
    const CRect s = DrawingSquare();
    return ToArrow(p, s.left, s.Width());
}

CRect CArrowCanvas::BoundsInPixels() const
{
    return CRect(px(m_Bounds.left), px(m_Bounds.top), px(m_Bounds.right), px(m_Bounds.bottom));
}

// Works on a duplicate, so edits do not reach the entry's curve. It may be called before the
// window exists, as the dialog's constructor does, because the repaint is skipped without a
// window.
void CArrowCanvas::SetArrow(const ArrowEntry& entry, BOOL fill)
{
    m_bFill = fill;
    if (m_pCurve) Delete(m_pCurve);
    m_pCurve = entry.curve ? mtDuplicateMegalineFF(entry.curve) : nullptr;
    CenterArrow(m_pCurve); // stored orientation to editing orientation
    // The width is kept as a distance to the left of the arrow's zero point: the marker is drawn
    // at -m_fOffset.
    m_fOffset = entry.width;
    boundsChanged();
}

void CArrowCanvas::ApplyOperation(ArrowOperation operation)
{
    if (!m_pCurve) return;
    ModifyArrow(m_pCurve, operation);
    boundsChanged();
}

void CArrowCanvas::SetFill(BOOL fill)
{
    m_bFill = fill;
    if (m_hWnd) Invalidate();
}

// Must follow each change to the curve. Painting, hit testing and the start of a drag use the
// cached m_Bounds and would otherwise work with the old box.
void CArrowCanvas::boundsChanged()
{
    m_Bounds = tagFRECT{};
    if (m_pCurve) GetFMPPLineBoundRect(m_pCurve, &m_Bounds, 0);
    if (m_hWnd) Invalidate();
}

BOOL CArrowCanvas::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CArrowCanvas::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!item || !item->hDC) return;
    HDC dc = item->hDC;
    RECT square = item->rcItem;
    const int side = std::min(int(square.right - square.left), int(square.bottom - square.top));
    square.right = square.left + side;
    square.bottom = square.top + side;
    const CRect s = DrawingSquare();

    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(dc, square.left, square.top, square.right, square.bottom);

    // The stroked line, coming from beyond the square's left edge.
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    ::Rectangle(dc, px(-12), px(-0.5f) + 1, px(-m_fOffset) + 1, px(0.5f) + 1);

    if (m_pCurve) {
        tagMORPENSTYLEDATA pen{};
        pen.dwReserved0 = sizeof pen;
        pen.nJoin = 0; // miter
        pen.nCap = 0;  // flat
        pen.nWidth = 0;
        pen.fNibProportion = 1.0f;
        pen.dwPattern[0] = pen.dwPattern[1] = 0xFFFFFFFF;
        tagPenStylePack pack{&pen, nullptr, 0.0f, nullptr, 0.0f, 0};
        RECT box = s;
        if (m_bFill) {
            ::SelectObject(dc, ::GetStockObject(NULL_PEN));
            ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
            DrawArrow(dc, box, m_pCurve, pack, 0);
        } else {
            // Not-XOR: the outline shows over the black line too.
            const int oldRop = ::SetROP2(dc, R2_NOTXORPEN);
            ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
            ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
            DrawArrow(dc, box, m_pCurve, pack, 0);
            ::SetROP2(dc, oldRop);
        }
    }

    // The guides.
    HPEN grey = ::CreatePen(PS_DOT, 1, RGB(192, 192, 192));
    // The three pens are deleted further down, after the null pen has been selected, because a GDI
    // object must not be deleted while it is selected. The null pen then also serves the handles.
    HPEN blue = ::CreatePen(PS_DOT, 1, RGB(0, 0, 255));
    HPEN red = ::CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    ::SelectObject(dc, grey);
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    drawLine(dc, px(-10), px(0), px(10), px(0));
    drawLine(dc, px(0), px(-10), px(0), px(10));
    ::Rectangle(dc, px(-10), px(-10), px(10) + 1, px(10) + 1);
    ::SelectObject(dc, blue);
    drawLine(dc, px(-10), px(0.5f), px(10), px(0.5f));
    drawLine(dc, px(-10), px(-0.5f), px(10), px(-0.5f));
    ::SelectObject(dc, red);
    drawLine(dc, px(-m_fOffset), px(-0.5f), px(-m_fOffset), px(0.5f));
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::DeleteObject(grey);
    ::DeleteObject(blue);
    ::DeleteObject(red);

    // The handles, clipped to the square.
    if (m_pCurve) {
        HRGN clip = ::CreateRectRgn(s.left, s.top, s.right, s.bottom);
        ::SelectClipRgn(dc, clip);
        // With a black brush this mode inverts what lies below, so a handle shows white on the
        // black line and black on the white ground.
        const int oldRop = ::SetROP2(dc, R2_NOTXORPEN);
        ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
        const float mx = (m_Bounds.left + m_Bounds.right) / 2, my = (m_Bounds.top + m_Bounds.bottom) / 2;
        const float xs[] = {m_Bounds.left, mx, m_Bounds.right}, ys[] = {m_Bounds.top, my, m_Bounds.bottom};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (i == 1 && j == 1) continue;
                const int x = px(xs[i]), y = px(ys[j]);
                ::Rectangle(dc, x - 4, y - 4, x + 5, y + 5);
            }
        ::SetROP2(dc, oldRop);
        ::SelectClipRgn(dc, nullptr);
        ::DeleteObject(clip);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}

// The order of the tests is the priority: marker, side handles, corner handles, then the body. On
// a small arrow whose handles overlap, a side therefore wins over a corner, and a handle over the
// move.
int CArrowCanvas::HitTest(POINT p) const
{
    const float ax = units(p.x), ay = units(p.y);
    if (std::fabs(-m_fOffset - ax) < kMarkerReach && ay > -0.5f && ay < 0.5f) return HIT_MARKER;
    if (!m_pCurve) return HIT_NOTHING;
    const CRect b = BoundsInPixels();
    const int w = b.Width(), h = b.Height();
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // Without height there is nothing for a top or bottom handle to stretch, so these are left
    // out; the same holds for left and right without width.
    if (h != 0 && inHandle(p, cx, b.top)) return HIT_TOP;
    if (w != 0 && inHandle(p, b.right, cy)) return HIT_RIGHT;
    if (h != 0 && inHandle(p, cx, b.bottom)) return HIT_BOTTOM;
    if (w != 0 && inHandle(p, b.left, cy)) return HIT_LEFT;
    if (inHandle(p, b.left, b.top)) return HIT_TOP_LEFT;
    if (inHandle(p, b.right, b.top)) return HIT_TOP_RIGHT;
    if (inHandle(p, b.right, b.bottom)) return HIT_BOTTOM_RIGHT;
    if (inHandle(p, b.left, b.bottom)) return HIT_BOTTOM_LEFT;
    // A flat arrow has no interior, so up to two pixels beside its line count as a hit.
    if ((w == 0 && std::abs(p.x - b.left) < 3) || (h == 0 && std::abs(p.y - b.top) < 3) ||
        (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom))
        return HIT_MOVE;
    return HIT_NOTHING;
}

// Drawing the same band twice in this mode restores the pixels. The callers rely on it:
// m_nDragKind, m_rcBand and m_nMarkerX must not change between a draw and the draw that erases it.
void CArrowCanvas::drawBand(HDC dc) const
{
    const int oldRop = ::SetROP2(dc, R2_NOTXORPEN);
    if (m_nDragKind == HIT_MARKER) {
        HPEN red = ::CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HGDIOBJ old = ::SelectObject(dc, red);
        drawLine(dc, m_nMarkerX, px(-0.5f), m_nMarkerX, px(0.5f));
        ::SelectObject(dc, old);
        ::DeleteObject(red);
    } else {
        HPEN blue = ::CreatePen(PS_DOT, 1, RGB(0, 0, 255));
        HGDIOBJ old = ::SelectObject(dc, blue);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        CRect r = m_rcBand;
        // A side without extent is widened so that the band stays visible.
        if (r.Width() == 0) r.InflateRect(1, 0);
        if (r.Height() == 0) r.InflateRect(0, 1);
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, old);
        ::DeleteObject(blue);
    }
    ::SetROP2(dc, oldRop);
}

// Takes the capture before the hit test; buttonUp gives it back whether or not a drag began. The
// band drawn here is the one the first mouseMove erases.
void CArrowCanvas::buttonDown(POINT p)
{
    ::SetCapture(m_hWnd);
    m_nHitKind = HitTest(p);
    m_rcStart = BoundsInPixels();
    if (m_nHitKind == HIT_NOTHING) return;
    m_rcBand = m_rcStart;
    m_nMarkerX = px(-m_fOffset);
    m_nDragKind = m_nHitKind;
    m_bDragging = TRUE;
    m_bMoved = FALSE;
    m_ptStart = p;
    if (HDC dc = ::GetDC(m_hWnd)) {
        drawBand(dc);
        ::ReleaseDC(m_hWnd, dc);
    }
}

// Sizes the box in proportion from a corner. F is the opposite corner and stays fixed, D is the
// corner being dragged, and the mouse is brought onto the line through both. The result is then
// held inside the square and above a minimum size.
CRect CArrowCanvas::cornerBand(POINT mouse) const
{
    const CRect s = DrawingSquare();
    const CRect& r = m_rcStart;
    const bool left = m_nDragKind == HIT_TOP_LEFT || m_nDragKind == HIT_BOTTOM_LEFT;
    const bool top = m_nDragKind == HIT_TOP_LEFT || m_nDragKind == HIT_TOP_RIGHT;
    const POINT f{left ? r.right : r.left, top ? r.bottom : r.top};
    const POINT d{left ? r.left : r.right, top ? r.top : r.bottom};
    const int w = r.Width(), h = r.Height();
    const int u = std::max(1, int(s.Width() / 20.0f + 0.5f));
    POINT p{};
    ToLine(f, d, mouse, p);
    // The edge of the square the line from F through D meets first.
    const int roomX = left ? f.x - s.left : s.right - f.x;
    const int roomY = top ? f.y - s.top : s.bottom - f.y;
    // The larger share of used room shows the edge met first. With w 100 in 150 and h 50 in 60 the
    // ratios are 0.67 and 0.83, so the height limits: the factor 60 / 50 = 1.2 gives 120 by 60. A
    // side with no room left counts as 1e9 and so limits at once.
    const double ratioX = roomX > 0 ? double(w) / roomX : 1e9, ratioY = roomY > 0 ? double(h) / roomY : 1e9;
    bool limitX = false, limitY = false;
    int edgeX = 0, edgeY = 0;
    if (ratioX > ratioY) {
        edgeX = left ? s.left : s.right;
        if (w > 0 && (left ? p.x < edgeX : p.x > edgeX)) {
            p = DilateLine(f, d, double(roomX) / w);
            limitX = true;
        }
    } else {
        edgeY = top ? s.top : s.bottom;
        if (h > 0 && (top ? p.y < edgeY : p.y > edgeY)) {
            p = DilateLine(f, d, double(roomY) / h);
            limitY = true;
        }
    }
    // The smaller side stays at least one unit: the arrow never turns over.
    if (w > h) {
        const int reach = top ? f.y - p.y : p.y - f.y;
        if (h > 0 && reach < u) {
            // With w 100, h 50 and u 10 the smallest factor is 10 / 50 = 0.2, which gives 20 by
            // 10. This limit replaces one found at the square's edge.
            p = DilateLine(f, d, double(u) / h);
            limitY = true;
            limitX = false;
            edgeY = top ? f.y - u : f.y + u;
        }
    } else {
        const int reach = left ? f.x - p.x : p.x - f.x;
        if (w > 0 && reach < u) {
            p = DilateLine(f, d, double(u) / w);
            limitX = true;
            limitY = false;
            edgeX = left ? f.x - u : f.x + u;
        }
    }
    // The scaled point is in whole pixels and may fall beside the limit, so the limiting
    // coordinate is set exactly.
    POINT corner = p;
    if (limitX) corner.x = edgeX;
    if (limitY) corner.y = edgeY;
    CRect band(std::min(f.x, corner.x), std::min(f.y, corner.y), std::max(f.x, corner.x), std::max(f.y, corner.y));
    return band;
}

// Erases the old band, moves it and draws it anew. The erase has to come before the switch, which
// overwrites the values drawBand used.
void CArrowCanvas::mouseMove(POINT p)
{
    if (!m_bDragging) return;
    if (p.x != m_ptStart.x || p.y != m_ptStart.y) m_bMoved = TRUE;
    HDC dc = ::GetDC(m_hWnd);
    if (dc) drawBand(dc); // the old band goes
    const CRect s = DrawingSquare();
    const int u = std::max(1, int(s.Width() / 20.0f + 0.5f));
    switch (m_nDragKind) {
    case HIT_MOVE: {
        // Starts from the box at the press and not from the last band, so a clamp at the edge is
        // undone when the mouse comes back. With the square starting at 8, a box from 20 to 60
        // moved by -30 would start at -10 and is shifted by 18 to 8.
        CRect b = m_rcStart;
        b.OffsetRect(p.x - m_ptStart.x, p.y - m_ptStart.y);
        if (b.left < s.left) b.OffsetRect(s.left - b.left, 0);
        if (b.right > s.right) b.OffsetRect(s.right - b.right, 0);
        if (b.top < s.top) b.OffsetRect(0, s.top - b.top);
        if (b.bottom > s.bottom) b.OffsetRect(0, s.bottom - b.bottom);
        m_rcBand = b;
        break;
    }
    case HIT_MARKER: m_nMarkerX = std::clamp(int(p.x), int(s.left), px(0)); break;
    // A side is held inside the square first and then at least one unit from the opposite side;
    // the second rule wins. With bottom 100, u 10 and the mouse at 97, top becomes 90.
    case HIT_TOP: m_rcBand.top = std::min(std::max(int(p.y), int(s.top)), int(m_rcBand.bottom) - u); break;
    case HIT_BOTTOM: m_rcBand.bottom = std::max(std::min(int(p.y), int(s.bottom)), int(m_rcBand.top) + u); break;
    case HIT_LEFT: m_rcBand.left = std::min(std::max(int(p.x), int(s.left)), int(m_rcBand.right) - u); break;
    case HIT_RIGHT: m_rcBand.right = std::max(std::min(int(p.x), int(s.right)), int(m_rcBand.left) + u); break;
    default: m_rcBand = cornerBand(p); break;
    }
    if (dc) {
        drawBand(dc);
        ::ReleaseDC(m_hWnd, dc);
    }
}

void CArrowCanvas::buttonUp()
{
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (!m_bDragging) return;
    m_bDragging = FALSE;
    const int kind = m_nDragKind;
    m_nDragKind = HIT_NOTHING;
    // A click without a move changes nothing.
    if (!m_bMoved || !m_pCurve) {
        Invalidate();
        return;
    }
    const CRect s = DrawingSquare();
    const float unit = float(s.Width()) / 20.0f;
    if (kind == HIT_MARKER) {
        m_fOffset = std::clamp(-units(m_nMarkerX), 0.0f, 10.0f);
        Invalidate();
        return;
    }
    if (kind == HIT_MOVE) {
        // A move converts the pixel distance and adds it to the exact bounds, so the arrow keeps
        // its size. Converting the band's edges, as the resize below does, would bring in
        // rounding.
        const float dx = float(m_rcBand.left - m_rcStart.left) / unit, dy = float(m_rcBand.top - m_rcStart.top) / unit;
        ModifyArrow(m_pCurve,
                    tagFRECT{m_Bounds.left + dx, m_Bounds.top + dy, m_Bounds.right + dx, m_Bounds.bottom + dy});
    } else {
        ModifyArrow(m_pCurve,
                    tagFRECT{units(m_rcBand.left), units(m_rcBand.top), units(m_rcBand.right), units(m_rcBand.bottom)});
    }
    boundsChanged();
}

BOOL CArrowCanvas::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The signed macros matter during a capture, when coordinates left of or above the window are
    // negative.
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_SETCURSOR: {
        // The canvas always sets the cursor itself.
        int kind = m_nDragKind;
        // During a drag the cursor stays with the dragged part. Otherwise the position is asked
        // for, since WM_SETCURSOR carries none.
        if (!m_bDragging) {
            POINT c{};
            ::GetCursorPos(&c);
            ::MapWindowPoints(nullptr, m_hWnd, &c, 1);
            kind = m_nHitKind = HitTest(c);
        }
        ::SetCursor(::LoadCursorA(nullptr, cursorOf(kind)));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    // A quick second press arrives as a double click and must start a drag as well.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: buttonDown(p); break;
    case WM_MOUSEMOVE:
        if (m_bDragging)
            mouseMove(p);
        else
            m_nHitKind = HitTest(p);
        break;
    case WM_LBUTTONUP: buttonUp(); break;
    default: break;
    }
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the dialog ----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEditArrowDlg, CDialog)
ON_BN_CLICKED(kCenterH, OnCenterH)
ON_BN_CLICKED(kCenterV, OnCenterV)
ON_BN_CLICKED(kMirrorH, OnMirrorH)
ON_BN_CLICKED(kMirrorV, OnMirrorV)
ON_BN_CLICKED(kFillCheck, OnFill)
END_MESSAGE_MAP()

CEditArrowDlg::CEditArrowDlg(CWnd* parent, const ArrowEntry& entry) : CDialog(IDD, parent)
{
    m_bFill = LoadRegInt(kArrowKey, kFillValue, 0, 0, 1, 0);
    m_Canvas.SetArrow(entry, m_bFill);
}

CEditArrowDlg::~CEditArrowDlg()
{
    // Saved however the dialog was closed, with the value of the last data exchange.
    SaveRegInt(kArrowKey, kFillValue, m_bFill, 0);
}

void CEditArrowDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kCanvas, m_Canvas);
    DDX_Check(pDX, kFillCheck, m_bFill);
}

BOOL CEditArrowDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const struct {
        CBitmapButtonEx* button;
        int id;
        UINT bitmap;
    } buttons[] = {{&m_CenterH, kCenterH, kCenterHBitmap},
                   {&m_CenterV, kCenterV, kCenterVBitmap},
                   {&m_MirrorH, kMirrorH, kMirrorHBitmap},
                   {&m_MirrorV, kMirrorV, kMirrorVBitmap}};
    for (const auto& b : buttons) {
        b.button->SubclassDlgItem(b.id, this);
        b.button->LoadBitmaps(b.bitmap, RGB(192, 192, 192));
    }
    return TRUE;
}

// The H and V of the handler names and the axis words of the operations are crossed, here and in
// the three handlers below.
void CEditArrowDlg::OnCenterH()
{
    m_Canvas.ApplyOperation(ARROW_CENTER_VERTICAL);
}

void CEditArrowDlg::OnCenterV()
{
    m_Canvas.ApplyOperation(ARROW_CENTER_HORIZONTAL);
}

void CEditArrowDlg::OnMirrorH()
{
    m_Canvas.ApplyOperation(ARROW_MIRROR_VERTICAL);
}

void CEditArrowDlg::OnMirrorV()
{
    m_Canvas.ApplyOperation(ARROW_MIRROR_HORIZONTAL);
}

void CEditArrowDlg::OnFill()
{
    // Brings the check box state into m_bFill, which otherwise still holds the old value.
    UpdateData(TRUE);
    m_Canvas.SetFill(m_bFill);
}
