// Toolbars and tooltips: a bitmap strip's images on their buttons, check
// buttons and check groups, a wide separator that holds a child control,
// item rectangles, commands only from the user's clicks, and tooltip texts
// given, asked for, relayed and broken into lines.
#include "control_util.h"

#include "win/gdi.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstring>

using namespace kvtest;

namespace {

// Drives toolbar and tooltip controls with window messages and simulated Qt mouse events, then
// checks the notifications, texts and pixels that result. The fixture's dialog is the parent: its
// hook keeps tooltip codes in tipCodes and lets giveText answer requests for text, while notes()
// holds what commands() filters. makeBar has to run before rectOf, clickIndex or checked, which
// use its toolbar. Positions count from 0 and include separators, whereas commands are 100 to 104,
// so an argument must suit the message it goes to. Tests of plain dialog controls fill dlg
// themselves, and TearDown destroys it.
constexpr int kBar = 60;
// The index is the image number in the strip, so a button with image k is expected to show
// kStrip[k].
const COLORREF kStrip[4] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200), RGB(200, 160, 0)};

// A strip of four 16 x 15 images, each a square of one colour on the button face grey.
HBITMAP makeStrip()
{
    // 32-bit pixels as 0xAARRGGBB, row by row, 64 to a row. Filling them all with grey first
    // leaves a border two pixels wide around each square.
    std::vector<uint32_t> px(64 * 15, 0xFFC0C0C0u);
    for (int k = 0; k < 4; ++k)
        for (int y = 2; y < 13; ++y)
            for (int x = 2; x < 14; ++x) {
                COLORREF c = kStrip[k];
                // A COLORREF has red in its low byte and the pixel has blue there, so the channels
                // are put together anew. The first pixel of image 1 lies at 2 * 64 + 16 + 2 = 146.
                px[static_cast<size_t>(y * 64 + k * 16 + x)] =
                    0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
    return CreateBitmap(64, 15, 1, 32, px.data());
}

// Shared state of the tests: the windows, the strip bitmap and what the dialog heard from its
// tooltips. The hook installed by SetUp captures this, so it must not outlive the fixture.
struct ToolbarTest : ::testing::Test {
    HWND dlg = nullptr;
    HWND bar = nullptr;
    HBITMAP strip = nullptr;
    // Show, pop and text-request codes in the order they arrive. Tests clear it before an action
    // and then wait for its last entry.
    std::vector<UINT> tipCodes;
    // Set by a test to answer a text request; while it is empty the request is only recorded.
    std::function<void(NMTTDISPINFOA*)> giveText;
    void SetUp() override
    {
        notes().clear();
        dialogHook() = [this](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
            if (msg != WM_NOTIFY) return FALSE;
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (nm->code == TTN_GETDISPINFOA || nm->code == TTN_SHOW || nm->code == TTN_POP)
                tipCodes.push_back(nm->code);
            // The code is recorded before the text is given, so a request counts even when nobody
            // answers it.
            if (nm->code == TTN_GETDISPINFOA && giveText) giveText(reinterpret_cast<NMTTDISPINFOA*>(lp));
            return FALSE;
        };
    }
    void TearDown() override
    {
        // The window goes before the bitmap its toolbar draws from, and the queue is drained while
        // the hook still stands, so that late messages find a live fixture.
        if (dlg) DestroyWindow(dlg);
        if (strip) DeleteObject(strip);
        drain();
        dialogHook() = nullptr;
    }
    void makeBar()
    {
        dlg = makeDialog({}, 220, 80);
        // The size is zero here because the toolbar works out its own; TB_AUTOSIZE below applies
        // it once the buttons are in.
        bar =
            CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT | CCS_TOP,
                            0, 0, 0, 0, dlg, reinterpret_cast<HMENU>(kBar), nullptr, nullptr);
        ASSERT_TRUE(bar);
        // Tells the control which TBBUTTON layout the program was built with; it has to come
        // before buttons are added.
        SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        strip = makeStrip();
        // With a null instance the second field is a bitmap handle, not a resource id. The bitmap
        // stays the fixture's to delete.
        TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(strip)};
        // The answer is the index of the first image added, so 0 is success here, not failure.
        EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 4, reinterpret_cast<LPARAM>(&ab)), 0);
        // The first field is an image number for a button but a width for a separator, hence the
        // 80. Positions 0 to 6 follow this order, and positions 2 and 5 are the separators. Tests
        // rely on both the order and the ids.
        TBBUTTON b[] = {
            {0, 100, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
            {1, 101, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
            {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
            {2, 102, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
            {3, 103, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
            {80, 0, 0, TBSTYLE_SEP, {}, 0, 0},     // the place of a child control
            {0, 104, 0, TBSTYLE_BUTTON, {}, 0, 0}, // disabled
        };
        EXPECT_TRUE(SendMessageA(bar, TB_ADDBUTTONSA, std::size(b), reinterpret_cast<LPARAM>(b)));
        SendMessageA(bar, TB_AUTOSIZE, 0, 0);
        drain();
    }
    // Takes a position, not a command id, and answers in the toolbar's client coordinates. If the
    // message fails, the rectangle stays empty.
    RECT rectOf(int index)
    {
        RECT rc{};
        SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
        return rc;
    }
    void clickIndex(int index)
    {
        RECT rc = rectOf(index);
        QWidget* w = qtOf(bar);
        ASSERT_TRUE(w);
        // The rectangle is relative to the window's widget, but the events go to the control's own
        // Qt widget, so the centre is converted between the two.
        QPoint at = w->mapFrom(kvWidgetOfWindow(bar), QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
        qtMouse(w, QEvent::MouseMove, at);
        qtClick(w, at);
    }
    // Ids of the WM_COMMAND notes in order of arrival. Other notes are skipped, so tooltip traffic
    // does not disturb the comparison.
    std::vector<int> commands()
    {
        std::vector<int> r;
        for (auto& n : notes())
            if (n.msg == WM_COMMAND) r.push_back(n.id);
        return r;
    }
    // Takes a command id, unlike rectOf and clickIndex: 101 here is the button at position 1
    // there.
    bool checked(int id) { return SendMessageA(bar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) != 0; }
};

// Goes from geometry to pixels on one bar; the rectangles read at the start serve the combo box
// and the colour checks later, so nothing in between may move the buttons.
TEST_F(ToolbarTest, StripRectanglesAndTheHostedControl)
{
    makeBar();
    EXPECT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 7);
    // Rectangles follow each other; separators have their width (the image field).
    std::vector<RECT> rs;
    for (int k = 0; k < 7; ++k) rs.push_back(rectOf(k));
    // Starts at 1 because each rectangle is compared with its left neighbour: no gaps, no
    // overlaps, and a single row.
    for (int k = 1; k < 7; ++k) {
        EXPECT_EQ(rs[k].left, rs[k - 1].right) << k;
        EXPECT_EQ(rs[k].top, rs[0].top) << k;
    }
    EXPECT_EQ(rs[5].right - rs[5].left, 80);
    EXPECT_GT(rs[0].right - rs[0].left, 16) << "a button is wider than its image";
    RECT byId{};
    // TB_GETRECT looks a button up by command, TB_GETITEMRECT by position; command 103 is position
    // 4.
    ASSERT_TRUE(SendMessageA(bar, TB_GETRECT, 103, reinterpret_cast<LPARAM>(&byId)));
    EXPECT_EQ(byId.left, rs[4].left);

    // A combo box in the separator's place stays there and is the toolbar's child.
    HWND combo =
        CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, rs[5].left + 2, rs[5].top,
                        rs[5].right - rs[5].left - 4, 100, bar, reinterpret_cast<HMENU>(200), nullptr, nullptr);
    ASSERT_TRUE(combo);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("100 %"));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    drain();
    RECT cr;
    GetWindowRect(combo, &cr);
    POINT tl{cr.left, cr.top};
    // GetWindowRect gives screen coordinates, while the separator's rectangle is relative to the
    // bar.
    ScreenToClient(bar, &tl);
    EXPECT_EQ(tl.x, rs[5].left + 2);
    EXPECT_LE(cr.right - cr.left, rs[5].right - rs[5].left);

    // Each button shows its image of the strip, centred.
    SendMessageA(bar, TB_CHECKBUTTON, 102, TRUE);
    drain();
    QImage img = qtOf(bar)->grab().toImage();
    // Positions of the four enabled buttons; position 2 is skipped as a separator. The loop index
    // k is at the same time the image number, so position 3 must show image 2.
    int strips[] = {0, 1, 3, 4};
    for (int k = 0; k < 4; ++k) {
        RECT r = rs[static_cast<size_t>(strips[k])];
        // The centre lies well inside the coloured square, away from its grey border. The
        // tolerance of 40 per channel leaves room for shading, such as that of the checked button
        // 102.
        QColor c = img.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        COLORREF want = kStrip[k];
        EXPECT_NEAR(c.red(), GetRValue(want), 40) << "button " << strips[k];
        EXPECT_NEAR(c.green(), GetGValue(want), 40) << "button " << strips[k];
        EXPECT_NEAR(c.blue(), GetBValue(want), 40) << "button " << strips[k];
    }
    // The disabled button's image is greyed: not its colour.
    QColor dis = img.pixelColor((rs[6].left + rs[6].right) / 2, (rs[6].top + rs[6].bottom) / 2);
    // This button has image 0 like the first one, whose colour of 200, 0, 0 would meet both
    // conditions.
    EXPECT_FALSE(dis.red() > 150 && dis.green() < 60) << "disabled image drawn as enabled";
    TBBUTTONINFOA tbi{};
    tbi.cbSize = sizeof tbi;
    tbi.dwMask = TBIF_STATE;
    // On success the message returns the button's position, not a plain TRUE.
    EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONINFOA, 103, reinterpret_cast<LPARAM>(&tbi)), 4) << "the index of a command";
    EXPECT_TRUE(screenshot(dlg, "toolbar"));
}

// Every change of a button reaches the screen, however many come before a
// paint and whether the bar was hidden in between.
TEST_F(ToolbarTest, EachChangeOfAButtonIsShown)
{
    makeBar();
    const RECT r = rectOf(0);
    QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The picture is taken of the whole dialog, so the point is moved from the bar's coordinates
    // to the dialog's.
    at = kvWidgetOfWindow(bar)->mapTo(kvWidgetOfWindow(dlg), at);
    auto shown = [&] {
        QWidget* top = kvWidgetOfWindow(dlg);
        // Reads what is on the screen. QWidget::grab would render the widget afresh and so show
        // the new image even if no repaint had been asked for.
        return top->screen()->grabWindow(top->winId()).toImage().pixelColor(at);
    };
    auto setImage = [&](int image) {
        TBBUTTONINFOA info{};
        info.cbSize = sizeof info;
        // Only the image is named in the mask, so state, style and command keep their values.
        info.dwMask = TBIF_IMAGE;
        info.iImage = image;
        SendMessageA(bar, TB_SETBUTTONINFOA, 100, reinterpret_cast<LPARAM>(&info));
    };
    // The steps run on one bar and build on each other. Starting from image 0, the last images are
    // 1, 2, 3 and 1, so each step ends on a colour other than the one before and a missed repaint
    // shows.
    const struct {
        const char* name;
        std::vector<int> images; // set one after another before the paint
        bool hiddenBetween;
    } steps[] = {
        {"one change", {1}, false},
        {"several before a paint", {3, 0, 2}, false},
        {"changed while hidden", {3}, true},
        {"after that", {1}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.hiddenBetween) ShowWindow(bar, SW_HIDE);
        // Nothing is drained between the changes, so they are all made before the queue is
        // processed; only the last image counts.
        for (int image : step.images) setImage(image);
        if (step.hiddenBetween) ShowWindow(bar, SW_SHOW);
        drain();
        const QColor c = shown();
        const COLORREF want = kStrip[step.images.back()];
        EXPECT_NEAR(c.red(), GetRValue(want), 40);
        EXPECT_NEAR(c.green(), GetGValue(want), 40);
        EXPECT_NEAR(c.blue(), GetBValue(want), 40);
    }
}

// Checks both sides of a rule: messages from the program change buttons silently, while clicks of
// the user send one command each, or none on a disabled button or a separator.
TEST_F(ToolbarTest, ClicksCheckGroupsAndCommands)
{
    makeBar();
    // The program's changes send no command.
    notes().clear();
    SendMessageA(bar, TB_CHECKBUTTON, 101, TRUE);
    SendMessageA(bar, TB_CHECKBUTTON, 101, FALSE);
    SendMessageA(bar, TB_ENABLEBUTTON, 104, TRUE);
    SendMessageA(bar, TB_ENABLEBUTTON, 104, FALSE);
    drain();
    EXPECT_TRUE(commands().empty());
    struct Case {
        int index;
        std::vector<int> commands;
        std::vector<bool> checks; // of 101, 102, 103 after
    } cases[] = {
        {0, {100}, {false, false, false}}, {1, {101}, {true, false, false}},
        {1, {101}, {false, false, false}}, {3, {102}, {false, true, false}},
        {4, {103}, {false, false, true}},  {4, {103}, {false, false, true}}, // a check group keeps one button down
        {6, {}, {false, false, true}},                                       // disabled
        {2, {}, {false, false, true}},                                       // a separator
    };
    // Button states carry over from case to case, so their order matters: the second click on
    // position 1 releases what the first one checked, and the click on 103 releases 102. Only the
    // notes are cleared.
    for (auto& c : cases) {
        notes().clear();
        clickIndex(c.index);
        EXPECT_EQ(commands(), c.commands) << "index " << c.index;
        EXPECT_EQ((std::vector<bool>{checked(101), checked(102), checked(103)}), c.checks) << "index " << c.index;
    }
    // Commands carry BN_CLICKED and come from the toolbar.
    HWND from = nullptr;
    auto inner = dialogHook();
    // Wraps the fixture's hook to catch lParam, which holds the control's handle in a command. The
    // old hook is captured by copy, since the assignment replaces the original.
    dialogHook() = [&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_COMMAND && LOWORD(wp) == 100) from = reinterpret_cast<HWND>(lp);
        return inner(h, msg, wp, lp);
    };
    notes().clear();
    clickIndex(0);
    // Put back before the assertions, because the wrapper refers to a local variable and an ASSERT
    // may leave the test early.
    dialogHook() = inner;
    EXPECT_EQ(from, bar);
    ASSERT_FALSE(notes().empty());
    EXPECT_EQ(notes()[0].code, static_cast<UINT>(BN_CLICKED));
}

TEST_F(ToolbarTest, ButtonTipsAreAskedOfTheOwner)
{
    makeBar();
    HWND tips = reinterpret_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_TRUE(tips);
    // Seven entries less two separators; the disabled button has its tool too.
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 5) << "one tool per button, none for separators";
    std::vector<UINT_PTR> asked;
    // Records which command was asked for and writes a text that contains it, so an answer for the
    // wrong button would be noticed.
    giveText = [&](NMTTDISPINFOA* di) {
        asked.push_back(di->hdr.idFrom);
        std::snprintf(di->szText, sizeof di->szText, "Command %u", static_cast<unsigned>(di->hdr.idFrom));
    };
    char buf[80] = {};
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // Owner window and id together name a tool. For a toolbar's buttons these are the bar and the
    // command, here 103.
    ti.hwnd = bar;
    ti.uId = 103;
    ti.lpszText = buf;
    SendMessageA(tips, TTM_GETTEXTA, sizeof buf, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(buf, "Command 103");
    EXPECT_EQ(asked, (std::vector<UINT_PTR>{103}));
    // Hovering shows the tip of the button under the mouse.
    SendMessageA(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
    asked.clear();
    tipCodes.clear();
    RECT r = rectOf(1);
    QWidget* w = qtOf(bar);
    QPoint at = w->mapFrom(kvWidgetOfWindow(bar), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    qtMouse(w, QEvent::MouseMove, at);
    EXPECT_TRUE(pumpUntil([&] { return !tipCodes.empty() && tipCodes.back() == TTN_SHOW; }));
    // Exactly one request, for the button at position 1; the 103 from the direct question was
    // cleared above.
    EXPECT_EQ(asked, (std::vector<UINT_PTR>{101}));
    // A press hides it.
    qtClick(w, at);
    // The press adds a pop after the show, so the last code has changed.
    EXPECT_EQ(tipCodes.back(), static_cast<UINT>(TTN_POP));
}

// ---- tooltips of a dialog's controls ------------------------------------------------------------

TEST_F(ToolbarTest, TooltipTextsRelayAndLines)
{
    dlg = makeDialog({
        {"Button", "One", 10, BS_PUSHBUTTON | WS_VISIBLE, 5, 5, 50, 14},
        {"Button", "Two", 11, BS_PUSHBUTTON | WS_VISIBLE, 60, 5, 50, 14},
        {"Static", "Area", 12, SS_LEFT | WS_VISIBLE, 5, 30, 100, 30},
    });
    HWND tip =
        CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dlg, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tip);
    // One path for both kinds of tool: with TTF_IDISHWND the id is a control's handle and the
    // rectangle is not needed; without it the id is a free number and the rectangle marks the
    // area.
    auto add = [&](UINT flags, HWND owner, UINT_PTR id, const char* text, RECT rc = {}) {
        TTTOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.uFlags = flags;
        ti.hwnd = owner;
        ti.uId = id;
        ti.rect = rc;
        ti.lpszText = const_cast<char*>(text);
        return SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    };
    HWND one = GetDlgItem(dlg, 10), two = GetDlgItem(dlg, 11);
    RECT area;
    GetWindowRect(GetDlgItem(dlg, 12), &area);
    // Maps from the screen to the dialog's client area, where a tool's rectangle is measured. The
    // RECT is passed as two points, hence the 2.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&area), 2);
    EXPECT_TRUE(add(TTF_IDISHWND | TTF_SUBCLASS, dlg, reinterpret_cast<UINT_PTR>(one), "First button"));
    EXPECT_TRUE(add(TTF_IDISHWND | TTF_SUBCLASS, dlg, reinterpret_cast<UINT_PTR>(two), LPSTR_TEXTCALLBACKA));
    // Without TTF_SUBCLASS the tooltip does not listen to the dialog itself; the moves over this
    // area are relayed by hand below.
    EXPECT_TRUE(add(0, dlg, 7, "An area of the dialog", area));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 3);
    int calls = 0;
    giveText = [&](NMTTDISPINFOA* di) {
        ++calls;
        EXPECT_EQ(di->hdr.idFrom, reinterpret_cast<UINT_PTR>(two));
        // Answers with a pointer instead of filling szText, the other way the structure allows; a
        // string literal lives long enough for that.
        di->lpszText = const_cast<char*>("Second, from the owner");
    };
    auto textOf = [&](UINT_PTR id) {
        char buf[80] = {};
        TTTOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = dlg;
        ti.uId = id;
        ti.lpszText = buf;
        SendMessageA(tip, TTM_GETTEXTA, sizeof buf, reinterpret_cast<LPARAM>(&ti));
        return std::string(buf);
    };
    EXPECT_EQ(textOf(reinterpret_cast<UINT_PTR>(one)), "First button");
    EXPECT_EQ(textOf(reinterpret_cast<UINT_PTR>(two)), "Second, from the owner");
    // Only the tool added with the callback text asks its owner; the question for the first button
    // was answered from the stored text.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(textOf(7), "An area of the dialog");
    // Updated texts; a text cut to the caller's room.
    TTTOOLINFOA up{};
    up.cbSize = sizeof up;
    up.hwnd = dlg;
    up.uId = 7;
    up.lpszText = const_cast<char*>("Renamed area");
    SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&up));
    // Filled with x so that the byte past the stated room reveals an overrun. With room for 4 the
    // result is three letters and the zero, and small[4] keeps its x.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    up.lpszText = small;
    SendMessageA(tip, TTM_GETTEXTA, 4, reinterpret_cast<LPARAM>(&up));
    EXPECT_STREQ(small, "Ren");
    EXPECT_EQ(small[4], 'x');

    // Hit tests by window and by rectangle.
    TTHITTESTINFOA ht{};
    ht.hwnd = dlg;
    ht.pt = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ASSERT_TRUE(SendMessageA(tip, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&ht)));
    EXPECT_EQ(ht.ti.uId, 7u);
    // Beyond the lower right corner of the area, where none of the three tools lies.
    ht.pt = {area.right + 5, area.bottom + 5};
    EXPECT_FALSE(SendMessageA(tip, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&ht)));

    // Relayed moves show a tool's tip; moving to another tool shows that one.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 0);
    // Builds the message the program would have received and hands it to the tooltip. The point is
    // relative to the client area of h, so a move over a button uses the button's own coordinates.
    auto relay = [&](HWND h, POINT p) {
        MSG m{h, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y), 0, {}, 0};
        SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    };
    tipCodes.clear();
    relay(dlg, {(area.left + area.right) / 2, (area.top + area.bottom) / 2});
    ASSERT_TRUE(pumpUntil([&] { return !tipCodes.empty() && tipCodes.back() == TTN_SHOW; }));
    TTTOOLINFOA cur{};
    cur.cbSize = sizeof cur;
    ASSERT_TRUE(SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&cur)));
    EXPECT_EQ(cur.uId, 7u);
    relay(two, {5, 5});
    // The list still ends with the first show, so waiting for the last code alone would succeed at
    // once. The size makes it wait for the second tip.
    ASSERT_TRUE(pumpUntil([&] { return tipCodes.size() >= 3 && tipCodes.back() == TTN_SHOW; }));
    // The area has a stored text and shows without a request; the second button's text has to be
    // fetched between the pop and the show.
    EXPECT_EQ(tipCodes, (std::vector<UINT>{TTN_SHOW, TTN_POP, TTN_GETDISPINFOA, TTN_SHOW}));
    SendMessageA(tip, TTM_POP, 0, 0);

    // Several lines once a width is set: breaks where asked and at the width.
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 120);
    // The structure still names the dialog as owner from the earlier update; only id and text are
    // set again.
    up.uId = 7;
    up.lpszText = const_cast<char*>("Line one\r\nand a second line that is long enough to be broken at the width");
    SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&up));
    tipCodes.clear();
    relay(dlg, {area.left + 1, area.top + 1});
    ASSERT_TRUE(pumpUntil([&] { return !tipCodes.empty() && tipCodes.back() == TTN_SHOW; }));
    QWidget* label = nullptr;
    // Qt shows tips in a top-level label of its own private class, so it is found by class name
    // among the visible windows. Pumping gives it time to appear.
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) label = w;
        return label != nullptr;
    }));
    QString shown = label->property("text").toString();
    // One break comes from the text and at least one more from the width of 120.
    EXPECT_GE(shown.count(QLatin1Char('\n')), 2) << shown.toStdString();
    // The carriage return and line feed must arrive as a single line break.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Line one\n"))) << shown.toStdString();
    EXPECT_TRUE(label->grab().toImage().save(screenshotDir() + QStringLiteral("/tooltip_multiline.png")));
    SendMessageA(tip, TTM_POP, 0, 0);
    DestroyWindow(tip);
}

TEST_F(ToolbarTest, TheMouseRestingOnAControlShowsItsTip)
{
    // A control hears moves with no button held, as any window: a subclassed
    // tool's tip shows when the pointer rests on the control's own widget.
    dlg = makeDialog({
        {"Button", "Push", 10, BS_PUSHBUTTON | WS_VISIBLE, 5, 5, 50, 14},
        {"Button", "Drawn", 11, BS_OWNERDRAW | WS_VISIBLE, 60, 5, 50, 14},
        {"Edit", "", 12, ES_AUTOHSCROLL | WS_VISIBLE, 5, 30, 100, 12},
    });
    HWND tip =
        CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dlg, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tip);
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 0);
    // Each control gets the tool, the move and the removal in turn, so the one tooltip window
    // holds a single tool at a time.
    for (int id : {10, 11, 12}) {
        SCOPED_TRACE(id);
        HWND control = GetDlgItem(dlg, id);
        TTTOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = dlg;
        ti.uId = reinterpret_cast<UINT_PTR>(control);
        ti.lpszText = const_cast<char*>("Tip");
        ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
        QWidget* w = qtOf(control);
        ASSERT_TRUE(w);
        // Cleared for each control, or the show of the previous one would end the wait before this
        // tip appears.
        tipCodes.clear();
        qtMouse(w, QEvent::MouseMove, QPoint(4, 4));
        EXPECT_TRUE(pumpUntil([&] { return !tipCodes.empty() && tipCodes.back() == TTN_SHOW; }));
        // Owner and id in the same structure identify the tool to remove.
        SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
    DestroyWindow(tip);
}

} // namespace
