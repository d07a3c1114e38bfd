// The clipboard-viewer chain, message boxes, metrics and colours.
#include "test_util.h"

#include "win/gdi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTimer>

#include <thread>

using namespace kvtest;

namespace {

// A viewer as the chain expects it: it keeps the next viewer and passes
// both chain messages on.
struct Viewer {
    // Stays null until makeViewerWindow returns, so messages sent during creation match no viewer
    // and go to DefWindowProcA.
    HWND hwnd = nullptr;
    HWND next = nullptr;
    // Counts WM_DRAWCLIPBOARD arrivals. The test mostly compares it with an earlier reading, as
    // joining the chain already adds one.
    int draws = 0;
};
// Points at locals of the running test, so the test has to empty it before it returns.
std::vector<Viewer*> g_viewers;

// Finds the viewer by its window handle, as one procedure serves every viewer window.
LRESULT CALLBACK viewerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Viewer* v = nullptr;
    for (auto* x : g_viewers)
        if (x->hwnd == h) v = x;
    if (v && msg == WM_DRAWCLIPBOARD) {
        ++v->draws;
        // SendMessageA is synchronous: the viewers further down have handled the change before
        // this one returns.
        if (v->next) SendMessageA(v->next, msg, wp, lp);
        return 0;
    }
    if (v && msg == WM_CHANGECBCHAIN) {
        // wp is the window leaving and lp the one after it. With b -> a -> before, removing a
        // reaches b with wp == b.next, so b.next becomes before. A viewer not directly in front of
        // the leaving window passes the message on instead.
        if (reinterpret_cast<HWND>(wp) == v->next)
            v->next = reinterpret_cast<HWND>(lp);
        else if (v->next)
            SendMessageA(v->next, msg, wp, lp);
        return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

HWND makeViewerWindow()
{
    // The static initialiser runs once, so the class is registered a single time however many
    // windows are made.
    static bool reg = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = viewerProc;
        wc.lpszClassName = "KvTestViewer";
        return RegisterClassA(&wc) != 0;
    }();
    (void)reg;
    return CreateWindowExA(0, "KvTestViewer", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

TEST(ClipboardViewer, ChainGetsDrawAndChangeMessages)
{
    Viewer a, b;
    // Registered before joining the chain, since SetClipboardViewer sends the first draw message
    // at once and viewerProc must find its viewer.
    g_viewers = {&a, &b};
    a.hwnd = makeViewerWindow();
    b.hwnd = makeViewerWindow();
    HWND before = GetClipboardViewer();
    a.next = SetClipboardViewer(a.hwnd);
    EXPECT_EQ(a.next, before);
    EXPECT_EQ(a.draws, 1); // told at once
    b.next = SetClipboardViewer(b.hwnd);
    EXPECT_EQ(b.next, a.hwnd);
    EXPECT_EQ(GetClipboardViewer(), b.hwnd);

    // A change of the Qt clipboard goes down the chain.
    int da = a.draws, db = b.draws;
    // b is now first, so a's count rises through b forwarding the message.
    QGuiApplication::clipboard()->setText(QStringLiteral("kv clipboard test"));
    EXPECT_TRUE(pumpUntil([&] { return b.draws > db && a.draws > da; }));

    // Removing a, the next viewer of b: b takes the one after a.
    Viewer c;
    g_viewers.push_back(&c);
    c.hwnd = makeViewerWindow();
    c.next = SetClipboardViewer(c.hwnd);  // chain: c -> b -> a -> before
    // c gets the message first; its next is b, not a, so it forwards, and b relinks itself to
    // a.next. The handlers return 0, hence the FALSE.
    ChangeClipboardChain(a.hwnd, a.next); // answers what the chain answered (FALSE)
    EXPECT_EQ(b.next, before);
    EXPECT_EQ(c.next, b.hwnd);
    // Removing the first viewer makes its next the first.
    ChangeClipboardChain(c.hwnd, c.next);
    // No viewer stands in front of c, so there is no link to repair; only the head of the chain
    // moves.
    EXPECT_EQ(GetClipboardViewer(), b.hwnd);
    da = a.draws;
    db = b.draws;
    int dc = c.draws;
    QGuiApplication::clipboard()->setText(QStringLiteral("kv clipboard test 2"));
    EXPECT_TRUE(pumpUntil([&] { return b.draws > db; }));
    // Gives a stray message for a or c time to arrive before their counts are compared.
    drain();
    EXPECT_EQ(a.draws, da);
    EXPECT_EQ(c.draws, dc);

    ChangeClipboardChain(b.hwnd, b.next);
    EXPECT_EQ(GetClipboardViewer(), before);
    // By now all three windows have left the chain, so no link to a destroyed window remains.
    for (auto* v : g_viewers) DestroyWindow(v->hwnd);
    g_viewers.clear();
}

struct MessageBoxTest : ::testing::Test {
    // The answerer captures test locals by reference, so it must be gone before another test shows
    // a box. This also runs when an ASSERT ends the test early.
    void TearDown() override { kvSetMessageBoxAnswerer(nullptr); }
};

TEST_F(MessageBoxTest, AnswererSeesTheBox)
{
    HWND owner = makeTop(WS_POPUP);
    struct Seen {
        HWND owner;
        std::string text, caption;
        UINT type;
        DWORD tid;
    };
    std::vector<Seen> seen;
    // The answerer also runs on the worker thread below.
    std::mutex m;
    kvSetMessageBoxAnswerer([&](HWND o, const char* t, const char* c, UINT type) {
        std::lock_guard lk(m);
        seen.push_back({o, t, c, type, GetCurrentThreadId()});
        // The mask drops icon and default-button bits, so the first call still compares equal to
        // MB_YESNO. IDRETRY comes back even for MB_OK boxes, showing the answer is passed through
        // as given.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDRETRY;
    });
    EXPECT_EQ(MessageBoxA(owner, "Save?", "Draw", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Oops", nullptr, MB_RETRYCANCEL), IDRETRY);
    MSGBOXPARAMSA p{};
    p.cbSize = sizeof p;
    p.hwndOwner = owner;
    p.lpszText = "Indirect";
    p.lpszCaption = "Cap";
    p.dwStyle = MB_OK | MB_ICONINFORMATION;
    p.dwContextHelpId = 5;
    EXPECT_EQ(MessageBoxIndirectA(&p), IDRETRY);
    // A wrong structure size fails before the answerer is asked, which is why seen ends with four
    // entries, not five.
    p.cbSize = 3;
    EXPECT_EQ(MessageBoxIndirectA(&p), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DWORD workerTid = 0;
    std::thread t([&] {
        workerTid = GetCurrentThreadId();
        MessageBoxA(nullptr, "From a worker", "W", MB_OK);
    });
    // Joining first makes workerTid and the fourth entry complete before they are read.
    t.join();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].owner, owner);
    EXPECT_EQ(seen[0].text, "Save?");
    EXPECT_EQ(seen[0].caption, "Draw");
    EXPECT_EQ(seen[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(seen[1].caption, "Error"); // the default caption
    EXPECT_EQ(seen[1].owner, nullptr);
    EXPECT_EQ(seen[2].text, "Indirect");
    EXPECT_EQ(seen[2].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(seen[3].tid, workerTid);
    DestroyWindow(owner);
}

// Must be called before the box opens, since MessageBoxA blocks; the timer then fires in the box's
// own event loop. It looks every 5 ms, up to 501 times by default, until a visible box has the
// button.
void clickSoon(const QString& label, int tries = 500)
{
    QTimer::singleShot(5, [label, tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            // Button texts may carry a mnemonic, so "&Yes" is compared as "Yes".
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == label) {
                    b->click();
                    // Ends the polling too, so one call presses one button.
                    return;
                }
        }
        if (tries > 0) clickSoon(label, tries - 1);
    });
}

TEST_F(MessageBoxTest, RealBoxesAnswerWithTheButtonPressed)
{
    struct Case {
        UINT type;
        const char* press;
        int result;
    } cases[] = {
        {MB_OK, "OK", IDOK},
        {MB_OKCANCEL, "Cancel", IDCANCEL},
        {MB_YESNO | MB_ICONWARNING, "Yes", IDYES},
        {MB_YESNOCANCEL, "No", IDNO},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, "Ignore", IDIGNORE},
        {MB_RETRYCANCEL, "Retry", IDRETRY},
    };
    for (auto& c : cases) {
        clickSoon(QString::fromUtf8(c.press));
        EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", c.type), c.result) << c.press;
    }
    // From a worker the box is shown on the GUI thread, which keeps running Qt.
    std::atomic<int> answer{0};
    clickSoon(QStringLiteral("Cancel"));
    std::thread t([&] { answer = MessageBoxA(nullptr, "Worker", "W", MB_OKCANCEL); });
    // The GUI thread has to keep pumping here: joining first would block the thread that must show
    // the box. Zero can mean "no answer yet" because button results are nonzero.
    EXPECT_TRUE(pumpUntil([&] { return answer.load() != 0; }));
    t.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
    EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
}

TEST(Metrics, ScreenAndFixedMetrics)
{
    kvSetScreenSizeOverride(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    RECT d;
    GetWindowRect(GetDesktopWindow(), &d);
    EXPECT_EQ(d.right, 1024);
    // Zero by zero lifts the override, so later tests see the real size.
    kvSetScreenSizeOverride(0, 0);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    struct {
        int index, value;
    } fixed[] = {
        {SM_CXICON, 32},    {SM_CYICON, 32},           {SM_CXCURSOR, 32}, {SM_CXVSCROLL, 16},  {SM_CYHSCROLL, 16},
        {SM_CYCAPTION, 19}, {SM_CXFRAME, 4},           {SM_CXBORDER, 1},  {SM_CXDOUBLECLK, 4}, {SM_CXDRAG, 4},
        {SM_CXSMICON, 16},  {SM_MOUSEWHEELPRESENT, 1}, {SM_CXEDGE, 2},    {12345, 0},
    };
    for (auto& f : fixed) EXPECT_EQ(GetSystemMetrics(f.index), f.value) << f.index;
    EXPECT_GT(GetDoubleClickTime(), 0u);
}

TEST(Metrics, SystemColours)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 128));
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
    // Zero is also black, so the null brush below is the clearer sign of an unknown index.
    EXPECT_EQ(GetSysColor(99), 0u);
    HBRUSH b = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_TRUE(b);
    // Asking twice gives the same handle: the brush is shared, not made per call.
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), b);
    EXPECT_EQ(GetSysColorBrush(99), nullptr);
}

// SetSysColors changes this process's colours and tells the top-level windows.
TEST(Metrics, SettingSystemColours)
{
    HWND top = makeTop();
    ASSERT_TRUE(top);
    // Drops messages from creating the window, so the count below covers SetSysColors alone.
    clearLog();
    const COLORREF light = GetSysColor(COLOR_3DLIGHT), face = GetSysColor(COLOR_BTNFACE);
    HBRUSH before = GetSysColorBrush(COLOR_3DLIGHT);
    const INT index[] = {COLOR_3DLIGHT};
    const COLORREF value[] = {face};
    ASSERT_TRUE(SetSysColors(1, index, value));
    EXPECT_EQ(GetSysColor(COLOR_3DLIGHT), face);
    HBRUSH after = GetSysColorBrush(COLOR_3DLIGHT);
    // The brush is replaced along with the colour, so a handle fetched earlier does not follow the
    // change.
    EXPECT_NE(after, before);
    LOGBRUSH lb{};
    GetObjectA(after, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, face);
    drain();
    EXPECT_EQ(countOf(top, WM_SYSCOLORCHANGE), 1u);
    // An index out of range changes nothing.
    const INT bad[] = {COLOR_BTNFACE, 31};
    const COLORREF two[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
    // The first pair is valid, yet COLOR_BTNFACE keeps its value: one bad index rejects the whole
    // call.
    EXPECT_FALSE(SetSysColors(2, bad, two));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), face);
    const COLORREF back[] = {light};
    // Colours are shared by the whole process, so the old one is put back for other tests.
    ASSERT_TRUE(SetSysColors(1, index, back));
    EXPECT_EQ(GetSysColor(COLOR_3DLIGHT), light);
    DestroyWindow(top);
}

} // namespace
