// Message maps: base-class chaining, ranges, declining handlers, update UI,
// window messages, control notifications and their reflection, registered
// messages, and the handle maps.
#include "mfc_test_util.h"

#include <string>

namespace {

// Checks how commands, window messages and notifications travel through message maps to their
// handlers. Command handlers append a word to this shared log, so a test can tell which of them
// ran and must clear it before each call. The window tests instead count calls in members of a
// host window and a wrapped button. The last test follows handles through temporary and permanent
// wrapper objects.
std::string g_log;

class BaseTarget : public CCmdTarget {
public:
    void OnOne() { g_log += "base1 "; }
    void OnTwoBase() { g_log += "base2 "; }
    void OnUpdateOne(CCmdUI* ui) { ui->SetCheck(1); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
ON_COMMAND(1, OnOne)
ON_COMMAND(2, OnTwoBase)
ON_UPDATE_COMMAND_UI(1, OnUpdateOne)
END_MESSAGE_MAP()

class DerivedTarget : public BaseTarget {
public:
    // Shares command 2 with OnTwoBase; the derived map is searched first, so "base2 " is not
    // logged for a DerivedTarget.
    void OnTwo() { g_log += "derived2 "; }
    void OnRange(UINT id) { g_log += "range" + std::to_string(id) + " "; }
    // Returning FALSE from an ON_COMMAND_EX handler means the command was not taken: the handler
    // has run and logged, yet the search goes on and OnCmdMsg can still report FALSE.
    BOOL OnDecline(UINT)
    {
        g_log += "declined ";
        return FALSE;
    }
    BOOL OnAccept(UINT)
    {
        g_log += "accepted ";
        return TRUE;
    }
    // Even ids are enabled and odd ones greyed: 12 % 2 is 0, giving Enable(1), while 13 gives
    // Enable(0).
    void OnUpdateRange(CCmdUI* ui) { ui->Enable(ui->m_nID % 2 == 0); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
ON_COMMAND(2, OnTwo)
ON_COMMAND_RANGE(10, 19, OnRange)
ON_COMMAND_EX(3, OnDecline)
ON_COMMAND_EX(4, OnAccept)
ON_UPDATE_COMMAND_UI_RANGE(10, 19, OnUpdateRange)
END_MESSAGE_MAP()

// Handlers of the wrong type do not make entries.
static_assert(kvfx::handler_of<DerivedTarget, &DerivedTarget::OnRange, void(UINT)>);
// OnRange needs the command id, so it cannot serve an entry that passes no argument.
static_assert(!kvfx::handler_of<DerivedTarget, &DerivedTarget::OnRange, void()>);
// The arguments match here, but OnDecline returns BOOL where void is asked for.
static_assert(!kvfx::handler_of<DerivedTarget, &DerivedTarget::OnDecline, void(UINT)>);
// A handler inherited from the base may still be named in the derived class's map.
static_assert(kvfx::handler_of<DerivedTarget, &BaseTarget::OnOne, void()>);

// Records what the update asked for.
struct RecordingCmdUI : CCmdUI {
    // -1 means the setter was not called, which keeps "left alone" apart from an explicit 0.
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override
    {
        enabled = on;
        // The base Enable is not called, so the override has to set this flag itself.
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int n) override { checked = n; }
};

} // namespace

TEST(MessageMap, CommandsFindTheMostDerivedHandlerAndChainToTheBase)
{
    // Ids 10 and 19 are the inclusive ends of the range, with 9 and 20 just outside it. Ids 3 and
    // 20 both come back unhandled, but only 3 leaves a log entry, because its handler ran and
    // declined.
    struct Case {
        UINT id;
        BOOL handled;
        const char* log;
    } cases[] = {
        {1, TRUE, "base1 "}, {2, TRUE, "derived2 "},  {10, TRUE, "range10 "}, {19, TRUE, "range19 "},
        {20, FALSE, ""},     {3, FALSE, "declined "}, {4, TRUE, "accepted "}, {9, FALSE, ""},
    };
    DerivedTarget t;
    for (const Case& c : cases) {
        g_log.clear();
        EXPECT_EQ(t.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr), c.handled) << c.id;
        EXPECT_EQ(g_log, c.log) << c.id;
    }
    // Asking whether there is a handler calls none.
    g_log.clear();
    // A non-null info pointer turns the call into a query: the result says whether an entry exists
    // and the handler is not run.
    int info = 0;
    EXPECT_TRUE(t.OnCmdMsg(2, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(g_log, "");
}

TEST(MessageMap, UpdateUiUsesTheHandlerElseEnablesByCommandHandler)
{
    DerivedTarget t;
    // Ids 12 and 13 are decided by OnUpdateRange; id 2 has only a command handler and is enabled
    // because of it.
    struct Case {
        UINT id;
        int enabled, checked;
    } cases[] = {
        {1, -1, 1},                           // the update handler decides, enable untouched
        {12, 1, -1}, {13, 0, -1}, {2, 1, -1}, // no update handler, but a command handler
        {77, 0, -1},                          // nobody: greyed
    };
    for (const Case& c : cases) {
        RecordingCmdUI ui;
        ui.m_nID = c.id;
        ui.DoUpdate(&t, TRUE);
        EXPECT_EQ(ui.enabled, c.enabled) << c.id;
        EXPECT_EQ(ui.checked, c.checked) << c.id;
    }
    // Without "disable if no handler" an unhandled command stays as it is.
    RecordingCmdUI ui;
    ui.m_nID = 77;
    ui.DoUpdate(&t, FALSE);
    EXPECT_EQ(ui.enabled, -1);
}

namespace {

// The number is assigned at run time, so the map entry names this variable where ON_MESSAGE would
// take a constant.
UINT g_registered = ::RegisterWindowMessageA("KvMfcTestRegistered");

class ButtonWrapper : public CWnd {
public:
    int reflected = 0;
    bool reflect = true;
    void OnReflectedClick() { ++reflected; }
    // With reflect off, this returns FALSE before the base can look in the button's own map, and
    // the notification goes on to the parent.
    BOOL OnChildNotify(UINT m, WPARAM w, LPARAM l, LRESULT* r) override
    {
        return reflect && CWnd::OnChildNotify(m, w, l, r);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ButtonWrapper, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

class HostWnd : public CWnd {
public:
    int created = 0, sized = 0, user = 0, registered = 0, clicked = 0, notified = 0, destroyedAfter = 0;
    CSize lastSize;
    // Set by the test just before destruction and pointing at its local; null means nothing is
    // recorded.
    bool* postNcDestroy = nullptr;
    int OnCreate(LPCREATESTRUCTA cs)
    {
        ++created;
        return CWnd::OnCreate(cs);
    }
    void OnSize(UINT, int cx, int cy)
    {
        ++sized;
        lastSize = CSize(cx, cy);
    }
    LRESULT OnUser(WPARAM w, LPARAM l)
    {
        ++user;
        return LRESULT(w + l);
    }
    LRESULT OnRegistered(WPARAM, LPARAM)
    {
        ++registered;
        return 42;
    }
    void OnClicked() { ++clicked; }
    void OnNotifyClick(NMHDR* n, LRESULT* r)
    {
        ++notified;
        *r = LRESULT(n->idFrom);
    }
    // Records whether the handle was already cleared when this last hook ran. It does not delete
    // the object, which lives on the test's stack.
    void PostNcDestroy() override
    {
        if (postNcDestroy) *postNcDestroy = m_hWnd == nullptr;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HostWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_MESSAGE(WM_USER + 5, OnUser)
ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
ON_BN_CLICKED(7, OnClicked)
ON_NOTIFY(NM_CLICK, 9, OnNotifyClick)
END_MESSAGE_MAP()

} // namespace

TEST(WindowMessages, MapsDispatchWindowMessagesCommandsAndNotifications)
{
    HostWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 120, nullptr, nullptr));
    EXPECT_EQ(host.created, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(host.m_hWnd), &host);

    host.MoveWindow(0, 0, 220, 130);
    // Creation may already have sent a size message, so only a lower bound is checked.
    EXPECT_GE(host.sized, 1);
    EXPECT_EQ(host.lastSize, CSize(220, 130));
    EXPECT_EQ(host.SendMessage(WM_USER + 5, 2, 3), 5);
    EXPECT_EQ(host.SendMessage(g_registered), 42);
    EXPECT_EQ(host.registered, 1);

    // A button's click reaches the parent's map unless the wrapper takes it.
    ButtonWrapper button;
    ASSERT_TRUE(button.Create("Button", "Go", WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 60, 30), &host, 7));
    // Wrapping a system control keeps its former window procedure here, so that messages without a
    // map entry still reach it.
    EXPECT_TRUE(button.m_pfnSuper != nullptr);
    // Sent to the parent, as a real click would be; the host offers it to the button first, so
    // reflected becomes 1 and clicked stays 0.
    host.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd));
    EXPECT_EQ(button.reflected, 1);
    EXPECT_EQ(host.clicked, 0);
    button.reflect = false;
    host.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd));
    EXPECT_EQ(host.clicked, 1);
    // The subclassed button still works as a button.
    CString text;
    button.GetWindowText(text);
    EXPECT_EQ(text, "Go");

    NMHDR n{button.m_hWnd, 9, UINT(NM_CLICK)};
    // OnNotifyClick stores idFrom in the result, which SendMessage hands back: 9 in, 9 out. Id 8
    // below has no entry and gives 0.
    EXPECT_EQ(host.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&n)), 9);
    EXPECT_EQ(host.notified, 1);
    n.idFrom = 8;
    EXPECT_EQ(host.SendMessage(WM_NOTIFY, 8, reinterpret_cast<LPARAM>(&n)), 0);
    EXPECT_EQ(host.notified, 1);

    bool detachedBeforePostNcDestroy = false;
    host.postNcDestroy = &detachedBeforePostNcDestroy;
    // Kept because destruction clears host.m_hWnd, and the lookups below need the old value.
    HWND h = host.m_hWnd;
    EXPECT_TRUE(host.DestroyWindow());
    EXPECT_TRUE(detachedBeforePostNcDestroy);
    EXPECT_EQ(host.m_hWnd, nullptr);
    EXPECT_EQ(button.m_hWnd, nullptr); // destroyed with its parent, detached
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
}

TEST(WindowMessages, ForeignHandlesGetTemporaryObjectsUntilIdle)
{
    HWND foreign = ::CreateWindowExA(0, "Static", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(foreign);
    CWnd* t1 = CWnd::FromHandle(foreign);
    ASSERT_TRUE(t1);
    EXPECT_EQ(CWnd::FromHandle(foreign), t1);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    // t1 dangles from here on and must not be used again.
    CWnd::DeleteTempMap();
    // Attaching makes it permanent; the temporary one is gone.
    CWnd owner;
    EXPECT_TRUE(owner.Attach(foreign));
    EXPECT_EQ(CWnd::FromHandle(foreign), &owner);
    CWnd other;
    EXPECT_FALSE(other.Attach(foreign)); // one object per handle
    // Detaching gives up ownership, so the window is destroyed by handle and owner's destructor
    // has nothing left to destroy.
    EXPECT_EQ(owner.Detach(), foreign);
    ::DestroyWindow(foreign);
    EXPECT_EQ(CWnd::FromHandle(foreign), nullptr);
}
