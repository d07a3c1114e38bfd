// Trackbars, progress bars, up-down controls with buddies, tabs and status
// bars: the user's actions reach the parent as scroll messages and
// notifications in order, the program's changes stay silent.
#include "control_util.h"

#include "win/gdi.h"

#include <QProgressBar>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

using namespace kvtest;

namespace {

struct Scroll {
    UINT msg;
    int code;
    int pos;
    bool operator==(const Scroll&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Scroll& s)
{
    return o << (s.msg == WM_HSCROLL ? "H" : "V") << " code " << s.code << " pos " << s.pos;
}

struct BarsTest : ::testing::Test {
    HWND dlg = nullptr;
    std::vector<Scroll> scrolls;
    std::vector<UINT> refuse;
    std::vector<NMUPDOWN> deltas;
    void SetUp() override
    {
        notes().clear();
        dialogHook() = [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
            if (msg == WM_HSCROLL || msg == WM_VSCROLL)
                scrolls.push_back({msg, LOWORD(wp), static_cast<short>(HIWORD(wp))});
            if (msg == WM_NOTIFY) {
                auto* nm = reinterpret_cast<NMHDR*>(lp);
                if (nm->code == UDN_DELTAPOS) deltas.push_back(*reinterpret_cast<NMUPDOWN*>(lp));
                if (std::find(refuse.begin(), refuse.end(), nm->code) != refuse.end()) {
                    SetWindowLongPtrA(h, DWLP_MSGRESULT, TRUE);
                    return TRUE;
                }
            }
            return msg == WM_INITDIALOG ? TRUE : FALSE;
        };
    }
    void TearDown() override
    {
        if (dlg) DestroyWindow(dlg);
        drain();
        dialogHook() = nullptr;
    }
    HWND item(int id) { return GetDlgItem(dlg, id); }
    void reset()
    {
        drain();
        notes().clear();
        scrolls.clear();
        deltas.clear();
    }
    std::vector<UINT> codes(int id)
    {
        std::vector<UINT> r;
        for (UINT c : codesOf(id, WM_NOTIFY))
            if (c != NM_CUSTOMDRAW && c != NM_SETFOCUS && c != NM_KILLFOCUS) r.push_back(c);
        return r;
    }
};

TEST_F(BarsTest, TrackbarKeysAndProgrammaticMoves)
{
    dlg = makeDialog({
        {TRACKBAR_CLASSA, "", 10, WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS | TBS_HORZ, 5, 5, 120, 20},
        {TRACKBAR_CLASSA, "", 11, WS_VISIBLE | WS_TABSTOP | TBS_VERT | TBS_BOTH, 140, 5, 20, 80},
    });
    for (int id : {10, 11}) {
        HWND tb = item(id);
        ASSERT_TRUE(tb);
        SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
        SendMessageA(tb, TBM_SETPAGESIZE, 0, 10);
        SendMessageA(tb, TBM_SETLINESIZE, 0, 2);
        reset();
        SendMessageA(tb, TBM_SETPOS, TRUE, 20);
        EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 20);
        SendMessageA(tb, TBM_SETPOS, TRUE, 80);
        EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 50) << "clamped to the range";
        SendMessageA(tb, TBM_SETPOS, TRUE, 20);
        drain();
        EXPECT_TRUE(scrolls.empty()) << "the program's moves are silent";

        UINT m = id == 10 ? WM_HSCROLL : WM_VSCROLL;
        // Up and left move towards the minimum, whatever the orientation.
        struct Case {
            int key;
            int code;
            int after;
        } cases[] = {
            {Qt::Key_Right, TB_LINEDOWN, 22}, {Qt::Key_Down, TB_LINEDOWN, 24},     {Qt::Key_Left, TB_LINEUP, 22},
            {Qt::Key_Up, TB_LINEUP, 20},      {Qt::Key_PageDown, TB_PAGEDOWN, 30}, {Qt::Key_PageUp, TB_PAGEUP, 20},
            {Qt::Key_End, TB_BOTTOM, 50},     {Qt::Key_Home, TB_TOP, 0},
        };
        auto* slider = qtOf<QSlider>(tb);
        ASSERT_TRUE(slider);
        SetFocus(tb);
        for (auto& c : cases) {
            reset();
            qtKey(slider, c.key);
            EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), c.after) << id << " key " << c.key;
            EXPECT_EQ(scrolls, (std::vector<Scroll>{{m, c.code, 0}, {m, TB_ENDTRACK, 0}})) << id << " key " << c.key;
        }
    }
    // The mouse: a click in the channel pages towards it, a thumb drag tracks.
    HWND tb = item(10);
    SendMessageA(tb, TBM_SETPOS, TRUE, 20);
    auto* slider = qtOf<QSlider>(tb);
    RECT thumb{}, channel{};
    SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageA(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    QWidget* frame = kvWidgetOfWindow(tb);
    QPoint right = slider->mapFrom(frame, QPoint(channel.right - 4, (thumb.top + thumb.bottom) / 2));
    reset();
    qtClick(slider, right);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(scrolls, (std::vector<Scroll>{{WM_HSCROLL, TB_PAGEDOWN, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}}));
    SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    QPoint grip = slider->mapFrom(frame, QPoint((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2));
    reset();
    qtMouse(slider, QEvent::MouseButtonPress, grip);
    drain();
    QPoint to = grip + QPoint(30, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(slider->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    drain();
    qtMouse(slider, QEvent::MouseButtonRelease, to);
    drain();
    int pos = static_cast<int>(SendMessageA(tb, TBM_GETPOS, 0, 0));
    EXPECT_GT(pos, 30);
    ASSERT_GE(scrolls.size(), 3u);
    EXPECT_EQ(scrolls.front().code, TB_THUMBTRACK);
    EXPECT_EQ(scrolls[scrolls.size() - 2], (Scroll{WM_HSCROLL, TB_THUMBPOSITION, pos}));
    EXPECT_EQ(scrolls.back(), (Scroll{WM_HSCROLL, TB_ENDTRACK, 0}));
    EXPECT_TRUE(screenshot(dlg, "trackbar"));
}

TEST_F(BarsTest, ProgressRangeStepsAndClamping)
{
    dlg = makeDialog({
        {PROGRESS_CLASSA, "", 20, WS_VISIBLE, 5, 5, 150, 12},
        {PROGRESS_CLASSA, "", 21, WS_VISIBLE | PBS_SMOOTH, 5, 22, 150, 12},
        {PROGRESS_CLASSA, "", 22, WS_VISIBLE | PBS_VERTICAL, 165, 5, 12, 60},
    });
    HWND pb = item(20);
    // Old range back in the result of each change.
    EXPECT_EQ(SendMessageA(pb, PBM_SETRANGE, 0, MAKELPARAM(0, 200)), MAKELONG(0, 100));
    EXPECT_EQ(SendMessageA(pb, PBM_SETRANGE32, 10, 70000), MAKELONG(0, 200));
    PBRANGE r{};
    EXPECT_EQ(SendMessageA(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 10);
    EXPECT_EQ(r.iHigh, 70000);
    struct Step {
        UINT msg;
        WPARAM wp;
        LRESULT previous;
        int after;
    } steps[] = {
        {PBM_SETPOS, 500, 10, 500},
        {PBM_DELTAPOS, 250, 500, 750},
        {PBM_SETSTEP, 1000, 10, 750},
        {PBM_STEPIT, 0, 750, 1750},
        {PBM_SETPOS, 99999, 1750, 70000},
        {PBM_SETPOS, 0, 70000, 10},
        {PBM_DELTAPOS, static_cast<WPARAM>(-5), 10, 10},
    };
    for (auto& s : steps) {
        EXPECT_EQ(SendMessageA(pb, s.msg, s.wp, 0), s.previous) << s.msg << " " << s.wp;
        EXPECT_EQ(SendMessageA(pb, PBM_GETPOS, 0, 0), s.after) << s.msg << " " << s.wp;
    }
    // Stepping past the end wraps to the start.
    SendMessageA(pb, PBM_SETPOS, 69500, 0);
    SendMessageA(pb, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageA(pb, PBM_GETPOS, 0, 0), 10 + 500);
    for (int id : {20, 21, 22}) SendMessageA(item(id), PBM_SETPOS, 60, 0);
    SendMessageA(item(21), PBM_SETBARCOLOR, 0, RGB(0, 128, 0));
    EXPECT_EQ(qtOf<QProgressBar>(item(22))->orientation(), Qt::Vertical);
    EXPECT_TRUE(screenshot(dlg, "progress"));
}

TEST_F(BarsTest, AnAlignedUpDownTakesTheStandardWidthFromItsBuddy)
{
    dlg = makeDialog({});
    ASSERT_TRUE(dlg);
    const int standard = GetSystemMetrics(SM_CXVSCROLL);
    const struct {
        const char* what;
        DWORD align;
        int created; // the up-down's width at creation
        int buddy;   // the buddy's width
        int spin;    // the up-down's width beside it
    } cases[] = {
        {"created wider, right", UDS_ALIGNRIGHT, 20, 80, standard},
        {"created without a width, right", UDS_ALIGNRIGHT, 0, 80, standard},
        {"created narrower, left", UDS_ALIGNLEFT, 8, 80, standard},
        {"a buddy too narrow for it gives half", UDS_ALIGNRIGHT, 20, standard, standard / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, c.buddy, 20, dlg, nullptr,
                                    nullptr, nullptr);
        HWND ud = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE | c.align, 150, 40, c.created, 20, dlg,
                                  nullptr, nullptr, nullptr);
        ASSERT_TRUE(edit && ud);
        SendMessageA(ud, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
        RECT er, ur;
        GetWindowRect(edit, &er);
        GetWindowRect(ud, &ur);
        EXPECT_EQ(ur.right - ur.left, c.spin);
        EXPECT_EQ(er.right - er.left + c.spin, c.buddy) << "the buddy gives up the up-down's width";
        if (c.align == UDS_ALIGNRIGHT)
            EXPECT_EQ(ur.left, er.right);
        else
            EXPECT_EQ(ur.right, er.left);
        EXPECT_EQ(ur.top, er.top);
        DestroyWindow(ud);
        DestroyWindow(edit);
    }
}

TEST_F(BarsTest, UpDownWithBuddy)
{
    dlg = makeDialog({
        {"Edit", "", 30, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 5, 5, 60, 14},
        {UPDOWN_CLASSA, "", 31,
         WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 10, 14},
        {"Edit", "", 32, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 25, 60, 14},
        {UPDOWN_CLASSA, "", 33, WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_WRAP, 0, 0, 10, 14},
    });
    HWND edit = item(30), ud = item(31);
    ASSERT_TRUE(edit && ud);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(ud, UDM_GETBUDDY, 0, 0)), edit) << "the previous window is the buddy";
    RECT er, ur;
    GetWindowRect(edit, &er);
    GetWindowRect(ud, &ur);
    EXPECT_EQ(ur.left, er.right) << "beside the buddy";
    EXPECT_EQ(ur.top, er.top);
    SendMessageA(ud, UDM_SETRANGE32, 0, 20);
    reset();
    SendMessageA(ud, UDM_SETPOS32, 0, 18);
    char buf[16];
    GetWindowTextA(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "18");
    drain();
    EXPECT_TRUE(scrolls.empty());
    EXPECT_TRUE(codes(31).empty());

    QWidget* box = qtOf(ud);
    auto buttons = box->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
    QToolButton* down = up == buttons[0] ? buttons[1] : buttons[0];
    struct Case {
        const char* what;
        std::function<void()> act;
        int delta; // of UDN_DELTAPOS, 0 when none
        std::vector<Scroll> scrolls;
        const char* text;
    } cases[] = {
        {"up arrow",
         [&] { qtClick(up, up->rect().center()); },
         1,
         {{WM_VSCROLL, SB_THUMBPOSITION, 19}, {WM_VSCROLL, SB_ENDSCROLL, 19}},
         "19"},
        {"up key in the buddy",
         [&] { SendMessageA(edit, WM_KEYDOWN, VK_UP, 0); },
         1,
         {{WM_VSCROLL, SB_THUMBPOSITION, 20}, {WM_VSCROLL, SB_ENDSCROLL, 20}},
         "20"},
        // At the maximum the step is asked for and nothing moves.
        {"up at the end", [&] { qtClick(up, up->rect().center()); }, 1, {{WM_VSCROLL, SB_ENDSCROLL, 20}}, "20"},
        {"down arrow",
         [&] { qtClick(down, down->rect().center()); },
         -1,
         {{WM_VSCROLL, SB_THUMBPOSITION, 19}, {WM_VSCROLL, SB_ENDSCROLL, 19}},
         "19"},
        // The buddy's text is read first: a typed value is where steps start.
        {"typed then down",
         [&] {
             SetWindowTextA(edit, "7");
             SendMessageA(edit, WM_KEYDOWN, VK_DOWN, 0);
         },
         -1,
         {{WM_VSCROLL, SB_THUMBPOSITION, 6}, {WM_VSCROLL, SB_ENDSCROLL, 6}},
         "6"},
    };
    for (auto& c : cases) {
        reset();
        c.act();
        drain();
        ASSERT_EQ(deltas.size(), 1u) << c.what;
        EXPECT_EQ(deltas[0].iDelta, c.delta) << c.what;
        EXPECT_EQ(scrolls, c.scrolls) << c.what;
        GetWindowTextA(edit, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.what;
    }
    // A refused step leaves the position.
    refuse = {UDN_DELTAPOS};
    reset();
    qtClick(up, up->rect().center());
    GetWindowTextA(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "6");
    EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 6);
    refuse.clear();

    // Wrapping, and the default range of 100 down to 0 with thousands separated.
    HWND ud2 = item(33);
    SendMessageA(ud2, UDM_SETRANGE32, -2, 2);
    SendMessageA(ud2, UDM_SETPOS32, 0, 2);
    auto* box2 = qtOf(ud2);
    auto b2 = box2->findChildren<QToolButton*>();
    QToolButton* up2 = b2[0]->arrowType() == Qt::UpArrow ? b2[0] : b2[1];
    qtClick(up2, up2->rect().center());
    EXPECT_EQ(SendMessageA(ud2, UDM_GETPOS32, 0, 0), -2);
    SendMessageA(ud2, UDM_SETRANGE32, 0, 5000);
    SendMessageA(ud2, UDM_SETPOS32, 0, 1234);
    GetWindowTextA(item(32), buf, sizeof buf);
    EXPECT_STREQ(buf, "1,234");
    EXPECT_TRUE(screenshot(dlg, "updown_buddy"));
}

// What reaches an up-down's window procedure before the control's own
// handling: the timer ticks a subclass (the numeric fields' spin) acts on.
WNDPROC g_upDownProc = nullptr;
int g_repeatTicks = 0;
LRESULT CALLBACK countTicksProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_TIMER && wp == 1) ++g_repeatTicks;
    return CallWindowProcA(g_upDownProc, h, msg, wp, lp);
}

// A held arrow steps once at the press, then on each tick of timer 1 while
// the pointer stays over it, and the release ends the repeat.
TEST_F(BarsTest, AHeldArrowRepeatsOnTimerOneWhileThePointerIsOverIt)
{
    struct Case {
        const char* what;
        DWORD style;
        POINT at; // in the control's client area, 20 x 28
        int sign; // of the deltas
    } cases[] = {
        {"upper arrow", 0, {10, 4}, 1},
        {"lower arrow", 0, {10, 24}, -1},
        {"right arrow", UDS_HORZ, {16, 14}, 1},
        {"left arrow", UDS_HORZ, {3, 14}, -1},
    };
    for (auto& c : cases) {
        dlg = makeDialog({
            {"Edit", "", 30, WS_VISIBLE | WS_BORDER, 5, 5, 60, 14},
        });
        HWND edit = item(30);
        HWND ud = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | c.style, 150, 10, 20,
                                  28, dlg, reinterpret_cast<HMENU>(31), nullptr, nullptr);
        ASSERT_TRUE(ud) << c.what;
        SendMessageA(ud, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
        SendMessageA(ud, UDM_SETRANGE32, 0, 1000);
        SendMessageA(ud, UDM_SETPOS32, 0, 500);
        g_repeatTicks = 0;
        g_upDownProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(ud, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countTicksProc)));
        reset();
        POINT screen = c.at;
        ClientToScreen(ud, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageA(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.at.x, c.at.y));
        ASSERT_EQ(deltas.size(), 1u) << c.what << ": the press steps at once";
        EXPECT_EQ(deltas[0].iDelta, c.sign) << c.what;
        EXPECT_EQ(GetCapture(), ud) << c.what;

        // The control's own timer goes on ticking while the arrow is held.
        EXPECT_TRUE(pumpUntil([] { return g_repeatTicks >= 3; })) << c.what;
        const size_t afterTicks = deltas.size();
        EXPECT_EQ(afterTicks, size_t(1 + g_repeatTicks)) << c.what << ": a step on each tick";
        int sum = 0;
        for (auto& d : deltas) {
            EXPECT_EQ(d.iDelta > 0 ? 1 : -1, c.sign) << c.what;
            sum += d.iDelta;
        }
        EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 500 + sum) << c.what;

        // Off the arrow the ticks step nothing; back over it they step again.
        SetCursorPos(screen.x + 200, screen.y);
        SendMessageA(ud, WM_TIMER, 1, 0);
        EXPECT_EQ(deltas.size(), afterTicks) << c.what << ": pointer off the arrow";
        SetCursorPos(screen.x, screen.y);
        SendMessageA(ud, WM_TIMER, 1, 0);
        EXPECT_EQ(deltas.size(), afterTicks + 1) << c.what << ": pointer back";

        SendMessageA(ud, WM_LBUTTONUP, 0, MAKELPARAM(c.at.x, c.at.y));
        EXPECT_NE(GetCapture(), ud) << c.what;
        ASSERT_FALSE(scrolls.empty()) << c.what;
        EXPECT_EQ(scrolls.back().code, SB_ENDSCROLL) << c.what;
        const size_t released = deltas.size();
        SendMessageA(ud, WM_TIMER, 1, 0);
        drain();
        EXPECT_EQ(deltas.size(), released) << c.what << ": no step after the release";
        DestroyWindow(dlg);
        dlg = nullptr;
    }
}

TEST_F(BarsTest, TabsNotifyOnlyForTheUser)
{
    dlg = makeDialog({{WC_TABCONTROLA, "", 40, WS_VISIBLE | WS_TABSTOP, 5, 5, 180, 90}}, 200, 110);
    HWND tab = item(40);
    const char* names[] = {"General", "Text", "Colours"};
    for (int k = 0; k < 3; ++k) {
        TCITEMA ti{};
        ti.mask = TCIF_TEXT | TCIF_PARAM;
        ti.pszText = const_cast<char*>(names[k]);
        ti.lParam = 100 + k;
        EXPECT_EQ(SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&ti)), k);
    }
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
    reset();
    EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 2, 0), 0) << "the previous selection";
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
    drain();
    EXPECT_TRUE(codes(40).empty());

    auto* bar = qtOf<QTabBar>(tab);
    ASSERT_TRUE(bar);
    auto clickTab = [&](int i) {
        RECT rc{};
        SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rc));
        QPoint c = bar->mapFrom(kvWidgetOfWindow(tab), QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
        qtClick(bar, c);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool refused;
        std::vector<UINT> codes;
        int after;
    } cases[] = {
        {"click a tab", [&] { clickTab(1); }, false, {TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}, 1},
        {"click the current tab", [&] { clickTab(1); }, false, {NM_CLICK}, 1},
        {"refused", [&] { clickTab(0); }, true, {TCN_SELCHANGING, NM_CLICK}, 1},
        {"right key",
         [&] { SendMessageA(tab, WM_KEYDOWN, VK_RIGHT, 0); },
         false,
         {TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE},
         2},
        {"right key at the end", [&] { SendMessageA(tab, WM_KEYDOWN, VK_RIGHT, 0); }, false, {TCN_KEYDOWN}, 2},
    };
    for (auto& c : cases) {
        refuse = c.refused ? std::vector<UINT>{TCN_SELCHANGING} : std::vector<UINT>{};
        reset();
        c.act();
        drain();
        EXPECT_EQ(codes(40), c.codes) << c.what;
        EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), c.after) << c.what;
    }
    refuse.clear();
    // Hit tests and the display area inside the window.
    RECT rc1{};
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc1));
    TCHITTESTINFO ht{};
    ht.pt = {(rc1.left + rc1.right) / 2, (rc1.top + rc1.bottom) / 2};
    EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
    EXPECT_TRUE(ht.flags & TCHT_ONITEM);
    RECT client, area;
    GetClientRect(tab, &client);
    area = client;
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_GT(area.top, rc1.bottom - 1) << "the display area is below the tabs";
    EXPECT_GT(area.left, client.left);
    EXPECT_LT(area.right, client.right);
    RECT back = area;
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.left, client.left);
    EXPECT_EQ(back.top, client.top);
    EXPECT_EQ(back.right, client.right);
    EXPECT_EQ(back.bottom, client.bottom);
    TCITEMA got{};
    char buf[16] = {};
    got.mask = TCIF_TEXT | TCIF_PARAM;
    got.pszText = buf;
    got.cchTextMax = 4;
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&got)));
    EXPECT_STREQ(buf, "Col") << "cut to the caller's size";
    EXPECT_EQ(got.lParam, 102);
    EXPECT_TRUE(screenshot(dlg, "tab"));
}

TEST_F(BarsTest, StatusBarPartsAndTexts)
{
    dlg = makeDialog({}, 200, 80);
    HWND sb = CreateWindowExA(0, STATUSCLASSNAMEA, "Ready", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, dlg,
                              reinterpret_cast<HMENU>(50), nullptr, nullptr);
    ASSERT_TRUE(sb);
    drain();
    RECT dc, sr;
    GetClientRect(dlg, &dc);
    GetWindowRect(sb, &sr);
    POINT tl{sr.left, sr.top};
    ScreenToClient(dlg, &tl);
    EXPECT_EQ(tl.y + (sr.bottom - sr.top), dc.bottom) << "at the bottom of the parent";
    EXPECT_EQ(sr.right - sr.left, dc.right);
    char buf[64] = {};
    SendMessageA(sb, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Ready") << "the window text is part 0";

    int rights[] = {80, 160, -1};
    ASSERT_TRUE(SendMessageA(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)));
    int got[3] = {};
    EXPECT_EQ(SendMessageA(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(got)), 3);
    EXPECT_EQ(got[1], 160);
    struct Case {
        WPARAM wp; // part | type
        const char* text;
        int part;
        WORD type;
    } cases[] = {
        {0, "Plain", 0, 0},
        {1 | SBT_POPOUT, "Popped out", 1, SBT_POPOUT},
        {2 | SBT_NOBORDERS, "\tCentred", 2, SBT_NOBORDERS},
    };
    for (auto& c : cases) {
        EXPECT_TRUE(SendMessageA(sb, SB_SETTEXTA, c.wp, reinterpret_cast<LPARAM>(c.text))) << c.text;
        LRESULT lt = SendMessageA(sb, SB_GETTEXTLENGTHA, static_cast<WPARAM>(c.part), 0);
        EXPECT_EQ(LOWORD(lt), std::strlen(c.text)) << c.text;
        EXPECT_EQ(HIWORD(lt), c.type) << c.text;
        std::memset(buf, 0, sizeof buf);
        SendMessageA(sb, SB_GETTEXTA, static_cast<WPARAM>(c.part), reinterpret_cast<LPARAM>(buf));
        EXPECT_STREQ(buf, c.text);
    }
    RECT p0, p1;
    SendMessageA(sb, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&p0));
    SendMessageA(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&p1));
    EXPECT_LE(p0.right, 80);
    EXPECT_GE(p1.left, 80);
    EXPECT_LE(p1.right, 160);
    // Parts have frames of their own unless drawn without borders.
    RECT p2;
    SendMessageA(sb, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&p2));
    QImage img = kvWidgetOfWindow(sb)->grab().toImage();
    QColor face = img.pixelColor(p0.left + 10, p0.top + 3);
    int y = (p0.top + p0.bottom) / 2;
    EXPECT_NE(img.pixelColor(p0.left, y), face) << "sunken frame of part 0";
    EXPECT_NE(img.pixelColor(p1.right - 1, y), face) << "raised frame of part 1";
    EXPECT_EQ(img.pixelColor(p2.left, y), face) << "part 2 has no borders";
    EXPECT_TRUE(screenshot(dlg, "status_bar"));
    // The simple mode tells the parent and shows its own text.
    notes().clear();
    SendMessageA(sb, SB_SIMPLE, TRUE, 0);
    SendMessageA(sb, SB_SIMPLE, TRUE, 0);
    EXPECT_EQ(codes(50), (std::vector<UINT>{SBN_SIMPLEMODECHANGE}));
    EXPECT_TRUE(SendMessageA(sb, SB_ISSIMPLE, 0, 0));
    SendMessageA(sb, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>("Simple text"));
    EXPECT_TRUE(screenshot(dlg, "status_bar_simple"));
}

TEST_F(BarsTest, AStatusBarNamesWhatItsPartsShowForScreenReaders)
{
    dlg = makeDialog({}, 200, 80);
    HWND sb = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dlg,
                              reinterpret_cast<HMENU>(50), nullptr, nullptr);
    ASSERT_TRUE(sb);
    int rights[] = {80, -1};
    ASSERT_TRUE(SendMessageA(sb, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights)));
    SendMessageA(sb, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("The file is damaged"));
    SendMessageA(sb, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("300 x 200 x 24"));
    QWidget* w = kvWidgetOfWindow(sb);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->accessibleName().toStdString(), "The file is damaged  300 x 200 x 24");
    SendMessageA(sb, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
    EXPECT_EQ(w->accessibleName().toStdString(), "Ready  300 x 200 x 24");
    SendMessageA(sb, SB_SIMPLE, TRUE, 0);
    SendMessageA(sb, SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>("Simple text"));
    EXPECT_EQ(w->accessibleName().toStdString(), "Simple text");
}

// Tabs as buttons and at the bottom: the display area follows the tabs.
TEST_F(BarsTest, TabStyles)
{
    dlg = makeDialog(
        {
            {WC_TABCONTROLA, "", 41, WS_VISIBLE | TCS_BUTTONS, 5, 5, 180, 40},
            {WC_TABCONTROLA, "", 42, WS_VISIBLE | TCS_BOTTOM, 5, 50, 180, 60},
        },
        200, 120);
    for (int id : {41, 42}) {
        const char* names[] = {"One", "Two", "Three"};
        for (int k = 0; k < 3; ++k) {
            TCITEMA ti{};
            ti.mask = TCIF_TEXT;
            ti.pszText = const_cast<char*>(names[k]);
            SendMessageA(item(id), TCM_INSERTITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&ti));
        }
        SendMessageA(item(id), TCM_SETCURSEL, 1, 0);
    }
    RECT client, area, tab;
    GetClientRect(item(42), &client);
    area = client;
    SendMessageA(item(42), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    SendMessageA(item(42), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_GT(tab.top, client.bottom / 2) << "the tabs are at the bottom";
    EXPECT_LE(area.bottom, tab.top + 1) << "the display area above them";
    EXPECT_LT(area.top, tab.top);
    // Clicks and hit tests find the tabs where they are drawn.
    RECT third{};
    SendMessageA(item(42), TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    TCHITTESTINFO ht{};
    ht.pt = {(third.left + third.right) / 2, (third.top + third.bottom) / 2};
    EXPECT_EQ(SendMessageA(item(42), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 2);
    auto* bar = qtOf<QTabBar>(item(42));
    ASSERT_TRUE(bar);
    reset();
    qtClick(bar, bar->mapFrom(kvWidgetOfWindow(item(42)), QPoint(ht.pt.x, ht.pt.y)));
    EXPECT_EQ(SendMessageA(item(42), TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(codes(42), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));
    EXPECT_TRUE(screenshot(dlg, "tab_styles"));
}

} // namespace
