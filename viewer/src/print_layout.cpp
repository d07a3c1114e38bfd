// The print-layout preview and dialog. The model works in preview pixels and
// in printer pixels made square at the horizontal resolution; the output
// rectangle is turned back into the printer's own units.
#include "print_layout.h"

#include "app_services.h"
#include "res/resource.h"

#include "kbl32c.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>

namespace kpv {

namespace {

// Lets the user place a picture on a scaled-down page and turns that place into printer pixels.
// The dialog finds the control object that ClassProc made and gives it the device, the layout and
// the image, in that order. Drags and changes of proportion or description go through mouseMove,
// which holds the rectangle to the printable area. Painting, dragging and output share the scale
// from PageGeometry. storeSettings writes the choices back through the caller's pointers, on OK
// and on the printer button.
int width(const RECT& r)
{
    return r.right - r.left;
}

int height(const RECT& r)
{
    return r.bottom - r.top;
}

} // namespace

// May be called before each print: once the class exists it is found and not registered again. A
// class of the same name with another procedure gives FALSE, because its windows would hold no
// preview object for the dialog to use.
BOOL RegisterPrintPreviewClass()
{
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSA existing{};
    if (::GetClassInfoA(instance, kPrintPreviewClass, &existing))
        return existing.lpfnWndProc == &CPrintPreviewSituation::ClassProc;
    WNDCLASSA wc{};
    // The page is sized from the client area, so a change of size must repaint the whole window.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &CPrintPreviewSituation::ClassProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kPrintPreviewClass;
    return ::RegisterClassA(&wc) != 0;
}

// Ties one C++ object to each window: made at WM_CREATE, kept in the window's user data and
// deleted at WM_DESTROY. The dialog only borrows the pointer and must not use it once the window
// is gone.
LRESULT CALLBACK CPrintPreviewSituation::ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CPrintPreviewSituation*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_CREATE && !self) {
        self = new CPrintPreviewSituation;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->Attach(window);
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_DESTROY && self) {
        const LRESULT result = self->WindowProc(message, wParam, lParam);
        // Detached before the delete, so that the destructor finds no window to act on.
        self->Detach();
        delete self;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return result;
    }
    // Messages sent before WM_CREATE find no object. WM_NCCREATE is one of them, and a zero answer
    // to it would stop the window from being created.
    return self ? self->WindowProc(message, wParam, lParam) : 1;
}

// ---- the model ----------------------------------------------------------------------------------------------

void CPrintPreviewSituation::SetDevice(int resolutionX, int resolutionY, const RECT& paper, const RECT& printable)
{
    m_resolutionX = resolutionX;
    m_resolutionY = resolutionY;
    m_paper = paper;
    m_printable = printable;
    // At 600 by 300 dpi the factor is 2, so an 11-inch sheet of 3300 rows counts as 6600. One unit
    // is then the same length both ways, and the page and picture keep their true shape.
    // GetOutputRect undoes this.
    if (resolutionX != resolutionY && resolutionX > 0 && resolutionY > 0) {
        // Square units of the horizontal resolution.
        const float f = float(resolutionX) / float(resolutionY);
        m_paper.top = LONG(float(m_paper.top) * f);
        m_paper.bottom = LONG(float(m_paper.bottom) * f);
        m_printable.top = LONG(float(m_printable.top) * f);
        m_printable.bottom = LONG(float(m_printable.bottom) * f);
    }
}

// Only stores the values. The rectangle is fitted to the page by the SetImage call that must
// follow.
void CPrintPreviewSituation::SetLayout(int proportion, int description, int position, int alignment, int x1, int y1,
                                       int x2, int y2)
{
    m_proportion = proportion;
    m_description = description;
    m_position = position;
    m_alignment = alignment;
    m_picture = RECT{x1, y1, x2, y2};
}

// Works everything out afresh from the client area, so no stored scale can go stale. For a client
// width of 200, a fitted page 170 wide starts at (199 - 170) / 2 - 1 = 13. With paper 5100 wide,
// sx is 30, and a printable edge at 150 is drawn at 150 / 30 + 13 = 18.
void CPrintPreviewSituation::PageGeometry(RECT& page, RECT& printable, float& sx, float& sy) const
{
    RECT c{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &c);
    const RECT a{c.left, c.top, c.right - 1, c.bottom - 1};
    // The inset leaves room for the sunken frame and for the page's drop shadow.
    const RECT q{a.left + 4, a.top + 4, a.right - 6, a.bottom - 6};
    int w = width(q), h = height(q);
    KBLNewSizeCalculateProp(width(m_paper), height(m_paper), &w, &h);
    page.left = (width(a) - w) / 2 - 1;
    page.top = (height(a) - h) / 2 - 1;
    page.right = page.left + w;
    page.bottom = page.top + h;
    // sx and sy are printer pixels for each preview pixel. They fall back to 1 when the window or
    // paper has no size, because the lines below divide by them.
    sx = width(page) > 0 ? float(width(m_paper)) / float(width(page)) : 1.0f;
    sy = height(page) > 0 ? float(height(m_paper)) / float(height(page)) : 1.0f;
    if (sx <= 0) sx = 1;
    if (sy <= 0) sy = 1;
    printable.left = LONG(float(m_printable.left) / sx) + page.left;
    printable.top = LONG(float(m_printable.top) / sy) + page.top;
    printable.right = LONG(float(m_printable.right) / sx) + page.left;
    printable.bottom = LONG(float(m_printable.bottom) / sy) + page.top;
}

// The control keeps the handle but does not delete it, so the caller must hold the image for as
// long as the preview can paint.
void CPrintPreviewSituation::SetImage(short image)
{
    m_image = image;
    if (!image) {
        m_picture = RECT{};
        return;
    }
    // A rectangle from saved settings is kept. An empty one gets a centred box of two thirds of
    // the printable area: 150 by 210 gives 100 by 140, set in by 25 and 35, before any fit to the
    // picture's proportions.
    if (width(m_picture) == 0 || height(m_picture) == 0) {
        RECT page, b;
        float sx, sy;
        PageGeometry(page, b, sx, sy);
        int w = width(b) * 2 / 3, h = height(b) * 2 / 3;
        if (m_proportion) KBLNewSizeCalculateProp(KBLWidth(image), KBLHeight(image), &w, &h);
        m_picture.left = b.left + (width(b) - w) / 2;
        m_picture.top = b.top + (height(b) - h) / 2;
        m_picture.right = m_picture.left + w;
        m_picture.bottom = m_picture.top + h;
    }
    // Mode 4 clamps the right and bottom edges and mode 1 the left and top, so a saved rectangle
    // that sticks out of this printable area is trimmed.
    zeroDrag(4);
    zeroDrag(1);
}

// The refit is a mode 4 drag of no distance, so the top left corner stays where it is and the
// other edges give way.
void CPrintPreviewSituation::SetProportion(int flag)
{
    m_proportion = flag;
    zeroDrag(4);
}

// Bounds shrink when a caption is shown. The shift of mode 5 comes first, so the picture keeps its
// size where there is room; modes 4 and 2 then trim what still reaches past the right, bottom or
// top.
void CPrintPreviewSituation::SetDescription(int flag)
{
    m_description = flag;
    zeroDrag(5);
    zeroDrag(4);
    zeroDrag(2);
}

// The reserved strip changes sides, so the passes of SetDescription are run again with its flag
// unchanged.
void CPrintPreviewSituation::SetPosition(int value)
{
    m_position = value;
    SetDescription(m_description);
}

// Alignment moves the caption bar but not the bounds, so a repaint is enough.
void CPrintPreviewSituation::SetAlignment(int value)
{
    m_alignment = value;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPrintPreviewSituation::GetLayoutRect(int* x1, int* y1, int* x2, int* y2) const
{
    *x1 = m_picture.left;
    *y1 = m_picture.top;
    *x2 = m_picture.right;
    *y2 = m_picture.bottom;
}

// Measures from the corner of the printable area: at a scale of 30, a picture edge 10 preview
// pixels from that corner gives 300. Fractions are cut off.
void CPrintPreviewSituation::GetOutputRect(int* x1, int* y1, int* x2, int* y2) const
{
    RECT page, b;
    float sx, sy;
    PageGeometry(page, b, sx, sy);
    *x1 = int(float(m_picture.left - b.left) * sx);
    *x2 = int(float(m_picture.right - b.left) * sx);
    *y1 = int(float(m_picture.top - b.top) * sy);
    *y2 = int(float(m_picture.bottom - b.top) * sy);
    // Takes back the vertical stretch of SetDevice. At 600 by 300 dpi, 600 square units are 300
    // real printer rows.
    if (m_resolutionX != m_resolutionY && m_resolutionX > 0 && m_resolutionY > 0) {
        const float f = float(m_resolutionX) / float(m_resolutionY);
        *y1 = int(float(*y1) / f);
        *y2 = int(float(*y2) / f);
    }
}

// Gives the drag mode for a point: 1 top left, 2 top right, 3 bottom left, 4 bottom right, 5
// inside, 0 elsewhere. The corners are tried first because their squares overlap the inside.
int CPrintPreviewSituation::HitTest(POINT p) const
{
    if (width(m_picture) <= 0 || height(m_picture) <= 0) return 0;
    // The frame lies 2 pixels outside the picture. With a left edge at 50, the corner is at 48 and
    // its square takes x from 44 to 51.
    const RECT f{m_picture.left - 2, m_picture.top - 2, m_picture.right + 2, m_picture.bottom + 2};
    auto square = [&](LONG x, LONG y) { return p.x >= x - 4 && p.x < x + 4 && p.y >= y - 4 && p.y < y + 4; };
    if (square(f.left, f.top)) return 1;
    if (square(f.right, f.top)) return 2;
    if (square(f.left, f.bottom)) return 3;
    if (square(f.right, f.bottom)) return 4;
    if (p.x >= f.left && p.x < f.right && p.y >= f.top && p.y < f.bottom) return 5;
    return 0;
}

// Plays a drag of no distance, which sends the current rectangle through the limits and the
// proportion fit of that mode. The mode ends at 0, so a drag in progress would be ended too.
void CPrintPreviewSituation::zeroDrag(int mode)
{
    m_dragMode = mode;
    m_dragStartRect = m_picture;
    m_dragStart = POINT{0, 0};
    mouseMove(POINT{0, 0});
    m_dragMode = 0;
}

void CPrintPreviewSituation::mouseMove(POINT p)
{
    if (m_dragMode == 0) return;
    const RECT old = m_picture;
    RECT page, bounds;
    float sx, sy;
    PageGeometry(page, bounds, sx, sy);
    // The side that carries the caption gives up 12 pixels, so that the picture cannot be dragged
    // over its room.
    if (m_description && m_position == 0) bounds.top += 12;
    if (m_description && m_position == 1) bounds.bottom -= 12;
    // Each move starts from the rectangle at the button press, not from the last result. Rounding
    // and clamping therefore do not add up, and the picture follows again when the pointer comes
    // back into range.
    RECT r = m_dragStartRect;
    const LONG dx = p.x - m_dragStart.x, dy = p.y - m_dragStart.y;
    auto fit = [&](int& w, int& h) {
        if (m_proportion && m_image) KBLNewSizeCalculateProp(KBLWidth(m_image), KBLHeight(m_image), &w, &h);
    };
    switch (m_dragMode) {
    // The corner opposite the dragged one stays fixed, here the bottom right. The clamp to the
    // bounds comes first and the one-pixel minimum second, so the rectangle cannot turn inside
    // out. The fitted size is then laid off from the fixed corner: with the bottom at 200 and a
    // fitted height of 50, the top becomes 150.
    case 1: {
        r.left += dx, r.top += dy;
        r.left = std::max(r.left, bounds.left), r.top = std::max(r.top, bounds.top);
        r.left = std::min(r.left, r.right - 1), r.top = std::min(r.top, r.bottom - 1);
        int w = width(r), h = height(r);
        fit(w, h);
        if (m_proportion) r.left = r.right - w, r.top = r.bottom - h;
        break;
    }
    // The bottom left corner is the fixed one.
    case 2: {
        r.right += dx, r.top += dy;
        r.right = std::min(r.right, bounds.right), r.top = std::max(r.top, bounds.top);
        r.right = std::max(r.right, r.left + 1), r.top = std::min(r.top, r.bottom - 1);
        int w = width(r), h = height(r);
        fit(w, h);
        if (m_proportion) r.right = r.left + w, r.top = r.bottom - h;
        break;
    }
    // The top right corner is the fixed one.
    case 3: {
        r.left += dx, r.bottom += dy;
        r.left = std::max(r.left, bounds.left), r.bottom = std::min(r.bottom, bounds.bottom);
        r.left = std::min(r.left, r.right - 1), r.bottom = std::max(r.bottom, r.top + 1);
        int w = width(r), h = height(r);
        fit(w, h);
        if (m_proportion) r.left = r.right - w, r.bottom = r.top + h;
        break;
    }
    // The top left corner is the fixed one.
    case 4: {
        r.right += dx, r.bottom += dy;
        r.right = std::min(r.right, bounds.right), r.bottom = std::min(r.bottom, bounds.bottom);
        r.right = std::max(r.right, r.left + 1), r.bottom = std::max(r.bottom, r.top + 1);
        int w = width(r), h = height(r);
        fit(w, h);
        if (m_proportion) r.right = r.left + w, r.bottom = r.top + h;
        break;
    }
    case 5:
        ::OffsetRect(&r, dx, dy);
        // The size is kept and any overshoot is pushed back: a left edge at 12 against a bound of
        // 20 moves the whole rectangle by 8. When the picture is larger than the bounds, the right
        // and bottom edges win, as they are tested last.
        if (r.left < bounds.left) ::OffsetRect(&r, bounds.left - r.left, 0);
        if (r.right > bounds.right) ::OffsetRect(&r, bounds.right - r.right, 0);
        if (r.top < bounds.top) ::OffsetRect(&r, 0, bounds.top - r.top);
        if (r.bottom > bounds.bottom) ::OffsetRect(&r, 0, bounds.bottom - r.bottom);
        break;
    // Mode -1, a press that hit nothing, leaves here with the rectangle unchanged.
    default: return;
    }
    m_picture = r;
    if (m_hWnd) {
        // The old place must be repainted with the new one. The margin of 14 rows takes in the
        // caption bar, which reaches 13 rows above or below the picture.
        RECT both;
        ::UnionRect(&both, &old, &m_picture);
        ::InflateRect(&both, 33, 14);
        ::InvalidateRect(m_hWnd, &both, FALSE);
    }
}

void CPrintPreviewSituation::updateCursor()
{
    int mode = m_dragMode;
    // During a drag the shape follows the mode, even when a clamp holds the corner back from the
    // pointer. Otherwise it shows what a press at this point would do.
    if (mode == 0) {
        POINT p;
        ::GetCursorPos(&p);
        ::ScreenToClient(m_hWnd, &p);
        mode = HitTest(p);
    }
    LPCSTR shape = IDC_ARROW;
    if (mode == 1 || mode == 4) shape = IDC_SIZENWSE;
    if (mode == 2 || mode == 3) shape = IDC_SIZENESW;
    if (mode == 5) shape = IDC_SIZEALL;
    ::SetCursor(::LoadCursorA(nullptr, shape));
}

void CPrintPreviewSituation::paint(HDC dc)
{
    RECT c;
    ::GetClientRect(m_hWnd, &c);
    RECT page, b;
    float sx, sy;
    PageGeometry(page, b, sx, sy);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT), black = RGB(0, 0, 0);
    HPEN shadowPen = ::CreatePen(PS_SOLID, 1, shadow), facePen = ::CreatePen(PS_SOLID, 1, face);
    HPEN highlightPen = ::CreatePen(PS_SOLID, 1, highlight), blackPen = ::CreatePen(PS_SOLID, 1, black);
    HBRUSH shadowBrush = ::CreateSolidBrush(shadow), faceBrush = ::CreateSolidBrush(face);
    HBRUSH highlightBrush = ::CreateSolidBrush(highlight), blackBrush = ::CreateSolidBrush(black);
    auto line3 = [&](HPEN pen, POINT a, POINT m, POINT e) {
        ::SelectObject(dc, pen);
        ::MoveToEx(dc, a.x, a.y, nullptr);
        ::LineTo(dc, m.x, m.y);
        ::LineTo(dc, e.x, e.y);
    };
    line3(shadowPen, {c.left, c.bottom}, {c.left, c.top}, {c.right, c.top});
    line3(highlightPen, {c.left, c.bottom - 1}, {c.right - 1, c.bottom - 1}, {c.right - 1, c.top});
    ::InflateRect(&c, -1, -1);
    line3(blackPen, {c.left, c.bottom - 1}, {c.left, c.top}, {c.right, c.top});
    line3(facePen, {c.left, c.bottom - 1}, {c.right - 1, c.bottom - 1}, {c.right - 1, c.top});
    ::InflateRect(&c, -1, -1);

    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    // With the null pen, Rectangle covers one pixel less each way: 10 to 21 fills 10 to 19. That
    // is why many right and bottom edges below have 1 added.
    auto fill = [&](HBRUSH brush, LONG l, LONG t, LONG r, LONG bt) {
        ::SelectObject(dc, brush);
        ::Rectangle(dc, l, t, r, bt);
    };
    fill(shadowBrush, c.left, c.top, c.right + 1, page.top + 1);
    fill(shadowBrush, c.left, c.top, page.left + 1, c.bottom + 1);
    fill(shadowBrush, page.right, c.top, c.right + 1, c.bottom + 1);
    fill(shadowBrush, c.left, page.bottom, c.right + 1, c.bottom + 1);
    fill(blackBrush, page.left + 2, page.bottom, page.right + 2, page.bottom + 3);
    fill(blackBrush, page.right, page.top + 2, page.right + 3, page.bottom + 3);
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    const RECT& r = m_picture;
    const bool picture = m_image && width(r) > 0 && height(r) > 0;
    if (picture) {
        // White goes round the picture in four strips, not under it, so the picture does not flash
        // white before its own pixels arrive during a drag.
        fill(white, page.left, page.top, r.left + 1, page.bottom + 1);
        fill(white, page.left, page.top, page.right + 1, r.top + 1);
        fill(white, page.left, r.bottom, page.right + 1, page.bottom + 1);
        fill(white, r.right, page.top, page.right + 1, page.bottom + 1);
    } else {
        fill(white, page.left, page.top, page.right + 1, page.bottom + 1);
    }
    ::SelectObject(dc, facePen);
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, b.left, b.top, b.right, b.bottom);
    if (m_description == 1) {
        // The bar only marks where the caption will stand and holds no text. It is 50 wide:
        // centred on a picture from 100 to 250 it runs from 150 to 200.
        const LONG top = m_position == 0 ? r.top - 13 : r.bottom + 3;
        LONG left = r.left, right = r.right;
        if (m_alignment == 0)
            right = left + 50;
        else if (m_alignment == 1)
            left += (right - left - 50) / 2, right = left + 50;
        else
            left = right - 50;
        ::SelectObject(dc, ::GetStockObject(NULL_PEN));
        fill(faceBrush, left, top, right, top + 10);
    }
    if (width(r) > 0 && height(r) > 0) {
        ::SelectObject(dc, blackPen);
        ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(dc, r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
        ::SelectObject(dc, ::GetStockObject(NULL_PEN));
        // The squares are centred on the same frame corners that HitTest uses, so what is drawn
        // and what can be grabbed must be changed together.
        for (POINT corner : {POINT{r.left - 2, r.top - 2}, POINT{r.right + 2, r.top - 2},
                             POINT{r.left - 2, r.bottom + 2}, POINT{r.right + 2, r.bottom + 2}})
            fill(blackBrush, corner.x - 4, corner.y - 4, corner.x + 5, corner.y + 5);
    }
    if (picture) KBLStretchBlt(dc, r, m_image, r, 2, SRCCOPY, 0);
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    // The stock pen and brush were selected just before because GDI objects must not be deleted
    // while a device context still holds them.
    for (HGDIOBJ o : {HGDIOBJ(shadowPen), HGDIOBJ(facePen), HGDIOBJ(highlightPen), HGDIOBJ(blackPen),
                      HGDIOBJ(shadowBrush), HGDIOBJ(faceBrush), HGDIOBJ(highlightBrush), HGDIOBJ(blackBrush)})
        ::DeleteObject(o);
}

LRESULT CPrintPreviewSituation::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Answers that the background is done, which avoids a flash before each paint; paint fills the
    // surroundings of the page itself.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paint(dc);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The casts keep the sign. With the mouse captured, a point left of the window has a
        // negative x, and -5 would otherwise read as 65531.
        const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        m_dragMode = HitTest(p);
        // -1 keeps a press on empty page apart from no press at all: moves change nothing, yet the
        // release still gives the capture back.
        if (m_dragMode == 0) m_dragMode = -1;
        ::SetCapture(m_hWnd);
        m_dragStartRect = m_picture;
        m_dragStart = p;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_dragMode != 0) mouseMove(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        return 0;
    case WM_LBUTTONUP:
        if (m_dragMode != 0) {
            ::ReleaseCapture();
            m_dragMode = 0;
        }
        // The mode is 0 again by now, so the cursor is chosen by what lies under the pointer.
        updateCursor();
        return 0;
    case WM_SETCURSOR:
        // Over other parts of the window the default procedure picks the cursor.
        if (LOWORD(lParam) == HTCLIENT) {
            updateCursor();
            return TRUE;
        }
        break;
    }
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// ---- the dialog ---------------------------------------------------------------------------------------------

CPrintSituationDlg::CPrintSituationDlg(CWnd* parent, short image, int resolutionX, int resolutionY, RECT paper,
                                       RECT printable, int* proportion, int* description, int* position, int* alignment,
                                       int* x1, int* y1, int* x2, int* y2)
    : CDialog(IDD_PRINT_SITUATION, parent), m_proportionCheck(*proportion), m_descriptionCheck(*description),
      m_image(image), m_resolutionX(resolutionX), m_resolutionY(resolutionY), m_paper(paper), m_printable(printable),
      m_proportion(proportion), m_description(description), m_position(position), m_alignment(alignment), m_x1(x1),
      m_y1(y1), m_x2(x2), m_y2(y2)
{}

void CPrintSituationDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_PRINT_PROPORTION, m_proportionCheck);
    DDX_Check(pDX, IDC_PRINT_DESCRIPTION, m_descriptionCheck);
}

void CPrintSituationDlg::enableDescriptionChoices()
{
    for (int id : {IDC_PRINT_DESCRIPTION_CAPTION, IDC_PRINT_POSITION, IDC_PRINT_ALIGNMENT})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), m_descriptionCheck != 0);
}

BOOL CPrintSituationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HWND control = ::GetDlgItem(m_hWnd, IDC_PRINT_PREVIEW);
    // The control already exists here, and ClassProc has put its object in the user data. Without
    // the control m_preview is null, and the dialog works on without a preview.
    m_preview =
        control ? reinterpret_cast<CPrintPreviewSituation*>(::GetWindowLongPtrA(control, GWLP_USERDATA)) : nullptr;
    if (m_preview) {
        // SetImage comes last because it fits the rectangle using the device and layout set before
        // it.
        m_preview->SetDevice(m_resolutionX, m_resolutionY, m_paper, m_printable);
        m_preview->SetLayout(*m_proportion, *m_description, *m_position, *m_alignment, *m_x1, *m_y1, *m_x2, *m_y2);
        m_preview->SetImage(m_image);
    }
    HWND position = ::GetDlgItem(m_hWnd, IDC_PRINT_POSITION), alignment = ::GetDlgItem(m_hWnd, IDC_PRINT_ALIGNMENT);
    // The strings are added in the order of the setting's values, so that the selected index can
    // be stored as it is.
    for (UINT id : {IDS_PRINT_ABOVE, IDS_PRINT_BELOW})
        ::SendMessageA(position, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(LoadText(id))));
    for (UINT id : {IDS_PRINT_LEFT, IDS_PRINT_CENTRE, IDS_PRINT_RIGHT})
        ::SendMessageA(alignment, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(LoadText(id))));
    ::SendMessageA(position, CB_SETCURSEL, WPARAM(*m_position), 0);
    ::SendMessageA(alignment, CB_SETCURSEL, WPARAM(*m_alignment), 0);
    enableDescriptionChoices();
    RunDialogHook(*this);
    return TRUE;
}

// Until this runs the caller's settings are untouched, so Cancel needs no undoing. The rectangle
// goes back in preview pixels, ready for the next SetLayout.
void CPrintSituationDlg::storeSettings()
{
    *m_proportion = m_proportionCheck;
    *m_description = m_descriptionCheck;
    const LRESULT position = ::SendDlgItemMessageA(m_hWnd, IDC_PRINT_POSITION, CB_GETCURSEL, 0, 0);
    const LRESULT alignment = ::SendDlgItemMessageA(m_hWnd, IDC_PRINT_ALIGNMENT, CB_GETCURSEL, 0, 0);
    // A negative index means that nothing is selected; the earlier setting then stays.
    if (position >= 0) *m_position = int(position);
    if (alignment >= 0) *m_alignment = int(alignment);
    if (m_preview) m_preview->GetLayoutRect(m_x1, m_y1, m_x2, m_y2);
}

BOOL CPrintSituationDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_PRINT_PROPORTION && code == BN_CLICKED) {
        UpdateData(TRUE);
        if (m_preview) m_preview->SetProportion(m_proportionCheck);
        return TRUE;
    }
    if (id == IDC_PRINT_DESCRIPTION && code == BN_CLICKED) {
        // The check box state must be in m_descriptionCheck before the next two calls use it.
        UpdateData(TRUE);
        enableDescriptionChoices();
        if (m_preview) m_preview->SetDescription(m_descriptionCheck);
        return TRUE;
    }
    if ((id == IDC_PRINT_POSITION || id == IDC_PRINT_ALIGNMENT) && code == CBN_SELCHANGE) {
        UpdateData(TRUE);
        const int selection = int(::SendDlgItemMessageA(m_hWnd, int(id), CB_GETCURSEL, 0, 0));
        if (m_preview && id == IDC_PRINT_POSITION) m_preview->SetPosition(selection);
        if (m_preview && id == IDC_PRINT_ALIGNMENT) m_preview->SetAlignment(selection);
        return TRUE;
    }
    if (id == IDC_PRINT_PRINTER && code == BN_CLICKED) {
        UpdateData(TRUE);
        storeSettings();
        // 6 is neither IDOK nor IDCANCEL: OnFilePrint saves the layout and posts the print command
        // again. m_output is not filled on this path.
        EndDialog(6);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CPrintSituationDlg::OnOK()
{
    UpdateData(TRUE);
    storeSettings();
    // Taken while the preview window still exists, because PageGeometry needs its client area.
    // m_output keeps the result for GetPrintRect, which the caller uses after the dialog has
    // closed.
    if (m_preview) m_preview->GetOutputRect(&m_output[0], &m_output[1], &m_output[2], &m_output[3]);
    EndDialog(IDOK);
}

void CPrintSituationDlg::GetPrintRect(int* x1, int* y1, int* x2, int* y2) const
{
    *x1 = m_output[0];
    *y1 = m_output[1];
    *x2 = m_output[2];
    *y2 = m_output[3];
}

} // namespace kpv
