// Qt input as messages: mouse, wheel and key events of a window's widget
// become the input messages of its queue (or of the capture or focus
// window), with the virtual keys, scan codes and key states they imply.
#include "cursors.h"
#include "input_state.h"
#include "mouse_activate.h"
#include "qt_input.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include <QCursor>
#include <QInputMethodEvent>
#include <QString>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace kvuser {

namespace {

// A point of the window's widget (its window rectangle) on the screen.
POINT screenOf(HWND h, QPoint local)
{
    POINT p{local.x(), local.y()};
    std::lock_guard lk(st().mx);
    if (auto w = findLocked(h)) {
        POINT o = windowOriginLocked(*w);
        p.x += o.x;
        p.y += o.y;
    }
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
    case VK_OEM_102: return 0x56;
    case VK_MULTIPLY: return 0x37;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_NUMLOCK: return 0x45;
    case VK_SCROLL: return 0x46;
    case VK_HOME:
    case VK_NUMPAD7: return 0x47;
    case VK_UP:
    case VK_NUMPAD8: return 0x48;
    case VK_PRIOR:
    case VK_NUMPAD9: return 0x49;
    case VK_SUBTRACT: return 0x4A;
    case VK_LEFT:
    case VK_NUMPAD4: return 0x4B;
    case VK_CLEAR:
    case VK_NUMPAD5: return 0x4C;
    case VK_RIGHT:
    case VK_NUMPAD6: return 0x4D;
    case VK_ADD: return 0x4E;
    case VK_END:
    case VK_NUMPAD1: return 0x4F;
    case VK_DOWN:
    case VK_NUMPAD2: return 0x50;
    case VK_NEXT:
    case VK_NUMPAD3: return 0x51;
    case VK_INSERT:
    case VK_NUMPAD0: return 0x52;
    case VK_DELETE:
    case VK_DECIMAL: return 0x53;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_DIVIDE: return 0x35;
    case VK_LWIN: return 0x5B;
    case VK_APPS: return 0x5D;
    default: return 0;
    }
}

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
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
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
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
        if (keypad) {
            *ext = true;
            return VK_DIVIDE;
        }
        return VK_OEM_2;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
    }
}

// A dead key: the spacing mark it sends alone, the combining mark it puts
// on the next letter, and the key that carries it on the US International
// layout (the other marks on the key of 102-key keyboards).
struct DeadKey {
    int key;
    DWORD mark;
    char16_t combining;
    int vk;
};

const DeadKey* deadKeyOf(int key)
{
    static const DeadKey keys[] = {
        {Qt::Key_Dead_Grave, 0x60, 0x300, VK_OEM_3},        {Qt::Key_Dead_Acute, 0xB4, 0x301, VK_OEM_7},
        {Qt::Key_Dead_Circumflex, 0x5E, 0x302, '6'},        {Qt::Key_Dead_Tilde, 0x7E, 0x303, VK_OEM_3},
        {Qt::Key_Dead_Macron, 0xAF, 0x304, VK_OEM_102},     {Qt::Key_Dead_Breve, 0x2D8, 0x306, VK_OEM_102},
        {Qt::Key_Dead_Abovedot, 0x2D9, 0x307, VK_OEM_102},  {Qt::Key_Dead_Diaeresis, 0xA8, 0x308, VK_OEM_7},
        {Qt::Key_Dead_Abovering, 0x2DA, 0x30A, VK_OEM_102}, {Qt::Key_Dead_Doubleacute, 0x2DD, 0x30B, VK_OEM_102},
        {Qt::Key_Dead_Caron, 0x2C7, 0x30C, VK_OEM_102},     {Qt::Key_Dead_Cedilla, 0xB8, 0x327, VK_OEM_102},
        {Qt::Key_Dead_Ogonek, 0x2DB, 0x328, VK_OEM_102},
    };
    for (const DeadKey& d : keys)
        if (d.key == key) return &d;
    return nullptr;
}

// The dead key pressed last, waiting for the character it marks, and the
// window it went to: the mark is for a character typed there, not in the
// next field (the toolkit's key events all come on the GUI thread).
const DeadKey* g_pendingDead = nullptr;
HWND g_pendingDeadWindow = nullptr;

// A dead key's mark on the character that follows, as the layout composes
// it: the precomposed letter, the spacing mark itself after a space; 0 when
// the two do not compose (the mark then goes out before the character).
DWORD composeDead(const DeadKey& d, DWORD c)
{
    if (c == ' ') return d.mark;
    const auto base = static_cast<char32_t>(c);
    QString s = QString::fromUcs4(&base, 1) + QChar(d.combining);
    const auto u = s.normalized(QString::NormalizationForm_C).toUcs4();
    return u.size() == 1 ? u[0] : 0;
}

// The virtual key of a key the table has none for (é, ü, ß of a Latin
// layout, the letters of a Greek or Cyrillic one), by where the key lies:
// the US layout's key at its scan code, the native key code less 8 under
// X11 and Wayland; 0 when it lies elsewhere or is unknown.
int vkAtScan(quint32 native, int* scan)
{
    *scan = 0;
    if (native <= 8 || native > 8 + 0x58) return 0;
    const int sc = static_cast<int>(native) - 8;
    static const int keys[] = {VK_OEM_MINUS, VK_OEM_PLUS, VK_OEM_4,     VK_OEM_6,      VK_OEM_1, VK_OEM_7,
                               VK_OEM_3,     VK_OEM_5,    VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, VK_OEM_102};
    auto at = [&](int vk) {
        if (scanOf(vk) != sc) return false;
        *scan = sc;
        return true;
    };
    for (int vk = 'A'; vk <= 'Z'; ++vk)
        if (at(vk)) return vk;
    for (int vk = '0'; vk <= '9'; ++vk)
        if (at(vk)) return vk;
    for (int vk : keys)
        if (at(vk)) return vk;
    return 0;
}

// The first character of a key event's text, 0 for none or a control character.
DWORD printableOf(const QKeyEvent* e)
{
    const auto u = e->text().toUcs4();
    return !u.isEmpty() && u[0] >= 0x20 && u[0] != 0x7F ? u[0] : 0;
}

// Right Ctrl and right Alt (AltGr too) by the native key: the keysym under
// X11 and Wayland, else the key code the scan code carries.
bool rightModifier(const QKeyEvent* e)
{
    switch (e->nativeVirtualKey()) {
    case 0xFFE4: // Control_R
    case 0xFFEA: // Alt_R
    case 0xFE03: // ISO_Level3_Shift
        return true;
    case 0: {
        const quint32 code = e->nativeScanCode();
        return code == 105 || code == 108;
    }
    default: return false;
    }
}

bool rightShift(const QKeyEvent* e)
{
    return e->nativeVirtualKey() == 0xFFE2 || (e->nativeVirtualKey() == 0 && e->nativeScanCode() == 62);
}

// A modifier released (or pressed) while a window of another toolkit held
// the keyboard, a file dialog for one, never reached this layer: the key
// states follow the modifiers each key event carries, so a later Ctrl+O is
// not read as Ctrl+Shift+O. The key of the event itself changes its own state.
void followModifiers(Qt::KeyboardModifiers mods, int vk, ThreadQueue* q)
{
    struct Modifier {
        Qt::KeyboardModifier flag;
        int vk, left, right;
    };
    static const Modifier all[] = {
        {Qt::ShiftModifier, VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
        {Qt::ControlModifier, VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
        {Qt::AltModifier, VK_MENU, VK_LMENU, VK_RMENU},
    };
    BYTE* states[] = {st().asyncKeys, q ? q->keys : nullptr};
    for (const Modifier& m : all) {
        if (m.vk == vk) continue;
        // AltGr comes without Qt's Alt flag; its right Alt is still held.
        if (m.vk == VK_MENU && (st().asyncKeys[VK_RMENU] & 0x80)) continue;
        const bool held = (mods & m.flag) != 0;
        for (BYTE* keys : states) {
            if (!keys || ((keys[m.vk] & 0x80) != 0) == held) continue;
            for (int k : {m.vk, m.left, m.right}) keys[k] &= static_cast<BYTE>(~0x80);
            if (held) keys[m.vk] |= 0x80, keys[m.left] |= 0x80;
        }
    }
}

} // namespace

void mouseInput(HWND hwnd, QMouseEvent* e, int kind, const QPoint* at, PostedInput* out)
{
    if (out) *out = PostedInput{};
    QPoint local = at ? *at : e->position().toPoint();
    POINT sp = screenOf(hwnd, local);
    HWND target = hwnd;
    bool captured = false;
    bool warp = false;
    UINT cls = 0;
    QPoint under = local;
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        // A clipped pointer is reported inside its clip, and put back there.
        warp = clampToCursorClipLocked(&sp);
        s.cursorPos = sp;
        auto q = queueOfLocked(currentTid());
        if (q && q->capture && findLocked(q->capture)) {
            target = q->capture;
            captured = true;
        }
        if (auto tw = findLocked(target)) {
            POINT o = clientOriginLocked(*tw);
            local = QPoint(sp.x - o.x, sp.y - o.y);
            cls = tw->cls ? tw->cls->style : 0;
        }
        if (auto hw = findLocked(hwnd)) {
            POINT o = clientOriginLocked(*hw);
            under = QPoint(sp.x - o.x, sp.y - o.y);
        }
        Qt::MouseButton b = e->button();
        int vk = b == Qt::LeftButton     ? VK_LBUTTON
                 : b == Qt::RightButton  ? VK_RBUTTON
                 : b == Qt::MiddleButton ? VK_MBUTTON
                 : b == Qt::XButton1     ? VK_XBUTTON1
                 : b == Qt::XButton2     ? VK_XBUTTON2
                                         : 0;
        if (vk && kind != 2) s.asyncKeys[vk] |= 0x80;
        if (vk && kind == 2) s.asyncKeys[vk] &= static_cast<BYTE>(~0x80);
        s.lastMouseWindow = target;
    }
    if (warp && onGuiThread()) QCursor::setPos(sp.x, sp.y);
    UINT msg = WM_MOUSEMOVE;
    WPARAM mk = mkFlags(e->buttons(), e->modifiers());
    UINT base = 0;
    if (kind) {
        switch (e->button()) {
        case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
        case Qt::RightButton: base = WM_RBUTTONDOWN; break;
        case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
        case Qt::XButton1:
            base = WM_XBUTTONDOWN;
            mk |= static_cast<WPARAM>(XBUTTON1) << 16;
            break;
        case Qt::XButton2:
            base = WM_XBUTTONDOWN;
            mk |= static_cast<WPARAM>(XBUTTON2) << 16;
            break;
        default: return;
        }
        if (kind == 1)
            msg = base;
        else if (kind == 2)
            msg = base + 1;
        else
            msg = (cls & CS_DBLCLKS) ? base + 2 : base;
    }
    if (!captured) {
        // Outside the client area: the non-client messages with the hit-test code.
        RECT cr{};
        GetClientRect(target, &cr);
        if (!PtInRect(&cr, POINT{local.x(), local.y()})) {
            LPARAM spl = MAKELPARAM(static_cast<WORD>(sp.x), static_cast<WORD>(sp.y));
            auto ht = static_cast<WPARAM>(SendMessageA(target, WM_NCHITTEST, 0, spl));
            // A part the window counts as its client area (a caption band of
            // its own) takes client messages, at client coordinates outside it.
            if (ht != HTCLIENT) {
                // The non-client area has double clicks whatever the class says.
                if (kind == 3 && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)) msg += 2;
                const UINT nc = WM_MOUSEMOVE - WM_NCMOUSEMOVE;
                if (kind == 3 && !out && amendPendingPress(target, base - nc, msg - nc)) {
                    e->accept();
                    return;
                }
                if (kind != 2)
                    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                                 MAKELPARAM(static_cast<WORD>(ht), msg));
                if (kind == 1 && mouseActivationEats(target, ht, msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE)) && !out) {
                    e->accept();
                    return;
                }
                if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK)
                    postInput(target, msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE), ht, spl);
                e->accept();
                return;
            }
        }
    }
    // The second press of a double click is one message, as the window's
    // class asks: the button-down its press left waiting becomes it, so no
    // handler of the press (a capture taken, a tracking loop) runs first.
    // A control's own widget is given the toolkit's press and double click.
    // Posted to the window the pointer is over: the capture it goes to is
    // the one held when it is taken from the queue, as a press's handler
    // may take the capture, or let it go, before the release or the next
    // press queued behind it is read.
    if (kind == 3 && !out && amendPendingPress(hwnd, base, msg)) {
        e->accept();
        return;
    }
    if (!captured && msg != WM_LBUTTONUP && msg != WM_RBUTTONUP && msg != WM_MBUTTONUP && msg != WM_XBUTTONUP)
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg));
    if (kind == 1 && !captured && mouseActivationEats(hwnd, HTCLIENT, msg) && !out) {
        e->accept();
        return;
    }
    LPARAM lp = MAKELPARAM(static_cast<WORD>(local.x()), static_cast<WORD>(local.y()));
    const LPARAM underLp = MAKELPARAM(static_cast<WORD>(under.x()), static_cast<WORD>(under.y()));
    postInput(hwnd, msg, mk, underLp, kPointerInput);
    if (out) *out = PostedInput{target, msg, mk, lp, true};
    e->accept();
}

void wheelInput(HWND hwnd, QWheelEvent* e, const QPoint* at, PostedInput* out)
{
    if (out) *out = PostedInput{};
    POINT sp = screenOf(hwnd, at ? *at : e->position().toPoint());
    HWND target = hwnd;
    {
        std::lock_guard lk(st().mx);
        st().cursorPos = sp;
        auto q = queueOfLocked(currentTid());
        if (!out && q && q->focus && findLocked(q->focus)) target = q->focus;
    }
    QPoint d = e->angleDelta();
    WPARAM mk = mkFlags(e->buttons(), e->modifiers());
    LPARAM lp = MAKELPARAM(static_cast<WORD>(sp.x), static_cast<WORD>(sp.y));
    if (d.y()) {
        WPARAM wp = MAKEWPARAM(static_cast<WORD>(mk), static_cast<WORD>(static_cast<short>(d.y())));
        postInput(target, WM_MOUSEWHEEL, wp, lp);
        if (out) *out = PostedInput{target, WM_MOUSEWHEEL, wp, lp, true};
    }
    if (d.x())
        postInput(target, WM_MOUSEHWHEEL,
                  MAKEWPARAM(static_cast<WORD>(mk), static_cast<WORD>(static_cast<short>(d.x()))), lp);
    e->accept();
}

void consumedKeyInput(QKeyEvent* e, bool up)
{
    bool ext = false;
    const int vk = vkFromQtKey(e->key(), static_cast<unsigned>(e->modifiers()), &ext);
    if (!vk) return;
    if ((vk == VK_CONTROL || vk == VK_MENU) && rightModifier(e)) ext = true;
    const int side = vk == VK_SHIFT     ? (rightShift(e) ? VK_RSHIFT : VK_LSHIFT)
                     : vk == VK_CONTROL ? (ext ? VK_RCONTROL : VK_LCONTROL)
                     : vk == VK_MENU    ? (ext ? VK_RMENU : VK_LMENU)
                                        : 0;
    std::lock_guard lk(st().mx);
    auto q = queueOfLocked(currentTid());
    // No message carries this key to the queue, so its state changes there now too.
    BYTE* states[] = {st().asyncKeys, q ? q->keys : nullptr};
    for (BYTE* keys : states) {
        if (!keys) continue;
        for (int k : {vk, side}) {
            if (!k) continue;
            if (up) {
                keys[k] &= static_cast<BYTE>(~0x80);
            } else {
                if (!(keys[k] & 0x80) && !e->isAutoRepeat()) keys[k] ^= 0x01;
                keys[k] |= 0x80;
            }
        }
    }
    followModifiers(e->modifiers(), vk, q.get());
}

void keyInput(HWND hwnd, QKeyEvent* e, bool up, PostedInput* out)
{
    if (out) *out = PostedInput{};
    bool ext = false;
    int vk = vkFromQtKey(e->key(), static_cast<unsigned>(e->modifiers()), &ext);
    const DeadKey* dead = vk ? nullptr : deadKeyOf(e->key());
    if (dead) vk = dead->vk;
    // A key the table does not know still types its character, as a key of
    // the layout's own (or of no) virtual key.
    int layoutScan = 0;
    const bool layoutKey = !vk && printableOf(e);
    if (layoutKey) vk = vkAtScan(e->nativeScanCode(), &layoutScan);
    if (!vk && !layoutKey) {
        e->ignore();
        return;
    }
    if ((vk == VK_CONTROL || vk == VK_MENU) && rightModifier(e)) ext = true;
    const bool rightShiftKey = vk == VK_SHIFT && rightShift(e);
    // The left and right keys of a modifier have their own states too.
    const int side = vk == VK_SHIFT     ? (rightShiftKey ? VK_RSHIFT : VK_LSHIFT)
                     : vk == VK_CONTROL ? (ext ? VK_RCONTROL : VK_LCONTROL)
                     : vk == VK_MENU    ? (ext ? VK_RMENU : VK_LMENU)
                                        : 0;
    Qt::KeyboardModifiers mods = e->modifiers();
    bool alt = (mods & Qt::AltModifier) || (vk == VK_MENU && !up);
    bool ctrl = (mods & Qt::ControlModifier) != 0;
    bool sys = (alt && !ctrl) || vk == VK_F10;
    HWND target = hwnd;
    bool wasDown;
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        wasDown = (vk && (s.asyncKeys[vk] & 0x80) != 0) || e->isAutoRepeat();
        for (int k : {vk, side}) {
            if (!k) continue;
            if (up) {
                s.asyncKeys[k] &= static_cast<BYTE>(~0x80);
            } else {
                if (!(s.asyncKeys[k] & 0x80)) s.asyncKeys[k] ^= 0x01;
                s.asyncKeys[k] |= 0x80;
            }
        }
        auto q = queueOfLocked(currentTid());
        followModifiers(mods, vk, q.get());
        if (!out && q && q->focus && findLocked(q->focus)) target = q->focus;
    }
    const int scan = rightShiftKey ? 0x36 : layoutScan ? layoutScan : scanOf(vk);
    LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
    if (ext) lp |= 1L << 24;
    if (alt && (!up || vk != VK_MENU)) lp |= 1L << 29;
    if (up)
        lp |= (1L << 30) | (1L << 31);
    else if (wasDown)
        lp |= 1L << 30;
    lp = static_cast<LPARAM>(static_cast<DWORD>(lp));
    DWORD ch = 0;
    if (g_pendingDead && !up && g_pendingDeadWindow != target) g_pendingDead = nullptr;
    if (dead) {
        if (!up) {
            // The same dead key twice types its mark; another waits in its place.
            if (g_pendingDead == dead) {
                ch = dead->mark;
                g_pendingDead = nullptr;
            } else {
                ch = dead->mark | kDeadCharFlag;
                g_pendingDead = dead;
                g_pendingDeadWindow = target;
            }
        }
    } else if (!up) {
        auto u = e->text().toUcs4();
        if (!u.isEmpty() && u[0] != 0 && u[0] != 0x7F) {
            ch = u[0];
        } else if (u.isEmpty()) {
            // No text with the event (synthetic input): as the layout would make it.
            bool caps;
            {
                std::lock_guard lk(st().mx);
                caps = st().asyncKeys[VK_CAPITAL] & 0x01;
            }
            ch = static_cast<DWORD>(
                charFromVirtualKey(vk, mods & Qt::ShiftModifier, ctrl, mods & Qt::AltModifier, caps));
        }
        // A character after a dead key takes its mark, or follows it.
        if (g_pendingDead && ch >= 0x20 && ch != 0x7F) {
            const DWORD composed = composeDead(*g_pendingDead, ch);
            ch = composed ? composed : ch | (g_pendingDead->mark << kLeadMarkShift);
            g_pendingDead = nullptr;
        }
    }
    UINT msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    postInput(target, msg, static_cast<WPARAM>(vk), lp, ch);
    if (out) *out = PostedInput{target, msg, static_cast<WPARAM>(vk), lp, true};
    e->accept();
}

void imeInput(HWND hwnd, QInputMethodEvent* e)
{
    HWND target = hwnd;
    {
        std::lock_guard lk(st().mx);
        auto q = queueOfLocked(currentTid());
        if (q && q->focus && findLocked(q->focus)) target = q->focus;
    }
    for (char32_t c : e->commitString().toUcs4())
        if (c >= 0x20 && c != 0x7F) postInput(target, WM_IME_CHAR, static_cast<WPARAM>(c), 1);
    e->accept();
}

} // namespace kvuser
