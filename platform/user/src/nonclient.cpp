// The non-client area: the menu bar above the client area, the window's own
// scroll bars beside it and the borders of child windows. The parts around
// the client area are Qt widgets (menu bar, scroll bars) on the window's
// widget, or drawn by it (borders); DefWindowProcA answers WM_NCCALCSIZE
// with the same insets. Also the
// scroll bar calls and the scrolling of a client area's pixels.
#include "caption.h"
#include "menus.h"
#include "menu_bar_keys.h"
#include "nonclient.h"
#include "paint.h"
#include "pump.h"
#include "qt_widget.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"
#include "win/gdi.h"

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <cstring>

namespace kvuser {

namespace {

// Works out how much of a window lies outside its client area, keeps Qt menu bars and scroll bars
// in that space, and carries scrolling both ways. Program calls store values in the window's
// ScrollBarState, after which recalcNonClient or syncBar leads to widgetSyncNonClient, which
// updates the widgets. User actions on a bar travel back through ScrollBridge as scroll messages,
// and the program answers by setting a position. Window state is read and written under st().mx,
// but messages go out with it released, so windows are looked up again afterwards. Widgets are
// touched on the GUI thread only.
std::atomic<int> g_menuBarHeight{0};

// No pointers to these widgets are kept: widgetSyncNonClient finds them among the frame's direct
// children by these names, so each must stay unique there.
const char* const kVBarName = "kvNcVScroll";
const char* const kHBarName = "kvNcHScroll";
const char* const kMenuBarName = "kvNcMenuBar";

// The four sides are equal, and a client edge wins when both edge styles are set: it adds 2
// pixels, a static edge 1.
RECT borderInsets(DWORD style, DWORD exStyle)
{
    int b = frameBorder(style, exStyle);
    if (exStyle & WS_EX_CLIENTEDGE)
        b += GetSystemMetrics(SM_CXEDGE);
    else if (exStyle & WS_EX_STATICEDGE)
        b += GetSystemMetrics(SM_CXBORDER);
    return {b, b, b, b};
}

// Call with st().mx held; the pointer is good only under that lock. A scroll bar control has a
// single bar and keeps it in slot 0. SB_BOTH gives null.
ScrollBarState* barOfLocked(Window& w, int bar)
{
    if (bar == SB_HORZ) return &w.bars[0];
    if (bar == SB_VERT) return &w.bars[1];
    if (bar == SB_CTL) return &w.bars[0];
    return nullptr;
}

// True when the page covers the whole range. For 0 to 9 a page of 10 is empty (10 > 9), while a
// page of 9 still leaves positions 0 and 1. The wide type keeps max - min from overflowing.
bool rangeEmpty(const ScrollBarState& s)
{
    return s.min >= s.max || static_cast<long long>(s.page) > static_cast<long long>(s.max) - s.min;
}

// The last position at which a full page still fits: 0 to 99 with page 10 gives 90, and page 0
// gives 99. It never falls below min.
int maxPos(const ScrollBarState& s)
{
    long long top = static_cast<long long>(s.max) - (s.page ? static_cast<long long>(s.page) - 1 : 0);
    return static_cast<int>(std::max<long long>(s.min, top));
}

// Qt's scroll bars as Win32 ones: an action becomes WM_HSCROLL / WM_VSCROLL
// and the bar shows the position the program sets, not the one Qt computes;
// only the thumb follows the mouse while it is dragged.
class ScrollBridge : public QObject {
public:
    // The bar is the parent of the bridge, so deleting the bar deletes both and nobody else has to
    // keep or free the bridge.
    ScrollBridge(QScrollBar* bar, HWND owner, int which) : QObject(bar), sb(bar), owner(owner), which(which)
    {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this](int a) { onAction(a); });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this] { onReleased(); });
        bar->installEventFilter(this);
    }
    QPointer<QScrollBar> sb;
    HWND owner;
    int which; // SB_HORZ, SB_VERT or SB_CTL

    void send(int code, int pos)
    {
        HWND target = owner;
        LPARAM lp = 0;
        UINT msg = which == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        // A control reports to its parent and names itself in lParam; a window's own bar reports
        // to the window with lParam 0. A control's direction comes from its style, since SB_CTL
        // does not tell.
        if (which == SB_CTL) {
            target = GetParent(owner);
            lp = reinterpret_cast<LPARAM>(owner);
            if (GetWindowLongA(owner, GWL_STYLE) & SBS_VERT) msg = WM_VSCROLL;
        }
        if (!target) return;
        // The position is cut to 16 bits here: 70000 arrives as 4464. A program with a larger
        // range has to read the full value with SIF_TRACKPOS.
        SendMessageA(target, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), lp);
    }

    void onAction(int action)
    {
        // The vertical codes serve both directions, because Win32 gives SB_LINEDOWN and
        // SB_LINERIGHT, and the other pairs, the same values.
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        // Qt emits actionTriggered after moving sliderPosition but before changing value, so this
        // is the place the user is dragging to.
        int track = sb ? sb->sliderPosition() : 0;
        if (code == SB_THUMBTRACK) {
            // Recorded before the message goes out, so that a handler calling GetScrollInfo
            // already finds the new track position.
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(owner)) {
                if (auto* s = barOfLocked(*w, which)) {
                    s->tracking = true;
                    s->trackPos = track;
                }
            }
        }
        // The handler may destroy the window and with it the bar and this object, so no member may
        // be touched until self has been checked.
        QPointer<ScrollBridge> self(this);
        send(code, code == SB_THUMBTRACK ? track : 0);
        if (!self || !sb) return;
        // Qt copies sliderPosition into value once this slot returns. Putting the program's
        // position back now keeps Qt's own step from taking effect; a dragged thumb is left under
        // the mouse.
        if (code != SB_THUMBTRACK) restore();
        // A click on an arrow or the trough gets its SB_ENDSCROLL when the button is released; a
        // drag gets it from onReleased instead.
        actionPending = code != SB_THUMBTRACK;
    }

    // The order is SB_THUMBPOSITION, end of tracking, SB_ENDSCROLL, restore. Tracking lasts
    // through the first message so that its handler can still read the full track position.
    void onReleased()
    {
        int track = sb ? sb->sliderPosition() : 0;
        {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(owner)) {
                if (auto* s = barOfLocked(*w, which)) {
                    s->trackPos = track;
                }
            }
        }
        QPointer<ScrollBridge> self(this);
        send(SB_THUMBPOSITION, track);
        if (!self) return;
        {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(owner))
                if (auto* s = barOfLocked(*w, which)) s->tracking = false;
        }
        send(SB_ENDSCROLL, 0);
        if (self && sb) restore();
    }

    // The slider back at the program's position.
    void restore()
    {
        int pos = 0;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(owner);
            if (!w) return;
            auto* s = barOfLocked(*w, which);
            if (!s) return;
            pos = s->pos;
        }
        // Moving the slider can trigger a SliderMove action, which would come back through
        // onAction as a thumb drag nobody made.
        QSignalBlocker block(sb);
        sb->setSliderPosition(pos);
        sb->setValue(pos);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Always lets the event through, since the bar must still handle the release itself.
        if (e->type() == QEvent::MouseButtonRelease && actionPending) {
            actionPending = false;
            QPointer<ScrollBridge> self(this);
            send(SB_ENDSCROLL, 0);
            if (self && sb) restore();
        }
        return false;
    }

private:
    bool actionPending = false;
};

void applyBarToWidget(QScrollBar* sb, const ScrollBarState& s, bool enabled)
{
    QSignalBlocker block(sb);
    int top = maxPos(s);
    // Win32's max counts the last page, while Qt's maximum is the last position. A range of 0 to
    // 99 with page 10 therefore becomes 0 to 90 with a page step of 10.
    sb->setRange(s.min, std::max(s.min, top));
    sb->setPageStep(static_cast<int>(std::max<UINT>(1, s.page)));
    sb->setSingleStep(1);
    // While the thumb is dragged the position set by the program is not shown, or the thumb would
    // jump away from the mouse.
    if (!s.tracking) {
        sb->setSliderPosition(s.pos);
        sb->setValue(s.pos);
    }
    sb->setEnabled(enabled && !rangeEmpty(s) && s.disabledArrows != ESB_DISABLE_BOTH);
}

} // namespace

// Stores the fields named in the mask and returns the resulting position. An unknown window or bar
// also gives 0, and then *empty is left as it was.
int storeScrollInfo(HWND h, int bar, const SCROLLINFO* si, bool* empty)
{
    std::lock_guard lk(st().mx);
    auto w = findValidLocked(h);
    if (!w) return 0;
    ScrollBarState* s = barOfLocked(*w, bar);
    if (!s) return 0;
    if (si->fMask & SIF_RANGE) {
        s->min = si->nMin;
        s->max = si->nMax;
    }
    if (si->fMask & SIF_PAGE) s->page = si->nPage;
    // The page is limited to the number of units in the range: 0 to 99 with page 200 becomes page
    // 100, which makes the range empty. A reversed range gives span 0 and so page 0.
    long long span = std::max<long long>(0, static_cast<long long>(s->max) - s->min + 1);
    if (s->page > span) s->page = static_cast<UINT>(span);
    if (si->fMask & SIF_POS) s->pos = si->nPos;
    // Runs for every call, so a smaller range or a larger page also pulls in an old position: 95
    // in 0 to 99 becomes 90 once the page is 10.
    s->pos = std::clamp(s->pos, s->min, maxPos(*s));
    if (empty) *empty = rangeEmpty(*s);
    return s->pos;
}

BOOL loadScrollInfo(HWND h, int bar, SCROLLINFO* si)
{
    std::lock_guard lk(st().mx);
    auto w = findValidLocked(h);
    if (!w) return FALSE;
    ScrollBarState* s = barOfLocked(*w, bar);
    if (!s) return FALSE;
    if (si->fMask & SIF_RANGE) {
        si->nMin = s->min;
        si->nMax = s->max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = s->page;
    if (si->fMask & SIF_POS) si->nPos = s->pos;
    // nTrackPos is the last field, and callers may pass the shorter structure without it; writing
    // it there would run past their memory.
    if ((si->fMask & SIF_TRACKPOS) && si->cbSize == sizeof(SCROLLINFO))
        si->nTrackPos = s->tracking ? s->trackPos : s->pos;
    return TRUE;
}

// Measured once on the GUI thread and then kept; 0 means not measured yet. Until then other
// threads get 19, which is not stored, so a later GUI call can still measure.
int menuBarHeight()
{
    int h = g_menuBarHeight.load();
    if (h) return h;
    if (!onGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return 19;
    QMenuBar probe;
    probe.addMenu(QStringLiteral("&File"));
    h = std::max(19, probe.sizeHint().height());
    g_menuBarHeight = h;
    return h;
}

RECT defaultNcInsets(HWND h)
{
    RECT in{};
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    if (!w || w->desktop) return in;
    if (w->parent) {
        // A maximised child frame shows its client area alone.
        bool zoomedFrame = (w->style & WS_MAXIMIZE) && (w->style & WS_CAPTION) == WS_CAPTION;
        in = borderInsets(zoomedFrame ? 0 : w->style, w->exStyle);
        if (hasChildCaption(w->style, true)) in.top += GetSystemMetrics(SM_CYCAPTION);
    }
    // Only a top-level window's id is a menu handle; a child's id is a plain number, hence the
    // test for a parent first.
    bool menu = !w->parent && !w->messageOnly && w->id && menuValid(reinterpret_cast<HMENU>(w->id));
    if (menu) in.top += menuBarHeight();
    if (w->style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
    if (w->style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return in;
}

bool recalcNonClient(HWND h)
{
    RECT wr;
    bool control, ask;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || w->desktop) return false;
        wr = w->rect;
        control = w->control != nullptr;
        ask = w->tid == currentTid();
    }
    // Every window of this thread is asked (WM_NCCALCSIZE, whose default
    // gives the layer's own parts, none for a control, whose widget draws its
    // frame), so a window or a subclassed control may keep edges of its own;
    // a window of another thread gets the default, as its thread may be
    // waiting on this one.
    RECT in{};
    if (ask) {
        NCCALCSIZE_PARAMS params{};
        // WM_NCCALCSIZE takes the window rectangle in rgrc[0] and leaves the client rectangle
        // there. The differences are the insets: a window from 100 to 500 answered with 102 to 482
        // has 2 on the left and 18 on the right.
        params.rgrc[0] = wr;
        params.rgrc[1] = wr;
        params.rgrc[2] = wr;
        SendMessageA(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        const RECT& c = params.rgrc[0];
        in = {c.left - wr.left, c.top - wr.top, wr.right - c.right, wr.bottom - c.bottom};
        in = {std::max<LONG>(0, in.left), std::max<LONG>(0, in.top), std::max<LONG>(0, in.right),
              std::max<LONG>(0, in.bottom)};
    } else if (!control) {
        in = defaultNcInsets(h);
    }
    LONG width = wr.right - wr.left, height = wr.bottom - wr.top;
    // The window procedure may answer anything, so the insets are cut to fit. At width 20, left 15
    // and right 16 become 15 and 5, and the client width ends at 0, not below.
    in.left = std::clamp<LONG>(in.left, 0, width);
    in.top = std::clamp<LONG>(in.top, 0, height);
    in.right = std::clamp<LONG>(in.right, 0, width - in.left);
    in.bottom = std::clamp<LONG>(in.bottom, 0, height - in.top);
    bool changed;
    {
        std::lock_guard lk(st().mx);
        // Looked up again because the message may have destroyed the window.
        auto w = findLocked(h);
        if (!w) return false;
        changed = std::memcmp(&w->nc, &in, sizeof in) != 0;
        // The old client size must be taken before nc is replaced; the surface is resized only if
        // that size really changes.
        LONG ow = clientWidth(*w), oh = clientHeight(*w);
        w->nc = in;
        if (changed) invalidateNonClientLocked(*w);
        if (changed && (ow != clientWidth(*w) || oh != clientHeight(*w))) resizeSurfaceLocked(*w);
    }
    // True is returned only after the widgets were synced, and setBarStyle relies on this to
    // decide whether it must sync them itself.
    if (changed) {
        widgetSyncNonClient(h);
        widgetSync(h);
    }
    return changed;
}

// Brings the menu bar and scroll bars into line with the window's state, creating, moving or
// deleting them. It works on copies taken under the lock, as the Qt calls below run without it.
void widgetSyncNonClient(HWND h)
{
    if (!onGuiThread()) return;
    QWidget* frame = nullptr;
    RECT wr, nc;
    bool menu = false, isControl = false;
    DWORD style = 0;
    ScrollBarState bars[2];
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || !w->widget) return;
        frame = widgetOfLocked(*w);
        wr = w->rect;
        nc = w->nc;
        style = w->style;
        isControl = w->control != nullptr;
        menu = !w->parent && w->id && menuValid(reinterpret_cast<HMENU>(w->id));
        bars[0] = w->bars[0];
        bars[1] = w->bars[1];
    }
    if (isControl) return; // a control's Qt widget has its own frame and bars
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    int cw = std::max(0, width - static_cast<int>(nc.left + nc.right));
    int ch = std::max(0, height - static_cast<int>(nc.top + nc.bottom));
    auto* mb = frame->findChild<QMenuBar*>(kMenuBarName, Qt::FindDirectChildrenOnly);
    if (menu) {
        if (!mb) {
            mb = newMenuBarWidget(frame);
            mb->setObjectName(kMenuBarName);
            mb->setNativeMenuBar(false);
        }
        // What remains of the top inset above the menu bar is border: 19 with a 19 pixel menu bar
        // puts the bar at 0.
        int bt = wr.bottom - wr.top > 0 ? static_cast<int>(nc.top) - menuBarHeight() : 0;
        mb->setGeometry(static_cast<int>(nc.left), std::max(0, bt), cw, menuBarHeight());
        syncMenuBarWidget(h, mb);
        mb->show();
        mb->raise();
    } else if (mb) {
        delete mb;
    }
    // The bars run along the client area only. With both shown, the corner between them belongs to
    // neither and is filled by paintNonClient.
    struct Part {
        const char* name;
        int which;
        bool shown;
        QRect geo;
        Qt::Orientation o;
    } parts[] = {
        {kHBarName, SB_HORZ, (style & WS_HSCROLL) != 0,
         QRect(static_cast<int>(nc.left), static_cast<int>(nc.top) + ch, cw, GetSystemMetrics(SM_CYHSCROLL)),
         Qt::Horizontal},
        {kVBarName, SB_VERT, (style & WS_VSCROLL) != 0,
         QRect(static_cast<int>(nc.left) + cw, static_cast<int>(nc.top), GetSystemMetrics(SM_CXVSCROLL), ch),
         Qt::Vertical},
    };
    for (auto& p : parts) {
        auto* sb = frame->findChild<QScrollBar*>(p.name, Qt::FindDirectChildrenOnly);
        if (!p.shown) {
            delete sb;
            continue;
        }
        if (!sb) {
            sb = new QScrollBar(p.o, frame);
            sb->setObjectName(p.name);
            // A click on the bar must not take the keyboard focus from the window it scrolls.
            sb->setFocusPolicy(Qt::NoFocus);
            new ScrollBridge(sb, h, p.which);
        }
        sb->setGeometry(p.geo);
        // The state is applied to existing bars as well as new ones, which is how a new range or
        // position reaches the screen.
        applyBarToWidget(sb, bars[p.which == SB_HORZ ? 0 : 1], true);
        sb->show();
        sb->raise();
    }
    frame->update();
}

void paintNonClient(HWND h, QPainter& p, const QRect& area)
{
    RECT wr, nc;
    DWORD style, ex;
    bool child;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || w->control) return;
        wr = w->rect;
        nc = w->nc;
        style = w->style;
        ex = w->exStyle;
        child = w->parent != nullptr;
    }
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    QRegion ncRegion(0, 0, width, height);
    // The client area is cut out, so the fill below cannot paint over the program's own drawing.
    ncRegion -= QRegion(static_cast<int>(nc.left), static_cast<int>(nc.top),
                        width - static_cast<int>(nc.left + nc.right), height - static_cast<int>(nc.top + nc.bottom));
    ncRegion &= QRegion(area);
    if (ncRegion.isEmpty()) return;
    auto color = [](int index) {
        COLORREF c = GetSysColor(index);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    for (const QRect& r : ncRegion) p.fillRect(r, color(COLOR_3DFACE));
    // A top-level window has no borders in its insets, so the face colour is all it needs.
    if (!child) return;
    // Borders from the outside in: the frame, then the client edge.
    QRect r(0, 0, width, height);
    // Draws a one-pixel frame in two colours and shrinks r by one, so each call continues just
    // inside the last.
    auto frameRect = [&](const QColor& tl, const QColor& br) {
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
        r.adjust(1, 1, -1, -1);
    };
    bool zoomedFrame = (style & WS_MAXIMIZE) && (style & WS_CAPTION) == WS_CAPTION;
    // The edge styles are masked out to get the width of the frame alone; the edges are drawn
    // after it.
    RECT b = borderInsets(zoomedFrame ? 0 : style, ex & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    if (b.left == 1) {
        frameRect(color(COLOR_WINDOWFRAME), color(COLOR_WINDOWFRAME));
    } else if (b.left > 1) {
        frameRect(color(COLOR_3DLIGHT), color(COLOR_3DDKSHADOW));
        frameRect(color(COLOR_3DHILIGHT), color(COLOR_3DSHADOW));
        // Two of the frame's pixels are drawn by now and the rest keep the face colour: a width of
        // 4 moves r in by 2 more on each side.
        r.adjust(b.left - 2, b.left - 2, 2 - b.left, 2 - b.left);
    }
    if (hasChildCaption(style, true)) r.adjust(0, GetSystemMetrics(SM_CYCAPTION), 0, 0);
    if (ex & WS_EX_CLIENTEDGE) {
        frameRect(color(COLOR_3DSHADOW), color(COLOR_3DHILIGHT));
        frameRect(color(COLOR_3DDKSHADOW), color(COLOR_3DLIGHT));
    } else if (ex & WS_EX_STATICEDGE) {
        frameRect(color(COLOR_3DSHADOW), color(COLOR_3DHILIGHT));
    }
    paintChildCaption(h, p, width);
}

} // namespace kvuser

using namespace kvuser;

namespace {

// Sends the new state of a window's own bar to its widget.
void syncBar(HWND h)
{
    // The window may be gone by the time the posted call runs; widgetSyncNonClient looks the
    // handle up and then does nothing.
    if (!onGuiThread()) {
        postToGuiLoop([h] { syncBar(h); });
        return;
    }
    widgetSyncNonClient(h);
}

// Shows or hides the window's own bars by style; true when that changed.
bool setBarStyle(HWND h, int bar, bool show)
{
    // Any value other than SB_HORZ and SB_VERT means both bars, which is how SB_BOTH from
    // ShowScrollBar works.
    DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    bool changed = false;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return false;
        DWORD ns = show ? (w->style | bits) : (w->style & ~bits);
        changed = ns != w->style;
        w->style = ns;
    }
    // The style must be stored first, as the default insets are computed from it. If the insets
    // stay the same, the bars still have to be created or removed, so they are synced here.
    if (changed && !recalcNonClient(h)) syncBar(h);
    return changed;
}

bool isScrollBarControl(HWND h)
{
    char name[16] = {};
    GetClassNameA(h, name, sizeof name);
    return std::strcmp(name, "ScrollBar") == 0 || std::strcmp(name, "SCROLLBAR") == 0;
}

} // namespace

KV_EXTERN_C
{
    BOOL WINAPI AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD ex)
    {
        if (!rc) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Only a child's borders and caption are added, as in defaultNcInsets. Scroll bars are not
        // counted, so a caller must allow for them itself.
        if (style & WS_CHILD) {
            RECT b = borderInsets(style, ex);
            rc->left -= b.left;
            rc->top -= b.top;
            rc->right += b.right;
            rc->bottom += b.bottom;
            if (hasChildCaption(style, true)) rc->top -= GetSystemMetrics(SM_CYCAPTION);
        }
        if (menu) rc->top -= menuBarHeight();
        return TRUE;
    }

    BOOL WINAPI AdjustWindowRect(LPRECT rc, DWORD style, BOOL menu)
    {
        return AdjustWindowRectEx(rc, style, menu, 0);
    }

    int WINAPI SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw)
    {
        // Two sizes are valid: the full structure and the one without the final nTrackPos.
        if (!si || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (bar == SB_CTL)
            return static_cast<int>(SendMessageA(h, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(si)));
        if (bar != SB_HORZ && bar != SB_VERT) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        bool empty = false;
        int pos = storeScrollInfo(h, bar, si, &empty);
        if (!IsWindow(h)) return 0;
        if (si->fMask & (SIF_RANGE | SIF_PAGE)) {
            // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays visible but disabled;
            // without it the bar is hidden and its space goes to the client area.
            bool keep = (si->fMask & SIF_DISABLENOSCROLL) != 0;
            // An unchanged style does not mean an unchanged bar: the new range or page still has
            // to reach the widget.
            if (!setBarStyle(h, bar, !empty || keep)) syncBar(h);
        } else {
            syncBar(h);
        }
        return pos;
    }

    BOOL WINAPI GetScrollInfo(HWND h, int bar, LPSCROLLINFO si)
    {
        if (!si || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (bar == SB_CTL) return SendMessageA(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)) != 0;
        if (bar != SB_HORZ && bar != SB_VERT) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return loadScrollInfo(h, bar, si);
    }

    int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL redraw)
    {
        // Read before the new position is stored, because the caller is promised the old one.
        int old = GetScrollPos(h, bar);
        SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
        SetScrollInfo(h, bar, &si, redraw);
        return old;
    }

    int WINAPI GetScrollPos(HWND h, int bar)
    {
        SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
        return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
    }

    BOOL WINAPI SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw)
    {
        // The span must fit a positive int: -1 to 2147483647 is one too wide and is refused. The
        // subtraction is done in a wider type so that it cannot overflow first.
        if (static_cast<long long>(hi) - lo > 0x7FFFFFFF) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        SCROLLINFO si{sizeof si, SIF_RANGE, lo, hi, 0, 0, 0};
        SetScrollInfo(h, bar, &si, redraw);
        return IsWindow(h);
    }

    BOOL WINAPI GetScrollRange(HWND h, int bar, LPINT lo, LPINT hi)
    {
        SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
        if (!GetScrollInfo(h, bar, &si)) return FALSE;
        if (lo) *lo = si.nMin;
        if (hi) *hi = si.nMax;
        return TRUE;
    }

    BOOL WINAPI ShowScrollBar(HWND h, int bar, BOOL show)
    {
        if (!getWindow(h)) return FALSE;
        // ShowWindow tells whether the window was visible before, not whether it worked, so its
        // result is dropped.
        if (bar == SB_CTL || isScrollBarControl(h)) return ShowWindow(h, show ? SW_SHOW : SW_HIDE), TRUE;
        if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        setBarStyle(h, bar, show != FALSE);
        return TRUE;
    }

    BOOL WINAPI EnableScrollBar(HWND h, UINT bars, UINT arrows)
    {
        if (bars == SB_CTL) return SendMessageA(h, SBM_ENABLE_ARROWS, arrows, 0) != 0;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return FALSE;
            for (int b : {SB_HORZ, SB_VERT})
                if (bars == static_cast<UINT>(b) || bars == SB_BOTH) barOfLocked(*w, b)->disabledArrows = arrows;
        }
        syncBar(h);
        return TRUE;
    }

    int WINAPI ScrollWindowEx(HWND h, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                              LPRECT prcUpdate, UINT flags)
    {
        QRegion uncovered;
        // Children are only collected under the lock and moved later, as SetWindowPos works on
        // windows and can send messages.
        std::vector<HWND> moveKids;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return ERROR;
            QRect all = clientQRect(*w);
            // QRect takes its corners as the last pixel inside, a RECT ends one past it, hence the
            // - 1 here and the + 1 on the way back.
            QRect scroll = prcScroll ? QRect(QPoint(prcScroll->left, prcScroll->top),
                                             QPoint(prcScroll->right - 1, prcScroll->bottom - 1)) &
                                           all
                                     : all;
            QRect clip =
                prcClip
                    ? QRect(QPoint(prcClip->left, prcClip->top), QPoint(prcClip->right - 1, prcClip->bottom - 1)) & all
                    : all;
            QRect area = scroll & clip;
            // The part of the area that receives old pixels. For 100 rows and dy -10 it is rows 0
            // to 89, copied from 10 to 99, and rows 90 to 99 are uncovered.
            QRect moved = area.translated(dx, dy) & area;
            if (w->surface && !area.isEmpty()) {
                // Copy the source of the moved part first: source and target overlap.
                QImage src = w->surface->copy(moved.translated(-dx, -dy));
                QPainter p(w->surface.get());
                // Pixels are replaced, alpha included, and not blended with what was there.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(moved.topLeft(), src);
            }
            uncovered = QRegion(area) - QRegion(moved);
            // The part of the update region inside the scrolled area moves with it.
            QRegion inside = w->update & QRegion(area);
            if (!inside.isEmpty()) {
                // Areas still waiting to be painted must follow their pixels, or the wrong place
                // would be repainted; what moves out of the area is dropped.
                w->update -= inside;
                w->update |= inside.translated(dx, dy) & QRegion(area);
            }
            if (flags & SW_INVALIDATE) invalidateLocked(*w, uncovered, (flags & SW_ERASE) != 0);
            if (flags & SW_SCROLLCHILDREN) {
                for (HWND c : w->children) {
                    auto cw = findLocked(c);
                    if (!cw) continue;
                    QRect cr(QPoint(cw->rect.left, cw->rect.top), QPoint(cw->rect.right - 1, cw->rect.bottom - 1));
                    // Without a scroll rectangle every child moves; with one, only those that
                    // touch it do.
                    if (!prcScroll || cr.intersects(scroll)) moveKids.push_back(c);
                }
            }
        }
        for (HWND c : moveKids) {
            RECT r{};
            GetWindowRect(c, &r);
            // SetWindowPos wants a child's place in client coordinates, while GetWindowRect gives
            // screen ones.
            POINT tl{r.left, r.top};
            ScreenToClient(h, &tl);
            SetWindowPos(c, nullptr, tl.x + dx, tl.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (hrgnUpdate) {
            HRGN tmp = CreateRectRgn(0, 0, 0, 0);
            // The caller's region must already exist; it is emptied and then filled by uniting the
            // uncovered rectangles one by one.
            SetRectRgn(hrgnUpdate, 0, 0, 0, 0);
            for (const QRect& r : uncovered) {
                SetRectRgn(tmp, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
                CombineRgn(hrgnUpdate, hrgnUpdate, tmp, RGN_OR);
            }
            DeleteObject(tmp);
        }
        QRect b = uncovered.boundingRect();
        if (prcUpdate)
            *prcUpdate = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
        widgetRepaint(h, QRect());
        // The result is the GDI kind of the uncovered region, as ERROR is kept for an invalid
        // window.
        if (uncovered.isEmpty()) return NULLREGION;
        return uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
    }

    BOOL WINAPI ScrollWindow(HWND h, int dx, int dy, const RECT* rc, const RECT* clip)
    {
        // Child windows go along only when the whole client area is scrolled.
        UINT flags = SW_INVALIDATE | SW_ERASE | (rc ? 0u : SW_SCROLLCHILDREN);
        return ScrollWindowEx(h, dx, dy, rc, clip, nullptr, nullptr, flags) != ERROR;
    }
}

namespace kvuser {

// A QScrollBar that reports as a scroll bar control would (scrollbar.cpp).
void bindControlScrollBar(QScrollBar* bar, HWND control)
{
    // The bar owns the new bridge and deletes it with itself, so the pointer is not kept. Call it
    // once per bar, or each action is reported twice.
    new ScrollBridge(bar, control, SB_CTL);
}

// Must run on the GUI thread, since it changes the widget. The state is copied under the lock and
// applied after its release, and a disabled control keeps its bar disabled whatever the range.
void applyControlScrollBar(QScrollBar* bar, HWND control)
{
    ScrollBarState s;
    bool enabled;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(control);
        if (!w) return;
        s = w->bars[0];
        enabled = !(w->style & WS_DISABLED);
    }
    applyBarToWidget(bar, s, enabled);
}

} // namespace kvuser
