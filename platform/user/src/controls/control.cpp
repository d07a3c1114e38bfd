// The Qt side of control windows: the widget's place in the window, the
// bridge that turns its Qt input into messages and back, painting through
// WM_PAINT where a procedure may draw, owner drawing and notifications.
#include "control.h"
#include "control_frame.h"
#include "qt_input.h"
#include "qt_widget.h"
#include "user_state.h"
#include "window_state.h"

#include "../gdi_bridge.h"
#include "win/errors.h"
#include "win/gdi_surface.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QThread>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace kvuser {

namespace {

// Where a Qt event is being handed back to a control: the depth of loops it
// happened at (-1: none). What a loop nested inside the replay (a modal
// dialog opened by a replayed click) takes from the toolkit is new input.
int g_replayNesting = -1;
int g_qtWaits = 0; // message loops waiting for the toolkit's events, nested

int loopNesting()
{
    return QThread::currentThread()->loopLevel() + g_qtWaits;
}

struct ReplayScope {
    const int saved = g_replayNesting;
    ReplayScope() { g_replayNesting = loopNesting(); }
    ~ReplayScope() { g_replayNesting = saved; }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;
};

// Controls whose widget paints as a whole through WM_PAINT.
std::vector<HWND> g_qtPainting; // windows inside a Qt paint of their own

bool inQtPaint(HWND h)
{
    return std::find(g_qtPainting.begin(), g_qtPainting.end(), h) != g_qtPainting.end();
}

// The widget in the window's own coordinates: the frame that holds the
// control's widget, which covers only the client area.
QWidget* windowWidget(Control* c)
{
    QWidget* w = c->widget();
    return w && w->parentWidget() ? w->parentWidget() : w;
}

bool isMouse(QEvent::Type t)
{
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
           t == QEvent::MouseMove;
}

// Turns the Qt input of a control's widgets into the window's messages.
class Bridge : public QObject {
public:
    Bridge(HWND h, QObject* parent) : QObject(parent), hwnd(h) {}
    const HWND hwnd;

    bool eventFilter(QObject* obj, QEvent* e) override
    {
        Control* c = controlOf(hwnd);
        if (!c || !c->widget()) return false;
        QEvent::Type t = e->type();
        if (t == QEvent::ChildAdded) {
            if (auto* ce = static_cast<QChildEvent*>(e); ce->child()->isWidgetType()) c->watch(ce->child());
            return false;
        }
        if (t == QEvent::FocusIn) {
            if (GetFocus() != hwnd && IsWindow(hwnd)) SetFocus(hwnd);
            return false;
        }
        if (controlReplaying()) return false;
        if (t == QEvent::ShortcutOverride) {
            // As for any window: the key comes as a message, never as a toolkit shortcut.
            e->accept();
            return true;
        }
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w) return false;
        if (isMouse(t)) {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint at = w->mapTo(windowWidget(c), me->position().toPoint());
            PostedInput posted;
            int kind = t == QEvent::MouseMove            ? 0
                       : t == QEvent::MouseButtonPress   ? 1
                       : t == QEvent::MouseButtonRelease ? 2
                                                         : 3;
            mouseInput(hwnd, me, kind, &at, &posted);
            c->keep(posted, obj, e);
            return true;
        }
        if (t == QEvent::Wheel) {
            auto* we = static_cast<QWheelEvent*>(e);
            QPoint at = w->mapTo(windowWidget(c), we->position().toPoint());
            PostedInput posted;
            wheelInput(hwnd, we, &at, &posted);
            c->keep(posted, obj, e);
            return true;
        }
        if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
            auto* ke = static_cast<QKeyEvent*>(e);
            PostedInput posted;
            keyInput(hwnd, ke, t == QEvent::KeyRelease, &posted);
            if (!posted.posted) return false; // keys without a virtual key stay Qt's
            c->keep(posted, obj, e);
            return true;
        }
        if (t == QEvent::ContextMenu && static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Mouse)
            return true; // comes back through WM_RBUTTONUP and WM_CONTEXTMENU
        return false;
    }
};

} // namespace

bool controlReplaying()
{
    return g_replayNesting >= 0 && g_replayNesting == loopNesting();
}

QtWaitScope::QtWaitScope()
{
    ++g_qtWaits;
}

QtWaitScope::~QtWaitScope()
{
    --g_qtWaits;
}

Control::~Control()
{
    if (root_) {
        root_->hide();
        root_->deleteLater();
    }
}

void Control::create()
{
    if (!onGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QWidget* w = makeWidget();
    if (!w) return;
    root_ = w;
    w->setAttribute(Qt::WA_DontShowOnScreen, false);
    auto* bridge = new Bridge(hwnd, w);
    bridge->setObjectName(QStringLiteral("kvBridge"));
    watch(w);
    HFONT f = defaultGuiFont();
    if (f) w->setFont(qfontOf(f));
    // Disabled text in the system's grey text colour: the toolkit's own
    // disabled grey is meant for its lighter face and vanishes on the
    // dialog face that transparent controls show through.
    QPalette pal = w->palette();
    const QColor grey = qcolorOf(GetSysColor(COLOR_GRAYTEXT));
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, grey);
    w->setPalette(pal);
    if (mouseTransparent()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Control::watch(QObject* o)
{
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !root_) return;
    if (w != root_.data() && w->isWindow()) return; // popups of the widget are Qt's own
    auto* bridge = root_->findChild<Bridge*>(QStringLiteral("kvBridge"), Qt::FindDirectChildrenOnly);
    if (!bridge) return;
    w->removeEventFilter(bridge);
    w->installEventFilter(bridge);
    // A control hears the mouse moving over it with no button held, as any window
    // does (its tooltips and hover depend on it).
    w->setMouseTracking(true);
    for (QObject* c : w->children())
        if (c->isWidgetType()) watch(c);
}

void Control::attach(QWidget* frame)
{
    if (!root_) return;
    root_->setParent(frame);
    frame->setFocusProxy(root_);
    frameSetTransparent(frame, paintTransparent(), mouseTransparent());
    watch(root_);
    layout();
    root_->show();
}

void Control::layout()
{
    if (!root_) return;
    // The widget covers the client area, which a subclass's WM_NCCALCSIZE
    // may have made smaller than the window.
    RECT r{}, c{};
    GetWindowRect(hwnd, &r);
    GetClientRect(hwnd, &c);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    QRect g(origin.x - r.left, origin.y - r.top, c.right, c.bottom);
    if (root_->geometry() != g) {
        root_->setGeometry(g);
        onResize();
    }
}

HWND Control::parent() const
{
    return GetParent(hwnd);
}

UINT Control::id() const
{
    return static_cast<UINT>(GetDlgCtrlID(hwnd));
}

DWORD Control::style() const
{
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

DWORD Control::exStyle() const
{
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
}

std::string Control::text() const
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(hwnd);
    return w ? w->text : std::string();
}

bool Control::subclassed() const
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(hwnd);
    return w && w->cls && w->proc != w->cls->proc;
}

void Control::command(WORD code) const
{
    HWND p = parent();
    if (p) SendMessageA(p, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id()), code), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT Control::notify(NMHDR& nm, UINT code) const
{
    nm.hwndFrom = hwnd;
    nm.idFrom = id();
    nm.code = code;
    HWND p = parent();
    return p ? SendMessageA(p, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

LRESULT Control::notifyCode(UINT code) const
{
    NMHDR nm{};
    return notify(nm, code);
}

HFONT Control::drawFont() const
{
    return font_ ? font_ : defaultGuiFont();
}

bool Control::ownerDraw(UINT ctlType, UINT itemId, UINT action, UINT state, const RECT& rc, ULONG_PTR data,
                        QImage& image) const
{
    HWND p = parent();
    if (!p || image.isNull()) return false;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    HDC dc = kvGdiCreateSurfaceDC(&image, hwnd);
    if (!dc) return false;
    HGDIOBJ oldFont = SelectObject(dc, drawFont());
    SetWindowOrgEx(dc, rc.left, rc.top, nullptr);
    DRAWITEMSTRUCT dis{ctlType, id(), itemId, action, state, hwnd, dc, rc, data};
    LRESULT r = SendMessageA(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    SelectObject(dc, oldFont);
    kvGdiDeleteSurfaceDC(dc);
    return r != 0;
}

void Control::keep(const PostedInput& posted, QObject* target, const QEvent* e)
{
    if (!posted.posted || posted.target != hwnd) return;
    pending.push_back(Pending{posted.msg, posted.wp, posted.lp, target, std::unique_ptr<QEvent>(e->clone())});
    while (pending.size() > 256) pending.pop_front();
}

bool Control::replay(UINT msg, WPARAM wp, LPARAM lp)
{
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->msg != msg || it->wp != wp || it->lp != lp) continue;
        Pending p = std::move(*it);
        // What came before this one was kept from Qt by whoever took its message.
        pending.erase(pending.begin(), it + 1);
        if (!p.target || !p.event) return true;
        QEvent* e = p.event.get();
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Tab moves the focus only the way the window procedures decide.
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return true;
            // The text comes as WM_CHAR.
            QKeyEvent bare(QEvent::KeyPress, k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                           k->nativeModifiers(), QString(), k->isAutoRepeat(), static_cast<quint16>(k->count()));
            sendDirect(p.target, &bare);
            return true;
        }
        sendDirect(p.target, e);
        return true;
    }
    return false;
}

QObject* Control::keptTarget(UINT msg, WPARAM wp, LPARAM lp) const
{
    for (auto& p : pending)
        if (p.msg == msg && p.wp == wp && p.lp == lp) return p.target.data();
    return nullptr;
}

void Control::discard(UINT msg, WPARAM wp, LPARAM lp)
{
    for (auto it = pending.begin(); it != pending.end(); ++it)
        if (it->msg == msg && it->wp == wp && it->lp == lp) {
            pending.erase(pending.begin(), it + 1);
            return;
        }
}

bool Control::sendDirect(QObject* target, QEvent* e)
{
    ReplayScope scope;
    e->setAccepted(true);
    return QApplication::sendEvent(target, e);
}

void Control::onChar(const std::string& text)
{
    if (!root_) return;
    QString s = qstr(text);
    if (s.isEmpty() || !s[0].isPrint()) return;
    QWidget* target = QApplication::focusWidget();
    if (!target || (target != root_.data() && !root_->isAncestorOf(target)))
        target = root_->focusProxy() ? root_->focusProxy() : root_.data();
    QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, s);
    sendDirect(target, &e);
}

LRESULT Control::handleDefault(UINT msg, WPARAM wp, LPARAM lp)
{
    struct Depth {
        int& d;
        explicit Depth(int& x) : d(x) { ++d; }
        ~Depth() { --d; }
    } depth(defaultDepth_);
    switch (msg) {
    case WM_NCCALCSIZE: return 0; // the widget draws its own frame
    case WM_NCHITTEST:
        if (mouseTransparent()) return HTTRANSPARENT;
        return HTCLIENT;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wp);
        if (root_) root_->setFont(qfontOf(drawFont()));
        onFont();
        if (LOWORD(lp) && root_) root_->update();
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        onText();
        return r;
    }
    case WM_STYLECHANGED: onStyle(); return 0;
    case WM_GETDLGCODE: return dlgCode(reinterpret_cast<const MSG*>(lp));
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        // The widget paints itself; the update region is its to show.
        QRect r;
        {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(hwnd)) r = w->update.boundingRect();
        }
        ValidateRect(hwnd, nullptr);
        if (root_) {
            root_->update(r.isEmpty() ? root_->rect() : r);
            // A scroll area's update leaves its viewport, where the items are drawn, as it was.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(root_)) {
                QWidget* port = area->viewport();
                port->update(r.isEmpty() ? port->rect() : r.translated(-port->mapTo(root_, QPoint(0, 0))));
            }
        }
        return 0;
    }
    case WM_SETFOCUS:
        if (root_ && !root_->hasFocus() && !root_->isAncestorOf(QApplication::focusWidget())) widgetSetFocus(hwnd);
        onFocus(true);
        return 0;
    case WM_KILLFOCUS: onFocus(false); return 0;
    case WM_CHAR: {
        // One byte of UTF-8 at a time: a character is inserted once it is whole.
        auto b = static_cast<unsigned char>(wp & 0xFF);
        if (b < 0x80) {
            charBuffer_.clear();
            if (b >= 0x20 && b != 0x7F) onChar(std::string(1, static_cast<char>(b)));
            return 0;
        }
        if ((b & 0xC0) != 0x80) charBuffer_.clear();
        charBuffer_.push_back(static_cast<char>(b));
        auto lead = static_cast<unsigned char>(charBuffer_[0]);
        size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (charBuffer_.size() >= need) {
            std::string whole = charBuffer_;
            charBuffer_.clear();
            onChar(whole);
        }
        return 0;
    }
    case WM_CONTEXTMENU: {
        if (!root_) return 0;
        QPoint global(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        QWidget* target = root_->childAt(root_->mapFromGlobal(global));
        if (!target) target = root_;
        QContextMenuEvent e(QContextMenuEvent::Mouse, target->mapFromGlobal(global), global);
        sendDirect(target, &e);
        return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (replay(msg, wp, lp)) return 0;
        return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_RBUTTONUP: {
        bool had = replay(msg, wp, lp);
        // The context menu follows the button's release, as for any window.
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(hwnd, &pt);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
        (void)had;
        return 0;
    }
    default: break;
    }
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYDOWN && msg <= WM_SYSKEYUP)) {
        if (replay(msg, wp, lp)) {
            if (msg == WM_SYSKEYDOWN && wp == VK_F4) return DefWindowProcA(hwnd, msg, wp, lp);
            return 0;
        }
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

Control* controlOf(HWND h)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    return w ? w->control.get() : nullptr;
}

std::shared_ptr<Control> sharedControlOf(HWND h)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    return w ? w->control : nullptr;
}

bool installControl(HWND h, std::shared_ptr<Control> c)
{
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return false;
        w->control = c;
    }
    c->create();
    return true;
}

void removeControl(HWND h)
{
    std::shared_ptr<Control> c;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w) return;
        c = std::move(w->control);
    }
    // Destroyed here: its widget goes with it.
}

void controlAttachWidget(HWND h, QWidget* frame)
{
    if (Control* c = controlOf(h)) c->attach(frame);
}

void controlLayout(HWND h)
{
    if (Control* c = controlOf(h)) c->layout();
}

bool controlRepaint(HWND h, const QRect& r)
{
    Control* c = controlOf(h);
    if (!c || !c->widget()) return false;
    if (!inQtPaint(h)) c->widget()->update(r.isEmpty() ? c->widget()->rect() : r);
    return true;
}

void SurfaceWidget::paintEvent(QPaintEvent* e)
{
    // The procedure paints the update region into the backing image, which is shown.
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(hwnd);
        if (!w) return;
        ensureSurfaceLocked(*w);
        w->update |= QRegion(e->rect());
    }
    g_qtPainting.push_back(hwnd);
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    g_qtPainting.erase(std::find(g_qtPainting.begin(), g_qtPainting.end(), hwnd));
    QPainter p(this);
    std::lock_guard lk(st().mx);
    auto w = findLocked(hwnd);
    if (w && w->surface) p.drawImage(e->rect().topLeft(), *w->surface, e->rect());
}

bool paintingFromQt(HWND h)
{
    return inQtPaint(h);
}

// ---- UTF-8 and QString positions -----------------------------------------------------------------

QString qstr(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

std::string utf8(const QString& s)
{
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

int byteOffsetOf(const QString& s, int pos)
{
    pos = std::clamp(pos, 0, static_cast<int>(s.size()));
    return static_cast<int>(s.left(pos).toUtf8().size());
}

int positionOfByte(const QString& s, int byteOffset)
{
    if (byteOffset <= 0) return 0;
    int bytes = 0;
    for (int i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        int units = 1;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            units = 2;
        }
        int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + n > byteOffset) return i;
        bytes += n;
        i += units - 1;
        if (bytes == byteOffset) return i + 1;
    }
    return static_cast<int>(s.size());
}

} // namespace kvuser
