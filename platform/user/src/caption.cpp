// The caption of child windows with WS_CAPTION. Top-level windows get theirs
// from the window manager; a child frame inside an MDI client draws its own:
// icon, title, minimise, maximise (or restore) and close buttons, the active
// or inactive colours, and the move and size loop its caption and edges start.
#include "caption.h"
#include "gdi_bridge.h"

#include "pump.h"
#include "qt_widget.h"
#include "user_state.h"
#include "window_state.h"

#include "icons.h"
#include "win/user_qt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace kvuser {

namespace {

// Draws the frame of captioned child windows and runs the mouse work on it. layoutOf turns style
// bits and a width into rectangles for both painting and hit testing, so a button is hit exactly
// where it is drawn. captionButtonDown turns a press into a system command, at once for a move or
// size, and after a message loop of its own for a button. runMoveSizeLoop takes such a move or
// size command and follows mouse and keys until the drag ends. The pressed and active flags live
// in the shared window state, whose mutex is released before messages are sent or a repaint is
// asked for.
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 14;
// How far along an edge from a corner a press sizes both ways.
constexpr int kCornerReach = 16;

// Rectangles relative to the window's outer top left corner. A part the style does not ask for
// stays a default QRect, and isValid() tells the other functions that it is absent.
struct CaptionLayout {
    QRect bar, icon, min, max, close;
    bool minEnabled = false, maxEnabled = false;
};

// Buttons are placed from the right end leftwards, with x as the last free column. With a border
// of 4, a caption height of 18 and a width of 200, the bar spans columns 4 to 195, close 179 to
// 194, maximise 161 to 176 and minimise 145 to 160.
CaptionLayout layoutOf(DWORD style, DWORD ex, int width)
{
    CaptionLayout l;
    int b = frameBorder(style, ex);
    int cap = GetSystemMetrics(SM_CYCAPTION);
    l.bar = QRect(b, b, std::max(0, width - 2 * b), cap);
    int y = b + (cap - kButtonHeight) / 2;
    int x = l.bar.right() - 1; // the last column of the next button
    if (style & WS_SYSMENU) {
        l.close = QRect(x - kButtonWidth + 1, y, kButtonWidth, kButtonHeight);
        x = l.close.left() - 3;
        l.icon = QRect(b + 2, b + (cap - 16) / 2, 16, 16);
    }
    // One of the two styles is enough to lay out both buttons; the other is then shown greyed.
    if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        l.max = QRect(x - kButtonWidth + 1, y, kButtonWidth, kButtonHeight);
        l.min = QRect(l.max.left() - kButtonWidth, y, kButtonWidth, kButtonHeight);
        l.maxEnabled = (style & WS_MAXIMIZEBOX) != 0;
        l.minEnabled = (style & WS_MINIMIZEBOX) != 0;
    }
    return l;
}

// A copy of the window's fields, so painting and hit testing can work without holding the mutex.
struct CaptionState {
    DWORD style = 0, ex = 0;
    int width = 0, height = 0;
    bool active = false;
    int pressed = 0;
    std::string text;
    HICON icon = nullptr;
};

bool stateOf(HWND h, CaptionState* out)
{
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        // A window that is gone leaves the defaults in out. Callers that ignore the result then
        // work with no style, which means no border and no buttons.
        if (!w) return false;
        out->style = w->style;
        out->ex = w->exStyle;
        out->width = w->rect.right - w->rect.left;
        out->height = w->rect.bottom - w->rect.top;
        out->active = w->ncActive;
        out->pressed = w->ncPressed;
        out->text = w->text;
    }
    // Read after the mutex is released. The small class icon is preferred, then the large one;
    // with neither, no picture is drawn.
    out->icon = reinterpret_cast<HICON>(GetClassLongPtrA(h, GCLP_HICONSM));
    if (!out->icon) out->icon = reinterpret_cast<HICON>(GetClassLongPtrA(h, GCLP_HICON));
    return true;
}

} // namespace

// hit is the hit-test code of the button; other codes draw nothing. A 16 by 14 button at (0, 0)
// gives a glyph box from (4, 3) to (10, 9), which places the shapes.
void drawCaptionGlyph(QPainter& p, const QRect& r, int hit, bool zoomed, const QColor& ink)
{
    // Drawn in whole pixels, like the rest of the frame.
    QRect g = r.adjusted(4, 3, -5, -4);
    auto line = [&](int x0, int y0, int x1, int y1) {
        p.setPen(QPen(ink, 1));
        p.drawLine(x0, y0, x1, y1);
    };
    switch (hit) {
    case HTCLOSE:
        // Each diagonal is drawn twice, one column apart, which makes the strokes two pixels wide.
        for (int d = 0; d < 2; ++d) {
            line(g.left() + d, g.top(), g.right() - 1 + d, g.bottom());
            line(g.right() - 1 + d, g.top(), g.left() + d, g.bottom());
        }
        break;
    case HTMINBUTTON: p.fillRect(QRect(g.left(), g.bottom() - 1, 6, 2), ink); break;
    case HTMAXBUTTON:
        if (zoomed) {
            // Two windows, the back one up and to the right.
            QRect back(g.left() + 2, g.top(), 6, 5), front(g.left(), g.top() + 3, 6, 5);
            p.fillRect(QRect(back.left(), back.top(), back.width(), 2), ink);
            line(back.right(), back.top(), back.right(), back.bottom());
            // Filled before its outline is drawn, so the front window hides the part of the back
            // one behind it.
            p.fillRect(front, sysColor(COLOR_3DFACE));
            p.fillRect(QRect(front.left(), front.top(), front.width(), 2), ink);
            p.setPen(QPen(ink, 1));
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, hence the -1.
            p.drawRect(front.adjusted(0, 0, -1, -1));
        } else {
            QRect box(g.left(), g.top(), 9, 8);
            p.fillRect(QRect(box.left(), box.top(), box.width(), 2), ink);
            p.setPen(QPen(ink, 1));
            p.drawRect(box.adjusted(0, 0, -1, -1));
        }
        break;
    default: break;
    }
}

namespace {

// A pressed button swaps its light and dark edges, loses the inner shadow and has its glyph moved
// by one pixel, so that it looks pushed in.
void drawButton(QPainter& p, const QRect& r, int hit, bool pressed, bool enabled, bool zoomed)
{
    p.fillRect(r, sysColor(COLOR_3DFACE));
    QColor tl = sysColor(pressed ? COLOR_3DDKSHADOW : COLOR_3DHILIGHT);
    QColor br = sysColor(pressed ? COLOR_3DHILIGHT : COLOR_3DDKSHADOW);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
    QRect inner = r.adjusted(1, 1, -1, -1);
    QColor shade = sysColor(COLOR_3DSHADOW);
    if (!pressed) {
        p.fillRect(QRect(inner.left(), inner.bottom(), inner.width(), 1), shade);
        p.fillRect(QRect(inner.right(), inner.top(), 1, inner.height()), shade);
    }
    QRect glyph = pressed ? r.translated(1, 1) : r;
    // The highlight copy, one pixel down and right, must come first: the grey glyph drawn over it
    // then looks engraved.
    if (!enabled) drawCaptionGlyph(p, glyph.translated(1, 1), hit, zoomed, sysColor(COLOR_3DHILIGHT));
    drawCaptionGlyph(p, glyph, hit, zoomed, sysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

// Widgets may be touched only on the GUI thread, so a call from another thread posts itself there
// and returns before the repaint. The widget is looked up when the posted call runs, and a window
// without one is skipped.
void refreshFrame(HWND h)
{
    if (!onGuiThread()) {
        postToGuiLoop([h] { refreshFrame(h); });
        return;
    }
    if (QWidget* w = kvWidgetOfWindow(h)) w->update();
}

void setPressed(HWND h, int hit)
{
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        // An unchanged value returns early, so mouse moves over a held button do not each cause a
        // repaint.
        if (!w || w->ncPressed == hit) return;
        w->ncPressed = hit;
    }
    refreshFrame(h);
}

RECT windowRectInParent(HWND h)
{
    RECT r{};
    GetWindowRect(h, &r);
    // The rectangle is mapped as two points, its corners. The result is in the parent's client
    // coordinates, which SetWindowPos takes for a child.
    if (HWND p = GetParent(h)) MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

POINT cursorIn(HWND parent, const POINT* screen = nullptr)
{
    POINT pt{};
    if (screen)
        pt = *screen;
    else
        GetCursorPos(&pt);
    if (!parent) return pt;
    ScreenToClient(parent, &pt);
    // The pointer counts only inside the parent, so a caption never leaves it.
    RECT cr{};
    GetClientRect(parent, &cr);
    // In a client area 300 wide, x is kept within 0 to 299. The inner max keeps the upper bound
    // from falling below the lower one when the area is empty, which std::clamp does not allow.
    pt.x = std::clamp(pt.x, cr.left, std::max(cr.left, cr.right - 1));
    pt.y = std::clamp(pt.y, cr.top, std::max(cr.top, cr.bottom - 1));
    return pt;
}

SIZE minimumSize(HWND h)
{
    CaptionState s;
    stateOf(h, &s);
    // The 400 does not affect the result, as the code below uses distances from the right end of
    // the bar. With a border of 4 and all three buttons that distance is 50, so cx becomes 8 + 50
    // + 48 = 106.
    CaptionLayout l = layoutOf(s.style, s.ex, 400);
    int b = frameBorder(s.style, s.ex);
    // Room for the buttons and a little of the title.
    int buttons = l.min.isValid()     ? l.bar.right() - l.min.left()
                  : l.close.isValid() ? l.bar.right() - l.close.left()
                                      : 0;
    LONG cx = 2 * b + buttons + 48, cy = 2 * b + GetSystemMetrics(SM_CYCAPTION);
    MINMAXINFO mmi{};
    mmi.ptMinTrackSize = {cx, cy};
    // The window may raise or lower the proposed minimum. Holding the answer to at least 1 by 1
    // keeps sizing from turning the rectangle inside out.
    SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return {std::max<LONG>(1, mmi.ptMinTrackSize.x), std::max<LONG>(1, mmi.ptMinTrackSize.y)};
}

// Works from the starting rectangle and the whole offset, not from the last step, so an edge
// stopped at the minimum follows the pointer again as soon as it comes back. With left 100, right
// 300 and a minimum width of 120, dx = 100 gives left = min(200, 180) = 180.
RECT sizedRect(const RECT& start, int edge, int dx, int dy, SIZE minSize)
{
    RECT r = start;
    bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    if (left) r.left = std::min(start.left + dx, start.right - minSize.cx);
    if (right) r.right = std::max(start.right + dx, start.left + minSize.cx);
    if (top) r.top = std::min(start.top + dy, start.bottom - minSize.cy);
    if (bottom) r.bottom = std::max(start.bottom + dy, start.top + minSize.cy);
    return r;
}

void placeRect(HWND h, const RECT& r)
{
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// WM_MOVING and WM_SIZING take the rectangle in screen coordinates and may change it.
RECT askParent(HWND h, UINT msg, WPARAM edge, RECT r)
{
    HWND parent = GetParent(h);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&r), 2);
    // The message goes to h itself; the parent serves just for mapping the coordinates.
    SendMessageA(h, msg, edge, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

bool hasChildCaption(DWORD style, bool child)
{
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the comparison needs both; a plain
    // border is no caption.
    return child && (style & WS_CAPTION) == WS_CAPTION && !(style & WS_MAXIMIZE);
}

int frameBorder(DWORD style, DWORD exStyle)
{
    // The order matters: WS_CAPTION includes the dialog frame and border bits, so a captioned
    // window gets the dialog width unless it also has a thick frame.
    if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

void paintChildCaption(HWND h, QPainter& p, int width)
{
    CaptionState s;
    if (!stateOf(h, &s) || !hasChildCaption(s.style, true)) return;
    CaptionLayout l = layoutOf(s.style, s.ex, width);
    if (l.bar.isEmpty()) return;
    QLinearGradient fill(l.bar.topLeft(), l.bar.topRight());
    fill.setColorAt(0, sysColor(s.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    fill.setColorAt(1, sysColor(s.active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION));
    p.fillRect(l.bar, fill);
    int textLeft = l.bar.left() + 3;
    if (l.icon.isValid()) {
        if (s.icon) {
            QImage img = iconImage(s.icon);
            if (!img.isNull())
                p.drawImage(l.icon, img.scaled(l.icon.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        // The icon's place is kept free even when there is no picture for it, so titles start at
        // the same column.
        textLeft = l.icon.right() + 4;
    }
    // The title ends before the leftmost button. In the example at layoutOf it runs from column 25
    // up to 142, and a longer text is cut with an ellipsis.
    int textRight = (l.min.isValid() ? l.min.left() : l.close.isValid() ? l.close.left() : l.bar.right()) - 3;
    if (textRight > textLeft && !s.text.empty()) {
        QFont f = p.font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(sysColor(s.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        QRect tr(textLeft, l.bar.top(), textRight - textLeft, l.bar.height());
        QString t = p.fontMetrics().elidedText(QString::fromUtf8(s.text.c_str()), Qt::ElideRight, tr.width());
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t);
    }
    bool zoomed = (s.style & WS_MAXIMIZE) != 0;
    if (l.min.isValid()) drawButton(p, l.min, HTMINBUTTON, s.pressed == HTMINBUTTON, l.minEnabled, zoomed);
    if (l.max.isValid()) drawButton(p, l.max, HTMAXBUTTON, s.pressed == HTMAXBUTTON, l.maxEnabled, zoomed);
    if (l.close.isValid()) drawButton(p, l.close, HTCLOSE, s.pressed == HTCLOSE, true, zoomed);
}

// pt is relative to the window's top left corner. Sizing edges are tested before the bar, and a
// point on neither gives HTNOWHERE.
LRESULT childCaptionHitTest(HWND h, POINT pt)
{
    CaptionState s;
    if (!stateOf(h, &s) || !hasChildCaption(s.style, true)) return HTNOWHERE;
    QPoint q(pt.x, pt.y);
    if (s.style & WS_THICKFRAME) {
        int b = frameBorder(s.style, s.ex);
        bool left = q.x() < b, right = q.x() >= s.width - b, top = q.y() < b, bottom = q.y() >= s.height - b;
        if (left || right || top || bottom) {
            // Near a corner an edge sizes both ways.
            bool nearLeft = q.x() < kCornerReach, nearRight = q.x() >= s.width - kCornerReach;
            bool nearTop = q.y() < kCornerReach, nearBottom = q.y() >= s.height - kCornerReach;
            // A corner needs the point on one edge and within kCornerReach of the corner along it.
            // With a border of 4 in a large window, (10, 2) is the top left corner and (20, 2) the
            // top edge.
            if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
            if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
            if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
            if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
            if (left) return HTLEFT;
            if (right) return HTRIGHT;
            return top ? HTTOP : HTBOTTOM;
        }
    }
    CaptionLayout l = layoutOf(s.style, s.ex, s.width);
    if (!l.bar.contains(q)) return HTNOWHERE;
    if (l.close.contains(q)) return HTCLOSE;
    // A greyed button counts as caption, so a press on it starts a move.
    if (l.max.contains(q)) return l.maxEnabled ? HTMAXBUTTON : HTCAPTION;
    if (l.min.contains(q)) return l.minEnabled ? HTMINBUTTON : HTCAPTION;
    if (l.icon.isValid() && q.x() <= l.icon.right() + 1) return HTSYSMENU;
    return HTCAPTION;
}

LRESULT captionButtonDown(HWND h, WPARAM hit, LPARAM lp)
{
    // Comes first, so an MDI child is activated whichever part of its frame was pressed.
    if (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_MDICHILD)
        SendMessageA(GetParent(h), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
    switch (hit) {
    case HTCAPTION: SendMessageA(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp); return 0;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    // The HT and WMSZ codes run in the same order, so a subtraction converts one to the other:
    // HTTOP is 12 and gives 12 - 10 + 1 = 3, which is WMSZ_TOP.
    case HTBOTTOMRIGHT: SendMessageA(h, WM_SYSCOMMAND, SC_SIZE | (hit - HTLEFT + WMSZ_LEFT), lp); return 0;
    case HTSYSMENU: {
        RECT wr{};
        GetWindowRect(h, &wr);
        CaptionState s;
        stateOf(h, &s);
        int b = frameBorder(s.style, s.ex);
        HMENU sys = GetSystemMenu(h, FALSE);
        // With TPM_RETURNCMD the choice comes back as the result instead of being sent to the
        // window; 0 means nothing was chosen.
        UINT cmd = static_cast<UINT>(TrackPopupMenu(sys, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, wr.left + b,
                                                    wr.top + b + GetSystemMetrics(SM_CYCAPTION), 0, h, nullptr));
        if (cmd) SendMessageA(h, WM_SYSCOMMAND, cmd, 0);
        return 0;
    }
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE: break;
    default: return 0;
    }
    // A button acts when the button is released over it, as a push button does.
    const int button = static_cast<int>(hit);
    setPressed(h, button);
    SetCapture(h);
    bool over = true, done = false;
    MSG m;
    // Losing the capture ends the press as well, with done still false, so no command follows.
    while (!done && GetCapture() == h && GetMessageA(&m, nullptr, 0, 0)) {
        switch (m.message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP: {
            POINT pt{};
            GetCursorPos(&pt);
            RECT wr{};
            GetWindowRect(h, &wr);
            // Tested again at the pointer's present place: sliding off raises the button, sliding
            // back sinks it, and the position at the release decides.
            over = childCaptionHitTest(h, POINT{pt.x - wr.left, pt.y - wr.top}) == button;
            setPressed(h, over ? button : 0);
            done = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP;
            break;
        }
        case WM_KEYDOWN:
            if (m.wParam == VK_ESCAPE) {
                over = false;
                done = true;
            }
            break;
        default:
            TranslateMessage(&m);
            DispatchMessageA(&m);
            break;
        }
    }
    if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
    if (GetCapture() == h) ReleaseCapture();
    setPressed(h, 0);
    // A handler run by the loop may have destroyed h, so it is checked before the command goes
    // out.
    if (!over || !done || !IsWindow(h)) return 0;
    WPARAM cmd = button == HTCLOSE       ? SC_CLOSE
                 : button == HTMINBUTTON ? SC_MINIMIZE
                 : IsZoomed(h)           ? SC_RESTORE
                                         : SC_MAXIMIZE;
    SendMessageA(h, WM_SYSCOMMAND, cmd, 0);
    return 0;
}

LRESULT captionDoubleClick(HWND h, WPARAM hit)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    // Sent as a system command, so the window's own WM_SYSCOMMAND handling still has its say.
    if (hit == HTCAPTION && (style & WS_MAXIMIZEBOX))
        SendMessageA(h, WM_SYSCOMMAND, IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE, 0);
    else if (hit == HTSYSMENU)
        SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

// Returns when the drag is over. Messages the loop does not use are dispatched as usual, so other
// windows keep working meanwhile and h itself may be destroyed.
void runMoveSizeLoop(HWND h, WPARAM command, LPARAM at)
{
    HWND parent = GetParent(h);
    if (!parent || IsZoomed(h) || IsIconic(h)) return;
    // The low four bits of a system command carry detail: 0xF003 is SC_SIZE (0xF000) with edge 3,
    // WMSZ_TOP.
    const bool move = (command & 0xFFF0) == SC_MOVE;
    int edge = static_cast<int>(command & 0x000F);
    if (move)
        edge = 0;
    else if (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)
        edge = WMSZ_BOTTOMRIGHT; // from the system menu
    const RECT start = windowRectInParent(h);
    // From where the press was, not where the pointer has gone since.
    const POINT pressed{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // A value of 0 in at counts as no press point, and the pointer's present position is used.
    const POINT from = cursorIn(parent, at ? &pressed : nullptr);
    const SIZE minSize = move ? SIZE{0, 0} : minimumSize(h);
    RECT now = start;
    // Keys move or size in steps, starting from where the mouse left it.
    POINT keyOffset{0, 0};
    SendMessageA(h, WM_ENTERSIZEMOVE, 0, 0);
    // Brings mouse messages to h even when the pointer is outside it.
    SetCapture(h);
    auto apply = [&](int dx, int dy) {
        RECT r = move ? RECT{start.left + dx, start.top + dy, start.right + dx, start.bottom + dy}
                      : sizedRect(start, edge, dx, dy, minSize);
        r = askParent(h, move ? WM_MOVING : WM_SIZING, move ? 0 : static_cast<WPARAM>(edge), r);
        // Skips the move and repaint when nothing changed, as when the pointer goes on past the
        // minimum size. RECT is four LONGs without padding, so comparing bytes is enough.
        if (std::memcmp(&r, &now, sizeof r) == 0) return;
        now = r;
        placeRect(h, r);
        // Repaints the parent at once, so the area the window has just left does not stay stale
        // during the drag.
        UpdateWindow(parent);
    };
    bool cancel = false, done = false;
    MSG m{};
    while (!done && GetCapture() == h && GetMessageA(&m, nullptr, 0, 0)) {
        switch (m.message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE: {
            POINT pt = cursorIn(parent);
            keyOffset = {pt.x - from.x, pt.y - from.y};
            apply(keyOffset.x, keyOffset.y);
            break;
        }
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
        case WM_RBUTTONUP: done = true; break;
        case WM_KEYDOWN:
            switch (m.wParam) {
            case VK_ESCAPE: cancel = done = true; break;
            case VK_RETURN: done = true; break;
            case VK_LEFT:
                keyOffset.x -= 8;
                apply(keyOffset.x, keyOffset.y);
                break;
            case VK_RIGHT:
                // If the mouse has gone 30 to the right, this key makes it 38. The next mouse move
                // sets the offset from the pointer again.
                keyOffset.x += 8;
                apply(keyOffset.x, keyOffset.y);
                break;
            case VK_UP:
                keyOffset.y -= 8;
                apply(keyOffset.x, keyOffset.y);
                break;
            case VK_DOWN:
                keyOffset.y += 8;
                apply(keyOffset.x, keyOffset.y);
                break;
            default: break;
            }
            break;
        // Dropped, so keys used to steer the drag do not also reach a window as input.
        case WM_KEYUP:
        case WM_CHAR: break;
        default:
            TranslateMessage(&m);
            DispatchMessageA(&m);
            break;
        }
    }
    // GetMessageA has taken WM_QUIT off the queue; posting it again lets the outer loop see it and
    // end too.
    if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
    if (GetCapture() == h) ReleaseCapture();
    if (!IsWindow(h)) return;
    // Escape alone restores the starting rectangle; a lost capture leaves the window where it got
    // to. WM_EXITSIZEMOVE follows either way, to pair with WM_ENTERSIZEMOVE.
    if (cancel) placeRect(h, start);
    SendMessageA(h, WM_EXITSIZEMOVE, 0, 0);
}

void setCaptionActive(HWND h, bool active)
{
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        // The flag chooses the colours in paintChildCaption, so an unchanged one needs no repaint.
        if (!w || w->ncActive == active) return;
        w->ncActive = active;
    }
    refreshFrame(h);
}

void redrawCaption(HWND h)
{
    // A repaint is enough after a change of title or style, since paintChildCaption reads both
    // afresh.
    refreshFrame(h);
}

HCURSOR cursorOfHit(int hit)
{
    // Opposite corners share a diagonal and so a cursor; hits that do not size get the arrow.
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursorA(nullptr, IDC_SIZENESW);
    default: return LoadCursorA(nullptr, IDC_ARROW);
    }
}

} // namespace kvuser
