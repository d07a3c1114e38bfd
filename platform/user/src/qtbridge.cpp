// The Qt side: the widget that shows a window and turns Qt input into
// messages, the object that serves the GUI thread's queue from Qt's event
// loop, focus, activation, capture, keyboard state and cursors.
#include "internal.h"

#include "win/errors.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <cstring>

namespace kvuser {

namespace {

// Joins the window system to Qt in both directions. Qt events arrive in KvWidget, are translated
// and go on to a window's queue as messages, while changes to a window reach its widget through
// the widget functions. A posted event makes Pump serve the GUI thread's queue from inside Qt's
// loop. Window, queue and cursor state is shared between threads and guarded by st().mx; messages
// are sent after that lock is released, so SetFocus() checks its state again between steps. Two
// flags keep a focus or activation change from echoing back out of Qt.
const QEvent::Type PumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x4B56);

class Pump : public QObject {
public:
    // The timer is single shot because it stands for the nearest due time alone; armGuiTimer()
    // sets it again after each serving of the queue.
    Pump()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, this, [] {
            auto q = currentQueue();
            std::lock_guard lk(st().mx);
            wakeLocked(*q);
        });
    }
    bool event(QEvent* e) override
    {
        if (e->type() != PumpEvent) return QObject::event(e);
        auto q = currentQueue();
        {
            std::lock_guard lk(st().mx);
            // Cleared before the queue is served, so that a message arriving during the serving
            // can post a new pump event through schedulePump().
            q->pumpPending = false;
        }
        // GetMessageA / PeekMessageA of this loop level take the messages themselves.
        if (!q->explicitLevels.empty() && QThread::currentThread()->loopLevel() <= q->explicitLevels.back()) return true;
        servePumpOnce(*q);
        armGuiTimer();
        return true;
    }
    QTimer timer;
};

// Null until ensureGuiPump() has run on the GUI thread. Atomic because other threads load it to
// hand their work over to the GUI thread.
std::atomic<Pump*> g_pump{nullptr};
// Set while widgetSetFocus() moves Qt's focus, so that focusInEvent() and focusOutEvent() don't
// call SetFocus() again for a change that came from there.
bool g_syncFocus = false;
// The same guard for activation: set around activateWindow() in widgetActivate() and tested on
// WindowActivate in KvWidget::event().
bool g_syncActive = false;

POINT screenOf(HWND h, QPoint local)
{
    POINT p{local.x(), local.y()};
    ClientToScreen(h, &p);
    return p;
}

WPARAM mkFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m)
{
    WPARAM r = 0;
    if (b & Qt::LeftButton) r |= MK_LBUTTON;
    if (b & Qt::RightButton) r |= MK_RBUTTON;
    if (b & Qt::MiddleButton) r |= MK_MBUTTON;
    if (b & Qt::XButton1) r |= MK_XBUTTON1;
    if (b & Qt::XButton2) r |= MK_XBUTTON2;
    if (m & Qt::ShiftModifier) r |= MK_SHIFT;
    if (m & Qt::ControlModifier) r |= MK_CONTROL;
    return r;
}

// Gives the scan code of a virtual key as on a US keyboard, or 0 for a key not listed. Letters are
// found by their place in a row: 'S' is at index 1 of the second row, so 0x1E + 1 = 0x1F. Digits
// count up from '1', so '5' gives 0x02 + 4 = 0x06; '0' follows '9' on the keyboard and has its own
// case.
int scanOf(int vk)
{
    static const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const int starts[] = {0x10, 0x1E, 0x2C};
    if (vk >= 'A' && vk <= 'Z')
        for (int r = 0; r < 3; ++r)
            for (int i = 0; rows[r][i]; ++i)
                if (rows[r][i] == vk) return starts[r] + i;
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
    switch (vk) {
    case '0': return 0x0B;
    case VK_ESCAPE: return 0x01;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PLUS: return 0x0D;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_6: return 0x1B;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: return 0x1D;
    case VK_OEM_1: return 0x27;
    case VK_OEM_7: return 0x28;
    case VK_OEM_3: return 0x29;
    case VK_SHIFT: return 0x2A;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2: return 0x35;
    case VK_MULTIPLY: return 0x37;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_NUMLOCK: return 0x45;
    case VK_SCROLL: return 0x46;
    // Navigation keys share their scan codes with the numeric keypad. The extended bit that
    // keyEvent() adds to the message is what tells the two apart.
    case VK_HOME: case VK_NUMPAD7: return 0x47;
    case VK_UP: case VK_NUMPAD8: return 0x48;
    case VK_PRIOR: case VK_NUMPAD9: return 0x49;
    case VK_SUBTRACT: return 0x4A;
    case VK_LEFT: case VK_NUMPAD4: return 0x4B;
    case VK_CLEAR: case VK_NUMPAD5: return 0x4C;
    case VK_RIGHT: case VK_NUMPAD6: return 0x4D;
    case VK_ADD: return 0x4E;
    case VK_END: case VK_NUMPAD1: return 0x4F;
    case VK_DOWN: case VK_NUMPAD2: return 0x50;
    case VK_NEXT: case VK_NUMPAD3: return 0x51;
    case VK_INSERT: case VK_NUMPAD0: return 0x52;
    case VK_DELETE: case VK_DECIMAL: return 0x53;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_DIVIDE: return 0x35;
    case VK_LWIN: return 0x5B;
    case VK_APPS: return 0x5D;
    default: return 0;
    }
}

} // namespace

// Shows one window's surface and turns Qt's input for it into messages. It holds the window by
// handle and looks it up under the lock whenever it needs its state, since the window can go away
// while the widget still receives events.
class KvWidget : public QWidget {
public:
    KvWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h)
    {
        // Qt clears nothing behind this widget, so paintEvent() has to cover the whole exposed
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Without tracking, Qt reports moves only while a button is held, and WM_MOUSEMOVE would
        // be missing for plain hovering.
        setMouseTracking(true);
        // Keeps Qt from moving the focus by itself on a click or Tab. widgetSetFocus() can still
        // set it from code.
        setFocusPolicy(Qt::NoFocus);
        if (!parent) setWindowFlags(Qt::Window);
    }
    // Becomes null in widgetDestroy(); from then on event() passes everything to the base class
    // without translating it.
    HWND hwnd;
    // Number of event() calls now running on this widget. It can exceed 1, because sending a
    // message from a handler may lead back into Qt. widgetDestroy() reads it to choose between
    // deleting now and later.
    int inEvent = 0;
    // True while widgetSync() applies the window's state, so that the resulting move and resize
    // events are not taken for the user's.
    bool syncing = false;

protected:
    bool event(QEvent* e) override
    {
        if (!hwnd) return QWidget::event(e);
        // Counts down on every way out of event(). The destructor writes to the widget, which is
        // why the widget must outlive the call even if a handler destroys its window.
        struct Depth {
            int& d;
            explicit Depth(int& x) : d(x) { ++d; }
            ~Depth() { --d; }
        } depth(inEvent);
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Tab and Backtab too: focus moves the way the window procedures decide.
            keyEvent(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyRelease);
            return true;
        case QEvent::WindowActivate:
            // Only a top-level widget activates its window, and not when widgetActivate() caused
            // the event or the window is active already. Otherwise the two sides would keep
            // activating each other.
            if (!parentWidget() && !g_syncActive && GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
            break;
        default: break;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // Held through the drawing, because the surface is read straight from the window's state.
        std::lock_guard lk(st().mx);
        auto w = findLocked(hwnd);
        if (w && w->surface) {
            p.drawImage(e->rect().topLeft(), *w->surface, e->rect());
            // The surface can be smaller than the widget, for instance just after a resize. For an
            // exposed width of 100 and a surface 80 wide, the remaining strip of 20 is filled
            // white.
            QRegion rest(e->rect());
            rest -= QRegion(w->surface->rect());
            for (const QRect& r : rest) p.fillRect(r, Qt::white);
        } else {
            p.fillRect(e->rect(), Qt::white);
        }
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, 1); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 2); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, 3); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(e, 0); }
    void wheelEvent(QWheelEvent* e) override
    {
        POINT sp = screenOf(hwnd, e->position().toPoint());
        HWND target = hwnd;
        {
            std::lock_guard lk(st().mx);
            st().cursorPos = sp;
            // The wheel goes to the window with the focus, not the one under the pointer; without
            // a valid focus window it stays with this one.
            auto q = queueOfLocked(currentTid());
            if (q && q->focus && findLocked(q->focus)) target = q->focus;
        }
        QPoint d = e->angleDelta();
        WPARAM mk = mkFlags(e->buttons(), e->modifiers());
        LPARAM lp = MAKELPARAM(static_cast<WORD>(sp.x), static_cast<WORD>(sp.y));
        // The low word carries the buttons and modifiers, the high word the signed distance: -120
        // is stored as 0xFF88. The position is in screen coordinates, unlike that of the other
        // mouse messages. A diagonal turn posts both a vertical and a horizontal message.
        if (d.y()) postInput(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(mk), static_cast<WORD>(static_cast<short>(d.y()))), lp);
        if (d.x()) postInput(target, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(mk), static_cast<WORD>(static_cast<short>(d.x()))), lp);
        e->accept();
    }
    void focusInEvent(QFocusEvent*) override
    {
        if (g_syncFocus) return;
        if (GetFocus() != hwnd) SetFocus(hwnd);
    }
    void focusOutEvent(QFocusEvent*) override
    {
        if (g_syncFocus) return;
        QWidget* next = QApplication::focusWidget();
        // When the focus goes to another of our widgets, clearing it here would send an extra pair
        // of focus messages through null.
        if (next && kvWindowOfWidget(next)) return; // its focus-in moves the focus
        if (GetFocus() == hwnd) SetFocus(nullptr);
    }
    void resizeEvent(QResizeEvent*) override { fromQtGeometry(); }
    void moveEvent(QMoveEvent*) override { fromQtGeometry(); }
    void closeEvent(QCloseEvent* e) override
    {
        // Qt must not close the widget itself. The request is posted as a system command, so the
        // window procedure decides what happens and may refuse.
        e->ignore();
        PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

private:
    // Carries a move or resize made by the user or the window manager over to the window. Child
    // widgets are skipped, as their geometry is set from the window side.
    void fromQtGeometry()
    {
        if (syncing || parentWidget() || !isVisible()) return;
        RECT r{};
        if (!GetWindowRect(hwnd, &r)) return;
        QRect g = geometry();
        // Nothing to do when both sides agree already. This also ends the loop in which
        // SetWindowPos() leads to a sync and the sync to another geometry event.
        if (g.x() == r.left && g.y() == r.top && g.width() == r.right - r.left && g.height() == r.bottom - r.top) return;
        SetWindowPos(hwnd, nullptr, g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Common path of the mouse events; kind is 0 for a move, 1 for a press, 2 for a release and 3
    // for a double click. The target and its state are collected under the lock, then the messages
    // go out without it.
    void mouse(QMouseEvent* e, int kind)
    {
        QPoint local = e->position().toPoint();
        POINT sp = screenOf(hwnd, local);
        HWND target = hwnd;
        bool captured = false;
        UINT cls = 0;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            s.cursorPos = sp;
            auto q = queueOfLocked(currentTid());
            // A captured mouse sends its input to the capturing window, wherever the pointer is. A
            // handle whose window is gone doesn't count.
            if (q && q->capture && findLocked(q->capture)) {
                target = q->capture;
                captured = true;
            }
            if (auto tw = findLocked(target)) {
                POINT o = clientOriginLocked(*tw);
                // Recomputed from the screen position, because the target may not be the window of
                // this widget. Under capture the result can be negative: -5 travels as the word
                // 0xFFFB and is read back as a signed value.
                local = QPoint(sp.x - o.x, sp.y - o.y);
                cls = tw->cls ? tw->cls->style : 0;
            }
            Qt::MouseButton b = e->button();
            int vk = b == Qt::LeftButton ? VK_LBUTTON : b == Qt::RightButton ? VK_RBUTTON : b == Qt::MiddleButton ? VK_MBUTTON
                   : b == Qt::XButton1 ? VK_XBUTTON1 : b == Qt::XButton2 ? VK_XBUTTON2 : 0;
            // For a move button() is NoButton, so vk is 0 and no key state changes.
            if (vk && kind != 2) s.asyncKeys[vk] |= 0x80;
            if (vk && kind == 2) s.asyncKeys[vk] &= static_cast<BYTE>(~0x80);
            s.lastMouseWindow = target;
        }
        UINT msg = WM_MOUSEMOVE;
        WPARAM mk = mkFlags(e->buttons(), e->modifiers());
        if (kind) {
            UINT base;
            switch (e->button()) {
            case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
            case Qt::RightButton: base = WM_RBUTTONDOWN; break;
            case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
            case Qt::XButton1: base = WM_XBUTTONDOWN; mk |= static_cast<WPARAM>(XBUTTON1) << 16; break;
            case Qt::XButton2: base = WM_XBUTTONDOWN; mk |= static_cast<WPARAM>(XBUTTON2) << 16; break;
            default: return;
            }
            // Relies on the fixed order of the message numbers, down, up, double click:
            // WM_LBUTTONDOWN is 0x201, WM_LBUTTONUP 0x202 and WM_LBUTTONDBLCLK 0x203. A window
            // class without CS_DBLCLKS gets a second plain press instead of the double click.
            if (kind == 1) msg = base;
            else if (kind == 2) msg = base + 1;
            else msg = (cls & CS_DBLCLKS) ? base + 2 : base;
        }
        // Lets the window choose its cursor before the input is queued. Skipped under capture and
        // for button releases. The message is sent, so the handler runs here and may even destroy
        // the window; the code after it uses local values and the event.
        if (!captured && msg != WM_LBUTTONUP && msg != WM_RBUTTONUP && msg != WM_MBUTTONUP && msg != WM_XBUTTONUP)
            SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg));
        postInput(target, msg, mk, MAKELPARAM(static_cast<WORD>(local.x()), static_cast<WORD>(local.y())));
        e->accept();
    }

    void keyEvent(QKeyEvent* e, bool up)
    {
        bool ext = false;
        // A key without a virtual key code is ignored, so that Qt can offer it to the parent
        // widget.
        int vk = vkFromQtKey(e->key(), static_cast<unsigned>(e->modifiers()), &ext);
        if (!vk) {
            e->ignore();
            return;
        }
        Qt::KeyboardModifiers mods = e->modifiers();
        // Counts the press of Alt itself, whatever the modifiers in the event say about it.
        bool alt = (mods & Qt::AltModifier) || (vk == VK_MENU && !up);
        bool ctrl = (mods & Qt::ControlModifier) != 0;
        // Alt makes a system key, but Ctrl+Alt doesn't, since that combination types characters on
        // many layouts. F10 is a system key with or without Alt.
        bool sys = (alt && !ctrl) || vk == VK_F10;
        HWND target = hwnd;
        bool wasDown;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            wasDown = (s.asyncKeys[vk] & 0x80) != 0 || e->isAutoRepeat();
            if (up) {
                s.asyncKeys[vk] &= static_cast<BYTE>(~0x80);
            } else {
                // The low bit is the toggle state, as for Caps Lock. It flips on the first press
                // only: during auto-repeat the high bit is set already, so holding the key down
                // doesn't switch it back and forth.
                if (!(s.asyncKeys[vk] & 0x80)) s.asyncKeys[vk] ^= 0x01;
                s.asyncKeys[vk] |= 0x80;
            }
            auto q = queueOfLocked(currentTid());
            if (q && q->focus && findLocked(q->focus)) target = q->focus;
        }
        // Builds the key data: repeat count 1 in the low word, the scan code from bit 16, then
        // extended (24), Alt held (29), down before (30) and released (31). A first press of 'A'
        // gives 0x001E0001 and its release 0xC01E0001.
        LPARAM lp = 1 | (static_cast<LPARAM>(scanOf(vk)) << 16);
        if (ext) lp |= 1L << 24;
        if (alt && (!up || vk != VK_MENU)) lp |= 1L << 29;
        if (up) lp |= (1L << 30) | (1L << 31);
        else if (wasDown) lp |= 1L << 30;
        // Clears the upper half on 64-bit, so that the value doesn't depend on whether shifting
        // into bit 31 was sign-extended, which differs with the size of long.
        lp = static_cast<LPARAM>(static_cast<DWORD>(lp));
        DWORD ch = 0;
        if (!up) {
            auto u = e->text().toUcs4();
            // The character travels with the key message. Text that begins with 0 or 0x7F yields
            // no character, and the layout fallback below isn't tried for it either.
            if (!u.isEmpty() && u[0] != 0 && u[0] != 0x7F) {
                ch = u[0];
            } else if (u.isEmpty()) {
                // No text with the event (synthetic input): as the layout would make it.
                bool caps;
                {
                    std::lock_guard lk(st().mx);
                    caps = st().asyncKeys[VK_CAPITAL] & 0x01;
                }
                ch = static_cast<DWORD>(charFromVirtualKey(vk, mods & Qt::ShiftModifier, ctrl, mods & Qt::AltModifier, caps));
            }
        }
        UINT msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
        postInput(target, msg, static_cast<WPARAM>(vk), lp, ch);
        e->accept();
    }
};

// Maps a Qt key back to the virtual key that makes it on a US layout, so a shifted symbol gives
// its base key: '!' and '1' both become '1'. Letters and digits have the same values in both
// systems and pass through. The keypad flag picks the keypad variant, and ext receives the
// extended-key flag. Returns 0 for an unknown key.
int vkFromQtKey(int key, unsigned modifiers, bool* ext)
{
    bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    *ext = false;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return: return VK_RETURN;
    case Qt::Key_Enter: *ext = true; return VK_RETURN;
    case Qt::Key_Insert: *ext = true; return VK_INSERT;
    case Qt::Key_Delete: *ext = true; return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: *ext = true; return VK_SNAPSHOT;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Home: *ext = true; return VK_HOME;
    case Qt::Key_End: *ext = true; return VK_END;
    case Qt::Key_Left: *ext = true; return VK_LEFT;
    case Qt::Key_Up: *ext = true; return VK_UP;
    case Qt::Key_Right: *ext = true; return VK_RIGHT;
    case Qt::Key_Down: *ext = true; return VK_DOWN;
    case Qt::Key_PageUp: *ext = true; return VK_PRIOR;
    case Qt::Key_PageDown: *ext = true; return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_AltGr: *ext = true; return VK_MENU;
    case Qt::Key_Meta: *ext = true; return VK_LWIN;
    case Qt::Key_Menu: *ext = true; return VK_APPS;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: *ext = true; return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Semicolon: case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash: if (keypad) { *ext = true; return VK_DIVIDE; } return VK_OEM_2;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
    }
}

// Creates the one Pump on the GUI thread; later calls, and calls from other threads, do nothing.
void ensureGuiPump()
{
    if (g_pump.load() || !onGuiThread()) return;
    auto* p = new Pump;
    g_pump.store(p);
    if (auto* cb = QGuiApplication::clipboard()) QObject::connect(cb, &QClipboard::dataChanged, p, [] { clipboardChanged(); });
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    // Messages that came before the pump existed found nothing to wake in schedulePump(), so they
    // get their event now.
    if (!q->posted.empty() || !q->sent.empty()) schedulePump(*q);
}

// Called with the lock held, which guards pumpPending. The flag keeps at most one pump event under
// way per queue, however many messages arrive. Qt takes ownership of the event, and postEvent()
// may be called from any thread.
void schedulePump(ThreadQueue& q)
{
    Pump* p = g_pump.load();
    if (!p || q.pumpPending) return;
    q.pumpPending = true;
    QCoreApplication::postEvent(p, new QEvent(PumpEvent));
}

void armGuiTimer()
{
    Pump* p = g_pump.load();
    if (!p) return;
    if (!onGuiThread()) {
        // A QTimer has to be started and stopped on its own thread, so other threads queue the
        // call there.
        QMetaObject::invokeMethod(p, [] { armGuiTimer(); }, Qt::QueuedConnection);
        return;
    }
    bool any = false;
    Clock::time_point due;
    {
        std::lock_guard lk(st().mx);
        due = nextTimerDueLocked(st().guiTid, &any);
    }
    if (!any) {
        p->timer.stop();
        return;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    // The cast to milliseconds cuts off the fraction, so 1 is added to avoid firing too early: due
    // in 4.6 ms gives 4, and the timer runs 5. A time already past is clamped to 0 and fires at
    // the next turn of the loop.
    p->timer.start(static_cast<int>(std::clamp<long long>(ms + 1, 0, 0x7FFFFFFF)));
}

QWidget* widgetOfLocked(const Window& w) { return w.widget; }

void widgetCreate(HWND h)
{
    if (!onGuiThread()) return;
    HWND parent = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        // Windows of other threads, message-only windows and the desktop have no widget here. A
        // second call for the same window also ends here.
        if (!w || w->widget || w->messageOnly || w->desktop || w->tid != currentTid()) return;
        parent = w->parent;
    }
    QWidget* pw = nullptr;
    if (parent) {
        // Creates missing ancestors from the top down, since a Qt child needs its parent widget
        // first. If the parent ends up without one, this window gets none for now.
        widgetCreate(parent);
        std::lock_guard lk(st().mx);
        auto p = findLocked(parent);
        pw = p ? p->widget : nullptr;
        if (!pw) return;
    }
    auto* kw = new KvWidget(h, pw);
    if (pw) kw->lower(); // new children go to the bottom of their siblings
    std::lock_guard lk(st().mx);
    // The lock was released while the widget was built, so the window may be gone or may have got
    // a widget meanwhile; the new one is then dropped.
    auto w = findLocked(h);
    if (!w || w->widget) {
        delete kw;
        return;
    }
    w->widget = kw;
}

// Brings the widget in line with the window's present state, creating it first if needed. It
// compares before it sets, so it can be called after any change without causing needless Qt
// events.
void widgetSync(HWND h)
{
    if (!onGuiThread()) {
        // A change made from another thread to a window of the GUI thread
        // reaches its widget through the GUI thread's loop.
        Pump* p = g_pump.load();
        bool gui;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(h);
            gui = w && st().guiTid && w->tid == st().guiTid;
        }
        // Passes the handle and not a pointer: if the window is destroyed before the call runs,
        // the lookup fails and nothing happens.
        if (p && gui) QMetaObject::invokeMethod(p, [h] { widgetSync(h); }, Qt::QueuedConnection);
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
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        // Read afresh after widgetCreate(), which took and released the lock; the values are
        // copied so that Qt is called without it.
        if (!w || !w->widget) return;
        kw = w->widget;
        g = QRect(w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        enabled = !(w->style & WS_DISABLED);
        vis = (w->style & WS_VISIBLE) != 0;
        title = w->text;
        top = !w->parent;
    }
    kw->syncing = true;
    if (kw->geometry() != g) kw->setGeometry(g);
    if (kw->isEnabled() != enabled) kw->setEnabled(enabled);
    if (top) kw->setWindowTitle(QString::fromStdString(title));
    // isVisibleTo() tells whether a child is itself shown, even under a hidden ancestor. Plain
    // isVisible() would be false there and cause a needless setVisible() each time.
    if (kw->isVisibleTo(kw->parentWidget()) != vis || (top && kw->isVisible() != vis)) kw->setVisible(vis);
    kw->syncing = false;
    // Showing a window can make its descendants visible as well. Visible children that had no
    // widget so far get theirs now, and the recursion continues down the tree.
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
    // Raising from the bottom up leaves the first entry on top: for A, B, C the calls raise C,
    // then B, then A.
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->raise();
}

void widgetDestroy(KvWidget* w)
{
    if (!w) return;
    // Cleared first, so that the events caused by hide() no longer carry the window's handle.
    w->hwnd = nullptr;
    w->hide();
    // Inside one of its own events the widget is still in use further up the stack, so Qt deletes
    // it later from the loop.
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
    // No widget yet, perhaps because the old parent was hidden. widgetSync() creates one if the
    // window is visible under its new parent.
    if (!kw) {
        widgetSync(h);
        return;
    }
    QWidget* pw = nullptr;
    if (parent) {
        widgetCreate(parent);
        std::lock_guard lk(st().mx);
        auto p = findLocked(parent);
        pw = p ? p->widget : nullptr;
    }
    if (pw) {
        kw->setParent(pw);
    } else {
        kw->setParent(nullptr);
        kw->setWindowFlags(Qt::Window);
    }
    // setParent() hides the widget, so visibility and geometry have to be applied again.
    widgetSync(h);
}

void widgetRepaint(HWND h, const QRect& r)
{
    Pump* p = g_pump.load();
    if (!onGuiThread()) {
        if (p) QMetaObject::invokeMethod(p, [h, r] { widgetRepaint(h, r); }, Qt::QueuedConnection);
        return;
    }
    QWidget* kw = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (w) kw = w->widget;
    }
    if (kw) kw->update(r);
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
        // The focus is cleared only if one of our widgets has it; other Qt widgets in the same
        // application keep theirs.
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

static QCursor qcursorOf(const CursorObj& c)
{
    if (c.shape == Qt::BitmapCursor && !c.image.isNull()) return QCursor(QPixmap::fromImage(c.image), c.hotX, c.hotY);
    return QCursor(static_cast<Qt::CursorShape>(c.shape));
}

void applyCursor()
{
    if (!onGuiThread()) {
        if (Pump* p = g_pump.load()) QMetaObject::invokeMethod(p, [] { applyCursor(); }, Qt::QueuedConnection);
        return;
    }
    QWidget* kw = nullptr;
    QCursor qc(Qt::ArrowCursor);
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        HWND target = s.lastMouseWindow;
        // The capturing window comes before the window last under the mouse, in line with where
        // mouse() sends its input.
        if (auto q = queueOfLocked(currentTid()); q && q->capture) target = q->capture;
        if (auto w = findLocked(target)) kw = w->widget;
        auto it = s.cursors.find(s.currentCursor);
        // A negative show count hides the cursor whatever is selected. Otherwise a known handle
        // gives its shape, a null handle hides the cursor, and an unknown one leaves the arrow.
        if (s.cursorCount < 0) qc = QCursor(Qt::BlankCursor);
        else if (it != s.cursors.end()) qc = qcursorOf(it->second);
        else if (!s.currentCursor) qc = QCursor(Qt::BlankCursor);
    }
    if (kw) kw->setCursor(qc);
}

// When the application object comes, the GUI thread's queue starts being
// served by its loop (messages posted before wait in the queue until then).
static void onApplicationCreated()
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {
            if (!onGuiThread()) return;
            currentQueue();
            ensureGuiPump();
        }, Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(onApplicationCreated)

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
    // Gives null for a null pointer and for Qt widgets that aren't ours, which lets callers test
    // any widget with it.
    auto* kw = dynamic_cast<const KvWidget*>(widget);
    return kw ? kw->hwnd : nullptr;
}

int kvCursorShapeOf(HCURSOR c)
{
    std::lock_guard lk(st().mx);
    auto it = st().cursors.find(c);
    return it == st().cursors.end() ? -1 : it->second.shape;
}

KV_EXTERN_C {

// ---- capture, focus, activation ---------------------------------------------------------

// The window h when it belongs to the queue's thread; else null, with the
// error set (capture, focus and activation are per thread).
static WindowPtr ownWindowLocked(HWND h, const ThreadQueue& q)
{
    auto w = findLocked(h);
    if (!w) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w->tid != q.tid) {
        setError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

HWND WINAPI SetCapture(HWND h)
{
    auto q = currentQueue();
    HWND prev;
    {
        std::lock_guard lk(st().mx);
        if (!ownWindowLocked(h, *q))
            return nullptr;
        // A handle whose window has been destroyed counts as no capture, so the caller never gets
        // it back. GetCapture(), GetFocus() and GetActiveWindow() follow the same rule.
        prev = findLocked(q->capture) ? q->capture : nullptr;
        q->capture = h;
    }
    // Sent after the lock is released, since the receiver's handler may call back into these
    // functions. Capturing the same window again sends nothing.
    if (prev && prev != h) SendMessageA(prev, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
    return prev;
}

BOOL WINAPI ReleaseCapture()
{
    auto q = currentQueue();
    HWND prev;
    {
        std::lock_guard lk(st().mx);
        prev = findLocked(q->capture) ? q->capture : nullptr;
        q->capture = nullptr;
    }
    if (prev) SendMessageA(prev, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture()
{
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    return findLocked(q->capture) ? q->capture : nullptr;
}

HWND WINAPI GetFocus()
{
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    return findLocked(q->focus) ? q->focus : nullptr;
}

HWND WINAPI SetFocus(HWND h)
{
    auto q = currentQueue();
    HWND orig, top = nullptr;
    {
        std::lock_guard lk(st().mx);
        if (h) {
            if (!ownWindowLocked(h, *q))
                return nullptr;
            top = topLevelOfLocked(h);
        }
        orig = findLocked(q->focus) ? q->focus : nullptr;
        if (orig == h) return orig;
    }
    // The focus window must lie in the active top-level window, so that one is activated first.
    // This sends messages whose handlers may move the focus themselves, hence the fresh look at
    // q->focus below.
    if (top && GetActiveWindow() != top) SetActiveWindow(top);
    HWND prev;
    {
        std::lock_guard lk(st().mx);
        prev = findLocked(q->focus) ? q->focus : nullptr;
        if (prev == h) return orig;
        if (h && !findLocked(h)) return orig;
        q->focus = h;
    }
    if (prev) SendMessageA(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    {
        std::lock_guard lk(st().mx);
        // If the handler of WM_KILLFOCUS has moved the focus on, that later change wins, and
        // neither WM_SETFOCUS nor the Qt focus follows for h.
        if (q->focus != h) return orig;
    }
    if (h) SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
    widgetSetFocus(h);
    return orig;
}

HWND WINAPI GetActiveWindow()
{
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    return findLocked(q->active) ? q->active : nullptr;
}

HWND WINAPI SetActiveWindow(HWND h)
{
    auto q = currentQueue();
    HWND top = nullptr, prev;
    bool prevMin = false, topMin = false;
    {
        std::lock_guard lk(st().mx);
        if (h) {
            if (!ownWindowLocked(h, *q))
                return nullptr;
            top = topLevelOfLocked(h);
            if (auto tw = findLocked(top)) topMin = (tw->style & WS_MINIMIZE) != 0;
        }
        auto pw = findLocked(q->active);
        prev = pw ? q->active : nullptr;
        if (pw) prevMin = (pw->style & WS_MINIMIZE) != 0;
        // Nothing is sent when the window is active already. This also stops the recursion when Qt
        // reports an activation that began here.
        if (prev == top) return prev;
        q->active = top;
        // Deactivating with null leaves the foreground window as it was.
        if (top) st().foreground = top;
    }
    if (prev) SendMessageA(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, prevMin ? 1 : 0), reinterpret_cast<LPARAM>(top));
    if (top) {
        SendMessageA(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, topMin ? 1 : 0), reinterpret_cast<LPARAM>(prev));
        widgetActivate(top);
    } else {
        HWND f = GetFocus();
        // Without an active window no window may keep the focus. SetFocus(nullptr) has no
        // top-level window to activate, so it doesn't come back here.
        if (f) SetFocus(nullptr);
    }
    return prev;
}

HWND WINAPI GetForegroundWindow()
{
    std::lock_guard lk(st().mx);
    return findLocked(st().foreground) ? st().foreground : nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND h)
{
    WindowPtr w = getWindow(h);
    if (!w) return FALSE;
    // SetActiveWindow() refuses windows of other threads, so it is run on the thread that owns the
    // window.
    runOnThread(w->tid, [h] { SetActiveWindow(h); return static_cast<LRESULT>(0); });
    return TRUE;
}

UINT WINAPI GetDoubleClickTime()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return static_cast<UINT>(app->styleHints()->mouseDoubleClickInterval());
    // The value used when there is no GUI application to ask.
    return 500;
}

// ---- keyboard state -------------------------------------------------------------------------

SHORT WINAPI GetKeyState(int vk)
{
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    BYTE k = q->keys[vk & 0xFF];
    // Reads the table of the thread's own queue, while GetAsyncKeyState() reads the shared one
    // that changes as soon as Qt delivers the input. A held key gives 0xFF80, negative as a SHORT,
    // and the toggle state is added in bit 0.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int vk)
{
    // Keeps the index within the 256 entries of the table.
    int i = vk & 0xFF;
    BYTE k;
    {
        std::lock_guard lk(st().mx);
        k = st().asyncKeys[i];
    }
    if ((i == VK_SHIFT || i == VK_CONTROL || i == VK_MENU) && onGuiThread()) {
        // Modifiers held down outside our windows count too.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            Qt::KeyboardModifiers m = app->queryKeyboardModifiers();
            if ((i == VK_SHIFT && (m & Qt::ShiftModifier)) || (i == VK_CONTROL && (m & Qt::ControlModifier)) ||
                (i == VK_MENU && (m & Qt::AltModifier)))
                k |= 0x80;
        }
    }
    return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL WINAPI GetKeyboardState(PBYTE keys)
{
    if (!keys) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    std::memcpy(keys, q->keys, 256);
    return TRUE;
}

BOOL WINAPI SetKeyboardState(PBYTE keys)
{
    if (!keys) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto q = currentQueue();
    std::lock_guard lk(st().mx);
    std::memcpy(q->keys, keys, 256);
    return TRUE;
}

// ---- cursors -------------------------------------------------------------------------------------

BOOL WINAPI GetCursorPos(LPPOINT p)
{
    if (!p) {
        setError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lk(st().mx);
    *p = st().cursorPos;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    {
        std::lock_guard lk(st().mx);
        st().cursorPos = {x, y};
    }
    // Off the GUI thread only the stored position changes, which GetCursorPos() then returns.
    if (onGuiThread()) QCursor::setPos(x, y);
    return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE inst, LPCSTR name)
{
    // Only the predefined cursors, named by number, can be loaded; a module handle or a text name
    // fails.
    if (inst || !isIntAtom(name)) {
        setError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int shape;
    switch (static_cast<int>(reinterpret_cast<ULONG_PTR>(name))) {
    case 32512: shape = Qt::ArrowCursor; break;
    case 32513: shape = Qt::IBeamCursor; break;
    case 32514: shape = Qt::WaitCursor; break;
    case 32515: shape = Qt::CrossCursor; break;
    case 32516: shape = Qt::UpArrowCursor; break;
    case 32640: case 32646: shape = Qt::SizeAllCursor; break;
    case 32641: shape = Qt::ArrowCursor; break;
    case 32642: shape = Qt::SizeFDiagCursor; break;
    case 32643: shape = Qt::SizeBDiagCursor; break;
    case 32644: shape = Qt::SizeHorCursor; break;
    case 32645: shape = Qt::SizeVerCursor; break;
    case 32648: shape = Qt::ForbiddenCursor; break;
    case 32649: shape = Qt::PointingHandCursor; break;
    case 32650: shape = Qt::BusyCursor; break;
    case 32651: shape = Qt::WhatsThisCursor; break;
    default: setError(ERROR_RESOURCE_NAME_NOT_FOUND); return nullptr;
    }
    // System cursors are shared: one handle per id.
    auto h = reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(0x20000 + reinterpret_cast<ULONG_PTR>(name)));
    std::lock_guard lk(st().mx);
    // Creates the entry on the first load and finds the same one afterwards. Id 32512 (0x7F00)
    // gives the handle 0x27F00 each time.
    auto& c = st().cursors[h];
    c.shape = shape;
    c.system = true;
    return h;
}

HCURSOR WINAPI SetCursor(HCURSOR c)
{
    HCURSOR prev;
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        if (c && !s.cursors.count(c)) {
            setError(ERROR_INVALID_CURSOR_HANDLE);
            return nullptr;
        }
        prev = s.currentCursor;
        s.currentCursor = c;
        // The same cursor again needs no update of the widget. SetCursor() may be called for every
        // mouse move, so this is the usual case.
        if (prev == c) return prev;
    }
    applyCursor();
    return prev;
}

HCURSOR WINAPI GetCursor()
{
    std::lock_guard lk(st().mx);
    return st().currentCursor;
}

int WINAPI ShowCursor(BOOL show)
{
    int n;
    {
        std::lock_guard lk(st().mx);
        n = show ? ++st().cursorCount : --st().cursorCount;
    }
    // The cursor is hidden while the count is below 0, so it can change only on reaching -1 going
    // down or 0 going up.
    if (n == -1 || n == 0) applyCursor();
    return n;
}

BOOL WINAPI DestroyCursor(HCURSOR c)
{
    std::lock_guard lk(st().mx);
    auto& s = st();
    auto it = s.cursors.find(c);
    if (it == s.cursors.end()) {
        setError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    // System cursors are shared by handle, so destroying one succeeds but leaves it in place for
    // its other users.
    if (!it->second.system) {
        if (s.currentCursor == c) s.currentCursor = nullptr;
        s.cursors.erase(it);
    }
    return TRUE;
}

HCURSOR WINAPI CreateCursor(HINSTANCE, int hotX, int hotY, int w, int h, const void* andPlane, const void* xorPlane)
{
    if (w <= 0 || h <= 0 || w > 256 || h > 256 || !andPlane || !xorPlane) {
        setError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Monochrome planes, rows padded to 16 bits: AND 0 / XOR 0 black, 0/1
    // white, 1/0 transparent, 1/1 inverted (shown black).
    int stride = ((w + 15) / 16) * 2;
    auto* a = static_cast<const BYTE*>(andPlane);
    auto* x = static_cast<const BYTE*>(xorPlane);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx) {
            // The leftmost pixel is the highest bit of its byte. With a width of 20 a row takes 4
            // bytes, and pixel 10 of row 1 lies in byte 1 * 4 + 1 = 5, bit 5.
            int byte = yy * stride + xx / 8, bit = 7 - (xx % 8);
            bool ab = (a[byte] >> bit) & 1, xb = (x[byte] >> bit) & 1;
            QRgb c = !ab ? (xb ? 0xFFFFFFFFu : 0xFF000000u) : (xb ? 0xFF000000u : 0x00000000u);
            img.setPixel(xx, yy, c);
        }
    }
    std::lock_guard lk(st().mx);
    auto& s = st();
    auto hc = reinterpret_cast<HCURSOR>(s.nextCursor);
    s.nextCursor += 4;
    CursorObj& o = s.cursors[hc];
    o.shape = Qt::BitmapCursor;
    o.image = img;
    // Keeps the hot spot inside the image: for a width of 32, 40 becomes 31 and -1 becomes 0.
    o.hotX = std::clamp(hotX, 0, w - 1);
    o.hotY = std::clamp(hotY, 0, h - 1);
    return hc;
}
}
