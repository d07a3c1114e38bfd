// Classes, creation and destruction, window longs, texts, the tree, geometry,
// showing and placement.
#include "test_util.h"
#include "top_level_placement.h"

#include <QWidget>

#include <thread>

using namespace kvtest;

namespace {

// Every test in this fixture starts with an empty message log, no hook and a screen fixed at 1024
// by 768. A test then drives windows through the Win32 calls and checks return values, the last
// error and the log of what the window procedure received. A hook sees a message along with the
// log: returning false lets normal handling go on, returning true makes its own result the answer.
// The log and the hook outlive a single test, so both are reset here, and a test calls clearLog()
// again before a step whose messages it counts.
struct WindowTest : ::testing::Test {
    void SetUp() override
    {
        clearLog();
        hook() = nullptr;
        kvSetScreenSizeOverride(1024, 768);
    }
    void TearDown() override
    {
        // Hooks capture locals of the test body by reference, and those are gone once the body
        // returns. One left in place would run on dead variables at the next message.
        hook() = nullptr;
        kvSetScreenSizeOverride(0, 0);
    }
};

// Reduces a log to the four creation and destruction messages, in their logged order and paired
// with their window. The nesting across several windows can then be compared exactly, without
// sizing or parent messages getting in between.
std::vector<std::pair<HWND, UINT>> lifecycle(const std::vector<Rec>& v)
{
    std::vector<std::pair<HWND, UINT>> r;
    for (auto& e : v)
        if (e.msg == WM_NCCREATE || e.msg == WM_CREATE || e.msg == WM_DESTROY || e.msg == WM_NCDESTROY)
            r.emplace_back(e.hwnd, e.msg);
    return r;
}

TEST_F(WindowTest, ClassRegistrationErrors)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // Room for exactly one pointer-sized value, which the test keeps at offset 0.
    wc.cbClsExtra = 8;
    // A system colour index stored in place of a brush handle. The 1 is added because index 0 is a
    // valid colour and would otherwise look like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "KvTestClassA";
    ATOM a = RegisterClassA(&wc);
    ASSERT_NE(a, 0);
    // Atoms of string names lie in 0xC000 to 0xFFFF; smaller values are integer atoms.
    EXPECT_GE(a, 0xC000);
    // A successful call need not reset the last error, so it is zeroed first and the check below
    // can't pass on a leftover value.
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    wc.lpszClassName = "kvtestclassa"; // names compare case-insensitively
    EXPECT_EQ(RegisterClassA(&wc), 0);

    WNDCLASSA info{};
    EXPECT_TRUE(GetClassInfoA(nullptr, "KVTESTCLASSA", &info));
    EXPECT_EQ(info.cbClsExtra, 8);
    EXPECT_EQ(info.lpfnWndProc, &DefWindowProcA);

    // The atom stands in for the class name: MAKEINTATOM puts it in the low word of the pointer,
    // with the rest zero.
    HWND h = CreateWindowExA(0, MAKEINTATOM(a), "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetClassLongPtrA(h, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    EXPECT_EQ(GetClassLongPtrA(h, GCW_ATOM), a);
    // The setter returns the previous value, and class extra bytes start out as zero.
    EXPECT_EQ(SetClassLongPtrA(h, 0, 1234), 0u);
    EXPECT_EQ(GetClassLongPtrA(h, 0), 1234u);
    SetLastError(0);
    EXPECT_EQ(GetClassLongPtrA(h, 4), 0u); // 8 bytes from offset 4 overrun the 8 extra bytes
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    char name[64];
    // The count leaves out the terminator, and the name comes back in the case it was registered
    // with, although lookups ignore case.
    EXPECT_EQ(GetClassNameA(h, name, sizeof name), 12);
    EXPECT_STREQ(name, "KvTestClassA");

    // A class can't go while a window of it exists. Destroying h lifts that, and the second
    // attempt after the success fails for another reason: the name is no longer known.
    EXPECT_FALSE(UnregisterClassA("KvTestClassA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClassA("KvTestClassA", nullptr));
    EXPECT_FALSE(UnregisterClassA("KvTestClassA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

    EXPECT_EQ(CreateWindowExA(0, "KvTestClassA", "x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

// Builds a chain of parent, child and grandchild and checks the message order at both ends of its
// life. On destruction WM_DESTROY travels from the parent downwards and WM_NCDESTROY comes back
// up, so the parent is the last to finish.
TEST_F(WindowTest, CreateAndDestroyOrder)
{
    HWND parent = makeTop(WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(parent);
    HWND child = makeChild(parent, 11);
    HWND grandchild = makeChild(child, 12);
    ASSERT_TRUE(child && grandchild);

    auto created = logCopy();
    // The parent hears of its child after the child's WM_CREATE.
    auto pn = logOf(parent, WM_PARENTNOTIFY);
    // Exactly one notification: the grandchild, with id 12, adds none at this level. The low word
    // of wp is the event, the high word the child's id, and lp its handle.
    ASSERT_EQ(pn.size(), 1u);
    EXPECT_EQ(LOWORD(pn[0].wp), WM_CREATE);
    EXPECT_EQ(HIWORD(pn[0].wp), 11);
    EXPECT_EQ(reinterpret_cast<HWND>(pn[0].lp), child);
    // Only the parent's first six messages are kept, since its log goes on with others, such as
    // the WM_PARENTNOTIFY checked above.
    std::vector<UINT> firstOfParent;
    for (auto& e : created)
        if (e.hwnd == parent && firstOfParent.size() < 6) firstOfParent.push_back(e.msg);
    // The window places its client area (WM_NCCALCSIZE) before WM_CREATE.
    EXPECT_EQ(firstOfParent,
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    auto sz = logOf(child, WM_SIZE);
    ASSERT_FALSE(sz.empty());
    // The low word is the client width and the high word the height, here the 50 by 40 that
    // makeChild uses by default.
    EXPECT_EQ(sz[0].lp, MAKELPARAM(50, 40));

    clearLog();
    EXPECT_TRUE(DestroyWindow(parent));
    using P = std::pair<HWND, UINT>;
    EXPECT_EQ(lifecycle(logCopy()), (std::vector<P>{{parent, WM_DESTROY},
                                                    {child, WM_DESTROY},
                                                    {grandchild, WM_DESTROY},
                                                    {grandchild, WM_NCDESTROY},
                                                    {child, WM_NCDESTROY},
                                                    {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowTest, ChildrenStillExistDuringParentDestroy)
{
    HWND parent = makeTop();
    HWND child = makeChild(parent, 1);
    bool childAlive = false;
    // The check has to run inside the parent's WM_DESTROY, as the child is gone by the time
    // DestroyWindow returns. childAlive starts as false, so the test also fails if the message
    // never comes.
    hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (h == parent && m == WM_DESTROY) childAlive = IsWindow(child) && GetParent(child) == parent;
        return false;
    };
    DestroyWindow(parent);
    EXPECT_TRUE(childAlive);
}

// A window can be refused at two points, with different clean-up. FALSE from WM_NCCREATE leads
// straight to WM_NCDESTROY, while -1 from WM_CREATE comes late enough that WM_DESTROY is sent as
// well. Either way the caller gets a null handle.
TEST_F(WindowTest, CreationRefused)
{
    struct Case {
        UINT refuse;
        LRESULT answer;
        std::vector<UINT> expected;
    } cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (auto& c : cases) {
        clearLog();
        hook() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
            // Only the message under test is answered here. The expected lists contain that
            // message too, so one answered by the hook is still logged.
            if (m != c.refuse) return false;
            *r = c.answer;
            return true;
        };
        HWND h = makeTop(WS_POPUP);
        EXPECT_EQ(h, nullptr);
        std::vector<UINT> seen;
        HWND who = nullptr;
        // CreateWindowExA returned null, so the log is the one place where the handle of the
        // refused window can be found.
        for (auto& e : lifecycle(logCopy())) {
            seen.push_back(e.second);
            who = e.first;
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_FALSE(IsWindow(who));
    }
}

TEST_F(WindowTest, CreateStructReachesTheProcedure)
{
    int param = 7;
    const CREATESTRUCTA* seen = nullptr;
    int seenParam = 0;
    std::string seenName;
    hook() = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
        if (m == WM_CREATE) {
            // The structure is only good while the message is being handled, so the parameter and
            // the name are copied out at once. Afterwards the pointer is just tested for null and
            // not followed.
            seen = reinterpret_cast<const CREATESTRUCTA*>(lp);
            seenParam = *static_cast<int*>(seen->lpCreateParams);
            seenName = seen->lpszName;
        }
        return false;
    };
    HWND h =
        CreateWindowExA(WS_EX_TOOLWINDOW, recClass(), "Title", WS_POPUP, 1, 2, 3, 4, nullptr, nullptr, nullptr, &param);
    ASSERT_TRUE(h);
    EXPECT_TRUE(seen);
    EXPECT_EQ(seenParam, 7);
    EXPECT_EQ(seenName, "Title");
    char buf[32];
    EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "Title");
    EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE), static_cast<LONG>(WS_EX_TOOLWINDOW));
    DestroyWindow(h);
}

// Puts two kinds of bad handle through the same calls: one that belonged to a destroyed window and
// a number picked by hand. Both must fail with ERROR_INVALID_WINDOW_HANDLE.
TEST_F(WindowTest, StaleAndBogusHandles)
{
    HWND dead = makeTop();
    DestroyWindow(dead);
    HWND bogus = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7654321));
    for (HWND h : {dead, bogus}) {
        RECT rc;
        POINT pt{1, 1};
        char buf[8];
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        // The argument, and with it the call under test, is evaluated before this body runs, so
        // GetLastError() still holds that call's error. Each use needs a SetLastError(0) in front
        // of it.
        auto expectErr = [](bool failed) {
            EXPECT_TRUE(failed);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        };
        EXPECT_FALSE(IsWindow(h));
        SetLastError(0);
        // Zero is also a legitimate stored value, so only the last error tells a failure from an
        // empty slot.
        expectErr(GetWindowLongPtrA(h, GWLP_USERDATA) == 0);
        SetLastError(0);
        expectErr(SetWindowLongPtrA(h, GWLP_USERDATA, 5) == 0);
        SetLastError(0);
        expectErr(SendMessageA(h, WM_USER, 0, 0) == 0);
        SetLastError(0);
        expectErr(!PostMessageA(h, WM_USER, 0, 0));
        SetLastError(0);
        expectErr(!DestroyWindow(h));
        SetLastError(0);
        expectErr(!GetWindowRect(h, &rc));
        SetLastError(0);
        expectErr(!GetClientRect(h, &rc));
        SetLastError(0);
        expectErr(!SetWindowPos(h, nullptr, 0, 0, 1, 1, 0));
        SetLastError(0);
        // ShowWindow returns whether the window was visible before, so FALSE alone would not prove
        // an error.
        expectErr(!ShowWindow(h, SW_SHOW));
        SetLastError(0);
        expectErr(!ClientToScreen(h, &pt));
        SetLastError(0);
        expectErr(GetWindowTextA(h, buf, 8) == 0);
        SetLastError(0);
        expectErr(!GetWindowPlacement(h, &wp));
        SetLastError(0);
        expectErr(!InvalidateRect(h, nullptr, TRUE));
        SetLastError(0);
        expectErr(GetDC(h) == nullptr);
        SetLastError(0);
        expectErr(SetTimer(h, 1, 10, nullptr) == 0);
        SetLastError(0);
        expectErr(SetFocus(h) == nullptr);
        SetLastError(0);
        expectErr(SetCapture(h) == nullptr);
        SetLastError(0);
        expectErr(GetParent(h) == nullptr);
        MSG m;
        SetLastError(0);
        // The failure value is -1 and not 0, because 0 means WM_QUIT. A loop that only tests for
        // nonzero would keep running on it.
        EXPECT_EQ(GetMessageA(&m, h, 0, 0), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_EQ(kvWidgetOfWindow(h), nullptr);
    }
}

// Stands in front of the original procedure, which it expects in the window's extra bytes at
// offset 0; that slot must be filled before the first message is passed on. WM_USER + 1 is
// answered with 42 and stops here. Everything else goes on with lp raised by one, so the test can
// see that it came through: 10 arrives as 11.
LRESULT CALLBACK subclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, 0));
    if (msg == WM_USER + 1) return 42;
    return CallWindowProcA(old, h, msg, wp, lp + 1);
}

TEST_F(WindowTest, SubclassingThroughTheWindowProcedure)
{
    HWND h = makeTop(WS_POPUP);
    // Setting GWLP_WNDPROC returns the procedure it replaces. The test keeps it twice: in old, to
    // restore it later, and in the extra bytes, where subclassProc looks for it.
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
    EXPECT_EQ(old, &recProc);
    SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(old));
    clearLog();
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 42);
    EXPECT_EQ(countOf(h, WM_USER + 1), 0u); // the original never saw it
    SendMessageA(h, WM_USER + 2, 3, 10);
    auto got = logOf(h, WM_USER + 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lp, 11); // passed on, changed
    // With the original back in place, the message that was swallowed before now reaches the log
    // and gets 0 instead of 42.
    SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(countOf(h, WM_USER + 1), 1u);

    // Another thread may not replace the procedure.
    LONG_PTR r = 1;
    DWORD err = 0;
    // The last error is kept per thread, so the worker has to read its own. r starts at 1 and err
    // at 0, values that would fail the checks if the worker left them unchanged.
    std::thread t([&] {
        r = SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc));
        err = GetLastError();
    });
    t.join();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(err, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    DestroyWindow(h);
}

TEST_F(WindowTest, ExtraBytesAndWindowLongs)
{
    HWND h = makeTop(WS_POPUP); // 16 extra bytes
    EXPECT_EQ(SetWindowLongPtrA(h, 0, 0x1122334455667788LL), 0);
    EXPECT_EQ(SetWindowLongPtrA(h, 8, -5), 0);
    EXPECT_EQ(GetWindowLongPtrA(h, 0), 0x1122334455667788LL);
    EXPECT_EQ(GetWindowLongPtrA(h, 8), -5);
    // -5 is 0xFFFFFFFFFFFFFFFB, stored low half first from offset 8. The four bytes at offset 12
    // are therefore all ones, and clearing them leaves 0x00000000FFFFFFFB, read back below as a
    // positive number.
    EXPECT_EQ(GetWindowLongA(h, 12), -1); // high half of -5
    EXPECT_EQ(SetWindowLongA(h, 12, 0), -1);
    EXPECT_EQ(GetWindowLongPtrA(h, 8), 0xFFFFFFFBLL);
    // An 8-byte value must end within the 16 extra bytes, so 8 is the last offset that works: from
    // 9 it would end at byte 17.
    for (int bad : {9, 16, 1000}) {
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrA(h, bad), 0) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << bad;
    }
    SetLastError(0);
    // Negative indexes name the built-in fields, and an unknown one is refused just like an offset
    // past the end.
    EXPECT_EQ(GetWindowLongPtrA(h, -1000), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

    EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 99), 0);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 99);
    SetWindowLongPtrA(h, GWLP_ID, 77);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_ID), 77);

    clearLog();
    LONG style = GetWindowLongA(h, GWL_STYLE);
    EXPECT_EQ(static_cast<DWORD>(style), WS_POPUP);
    // The old style is returned, and the window hears of the change twice, through
    // WM_STYLECHANGING and WM_STYLECHANGED.
    EXPECT_EQ(SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_BORDER)), style);
    ASSERT_EQ(countOf(h, WM_STYLECHANGING), 1u);
    ASSERT_EQ(countOf(h, WM_STYLECHANGED), 1u);
    // GWL_STYLE is negative, so it is widened with its sign before it becomes a WPARAM; the
    // expected value has to take the same route to match in all 64 bits.
    EXPECT_EQ(logOf(h, WM_STYLECHANGED)[0].wp, static_cast<WPARAM>(static_cast<LONG_PTR>(GWL_STYLE)));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), WS_POPUP | WS_BORDER);
    DestroyWindow(h);
}

TEST_F(WindowTest, WindowText)
{
    HWND h = makeTop(WS_POPUP);
    // G, r and e take one byte each, the two other letters two bytes each: 3 + 4 = 7. Lengths here
    // count bytes and not characters.
    EXPECT_TRUE(SetWindowTextA(h, "Grüße")); // 7 bytes in UTF-8
    EXPECT_EQ(GetWindowTextLengthA(h), 7);
    char buf[16];
    EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Grüße");
    // A short buffer never ends in half a character.
    EXPECT_EQ(GetWindowTextA(h, buf, 4), 2);
    // A buffer of 4 leaves 3 bytes for text. The third would be the first half of a two-byte
    // letter, so the copy stops after two.
    EXPECT_STREQ(buf, "Gr");
    // One byte holds only the terminator, so the result is an empty string and a length of 0.
    EXPECT_EQ(GetWindowTextA(h, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(countOf(h, WM_SETTEXT), 1u);

    // Another thread reads the text without a message to the window.
    int len = 0;
    char other[16] = {};
    clearLog();
    // This thread waits in join() and handles no messages meanwhile. A read that had to send
    // WM_GETTEXT here would leave both threads waiting on each other.
    std::thread t([&] { len = GetWindowTextA(h, other, sizeof other); });
    t.join();
    EXPECT_EQ(len, 7);
    EXPECT_STREQ(other, "Grüße");
    EXPECT_EQ(countOf(h, WM_GETTEXT), 0u);
    DestroyWindow(h);
}

TEST_F(WindowTest, TreeNavigation)
{
    HWND top = makeTop();
    HWND a = makeChild(top, 1);
    HWND b = makeChild(top, 2);
    // The owner passed in is the child a, but ownership is held by top-level windows, so it moves
    // up to top.
    HWND popup = CreateWindowExA(0, recClass(), "popup", WS_POPUP, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && a && b && popup);
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetParent(popup), top); // owned popups name their owner, the top-level
    EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
    // Siblings are listed from the top of the z-order down, and a new child goes in at the bottom.
    // Creation order a, b is therefore also the order of GW_HWNDNEXT.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_EQ(GetDlgItem(top, 3), nullptr);
    EXPECT_EQ(GetDlgCtrlID(b), 2);
    EXPECT_TRUE(IsChild(top, a));
    EXPECT_FALSE(IsChild(a, top));
    // IsChild follows parent links only; being owned does not make the popup a descendant.
    EXPECT_FALSE(IsChild(top, popup));
    EXPECT_EQ(GetAncestor(a, GA_ROOT), top);
    // GetParent gives null for a top-level window, while GA_PARENT names the desktop.
    EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(top, 99), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_GW_COMMAND));

    SetWindowTextA(top, "Find Me");
    // Both the class name and the title are matched without regard to case.
    EXPECT_EQ(FindWindowA("kvtestrec", "find me"), top);
    EXPECT_EQ(FindWindowA(nullptr, "nobody here"), nullptr);

    // Re-parenting: b moves under a; a cycle is refused.
    EXPECT_EQ(SetParent(b, a), top);
    EXPECT_EQ(GetParent(b), a);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    // b is below a by now, so putting a under b would close a loop cut off from top.
    EXPECT_EQ(SetParent(a, b), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // The owner goes first takes its owned windows along.
    DestroyWindow(top);
    // The popup goes because top owned it, b because it is a descendant of top through a.
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_FALSE(IsWindow(b));
}

TEST_F(WindowTest, GeometryAndCoordinates)
{
    HWND top = makeTop(WS_OVERLAPPEDWINDOW, 100, 50, 300, 200);
    HWND child = makeChild(top, 1, 10, 20, 60, 30);
    RECT rc;
    // A child's position counts from its parent's client area, which here begins at the window's
    // own corner: 100 + 10 = 110 and 50 + 20 = 70, with 60 and 30 added for the right and bottom
    // edges.
    GetWindowRect(child, &rc);
    EXPECT_EQ(rc.left, 110);
    EXPECT_EQ(rc.top, 70);
    EXPECT_EQ(rc.right, 170);
    EXPECT_EQ(rc.bottom, 100);
    GetClientRect(child, &rc);
    EXPECT_EQ(rc.right, 60);
    EXPECT_EQ(rc.bottom, 30);
    POINT p{1, 2};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 111);
    EXPECT_EQ(p.y, 72);
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 22);
    POINT pts[2] = {{0, 0}, {5, 5}};
    // The return value packs the shift that was applied, x in the low word and y in the high word.
    // Each is a signed 16-bit number, hence the casts to short, as a shift can be negative.
    int off = MapWindowPoints(child, top, pts, 2);
    EXPECT_EQ(pts[1].x, 15);
    EXPECT_EQ(pts[1].y, 25);
    EXPECT_EQ(static_cast<short>(LOWORD(off)), 10);
    EXPECT_EQ(static_cast<short>(HIWORD(off)), 20);

    clearLog();
    EXPECT_TRUE(MoveWindow(child, 30, 40, 70, 80, TRUE));
    auto pos = logOf(child, WM_WINDOWPOSCHANGED);
    ASSERT_EQ(pos.size(), 1u);
    auto size = logOf(child, WM_SIZE);
    auto move = logOf(child, WM_MOVE);
    ASSERT_EQ(size.size(), 1u);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(size[0].wp, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(size[0].lp, MAKELPARAM(70, 80));
    EXPECT_EQ(move[0].lp, MAKELPARAM(30, 40));

    // Only the position: no WM_SIZE.
    clearLog();
    SetWindowPos(child, nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(countOf(child, WM_SIZE), 0u);
    EXPECT_EQ(countOf(child, WM_MOVE), 1u);

    // WM_WINDOWPOSCHANGING may change where the window goes.
    hook() = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT*) {
        // The hook changes the requested width before it is applied: 90 by 90 becomes 33 by 90.
        if (h == child && m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lp)->cx = 33;
        return false;
    };
    SetWindowPos(child, nullptr, 0, 0, 90, 90, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(child, &rc);
    EXPECT_EQ(rc.right, 33);
    EXPECT_EQ(rc.bottom, 90);
    hook() = nullptr;

    // Z-order among siblings.
    HWND second = makeChild(top, 2);
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), second);
    SetWindowPos(second, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    // Shown, the widgets stack as the windows do: the last child widget is on top.
    ShowWindow(top, SW_SHOWNA);
    SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    QWidget* tw = kvWidgetOfWindow(top);
    ASSERT_TRUE(tw);
    EXPECT_EQ(tw->children().last(), kvWidgetOfWindow(second));
    // The second argument is the sibling that will lie directly above the moved window, so this
    // puts second beneath child.
    SetWindowPos(second, child, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(tw->children().last(), kvWidgetOfWindow(child));
    // A point hits the topmost visible child under it.
    POINT at{100 + 40, 50 + 10}; // inside second only
    // In top's coordinates the point is (40, 10). child starts at 1 and is 33 wide, so it ends
    // before 40; second covers 5 to 55 across and 6 to 46 down.
    EXPECT_EQ(WindowFromPoint(at), second);
    POINT both{100 + 10, 50 + 10};
    EXPECT_EQ(WindowFromPoint(both), child); // child is above second now
    // The point is in client coordinates and the right and bottom edges are exclusive: in a 300 by
    // 200 area (299, 199) is the last pixel, and with no child there the parent itself is
    // returned. An x of 300 is already outside.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{299, 199}), top);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{300, 10}), nullptr);
    RECT adj{1, 2, 3, 4};
    EXPECT_TRUE(AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0));
    EXPECT_EQ(adj.right, 3);
    DestroyWindow(top);
}

// Windows have no widget until they are first shown; showing a parent also makes those of its
// children. Hiding keeps the widgets, which is why tw and cw can still be used after SW_HIDE.
TEST_F(WindowTest, ShowingCreatesWidgets)
{
    HWND top = makeTop();
    HWND child = makeChild(top, 1);
    HWND msgOnly = CreateWindowExA(0, recClass(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(msgOnly);
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_FALSE(IsWindowVisible(child)); // its own flag is set, its parent is hidden
    EXPECT_EQ(kvWidgetOfWindow(top), nullptr);

    clearLog();
    // FALSE is no failure here: the result says whether the window was visible before the call.
    // The later SW_HIDE calls return TRUE and then FALSE for the same reason.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    auto sw = logOf(top, WM_SHOWWINDOW);
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(sw[0].wp, static_cast<WPARAM>(TRUE));
    EXPECT_TRUE(IsWindowVisible(top));
    EXPECT_TRUE(IsWindowVisible(child));
    QWidget* tw = kvWidgetOfWindow(top);
    QWidget* cw = kvWidgetOfWindow(child);
    ASSERT_TRUE(tw && cw);
    EXPECT_EQ(cw->parentWidget(), tw);
    EXPECT_EQ(kvWindowOfWidget(cw), child);
    EXPECT_EQ(tw->geometry(), QRect(10, 20, 200, 100));
    EXPECT_EQ(cw->geometry(), QRect(5, 6, 50, 40));
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(GetActiveWindow(), top); // shown top-levels are activated

    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(child));
    EXPECT_FALSE(tw->isVisible());
    EXPECT_FALSE(ShowWindow(top, SW_HIDE));
    EXPECT_EQ(ShowWindow(top, 1234), FALSE);

    // A message-only window never reaches the screen, so a show request neither makes it visible
    // nor gives it a widget.
    ShowWindow(msgOnly, SW_SHOW);
    EXPECT_EQ(kvWidgetOfWindow(msgOnly), nullptr);
    EXPECT_FALSE(IsWindowVisible(msgOnly));

    // The result tells whether the window was disabled before, so the first call gives FALSE and
    // the one that enables it again gives TRUE.
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_FALSE(cw->isEnabled());
    EXPECT_TRUE(EnableWindow(child, TRUE));
    EXPECT_EQ(logOf(child, WM_ENABLE).size(), 2u);
    DestroyWindow(top);
    DestroyWindow(msgOnly);
}

// Works on plain rectangles, so no window or fixture is needed. Both the wanted point and the
// result are the frame's corner and not the widget's. When the frame is too large to fit, the left
// and top limits win.
TEST(TopLevelPlacement, TheFrameStaysInsideTheWorkArea)
{
    const QRect work(0, 0, 1600, 1000);
    // Together with the widget the frame measures 742 by 624 (740 + 1 + 1, 600 + 20 + 4). Its
    // corner can thus go no further than 1600 - 742 = 858 and 1000 - 624 = 376.
    const QMargins frame(1, 20, 1, 4); // left, top (the title bar), right, bottom
    const QSize widget(740, 600);
    struct Case {
        QPoint want, frameAt;
    } cases[] = {
        {{0, 0}, {0, 0}},          // the title bar at the top edge, not above it
        {{100, 50}, {100, 50}},    // inside: kept
        {{-30, -40}, {0, 0}},      // above and left of the screen: pulled in
        {{1500, 900}, {858, 376}}, // past the right and bottom: the whole frame comes back
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvuser::placeFrameInWorkArea(c.want, widget, frame, work), c.frameAt)
            << c.want.x() << "," << c.want.y();
    // Larger than the work area: its top-left corner shows.
    EXPECT_EQ(kvuser::placeFrameInWorkArea({200, 300}, QSize(2000, 1200), frame, work), QPoint(0, 0));
    // A work area beside the origin (a panel on the left, one at the top).
    EXPECT_EQ(kvuser::placeFrameInWorkArea({0, 0}, widget, frame, QRect(48, 24, 1552, 976)), QPoint(48, 24));
}

TEST_F(WindowTest, TopLevelWidgetsFollowTheirFrameCornerOrTheDesktopsPlacement)
{
    HWND placed = makeTop(WS_OVERLAPPEDWINDOW, -40, -30, 200, 100);
    HWND free = CreateWindowExA(0, recClass(), "free", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(placed && free);
    ShowWindow(placed, SW_SHOW);
    ShowWindow(free, SW_SHOW);
    QWidget* pw = kvWidgetOfWindow(placed);
    QWidget* fw = kvWidgetOfWindow(free);
    ASSERT_TRUE(pw && fw);
    // Placed by the program above the screen: by its frame's corner, kept on
    // the screen; the window's rectangle follows where the widget went.
    EXPECT_TRUE(pw->testAttribute(Qt::WA_Moved));
    // pos() is the corner including the frame, while geometry() leaves the frame out. The window's
    // rectangle is compared with the latter.
    EXPECT_EQ(pw->pos(), QPoint(0, 0));
    EXPECT_EQ(pw->size(), QSize(200, 100));
    // The rectangle catches up only when the toolkit's events have been handled, so the test pumps
    // until both agree instead of checking once.
    EXPECT_TRUE(pumpUntil([&] {
        RECT r{};
        GetWindowRect(placed, &r);
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top) == pw->geometry();
    }));
    EXPECT_GE(pw->geometry().top(), 0);
    // At CW_USEDEFAULT: sized only, the window manager chooses the place.
    EXPECT_FALSE(fw->testAttribute(Qt::WA_Moved));
    EXPECT_EQ(fw->size(), QSize(200, 100));
    DestroyWindow(placed);
    DestroyWindow(free);
}

TEST_F(WindowTest, ChangesFromAnotherThreadReachTheWidget)
{
    // WS_VISIBLE shows the window during creation, so its widget exists at once.
    HWND top = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    QWidget* w = kvWidgetOfWindow(top);
    ASSERT_TRUE(w);
    std::thread t([&] {
        EnableWindow(top, FALSE);
        SetWindowTextA(top, "From a worker");
    });
    // The worker's WM_SETTEXT is handled here while this thread runs Qt.
    EXPECT_TRUE(pumpUntil([&] { return !w->isEnabled() && w->windowTitle() == QStringLiteral("From a worker"); }));
    // Joining has to wait until the pumping is done: the worker's SetWindowTextA returns only
    // after this thread has handled its message, and a join before that would block both.
    t.join();
    DestroyWindow(top);
}

TEST_F(WindowTest, PlacementRoundTrip)
{
    HWND h = makeTop(WS_OVERLAPPEDWINDOW, 5, 5, 100, 100);
    WINDOWPLACEMENT wp{};
    SetLastError(0);
    // The caller must fill in length before the call; zero is refused as a bad parameter.
    EXPECT_FALSE(GetWindowPlacement(h, &wp)); // length not set
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    wp.length = sizeof wp;
    wp.showCmd = SW_SHOWMAXIMIZED;
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-1, -1};
    // The rectangle to return to, 820 by 616. The window opens maximized over the whole 1024 by
    // 768 screen, and this one is kept aside until SW_RESTORE.
    wp.rcNormalPosition = {102, 76, 922, 692};
    clearLog();
    EXPECT_TRUE(SetWindowPlacement(h, &wp));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(IsZoomed(h));
    RECT rc;
    GetWindowRect(h, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 1024);
    EXPECT_EQ(rc.bottom, 768);
    auto sizes = logOf(h, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // Showing may send more than one WM_SIZE, so only the last one is taken as the final state.
    EXPECT_EQ(sizes.back().wp, static_cast<WPARAM>(SIZE_MAXIMIZED));
    EXPECT_EQ(sizes.back().lp, MAKELPARAM(1024, 768));

    WINDOWPLACEMENT back{};
    back.length = sizeof back;
    EXPECT_TRUE(GetWindowPlacement(h, &back));
    EXPECT_EQ(back.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(EqualRect(&back.rcNormalPosition, &wp.rcNormalPosition));

    ShowWindow(h, SW_RESTORE);
    GetWindowRect(h, &rc);
    EXPECT_TRUE(EqualRect(&rc, &wp.rcNormalPosition));
    EXPECT_TRUE(GetWindowPlacement(h, &back));
    EXPECT_EQ(back.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_TRUE(EqualRect(&back.rcNormalPosition, &wp.rcNormalPosition));

    // Minimizing changes the state but not the stored normal rectangle, which must still be the
    // one set at the start.
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
    EXPECT_EQ(logOf(h, WM_SIZE).back().wp, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_TRUE(GetWindowPlacement(h, &back));
    EXPECT_EQ(back.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    EXPECT_TRUE(EqualRect(&back.rcNormalPosition, &wp.rcNormalPosition));

    // Normal placement of a hidden window moves it without showing it.
    HWND h2 = makeTop(WS_OVERLAPPEDWINDOW);
    // The fields are length, flags, show command, minimized and maximized positions and the normal
    // rectangle, here 300 by 400 at (1, 2).
    WINDOWPLACEMENT n{sizeof n, 0, SW_HIDE, {-1, -1}, {-1, -1}, {1, 2, 301, 402}};
    EXPECT_TRUE(SetWindowPlacement(h2, &n));
    EXPECT_FALSE(IsWindowVisible(h2));
    GetWindowRect(h2, &rc);
    EXPECT_TRUE(EqualRect(&rc, &n.rcNormalPosition));
    DestroyWindow(h);
    DestroyWindow(h2);
}

TEST_F(WindowTest, OtherThreadMayNotDestroy)
{
    HWND h = makeTop(WS_POPUP);
    // These start values are the opposite of what is expected, so the checks pass only if the
    // worker's call really was refused.
    BOOL r = TRUE;
    DWORD err = 0;
    std::thread t([&] {
        r = DestroyWindow(h);
        err = GetLastError();
    });
    t.join();
    EXPECT_FALSE(r);
    EXPECT_EQ(err, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(h));
    DestroyWindow(h);
}

TEST_F(WindowTest, WindowsDieWithTheirThread)
{
    HWND made = nullptr;
    // The worker ends without destroying its windows. By the time join() returns they must be
    // gone, and the log must show that they went through WM_NCDESTROY rather than just becoming
    // invalid handles.
    std::thread t([&] {
        made = makeTop(WS_POPUP);
        makeChild(made, 1);
    });
    t.join();
    ASSERT_TRUE(made);
    EXPECT_FALSE(IsWindow(made));
    bool sawDestroy = false;
    for (auto& e : logCopy())
        if (e.hwnd == made && e.msg == WM_NCDESTROY) sawDestroy = true;
    EXPECT_TRUE(sawDestroy);
}

} // namespace

// Windows shown without activation leave the active window alone, even after
// the toolkit's own activation reports have come through.
TEST_F(WindowTest, ShowingWithoutActivationKeepsTheActiveWindow)
{
    HWND first = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The toolkit reports activation later through its event queue, so it is drained before first
    // is taken as the active window.
    drain();
    ASSERT_EQ(GetActiveWindow(), first);
    HWND quiet = makeTop(WS_OVERLAPPEDWINDOW);
    HWND quietNa = makeTop(WS_OVERLAPPEDWINDOW);
    ShowWindow(quiet, SW_SHOWNOACTIVATE);
    ShowWindow(quietNa, SW_SHOWNA);
    // Several rounds, so that events queued while an earlier round was running are handled too
    // before the check.
    for (int i = 0; i < 3; ++i) drain();
    EXPECT_TRUE(IsWindowVisible(quiet));
    EXPECT_EQ(GetActiveWindow(), first);
    // The counter-check: an ordinary SW_SHOW does take over the activation, so the result above is
    // not just an active window that never changes.
    HWND loud = makeTop(WS_OVERLAPPEDWINDOW);
    ShowWindow(loud, SW_SHOW);
    for (int i = 0; i < 3; ++i) drain();
    EXPECT_EQ(GetActiveWindow(), loud);
    for (HWND h : {first, quiet, quietNa, loud}) DestroyWindow(h);
}
