// Qt input becomes Win32 input messages; capture, focus, keyboard state and
// cursors.
#include "test_util.h"
#include "win/gdi_text.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

using namespace kvtest;

namespace {

const char* classWith(const char* name, UINT style, HCURSOR cursor)
{
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = recProc;
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    RegisterClassA(&wc); // a second registration fails harmlessly
    return name;
}

struct InputTest : ::testing::Test {
    HWND top = nullptr;
    void SetUp() override
    {
        clearLog();
        hook() = nullptr;
        top = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
        ASSERT_TRUE(kvWidgetOfWindow(top));
        drain();
        clearLog();
    }
    void TearDown() override
    {
        ReleaseCapture();
        DestroyWindow(top);
        drain();
    }
    static void mouse(HWND h, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs,
                      Qt::KeyboardModifiers m = {})
    {
        QWidget* w = kvWidgetOfWindow(h);
        ASSERT_TRUE(w);
        QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), b, bs, m);
        QApplication::sendEvent(w, &e);
    }
    static void key(HWND h, QEvent::Type t, int k, Qt::KeyboardModifiers m = {}, const QString& text = {},
                    bool rep = false)
    {
        QWidget* w = kvWidgetOfWindow(h);
        ASSERT_TRUE(w);
        QKeyEvent e(t, k, m, text, rep);
        QApplication::sendEvent(w, &e);
    }
    static std::vector<Rec> inputOf(HWND h)
    {
        std::vector<Rec> r;
        for (auto& e : logOf(h))
            if ((e.msg >= WM_MOUSEFIRST && e.msg <= WM_MOUSELAST) || (e.msg >= WM_KEYFIRST && e.msg <= WM_KEYLAST))
                r.push_back(e);
        return r;
    }
};

TEST_F(InputTest, MouseButtonsAndMoves)
{
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers mods;
        UINT msg;
        WPARAM wp;
    } cases[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier, WM_LBUTTONDOWN,
         MK_LBUTTON | MK_SHIFT},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {}, WM_MOUSEMOVE, MK_LBUTTON},
        {QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier,
         WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_CONTROL},
        {QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {}, WM_RBUTTONUP, MK_LBUTTON},
        {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {}, WM_LBUTTONUP, 0},
        {QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {}, WM_MBUTTONDOWN, MK_MBUTTON},
        {QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, {}, WM_MBUTTONUP, 0},
        {QEvent::MouseButtonPress, Qt::XButton1, Qt::XButton1, {}, WM_XBUTTONDOWN, MK_XBUTTON1 | (XBUTTON1 << 16)},
        // Without CS_DBLCLKS a double click is a second button-down.
        {QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {}, WM_LBUTTONDOWN, MK_LBUTTON},
    };
    int x = 3;
    for (auto& c : cases) {
        clearLog();
        mouse(top, c.type, QPoint(x, 40), c.button, c.buttons, c.mods);
        drain();
        auto in = inputOf(top);
        ASSERT_EQ(in.size(), 1u) << c.msg;
        EXPECT_EQ(in[0].msg, c.msg);
        EXPECT_EQ(in[0].wp, c.wp) << c.msg;
        EXPECT_EQ(in[0].lp, MAKELPARAM(x, 40));
        ++x;
    }
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 10 + x - 1);
    EXPECT_EQ(p.y, 60);

    HWND dbl = CreateWindowExA(0, classWith("KvTestDbl", CS_DBLCLKS, nullptr), "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                               top, nullptr, nullptr, nullptr);
    clearLog();
    mouse(dbl, QEvent::MouseButtonDblClick, QPoint(1, 2), Qt::LeftButton, Qt::LeftButton);
    drain();
    ASSERT_EQ(inputOf(dbl).size(), 1u);
    EXPECT_EQ(inputOf(dbl)[0].msg, static_cast<UINT>(WM_LBUTTONDBLCLK));
}

// The toolkit reports a double click's second press as a press followed by
// a double click; the window hears one message for it, the double click
// where its class asks for them, a second button-down elsewhere, and no
// handler of the press runs first.
TEST_F(InputTest, TheSecondPressOfADoubleClickIsOneMessage)
{
    struct Case {
        const char* cls;
        UINT style;
        UINT second;
    } cases[] = {{"KvTestDbl2", CS_DBLCLKS, WM_LBUTTONDBLCLK}, {"KvTestNoDbl", 0, WM_LBUTTONDOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        HWND w = CreateWindowExA(0, classWith(c.cls, c.style, nullptr), "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top,
                                 nullptr, nullptr, nullptr);
        drain();
        clearLog();
        mouse(w, QEvent::MouseButtonPress, QPoint(4, 5), Qt::LeftButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, QPoint(4, 5), Qt::LeftButton, Qt::NoButton);
        drain();
        mouse(w, QEvent::MouseButtonPress, QPoint(4, 5), Qt::LeftButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonDblClick, QPoint(4, 5), Qt::LeftButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, QPoint(4, 5), Qt::LeftButton, Qt::NoButton);
        drain();
        std::vector<UINT> got;
        for (const Rec& r : inputOf(w))
            if (r.msg != WM_MOUSEMOVE) got.push_back(r.msg);
        EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.second, WM_LBUTTONUP}));
        DestroyWindow(w);
    }
}

// A pointer message goes to the capture held when it is taken from the
// queue, not when it was queued: a press's handler takes the capture before
// the release queued behind it is read, or lets it go before the next press.
TEST_F(InputTest, ThePointerFollowsTheCaptureHeldWhenItsMessageIsTaken)
{
    HWND a = CreateWindowExA(0, classWith("KvTestCapA", 0, nullptr), "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top,
                             nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, classWith("KvTestCapB", 0, nullptr), "", WS_CHILD | WS_VISIBLE, 100, 60, 50, 50, top,
                             nullptr, nullptr, nullptr);
    struct Case {
        const char* name;
        bool capturedWhenQueued, capturedWhenTaken;
        HWND receiver;
        LPARAM at;
    } cases[] = {
        {"captured after it was queued", false, true, a, MAKELPARAM(104, 65)},
        {"released after it was queued", true, false, b, MAKELPARAM(4, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.capturedWhenQueued) SetCapture(a);
        drain();
        clearLog();
        mouse(b, QEvent::MouseButtonRelease, QPoint(4, 5), Qt::LeftButton, Qt::NoButton);
        if (c.capturedWhenTaken)
            SetCapture(a);
        else
            ReleaseCapture();
        drain();
        auto got = logOf(c.receiver, WM_LBUTTONUP);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].lp, c.at);
        EXPECT_TRUE(logOf(c.receiver == a ? b : a, WM_LBUTTONUP).empty());
        ReleaseCapture();
    }
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(InputTest, SetCursorComesBeforeTheMove)
{
    mouse(top, QEvent::MouseMove, QPoint(7, 8), Qt::NoButton, Qt::NoButton);
    drain();
    std::vector<UINT> order;
    for (auto& e : logOf(top))
        if (e.msg == WM_SETCURSOR || e.msg == WM_MOUSEMOVE) order.push_back(e.msg);
    ASSERT_EQ(order, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE}));
    auto sc = logOf(top, WM_SETCURSOR)[0];
    EXPECT_EQ(reinterpret_cast<HWND>(sc.wp), top);
    EXPECT_EQ(LOWORD(sc.lp), HTCLIENT);
    EXPECT_EQ(HIWORD(sc.lp), WM_MOUSEMOVE);
}

TEST_F(InputTest, MovesAreCoalescedInTheQueue)
{
    for (int i = 0; i < 5; ++i) mouse(top, QEvent::MouseMove, QPoint(i, i), Qt::NoButton, Qt::NoButton);
    drain();
    auto moves = logOf(top, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lp, MAKELPARAM(4, 4));
}

TEST_F(InputTest, WheelCarriesDeltaAndScreenPosition)
{
    QWidget* w = kvWidgetOfWindow(top);
    QWheelEvent e(QPointF(5, 6), QPointF(w->mapToGlobal(QPoint(5, 6))), QPoint(), QPoint(0, -240), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    drain();
    auto wh = logOf(top, WM_MOUSEWHEEL);
    ASSERT_EQ(wh.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wh[0].wp), -2 * WHEEL_DELTA);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wh[0].wp), MK_CONTROL);
    EXPECT_EQ(wh[0].lp, MAKELPARAM(15, 26));
}

TEST_F(InputTest, CaptureRoutesMouseMessages)
{
    HWND a = makeChild(top, 1, 0, 0, 100, 100);
    HWND b = makeChild(top, 2, 100, 0, 100, 100);
    drain();
    clearLog();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    mouse(b, QEvent::MouseMove, QPoint(1, 2), Qt::NoButton, Qt::NoButton);
    mouse(b, QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton, Qt::LeftButton);
    drain();
    EXPECT_TRUE(inputOf(b).empty());
    auto in = inputOf(a);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].msg, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(in[0].lp, MAKELPARAM(101, 2)); // in the capturing window's coordinates
    EXPECT_EQ(in[1].msg, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(in[1].lp, MAKELPARAM(103, 4));
    EXPECT_EQ(countOf(b, WM_SETCURSOR), 0u);

    EXPECT_EQ(SetCapture(b), a);
    auto cc = logOf(a, WM_CAPTURECHANGED);
    ASSERT_EQ(cc.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(cc[0].lp), b);
    EXPECT_TRUE(ReleaseCapture());
    cc = logOf(b, WM_CAPTURECHANGED);
    ASSERT_EQ(cc.size(), 1u);
    EXPECT_EQ(cc[0].lp, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // Capture ends with the window.
    SetCapture(a);
    clearLog();
    DestroyWindow(a);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(countOf(a, WM_CAPTURECHANGED), 1u);
}

// A clipped pointer: positions beyond the clip are reported at its edge and
// the pointer is put back; ClipCursor(NULL) and the end of a capture let it go.
TEST_F(InputTest, AClippedPointerStaysInsideItsClip)
{
    HWND a = makeChild(top, 1, 20, 10, 100, 80);
    drain();
    RECT all{};
    ASSERT_TRUE(GetClipCursor(&all));
    EXPECT_EQ(all.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(all.right - all.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(all.bottom - all.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    RECT r{};
    GetWindowRect(a, &r);
    SetCapture(a);
    ASSERT_TRUE(ClipCursor(&r));
    drain(); // the pointer put inside reports its move first
    RECT got{};
    GetClipCursor(&got);
    EXPECT_TRUE(EqualRect(&got, &r));
    const struct {
        QPoint at; // in a's client coordinates
        int x, y;  // as reported
    } cases[] = {{{5, 6}, 5, 6}, {{-30, 40}, 0, 40}, {{150, -9}, 99, 0}, {{130, 120}, 99, 79}};
    for (const auto& c : cases) {
        drain();
        clearLog();
        mouse(a, QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
        drain();
        // The pointer put back may report a move of its own, at the same place.
        auto in = inputOf(a);
        ASSERT_FALSE(in.empty()) << c.at.x();
        for (const Rec& m : in) EXPECT_EQ(m.lp, MAKELPARAM(c.x, c.y)) << c.at.x() << "," << c.at.y();
        POINT p{};
        GetCursorPos(&p);
        EXPECT_EQ(p.x, r.left + c.x);
        EXPECT_EQ(p.y, r.top + c.y);
        if (c.at != QPoint(c.x, c.y)) EXPECT_EQ(QCursor::pos(), QPoint(p.x, p.y)) << "the pointer put back";
    }
    // Setting the position is held by the clip too.
    SetCursorPos(r.left - 50, r.top + 3);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, r.left);
    EXPECT_EQ(QCursor::pos(), QPoint(r.left, r.top + 3));
    // The end of the capture lets it go; so does ClipCursor(NULL).
    ReleaseCapture();
    GetClipCursor(&got);
    EXPECT_TRUE(EqualRect(&got, &all));
    ClipCursor(&r);
    ClipCursor(nullptr);
    GetClipCursor(&got);
    EXPECT_TRUE(EqualRect(&got, &all));
    drain();
    mouse(a, QEvent::MouseMove, QPoint(-30, 40), Qt::NoButton, Qt::NoButton);
    drain();
    GetCursorPos(&p);
    EXPECT_EQ(p.x, r.left - 30);
}

TEST_F(InputTest, KeysBecomeKeyMessages)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        const char* text;
        UINT down, up;
        int vk, scan;
        bool ext, alt;
        int ch; // 0: no WM_CHAR / WM_SYSCHAR
    } cases[] = {
        {Qt::Key_A, {}, "a", WM_KEYDOWN, WM_KEYUP, 'A', 0x1E, false, false, 'a'},
        {Qt::Key_A, Qt::ShiftModifier, "A", WM_KEYDOWN, WM_KEYUP, 'A', 0x1E, false, false, 'A'},
        {Qt::Key_Escape, {}, "\x1b", WM_KEYDOWN, WM_KEYUP, VK_ESCAPE, 0x01, false, false, 0x1B},
        {Qt::Key_Return, {}, "\r", WM_KEYDOWN, WM_KEYUP, VK_RETURN, 0x1C, false, false, '\r'},
        {Qt::Key_5, {}, "5", WM_KEYDOWN, WM_KEYUP, '5', 0x06, false, false, '5'},
        {Qt::Key_Left, {}, "", WM_KEYDOWN, WM_KEYUP, VK_LEFT, 0x4B, true, false, 0},
        {Qt::Key_Delete, {}, "\x7f", WM_KEYDOWN, WM_KEYUP, VK_DELETE, 0x53, true, false, 0},
        {Qt::Key_F1, {}, "", WM_KEYDOWN, WM_KEYUP, VK_F1, 0x3B, false, false, 0},
        {Qt::Key_Tab, {}, "\t", WM_KEYDOWN, WM_KEYUP, VK_TAB, 0x0F, false, false, '\t'},
        {Qt::Key_F, Qt::AltModifier, "f", WM_SYSKEYDOWN, WM_SYSKEYUP, 'F', 0x21, false, true, 'f'},
        {Qt::Key_Z, Qt::ControlModifier, "", WM_KEYDOWN, WM_KEYUP, 'Z', 0x2C, false, false, 26},
    };
    SetFocus(top);
    for (auto& c : cases) {
        clearLog();
        key(top, QEvent::KeyPress, c.qtKey, c.mods, QString::fromUtf8(c.text));
        key(top, QEvent::KeyRelease, c.qtKey, c.mods, QString::fromUtf8(c.text));
        drain();
        auto in = inputOf(top);
        size_t expect = c.ch ? 3 : 2;
        ASSERT_EQ(in.size(), expect) << c.vk;
        EXPECT_EQ(in[0].msg, c.down);
        EXPECT_EQ(in[0].wp, static_cast<WPARAM>(c.vk));
        DWORD lp = static_cast<DWORD>(in[0].lp);
        EXPECT_EQ(lp & 0xFFFF, 1u) << c.vk;
        EXPECT_EQ((lp >> 16) & 0xFF, static_cast<DWORD>(c.scan)) << c.vk;
        EXPECT_EQ((lp >> 24) & 1, c.ext ? 1u : 0u) << c.vk;
        EXPECT_EQ((lp >> 29) & 1, c.alt ? 1u : 0u) << c.vk;
        EXPECT_EQ(lp >> 30, 0u) << c.vk;
        if (c.ch) {
            EXPECT_EQ(in[1].msg, c.alt ? static_cast<UINT>(WM_SYSCHAR) : static_cast<UINT>(WM_CHAR));
            EXPECT_EQ(in[1].wp, static_cast<WPARAM>(c.ch)) << c.vk;
        }
        EXPECT_EQ(in.back().msg, c.up);
        DWORD ulp = static_cast<DWORD>(in.back().lp);
        EXPECT_EQ(ulp >> 30, 3u) << c.vk; // previously down, released
    }

    // Non-ASCII text arrives as its UTF-8 bytes; a held key repeats with bit 30.
    clearLog();
    key(top, QEvent::KeyPress, Qt::Key_E, {}, QString::fromUtf8("é"));
    key(top, QEvent::KeyPress, Qt::Key_E, {}, QString::fromUtf8("é"), true);
    key(top, QEvent::KeyRelease, Qt::Key_E);
    drain();
    auto chars = logOf(top, WM_CHAR);
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].wp, 0xC3u);
    EXPECT_EQ(chars[1].wp, 0xA9u);
    auto downs = logOf(top, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ((static_cast<DWORD>(downs[0].lp) >> 30) & 1, 0u);
    EXPECT_EQ((static_cast<DWORD>(downs[1].lp) >> 30) & 1, 1u);
}

TEST_F(InputTest, KeyStateFollowsRetrievedMessages)
{
    SetFocus(top);
    key(top, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0); // at once
    drain();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0); // once the message was taken off the queue
    key(top, QEvent::KeyRelease, Qt::Key_Shift);
    drain();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    SHORT before = GetKeyState(VK_CAPITAL) & 1;
    key(top, QEvent::KeyPress, Qt::Key_CapsLock);
    key(top, QEvent::KeyRelease, Qt::Key_CapsLock);
    drain();
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, before); // toggled
}

// The right Ctrl and Alt keys, told by their native key (or, without one,
// by their key code), carry the extended bit and have their own key states;
// Space has its state too.
TEST_F(InputTest, RightModifiersAreExtendedAndSpaceHasItsState)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        quint32 scan, native;
        UINT down;
        int vk, side, otherSide;
        bool ext;
    } cases[] = {
        {Qt::Key_Control, Qt::ControlModifier, 37, 0xFFE3, WM_KEYDOWN, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, false},
        {Qt::Key_Control, Qt::ControlModifier, 105, 0xFFE4, WM_KEYDOWN, VK_CONTROL, VK_RCONTROL, VK_LCONTROL, true},
        {Qt::Key_Control, Qt::ControlModifier, 105, 0, WM_KEYDOWN, VK_CONTROL, VK_RCONTROL, VK_LCONTROL, true},
        {Qt::Key_Alt, Qt::AltModifier, 64, 0xFFE9, WM_SYSKEYDOWN, VK_MENU, VK_LMENU, VK_RMENU, false},
        {Qt::Key_Alt, Qt::AltModifier, 108, 0xFFEA, WM_SYSKEYDOWN, VK_MENU, VK_RMENU, VK_LMENU, true},
        {Qt::Key_Shift, Qt::ShiftModifier, 62, 0xFFE2, WM_KEYDOWN, VK_SHIFT, VK_RSHIFT, VK_LSHIFT, false},
    };
    SetFocus(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        clearLog();
        QWidget* w = kvWidgetOfWindow(top);
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.mods, c.scan, c.native, 0);
        QApplication::sendEvent(w, &press);
        EXPECT_LT(GetAsyncKeyState(c.vk), 0);
        EXPECT_LT(GetAsyncKeyState(c.side), 0);
        EXPECT_EQ(GetAsyncKeyState(c.otherSide), 0);
        drain();
        EXPECT_LT(GetKeyState(c.side), 0);
        EXPECT_GE(GetKeyState(c.otherSide), 0);
        auto downs = logOf(top, c.down);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].wp, static_cast<WPARAM>(c.vk));
        EXPECT_EQ((static_cast<DWORD>(downs[0].lp) >> 24) & 1, c.ext ? 1u : 0u);
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, {}, c.scan, c.native, 0);
        QApplication::sendEvent(w, &release);
        drain();
        EXPECT_EQ(GetAsyncKeyState(c.side), 0);
        EXPECT_GE(GetKeyState(c.side), 0);
    }

    clearLog();
    key(top, QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_LT(GetAsyncKeyState(VK_SPACE), 0);
    drain();
    EXPECT_LT(GetKeyState(VK_SPACE), 0);
    ASSERT_EQ(logOf(top, WM_CHAR).size(), 1u);
    EXPECT_EQ(logOf(top, WM_CHAR)[0].wp, static_cast<WPARAM>(' '));
    key(top, QEvent::KeyRelease, Qt::Key_Space);
    drain();
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
}

// A dead key goes out as its key and, through TranslateMessage, its mark as
// WM_DEADCHAR (WM_SYSDEADCHAR with Alt), in the UTF-8 bytes of the mark.
TEST_F(InputTest, DeadKeysSendTheirMark)
{
    SetFocus(top);
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        UINT down, dead;
        int vk;
        std::vector<WPARAM> bytes;
    } cases[] = {
        {Qt::Key_Dead_Acute, {}, WM_KEYDOWN, WM_DEADCHAR, VK_OEM_7, {0xC2, 0xB4}},
        {Qt::Key_Dead_Grave, {}, WM_KEYDOWN, WM_DEADCHAR, VK_OEM_3, {0x60}},
        {Qt::Key_Dead_Circumflex, Qt::AltModifier, WM_SYSKEYDOWN, WM_SYSDEADCHAR, '6', {0x5E}},
        {Qt::Key_Dead_Caron, {}, WM_KEYDOWN, WM_DEADCHAR, VK_OEM_102, {0xCB, 0x87}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        clearLog();
        key(top, QEvent::KeyPress, c.qtKey, c.mods);
        key(top, QEvent::KeyRelease, c.qtKey, c.mods);
        drain();
        auto downs = logOf(top, c.down);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].wp, static_cast<WPARAM>(c.vk));
        std::vector<WPARAM> marks;
        for (const Rec& r : logOf(top, c.dead)) marks.push_back(r.wp);
        EXPECT_EQ(marks, c.bytes);
        EXPECT_TRUE(logOf(top, WM_CHAR).empty());
        EXPECT_TRUE(logOf(top, WM_SYSCHAR).empty());
    }
}

// A letter of a French, German, Greek or Russian layout has no key of the
// US table: it goes out as the key at its place on the keyboard (of no
// virtual key when the place is unknown) and types its character, in the
// UTF-8 bytes of the code page.
TEST_F(InputTest, LettersOfEveryLayoutTypeTheirCharacter)
{
    struct Case {
        int qtKey;
        quint32 native; // X key code: the scan code + 8
        const char* text;
        int vk, scan;
        std::vector<WPARAM> bytes;
    } cases[] = {
        {Qt::Key_Eacute, 11, "é", '2', 0x03, {0xC3, 0xA9}},          // French, on 2
        {Qt::Key_Udiaeresis, 34, "ü", VK_OEM_4, 0x1A, {0xC3, 0xBC}}, // German, on [
        {Qt::Key_ssharp, 20, "ß", VK_OEM_MINUS, 0x0C, {0xC3, 0x9F}}, // German, on -
        {0x3A9, 55, "Ω", 'V', 0x2F, {0xCE, 0xA9}},                   // Greek, on V
        {0x416, 47, "Ж", VK_OEM_1, 0x27, {0xD0, 0x96}},              // Russian, on ;
        {0x416, 47, "ж", VK_OEM_1, 0x27, {0xD0, 0xB6}},              // and its small letter
        {Qt::Key_Agrave, 94, "à", VK_OEM_102, 0x56, {0xC3, 0xA0}},   // the 102nd key
        {Qt::Key_Eacute, 0, "é", 0, 0, {0xC3, 0xA9}},                // no native key
        {0x20AC, 200, "€", 0, 0, {0xE2, 0x82, 0xAC}},                // a key off the main block
    };
    SetFocus(top);
    QWidget* w = kvWidgetOfWindow(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearLog();
        const QString text = QString::fromUtf8(c.text);
        QKeyEvent press(QEvent::KeyPress, c.qtKey, {}, c.native, 0, 0, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, {}, c.native, 0, 0, text);
        QApplication::sendEvent(w, &release);
        drain();
        auto downs = logOf(top, WM_KEYDOWN);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].wp, static_cast<WPARAM>(c.vk));
        EXPECT_EQ((static_cast<DWORD>(downs[0].lp) >> 16) & 0xFF, static_cast<DWORD>(c.scan));
        std::vector<WPARAM> bytes;
        for (const Rec& r : logOf(top, WM_CHAR)) bytes.push_back(r.wp);
        EXPECT_EQ(bytes, c.bytes);
        ASSERT_EQ(logOf(top, WM_KEYUP).size(), 1u);
        EXPECT_EQ(logOf(top, WM_KEYUP)[0].wp, static_cast<WPARAM>(c.vk));
        if (c.vk) EXPECT_GE(GetKeyState(c.vk), 0); // released again
    }
    // A key with neither a virtual key nor text still goes to the toolkit.
    clearLog();
    key(top, QEvent::KeyPress, Qt::Key_LaunchMail);
    drain();
    EXPECT_TRUE(inputOf(top).empty());
}

// A dead key and the key after it type one character, as the layout
// composes them: the marked letter, the mark alone after a space, or the
// mark and then the character where the two do not compose. Shift between
// them leaves the dead key waiting.
TEST_F(InputTest, ADeadKeyMarksTheCharacterAfterIt)
{
    struct Case {
        int dead, qtKey;
        Qt::KeyboardModifiers mods;
        const char* text;
        std::vector<WPARAM> bytes; // the WM_CHARs of the second key
    } cases[] = {
        {Qt::Key_Dead_Acute, Qt::Key_E, {}, "e", {0xC3, 0xA9}},                     // é
        {Qt::Key_Dead_Diaeresis, Qt::Key_U, {}, "u", {0xC3, 0xBC}},                 // ü
        {Qt::Key_Dead_Circumflex, Qt::Key_E, Qt::ShiftModifier, "E", {0xC3, 0x8A}}, // Ê
        {Qt::Key_Dead_Cedilla, Qt::Key_C, {}, "c", {0xC3, 0xA7}},                   // ç
        {Qt::Key_Dead_Caron, Qt::Key_S, {}, "s", {0xC5, 0xA1}},                     // š
        {Qt::Key_Dead_Acute, Qt::Key_Space, {}, " ", {0xC2, 0xB4}},                 // ´
        {Qt::Key_Dead_Acute, Qt::Key_X, {}, "x", {0xC2, 0xB4, 'x'}},                // ´x
        {Qt::Key_Dead_Grave, Qt::Key_Dead_Grave, {}, "", {0x60}},                   // twice: `
    };
    SetFocus(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        key(top, QEvent::KeyPress, c.dead);
        key(top, QEvent::KeyRelease, c.dead);
        if (c.mods & Qt::ShiftModifier) key(top, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        drain();
        EXPECT_FALSE(logOf(top, WM_DEADCHAR).empty());
        clearLog();
        key(top, QEvent::KeyPress, c.qtKey, c.mods, QString::fromUtf8(c.text));
        key(top, QEvent::KeyRelease, c.qtKey, c.mods, QString::fromUtf8(c.text));
        if (c.mods & Qt::ShiftModifier) key(top, QEvent::KeyRelease, Qt::Key_Shift);
        drain();
        std::vector<WPARAM> bytes;
        for (const Rec& r : logOf(top, WM_CHAR)) bytes.push_back(r.wp);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(logOf(top, WM_DEADCHAR).empty());
        // The dead key is spent: the same letter again is itself.
        clearLog();
        key(top, QEvent::KeyPress, Qt::Key_A, {}, QStringLiteral("a"));
        key(top, QEvent::KeyRelease, Qt::Key_A, {}, QStringLiteral("a"));
        drain();
        ASSERT_EQ(logOf(top, WM_CHAR).size(), 1u);
        EXPECT_EQ(logOf(top, WM_CHAR)[0].wp, static_cast<WPARAM>('a'));
    }
}

// An input method's committed text reaches the focus window as WM_IME_CHAR
// per character, which the default handling turns into the character's
// UTF-8 bytes as WM_CHAR; text still being composed sends nothing.
TEST_F(InputTest, AnInputMethodCommitArrivesAsCharacters)
{
    struct Case {
        const char* commit;
        std::vector<WPARAM> ime, bytes;
    } cases[] = {
        {"漢字", {0x6F22, 0x5B57}, {0xE6, 0xBC, 0xA2, 0xE5, 0xAD, 0x97}},
        {"é", {0xE9}, {0xC3, 0xA9}},
        {"\xF0\x9F\x98\x80", {0x1F600}, {0xF0, 0x9F, 0x98, 0x80}}, // beyond the basic plane: one character
        {"", {}, {}},
    };
    HWND child = makeChild(top, 7);
    SetFocus(child);
    drain();
    QWidget* w = kvWidgetOfWindow(top);
    ASSERT_TRUE(w->testAttribute(Qt::WA_InputMethodEnabled));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commit);
        clearLog();
        QInputMethodEvent preedit(QStringLiteral("kan"), {});
        QApplication::sendEvent(w, &preedit);
        drain();
        EXPECT_TRUE(logOf(child, WM_IME_CHAR).empty());
        EXPECT_TRUE(logOf(child, WM_CHAR).empty());
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(c.commit));
        QApplication::sendEvent(w, &commit);
        drain();
        std::vector<WPARAM> ime, bytes;
        for (const Rec& r : logOf(child, WM_IME_CHAR)) ime.push_back(r.wp);
        for (const Rec& r : logOf(child, WM_CHAR)) bytes.push_back(r.wp);
        EXPECT_EQ(ime, c.ime);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_TRUE(logOf(top, WM_IME_CHAR).empty()); // the focus window's, not the widget's
    }
    DestroyWindow(child);
}

// The application's activation reaches every top-level window once per
// change; a new input language reaches the active window and its children.
TEST_F(InputTest, ApplicationActivationAndInputLanguage)
{
    HWND other = makeTop(WS_OVERLAPPEDWINDOW);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    clearLog();
    Q_EMIT app->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT app->applicationStateChanged(Qt::ApplicationSuspended); // still inactive
    Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
    drain();
    for (HWND h : {top, other}) {
        std::vector<WPARAM> states;
        for (const Rec& r : logOf(h, WM_ACTIVATEAPP)) states.push_back(r.wp);
        EXPECT_EQ(states, (std::vector<WPARAM>{FALSE, TRUE})) << h;
    }

    HWND child =
        CreateWindowExA(0, recClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top, nullptr, nullptr, nullptr);
    SetActiveWindow(top);
    clearLog();
    QInputMethod* method = QGuiApplication::inputMethod();
    ASSERT_TRUE(method);
    Q_EMIT method->localeChanged();
    drain();
    const bool english = method->locale().language() == QLocale::English || method->locale().language() == QLocale::C;
    for (HWND h : {top, child}) {
        auto changes = logOf(h, WM_INPUTLANGCHANGE);
        ASSERT_EQ(changes.size(), 1u) << h;
        if (english) {
            EXPECT_EQ(changes[0].lp, static_cast<LPARAM>(0x04090409));
            EXPECT_EQ(changes[0].wp, static_cast<WPARAM>(ANSI_CHARSET));
        }
    }
    EXPECT_TRUE(logOf(other, WM_INPUTLANGCHANGE).empty());
    DestroyWindow(child);
    DestroyWindow(other);
}

TEST_F(InputTest, EscapeCanBePeekedBeforeTheLoopDispatchesIt)
{
    SetFocus(top);
    key(top, QEvent::KeyPress, Qt::Key_Escape, {}, "\x1b");
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(m.hwnd, top);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    key(top, QEvent::KeyRelease, Qt::Key_Escape);
    drain();
    EXPECT_EQ(countOf(top, WM_KEYDOWN), 0u);
    EXPECT_EQ(countOf(top, WM_KEYUP), 1u);
}

TEST_F(InputTest, FocusMessages)
{
    HWND a = makeChild(top, 1);
    HWND b = makeChild(top, 2);
    SetFocus(top);
    clearLog();
    EXPECT_EQ(SetFocus(a), top);
    EXPECT_EQ(GetFocus(), a);
    auto k = logOf(top, WM_KILLFOCUS);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(k[0].wp), a);
    auto s = logOf(a, WM_SETFOCUS);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(s[0].wp), top);
    EXPECT_EQ(SetFocus(a), a); // no change, no messages
    EXPECT_EQ(logOf(a, WM_SETFOCUS).size(), 1u);

    // Keys go to the focus window.
    clearLog();
    key(top, QEvent::KeyPress, Qt::Key_B, {}, "b");
    drain();
    EXPECT_EQ(countOf(a, WM_KEYDOWN), 1u);
    EXPECT_EQ(countOf(top, WM_KEYDOWN), 0u);

    // Qt moving its focus moves ours.
    clearLog();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(kvWidgetOfWindow(b), &in);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(countOf(a, WM_KILLFOCUS), 1u);
    EXPECT_EQ(countOf(b, WM_SETFOCUS), 1u);

    // Disabling the focus window takes the focus away.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(InputTest, ActivationMessages)
{
    HWND other = makeTop(WS_OVERLAPPEDWINDOW);
    clearLog();
    EXPECT_EQ(SetActiveWindow(other), top);
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(GetForegroundWindow(), other);
    auto off = logOf(top, WM_ACTIVATE);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(LOWORD(off[0].wp), WA_INACTIVE);
    auto on = logOf(other, WM_ACTIVATE);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(LOWORD(on[0].wp), WA_ACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(on[0].lp), top);
    EXPECT_EQ(GetFocus(), other); // the default procedure focuses the activated window
    DestroyWindow(other);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

// Activation changes between shown top-levels: one deactivation and one
// activation per change, in order, and Qt's late reports of activations the
// layer asked for change nothing afterwards.
TEST_F(InputTest, ActivationBetweenShownTopLevelsSettles)
{
    HWND other = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 20, 200, 100);
    drain();
    ASSERT_EQ(GetActiveWindow(), other); // shown top-levels are activated
    auto activation = [] {
        std::vector<Rec> r;
        for (auto& e : logCopy())
            if (e.msg == WM_ACTIVATE || e.msg == WM_NCACTIVATE) r.push_back(e);
        return r;
    };
    auto pick = [&](bool first) { return first ? top : other; };
    const struct {
        std::vector<bool> asks;                                            // true: top, false: other
    } cases[] = {{{true}}, {{false, true}}, {{true, false, true, false}}}; // the third starts on the held one
    bool topActive = false;
    for (auto& c : cases) {
        clearLog();
        std::vector<Rec> want;
        for (bool t : c.asks) {
            HWND from = pick(topActive), to = pick(t);
            EXPECT_EQ(SetActiveWindow(to), from);
            topActive = t;
            if (from == to) continue; // the activation held already: nothing is sent
            want.push_back({from, WM_NCACTIVATE, FALSE, 0});
            want.push_back({from, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(to)});
            want.push_back({to, WM_NCACTIVATE, TRUE, 0});
            want.push_back({to, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(from)});
        }
        drain();
        HWND last = pick(topActive);
        EXPECT_EQ(GetActiveWindow(), last);
        EXPECT_EQ(QApplication::activeWindow(), kvWidgetOfWindow(last));
        auto got = activation();
        ASSERT_EQ(got.size(), want.size()) << "asks: " << c.asks.size();
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].hwnd, want[i].hwnd) << i;
            EXPECT_EQ(got[i].msg, want[i].msg) << i;
            EXPECT_EQ(LOWORD(got[i].wp), want[i].wp) << i;
            if (want[i].msg == WM_ACTIVATE) {
                EXPECT_EQ(got[i].lp, want[i].lp) << i;
            }
        }
    }
    // The queue's own loop comes back once everything is settled.
    PostQuitMessage(3);
    MSG m{};
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    DestroyWindow(other);
}

// The toolkit's report that a disabled owner is active (the window manager
// focuses it when one modal dialog closes while the next one opens) leaves
// the activation with the enabled dialog the layer holds active.
TEST_F(InputTest, ADisabledOwnerReportedActiveHandsTheActivationBack)
{
    HWND dialog = CreateWindowExA(0, recClass(), "dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 120, 80, top,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    EnableWindow(top, FALSE);
    SetActiveWindow(dialog);
    drain();
    ASSERT_EQ(GetActiveWindow(), dialog);
    clearLog();
    kvWidgetOfWindow(top)->activateWindow();
    drain();
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(QApplication::activeWindow(), kvWidgetOfWindow(dialog));
    EXPECT_EQ(countOf(top, WM_ACTIVATE), 0u);
    EXPECT_EQ(countOf(dialog, WM_ACTIVATE), 0u);

    // Enabled again, the owner follows the toolkit as any window does.
    EnableWindow(top, TRUE);
    kvWidgetOfWindow(top)->activateWindow();
    drain();
    EXPECT_EQ(GetActiveWindow(), top);
    DestroyWindow(dialog);
}

TEST_F(InputTest, Cursors)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    ASSERT_TRUE(arrow && wait && cross);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait);
    struct {
        LPCSTR id;
        int shape;
    } shapes[] = {
        {IDC_ARROW, Qt::ArrowCursor},        {IDC_WAIT, Qt::WaitCursor},         {IDC_CROSS, Qt::CrossCursor},
        {IDC_IBEAM, Qt::IBeamCursor},        {IDC_SIZEALL, Qt::SizeAllCursor},   {IDC_SIZENWSE, Qt::SizeFDiagCursor},
        {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},    {IDC_SIZENS, Qt::SizeVerCursor},
        {IDC_NO, Qt::ForbiddenCursor},       {IDC_HAND, Qt::PointingHandCursor},
    };
    for (auto& s : shapes) EXPECT_EQ(kvCursorShapeOf(LoadCursorA(nullptr, s.id)), s.shape);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);

    // The class cursor is set on WM_SETCURSOR by the default procedure.
    HWND c = CreateWindowExA(0, classWith("KvTestCur", 0, cross), "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr,
                             nullptr, nullptr);
    SetCursor(arrow);
    mouse(c, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(GetCursor(), cross);
    EXPECT_EQ(kvWidgetOfWindow(c)->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(SetCursor(wait), cross);
    EXPECT_EQ(kvWidgetOfWindow(c)->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(kvWidgetOfWindow(c)->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(kvWidgetOfWindow(c)->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(DestroyCursor(wait)); // shared: stays usable
    EXPECT_EQ(kvCursorShapeOf(wait), Qt::WaitCursor);

    BYTE andPlane[2 * 16], xorPlane[2 * 16];
    std::fill(std::begin(andPlane), std::end(andPlane), 0xFF);
    std::fill(std::begin(xorPlane), std::end(xorPlane), 0x00);
    HCURSOR own = CreateCursor(nullptr, 3, 4, 16, 16, andPlane, xorPlane);
    ASSERT_TRUE(own);
    EXPECT_EQ(kvCursorShapeOf(own), Qt::BitmapCursor);
    SetCursor(own);
    EXPECT_TRUE(DestroyCursor(own));
    EXPECT_EQ(kvCursorShapeOf(own), -1);
    EXPECT_FALSE(DestroyCursor(own));
    EXPECT_EQ(GetCursor(), nullptr);
    SetCursor(arrow);
}

} // namespace
