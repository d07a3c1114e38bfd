// The widget that shows a window: it paints the window's backing image,
// hands Qt input to the input adapter (qt_input.cpp) and follows the
// window's geometry, visibility, title, z-order, focus and activation.
#include "controls/control_frame.h"
#include "input_state.h"
#include "nonclient.h"
#include "pump.h"
#include "qt_input.h"
#include "qt_widget.h"
#include "top_level_placement.h"
#include "user_state.h"
#include "window_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace kvuser {

namespace {

// Set while the layer itself moves Qt's focus or activation, so that the
// widget's Qt events do not echo back as SetFocus / SetActiveWindow.
bool g_syncFocus = false;
bool g_syncActive = false;

} // namespace

class KvWidget : public QWidget {
public:
    KvWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        // An input method's (and the compose table's) text reaches the window.
        setAttribute(Qt::WA_InputMethodEnabled);
        if (!parent) setWindowFlags(Qt::Window);
    }
    HWND hwnd;
    int inEvent = 0;
    bool syncing = false;
    bool transparent = false; // paints nothing: what lies below shows
    bool quietShow = false;   // shown without activation, its first activation report not yet seen
    bool echoing = false;     // the window's rectangle is being set from the widget's

protected:
    bool event(QEvent* e) override
    {
        if (!hwnd) return QWidget::event(e);
        struct Depth {
            int& d;
            explicit Depth(int& x) : d(x) { ++d; }
            ~Depth() { --d; }
        } depth(inEvent);
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            // Keys are the window procedures' and the accelerator tables' to
            // read: none is taken first as a shortcut of the toolkit's own
            // (a menu bar's mnemonics, a button's).
            e->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // What a control's widget passes on while it is handed an event back stops here.
            if (controlReplaying()) return true;
            // Tab and Backtab too: focus moves the way the window procedures decide.
            keyInput(hwnd, static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyRelease);
            return true;
        case QEvent::InputMethod: imeInput(hwnd, static_cast<QInputMethodEvent*>(e)); return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            if (controlReplaying()) return true;
            break;
        case QEvent::WindowActivate:
            // A window shown without activation that the toolkit activates anyway
            // (some platforms activate whatever they show) hands the activation
            // back to the window the layer holds active.
            if (quietShow) {
                quietShow = false;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        HWND active = GetActiveWindow();
                        if (active && active != hwnd && QApplication::activeWindow() == this) widgetActivate(active);
                    },
                    Qt::QueuedConnection);
                break;
            }
            // The toolkit gives the focus to its own idea of the window's focus
            // child next; a control the layer focused while the window was
            // hidden (a dialog's choice at its start) is made that child first.
            if (!parentWidget()) {
                HWND focus = GetFocus();
                if (focus && focus != hwnd && IsChild(hwnd, focus)) {
                    QWidget* fw = nullptr;
                    {
                        std::lock_guard lk(st().mx);
                        if (auto w = findLocked(focus)) fw = w->widget;
                    }
                    if (fw && fw->isVisible() && focusWidget() != fw) {
                        g_syncFocus = true;
                        fw->setFocus(Qt::ActiveWindowFocusReason);
                        g_syncFocus = false;
                    }
                }
            }
            // Qt reports activations late, the layer's own requests among them. Acting on
            // each report at once would hand a stale one back to SetActiveWindow and make
            // two windows take the activation from each other without end; so look again
            // once the reports queued now are through, and follow Qt only if it still holds
            // an activation that the layer does not.
            if (!parentWidget() && !g_syncActive && !activeCheckQueued) {
                activeCheckQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        activeCheckQueued = false;
                        followQtActivation();
                    },
                    Qt::QueuedConnection);
            }
            break;
        default: break;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (transparent) {
            paintOwnNonClient(e->rect());
            return;
        }
        QPainter p(this);
        QRect client;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(hwnd);
            if (w) client = clientQRect(*w).translated(w->nc.left, w->nc.top);
            QRect want = e->rect() & client;
            if (w && w->surface) {
                QRect img = w->surface->rect().translated(client.topLeft());
                p.drawImage(want.topLeft(), *w->surface, (want & img).translated(-client.topLeft()));
                QRegion rest(want);
                rest -= QRegion(img);
                for (const QRect& r : rest) p.fillRect(r, Qt::white);
            } else {
                p.fillRect(want, Qt::white);
            }
        }
        if (client.contains(e->rect())) return;
        std::shared_ptr<QImage> own;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(hwnd);
            if (w && w->ncSurface && w->ncSurface->size() == size()) own = w->ncSurface;
        }
        if (!own) {
            paintNonClient(hwnd, p, e->rect());
            return;
        }
        // What the window drew through its window DC, around the client area.
        QRegion around(e->rect());
        around -= QRegion(client);
        p.setClipRegion(around);
        p.drawImage(0, 0, *own);
    }
    void mousePressEvent(QMouseEvent* e) override { mouseInput(hwnd, e, 1); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouseInput(hwnd, e, 2); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouseInput(hwnd, e, 3); }
    void mouseMoveEvent(QMouseEvent* e) override { mouseInput(hwnd, e, 0); }
    void wheelEvent(QWheelEvent* e) override { wheelInput(hwnd, e); }
    // Qt moves the focus with each activation it reports; the layer's activation
    // moves its own focus (WM_ACTIVATE), so those moves are echoes, not requests.
    void focusInEvent(QFocusEvent* e) override
    {
        if (g_syncFocus || e->reason() == Qt::ActiveWindowFocusReason) return;
        if (GetFocus() != hwnd) SetFocus(hwnd);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        if (g_syncFocus || e->reason() == Qt::ActiveWindowFocusReason) return;
        QWidget* next = QApplication::focusWidget();
        if (next && kvWindowOfWidget(next)) return; // its focus-in moves the focus
        if (GetFocus() == hwnd) SetFocus(nullptr);
    }
    void resizeEvent(QResizeEvent*) override
    {
        fromQtGeometry();
        if (!syncing) widgetSyncNonClient(hwnd);
    }
    void moveEvent(QMoveEvent*) override { fromQtGeometry(); }
    // A move made before the widget showed arrives while it is not yet
    // visible: the window's rectangle takes the place once it shows.
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        if (!parentWidget() && testAttribute(Qt::WA_Moved))
            QMetaObject::invokeMethod(
                this, [this] { fromQtGeometry(); }, Qt::QueuedConnection);
    }
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

private:
    bool activeCheckQueued = false;

    // A control whose widget paints nothing of the frame (what lies below
    // shows) may still keep a non-client area of its own (a subclass's
    // WM_NCCALCSIZE): what it drew there through its window DC shows.
    void paintOwnNonClient(const QRect& area)
    {
        std::shared_ptr<QImage> own;
        QRect client;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(hwnd);
            if (!w || (!w->nc.left && !w->nc.top && !w->nc.right && !w->nc.bottom)) return;
            client = clientQRect(*w).translated(w->nc.left, w->nc.top);
            if (w->ncSurface && w->ncSurface->size() == size()) own = w->ncSurface;
        }
        if (!own || client.contains(area)) return;
        QPainter p(this);
        QRegion around(area);
        around -= QRegion(client);
        p.setClipRegion(around);
        p.drawImage(0, 0, *own);
    }

    void followQtActivation()
    {
        if (!hwnd || QApplication::activeWindow() != this || activationChanging()) return;
        const HWND active = GetActiveWindow();
        if (active == hwnd) return;
        // A disabled window (the owner of a modal dialog, which the window
        // manager focuses as the dialog before closes) takes no activation:
        // it goes back to the window the layer holds active.
        if (!IsWindowEnabled(hwnd)) {
            if (active) widgetActivate(active);
            return;
        }
        SetActiveWindow(hwnd);
    }
    void fromQtGeometry()
    {
        if (syncing || parentWidget() || !isVisible()) return;
        RECT r{};
        if (!GetWindowRect(hwnd, &r)) return;
        const QRect g = geometry();
        if (g.x() == r.left && g.y() == r.top && g.width() == r.right - r.left && g.height() == r.bottom - r.top)
            return;
        // An echo of where Qt has the widget: it goes back to Qt unchanged.
        echoing = true;
        SetWindowPos(hwnd, nullptr, g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE);
        echoing = false;
    }
};

QWidget* widgetOfLocked(const Window& w)
{
    return w.widget;
}

// The widget of h, made first when it has none yet (null when it cannot be).
static QWidget* madeWidgetOf(HWND h)
{
    widgetCreate(h);
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    return w ? w->widget : nullptr;
}

void widgetCreate(HWND h)
{
    if (!onGuiThread()) return;
    HWND parent = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || w->widget || w->messageOnly || w->desktop || w->tid != currentTid()) return;
        parent = w->parent;
    }
    QWidget* pw = nullptr;
    if (parent) {
        pw = madeWidgetOf(parent);
        if (!pw) return;
    }
    auto* kw = new KvWidget(h, pw);
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || w->widget) {
            delete kw;
            return;
        }
        w->widget = kw;
        // Stacked where the window stands among its siblings: a widget made
        // late (for a window first shown after others were raised) goes
        // under the sibling above it, not under all of them.
        if (pw) {
            QWidget* above = nullptr;
            if (auto p = findLocked(parent))
                for (HWND c : p->children) {
                    if (c == h) break;
                    if (auto cw = findLocked(c); cw && cw->widget) above = cw->widget;
                }
            if (above)
                kw->stackUnder(above);
            else
                kw->raise();
        }
    }
    controlAttachWidget(h, kw);
    widgetSyncNonClient(h);
}

// A top-level window's rectangle to its widget, whose geometry it is. Where
// a window first shows, the frame the window manager draws around it stays
// inside the work area; a window whose caption would stand above the work
// area is placed by its frame's corner, which the window manager then keeps
// on the screen. A window that the desktop places gets its size only.
// A window on screen goes where the program moves it, past the screen's
// edges too (a full-screen view moves its frame out of sight).
// The window manager's decorations as the styles ask for them: the title
// buttons only for WS_MINIMIZEBOX, WS_MAXIMIZEBOX and WS_SYSMENU, and a
// dialog with an owner is the desktop's dialog type. A window without a
// caption keeps the plain frame. A tool window (WS_EX_TOOLWINDOW) is the
// desktop's utility kind without decorations: its caption and borders are
// the program's own (a floating bar's small caption).
static Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle, bool ownedDialog)
{
    if (exStyle & WS_EX_TOOLWINDOW) return Qt::Tool | Qt::FramelessWindowHint;
    // An owned pop-up (WS_POPUP | WS_CHILD) has no decorations and stays above its owner.
    if ((style & (WS_POPUP | WS_CHILD)) == (WS_POPUP | WS_CHILD)) return Qt::Tool | Qt::FramelessWindowHint;
    if ((style & WS_CAPTION) != WS_CAPTION) return Qt::Window;
    Qt::WindowFlags f = (ownedDialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
    return f;
}

static void syncTopLevelGeometry(KvWidget* kw, const QRect& g, bool desktopPlaces, bool fixedSize, bool maximized)
{
    // A maximised window is the window manager's to size: the work area less
    // its decorations, which the screen's rectangle ignores. Its rectangle
    // follows the widget's as for any move by the window manager.
    if (maximized) {
        if (!(kw->windowState() & Qt::WindowMaximized)) kw->setWindowState(kw->windowState() | Qt::WindowMaximized);
        return;
    }
    if (kw->windowState() & Qt::WindowMaximized) kw->setWindowState(kw->windowState() & ~Qt::WindowMaximized);
    // A window without a sizing border keeps the size the program gives it:
    // the window manager offers no resizing and no maximising.
    if (fixedSize) {
        // Both limits in one change of the size hints: a window manager that
        // saw the window resizable in between may keep offering to maximise it.
        if (kw->minimumSize() != g.size() || kw->maximumSize() != g.size()) kw->setFixedSize(g.size());
    } else if (kw->minimumSize() == kw->maximumSize()) {
        kw->setMinimumSize(0, 0);
        kw->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (kw->isVisible()) {
        if (kw->geometry() != g) kw->setGeometry(g);
        return;
    }
    if (kw->size() != g.size()) kw->resize(g.size());
    if (desktopPlaces) return;
    QScreen* screen = kw->screen() ? kw->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    // The window manager tells the frame once the window shows; until then
    // it is the caption and borders the system metrics give.
    const QMargins frame(GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CXFRAME),
                         GetSystemMetrics(SM_CYFRAME));
    const QPoint corner(frame.left(), frame.top());
    if (g.top() - frame.top() < work.top()) {
        const QPoint framePos = placeFrameInWorkArea(g.topLeft(), g.size(), frame, work);
        if (!kw->testAttribute(Qt::WA_Moved) || kw->pos() != framePos) kw->move(framePos);
        return; // where the widget lands comes back with its move
    }
    const QPoint at = placeFrameInWorkArea(g.topLeft() - corner, g.size(), frame, work) + corner;
    if (!kw->testAttribute(Qt::WA_Moved) || kw->geometry().topLeft() != at) kw->setGeometry(QRect(at, g.size()));
    if (at != g.topLeft()) {
        // Kept inside the work area: the window's rectangle follows, as it
        // follows a move by the window manager.
        const HWND h = kw->hwnd;
        QMetaObject::invokeMethod(
            kw, [h, at] { SetWindowPos(h, nullptr, at.x(), at.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
            Qt::QueuedConnection);
    }
}

void widgetSync(HWND h)
{
    if (!onGuiThread()) {
        // A change made from another thread to a window of the GUI thread
        // reaches its widget through the GUI thread's loop.
        bool gui;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(h);
            gui = w && st().guiTid && w->tid == st().guiTid;
        }
        if (gui) postToGuiLoop([h] { widgetSync(h); });
        return;
    }
    bool vis;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || w->tid != currentTid() || w->messageOnly || w->desktop) return;
        vis = (w->style & WS_VISIBLE) != 0;
        // Widgets are made once the window and its ancestors are all visible.
        if (!w->widget && !isVisibleLocked(*w)) return;
    }
    widgetCreate(h);
    KvWidget* kw;
    QRect g;
    bool enabled;
    std::string title;
    bool top;
    bool desktopPlaces = false;
    Qt::WindowFlags flags;
    bool fixedSize = false;
    bool maximized = false;
    HWND toolOwner = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || !w->widget) return;
        if ((w->exStyle & WS_EX_TOOLWINDOW) || (w->style & (WS_POPUP | WS_CHILD)) == (WS_POPUP | WS_CHILD))
            toolOwner = w->owner;
        kw = w->widget;
        g = QRect(w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        if (w->parent)
            if (auto pw = findLocked(w->parent)) g.translate(pw->nc.left, pw->nc.top);
        enabled = !(w->style & WS_DISABLED);
        vis = (w->style & WS_VISIBLE) != 0;
        title = w->text;
        top = !w->parent;
        desktopPlaces = w->placedByDesktop && !kw->isVisible();
        const bool dialog = w->cls && w->cls->name == "#32770";
        flags = topLevelFlags(w->style, w->exStyle, dialog && w->owner);
        maximized = (w->style & WS_MAXIMIZE) != 0;
        fixedSize = (w->style & WS_CAPTION) == WS_CAPTION && !(w->style & (WS_THICKFRAME | WS_MAXIMIZE)) &&
                    !(w->exStyle & WS_EX_TOOLWINDOW);
    }
    kw->syncing = true;
    // The decorations are set before the window first shows (a change of
    // flags hides a widget on screen).
    if (top && !kw->isVisible() && kw->windowFlags() != flags) kw->setWindowFlags(flags);
    // A tool window stays above its owner on the desktop.
    if (top && toolOwner && vis && !kw->isVisible())
        if (QWidget* ow = madeWidgetOf(toolOwner); ow && ow->windowHandle()) {
            kw->winId();
            if (kw->windowHandle()) kw->windowHandle()->setTransientParent(ow->windowHandle());
        }
    if (top) {
        if (!kw->echoing) syncTopLevelGeometry(kw, g, desktopPlaces, fixedSize, maximized);
    } else if (kw->geometry() != g)
        kw->setGeometry(g);
    controlLayout(h);
    if (kw->isEnabled() != enabled) kw->setEnabled(enabled);
    if (top) kw->setWindowTitle(QString::fromStdString(title));
    if (kw->isVisibleTo(kw->parentWidget()) != vis || (top && kw->isVisible() != vis)) {
        if (top && vis) {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(h)) {
                kw->quietShow = w->shownQuietly;
                kw->setAttribute(Qt::WA_ShowWithoutActivating, w->shownQuietly);
                w->shownQuietly = false;
            }
        }
        kw->setVisible(vis);
    }
    kw->syncing = false;
    if (!vis) return;
    std::vector<HWND> pending;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return;
        for (HWND c : w->children)
            if (auto cw = findLocked(c); cw && !cw->widget && (cw->style & WS_VISIBLE)) pending.push_back(c);
    }
    for (HWND c : pending) widgetSync(c);
}

void widgetRestack(HWND parent)
{
    if (!onGuiThread() || !parent) return;
    std::vector<QWidget*> order; // topmost first
    {
        std::lock_guard lk(st().mx);
        auto p = findLocked(parent);
        if (!p) return;
        for (HWND c : p->children)
            if (auto cw = findLocked(c); cw && cw->widget) order.push_back(cw->widget);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->raise();
    // The menu bar and scroll bars stay above the children of the client area.
    if (QWidget* frame = kvWidgetOfWindow(parent))
        for (QObject* c : frame->children())
            if (auto* cw = qobject_cast<QWidget*>(c); cw && cw->objectName().startsWith(QLatin1String("kvNc")))
                cw->raise();
}

void widgetDestroy(KvWidget* w)
{
    if (!w) return;
    w->hwnd = nullptr;
    w->hide();
    if (w->inEvent)
        w->deleteLater();
    else
        delete w;
}

void widgetReparent(HWND h)
{
    if (!onGuiThread()) return;
    KvWidget* kw = nullptr;
    HWND parent = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return;
        kw = w->widget;
        parent = w->parent;
    }
    if (!kw) {
        widgetSync(h);
        return;
    }
    QWidget* pw = parent ? madeWidgetOf(parent) : nullptr;
    if (pw) {
        kw->setParent(pw);
    } else {
        kw->setParent(nullptr);
        kw->setWindowFlags(Qt::Window);
    }
    widgetSync(h);
}

// The window's widget and where its client area lies in it.
static QWidget* widgetAndClientOffset(HWND h, QPoint* offset)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    if (!w) return nullptr;
    *offset = QPoint(w->nc.left, w->nc.top);
    return w->widget;
}

void widgetRepaint(HWND h, const QRect& r)
{
    if (!onGuiThread()) {
        postToGuiLoop([h, r] { widgetRepaint(h, r); });
        return;
    }
    QPoint offset;
    if (controlRepaint(h, r)) {
        // The whole of a control with a non-client area of its own: the frame
        // around its widget shows that area.
        if (r.isEmpty())
            if (QWidget* kw = widgetAndClientOffset(h, &offset); kw && !offset.isNull()) kw->update();
        return;
    }
    if (QWidget* kw = widgetAndClientOffset(h, &offset))
        kw->update(r.isEmpty() ? kw->rect() : r.translated(offset)); // r is in client coordinates
}

void widgetRepaintNow(HWND h, const QRect& r)
{
    if (!onGuiThread()) {
        widgetRepaint(h, r);
        return;
    }
    if (controlRepaint(h, r)) return;
    QPoint offset;
    QWidget* kw = widgetAndClientOffset(h, &offset);
    if (kw && kw->isVisible()) kw->repaint(r.isEmpty() ? kw->rect() : r.translated(offset));
}

void frameSetTransparent(QWidget* frame, bool paint, bool mouse)
{
    auto* kw = dynamic_cast<KvWidget*>(frame);
    if (!kw) return;
    kw->transparent = paint;
    kw->setAttribute(Qt::WA_OpaquePaintEvent, !paint);
    kw->setAttribute(Qt::WA_TransparentForMouseEvents, mouse);
}

void widgetSetFocus(HWND h)
{
    if (!onGuiThread()) return;
    QWidget* kw = nullptr;
    if (h) {
        std::lock_guard lk(st().mx);
        if (auto w = findLocked(h)) kw = w->widget;
    }
    g_syncFocus = true;
    if (kw) {
        kw->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* f = QApplication::focusWidget()) {
        if (kvWindowOfWidget(f)) f->clearFocus();
    }
    g_syncFocus = false;
}

void widgetActivate(HWND h)
{
    if (!onGuiThread()) return;
    QWidget* kw = nullptr;
    {
        std::lock_guard lk(st().mx);
        if (auto w = findLocked(h)) kw = w->widget;
    }
    if (!kw || !kw->isVisible()) return;
    g_syncActive = true;
    kw->activateWindow();
    g_syncActive = false;
}

} // namespace kvuser

using namespace kvuser;

QWidget* kvWidgetOfWindow(HWND h)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    return w ? w->widget : nullptr;
}

HWND kvWindowOfWidget(const QWidget* widget)
{
    auto* kw = dynamic_cast<const KvWidget*>(widget);
    return kw ? kw->hwnd : nullptr;
}
