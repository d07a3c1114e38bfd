// The keyboard tracker, the mapping of a view's messages to tool events and
// the shortcut table, on a host with a recording tool. Events go straight to
// the host here (installed senders), as they do on the main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_tool.h"
#include "kmf/exchange/keyboard.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/records/tool_events.h"
#include "object_host.h"
#include "tool_host.h"
#include "win/thread.h"
#include "win/user.h"

namespace {

using KeyEvents = std::vector<int>;

// A UI manager that only finds groups: row 7 for every GUID.
class FindingManager final : public IMorUIManager {
public:
    // A plain counter that starts with the test's own reference and deletes nothing, so a test can
    // check that references were balanced.
    LONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP Init(IUnknown*, IUnknown*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP AddGroup(REFGUID, int, DWORD*, int, int*) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveGroup(int) override { return E_NOTIMPL; }
    STDMETHODIMP FindGroup(REFGUID, int* row) override
    {
        *row = 7;
        return S_OK;
    }
    STDMETHODIMP GetGroupInfo(int, DWORD**) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemHandler(int, int, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP InvokeItem(int, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemState(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP ClearItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemState(int, int, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP ExecuteItem(int, int, LONG_PTR, int) override { return E_NOTIMPL; }
    STDMETHODIMP QueryItem(int, int, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateGroup(int) override { return E_NOTIMPL; }
};

// Two documents, each with a tool host part and a recording tool, let tests check which host gets
// an event. The fixture installs no hooks; Hook passes messages to the tracker by hand.
class Keyboard : public ::testing::Test {
protected:
    KmfRecordingTool tool, other;
    KmfFakeToolDocument doc{&kmf::CreateToolHostPart};
    KmfFakeToolDocument second{&kmf::CreateToolHostPart};
    // Taken from doc, so it must be declared after it: members are initialised in order of
    // declaration.
    IMorToolHost* host = doc.Host();
    KmfFakeView view;

    void SetUp() override
    {
        KMFNEIGHBOURSERVICES s{};
        s.cbSize = sizeof s;
        // Direct senders replace the thread call, so events run on the test's own thread and are
        // recorded before the call returns.
        s.KmfToolSendEvent = &test_docs::DirectToolSend;
        s.KmfToolSendEventToDocument = &test_docs::DirectToolSendToDocument;
        KmfInstallNeighbourServices(&s);
        ASSERT_EQ(host->StartTool(&tool, nullptr, nullptr, nullptr, 1, nullptr), S_OK);
        ASSERT_EQ(second.Host()->StartTool(&other, nullptr, nullptr, nullptr, 1, nullptr), S_OK);
        kmf::keyboardActivateHost(host);
        // Drops whatever starting the tool and activating the host recorded, so each test counts
        // from an empty list.
        tool.calls.clear();
    }
    // The host is deactivated first, while the senders are still installed, because up events for
    // held modifiers may go out. The tools are released next and the services last.
    void TearDown() override
    {
        kmf::keyboardActivateHost(nullptr);
        kmf::ReleaseToolHostTools(doc.part);
        kmf::ReleaseToolHostTools(second.part);
        KmfInstallNeighbourServices(nullptr);
    }

    // Sets bit 24 of lParam for an extended key, the bit that ModifierBit reads to choose the
    // right-hand variant.
    static MSG Key(UINT message, WPARAM key, bool extended = false)
    {
        MSG m{};
        m.message = message;
        m.wParam = key;
        m.lParam = extended ? (1 << 24) : 0;
        return m;
    }
    // Takes the hook route, which records modifiers; keyboardProcessMessage takes the view route,
    // which sends key events.
    HRESULT Hook(UINT message, WPARAM key, bool extended = false)
    {
        const MSG m = Key(message, key, extended);
        return kmf::KeyboardHookMessage(&m);
    }
    // The message has no window, so a mouse move sent this way does not look for later moves in
    // the queue.
    HRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        MSG m{};
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        return kmf::viewDispatchToolMessage(&view, host, nullptr, &m);
    }
    // The (event, value) pairs of the modifier events the tool got.
    static std::vector<std::pair<int, DWORD>> Modifiers(const KmfRecordingTool& t)
    {
        std::vector<std::pair<int, DWORD>> out;
        for (const KmfToolCall& c : t.calls)
            if (c.event == TOOLEV_MODIFIER_DOWN || c.event == TOOLEV_MODIFIER_UP) out.emplace_back(c.event, c.value);
        return out;
    }
    static DWORD Bits()
    {
        DWORD bits = 0;
        kmf::keyboardGetModifiers(&bits);
        return bits;
    }
};

using Pairs = std::vector<std::pair<int, DWORD>>;

// Wants 32, the right Ctrl bit, in one down event (21) and one up event (22). The move carries no
// MK_CONTROL flag, so SyncModifiers clears the bit.
TEST_F(Keyboard, RightCtrlIsItsOwnBitAndAMouseMoveWithoutControlClearsIt)
{
    Hook(WM_KEYDOWN, 17, true);
    EXPECT_EQ(Bits(), TOOLKEY_RCTRL);
    Hook(WM_KEYDOWN, 17, true); // auto-repeat: no second event
    EXPECT_EQ(Dispatch(WM_MOUSEMOVE, 0, 0x00050004), S_FALSE);
    EXPECT_EQ(Modifiers(tool), (Pairs{{21, 32}, {22, 32}}));
    EXPECT_EQ(Bits(), 0u);
    // The move is last: modifier changes have to reach the tool before the mouse event they apply
    // to.
    ASSERT_EQ(tool.calls.back().event, TOOLEV_MOUSEMOVE);
}

TEST_F(Keyboard, AltAloneAndAltWithALetter)
{
    EXPECT_EQ(Hook(WM_SYSKEYDOWN, 18), S_OK);
    EXPECT_EQ(Bits(), TOOLKEY_ALT);
    EXPECT_EQ(Hook(WM_SYSKEYUP, 18), S_OK); // from any source
    const MSG up = Key(WM_SYSKEYUP, 18);
    // Nothing is recorded any more, yet the view route still answers S_OK for the release of Alt.
    // No event goes out, as the pairs below show.
    EXPECT_EQ(kmf::keyboardProcessMessage(&up), S_OK);
    EXPECT_EQ(Modifiers(tool), (Pairs{{21, 4}, {22, 4}}));

    // Alt+F: the Alt bit goes before the menu takes the keyboard.
    tool.calls.clear();
    Hook(WM_SYSKEYDOWN, 18, true);
    // The letter arrives as a system key while right Alt (64) is recorded. KeyStep clears Alt and
    // answers S_FALSE, leaving the key to the menu.
    EXPECT_EQ(Hook(WM_SYSKEYDOWN, 'F'), S_FALSE);
    EXPECT_EQ(Modifiers(tool), (Pairs{{21, 64}, {22, 64}}));
    EXPECT_EQ(Bits(), 0u);
}

// A modifier held across a switch is ended for the old host and not carried over to the new one.
TEST_F(Keyboard, SwitchingDocumentsWithShiftHeld)
{
    Hook(WM_KEYDOWN, 16);
    kmf::keyboardActivateHost(second.Host());
    // The old tool gets the up event although Shift was not released, so it is not left with a
    // stuck modifier.
    EXPECT_EQ(Modifiers(tool), (Pairs{{21, 1}, {22, 1}}));
    EXPECT_TRUE(Modifiers(other).empty());
    EXPECT_EQ(Bits(), 0u);
    // Only a new press reaches the new host.
    Hook(WM_KEYDOWN, 16);
    EXPECT_EQ(Modifiers(other), (Pairs{{21, 1}}));
    // The first host was already replaced, so the call must change nothing for the second one.
    EXPECT_EQ(kmf::keyboardDeactivateHost(host), S_FALSE); // not current
    EXPECT_EQ(kmf::keyboardDeactivateHost(second.Host()), S_OK);
    EXPECT_EQ(Modifiers(other), (Pairs{{21, 1}, {22, 1}}));
}

TEST_F(Keyboard, KeysWithACodeBecomeEvents)
{
    struct Case {
        WPARAM key;
        DWORD code; // 0: no event
    };
    // Covers both ends of the mapping: 116 gives 116 - 112 + 15 = 19 and 123 gives 26, the last of
    // that run. 'A' has no code, and 300 is beyond the range of virtual keys.
    const Case cases[] = {{116, 19}, {27, 1}, {46, 10}, {40, 14}, {93, 27}, {123, 26}, {'A', 0}, {300, 0}};
    for (const Case& c : cases) {
        tool.calls.clear();
        const MSG down = Key(WM_KEYDOWN, c.key);
        EXPECT_EQ(kmf::keyboardProcessMessage(&down), S_FALSE) << c.key; // the tool does not handle it
        if (c.code) {
            ASSERT_EQ(tool.Events(), KeyEvents{TOOLEV_KEY}) << c.key;
            EXPECT_EQ(tool.calls[0].value, c.code);
        } else {
            EXPECT_TRUE(tool.calls.empty()) << c.key;
        }
        const MSG up = Key(WM_KEYUP, c.key);
        // A release on the view route sends nothing, and the next pass clears the calls only after
        // this one.
        EXPECT_EQ(kmf::keyboardProcessMessage(&up), S_FALSE);
    }
}

TEST_F(Keyboard, CharacterBytesAreJoinedIntoOneCharacterEvent)
{
    struct Case {
        const char* utf8;
        DWORD character;
    };
    // Sequences of one to four bytes, so each lead byte form is used once. C3 A9, for example,
    // gives (3 << 6) | 0x29 = 0xE9.
    const Case cases[] = {{"a", 'a'}, {"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x20AC}, {"\xF0\x9F\x98\x80", 0x1F600}};
    for (const Case& c : cases) {
        tool.calls.clear();
        // CharMessage asks for the live state of Alt and Ctrl, so this depends on Alt not being
        // held on the machine that runs it.
        for (const char* p = c.utf8; *p; ++p) Dispatch(WM_CHAR, static_cast<unsigned char>(*p));
        ASSERT_EQ(tool.Events(), KeyEvents{TOOLEV_CHAR}) << c.utf8;
        EXPECT_EQ(tool.calls[0].value, c.character) << c.utf8;
    }
    // Malformed input sends nothing: a stray continuation byte, a lead byte
    // cut short by an ASCII one (which still goes out), an overlong form.
    tool.calls.clear();
    Dispatch(WM_CHAR, 0xA9);
    // Opens a three-byte sequence that 'x' then breaks off; the 'x' goes out alone and the half
    // character is forgotten.
    Dispatch(WM_CHAR, 0xE2);
    Dispatch(WM_CHAR, 'x');
    Dispatch(WM_CHAR, 0xC0);
    // C0 81 would join to 1, below the minimum of 0x80 for two bytes, so it is refused.
    Dispatch(WM_CHAR, 0x81);
    Dispatch(WM_CHAR, 0x1B); // control characters send nothing either
    ASSERT_EQ(tool.Events(), KeyEvents{TOOLEV_CHAR});
    EXPECT_EQ(tool.calls[0].value, DWORD{'x'});
}

TEST_F(Keyboard, WindowMessagesBecomeViewEvents)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        int event;
    };
    // WM_ACTIVATE appears twice because the low word of wParam decides between the activated (421)
    // and deactivated (422) events.
    const Case cases[] = {
        {WM_SETCURSOR, 0, 9}, {WM_SIZE, 0, 412}, {WM_ACTIVATE, 1, 421}, {WM_ACTIVATE, 0, 422}, {WM_TIMER, 101, 20}};
    for (const Case& c : cases) {
        tool.calls.clear();
        Dispatch(c.message, c.wParam);
        EXPECT_EQ(tool.Events(), KeyEvents{c.event}) << c.message;
    }
}

TEST_F(Keyboard, ShortcutTurnsAnUnhandledKeyIntoACommandAndTheSelectionGetsIt)
{
    IMorShortcutTable* table = kmf::shortcutTableGet();
    FindingManager manager;
    // Scope 2: the document's UI manager; the fake document has none, so
    // the entry with scope 3 (the view's) is used through the view.
    class ManagedView final : public KmfNullView {
    public:
        FindingManager* manager = nullptr;
        STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP GetViewUIManager(IMorUIManager** out, BOOL) override
        {
            manager->AddRef();
            *out = manager;
            return S_OK;
        }
    } managed;
    managed.manager = &manager;
    tagEVVIEWDATA attach{sizeof attach, 1, &managed};
    // Scope 3 needs a view to ask for its UI manager, so the host is told of this one first.
    // S_FALSE is just the recording tool not handling the event.
    ASSERT_EQ(host->SendEvent(nullptr, TOOLEV_VIEW_ACTIVATED, &attach), S_FALSE);

    void* charNode = nullptr;
    void* keyNode = nullptr;
    // Stored as 'a' with both Ctrl bits, which is why a lower-case letter with right Ctrl can
    // match. Any GUID would do as the group, since FindingManager answers row 7 for each.
    ASSERT_EQ(table->AddCharShortcut('A', TOOLKEY_CTRL, 3, IID_IMorTool, 5, &charNode), S_OK);
    // 19 is the code that KeyCode gives F5: 116 - 112 + 15.
    ASSERT_EQ(table->AddKeyShortcut(19, 0, 3, IID_IMorTool, 6, &keyNode), S_OK);
    tool.calls.clear();

    // 'a' with right Ctrl matches the entry for 'A' with Ctrl.
    Hook(WM_KEYDOWN, 17, true);
    tagEVKEYDATA typed{sizeof typed, 0, 'a'};
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_CHAR, &typed), S_OK);
    // The order matters: Ctrl goes down (21), the tool is offered the character (24), and only
    // after it declines does the command (26) follow.
    EXPECT_EQ(tool.Events(), (KeyEvents{21, 24, 26}));
    ASSERT_EQ(doc.selection.commands.size(), 1u);
    EXPECT_EQ(doc.selection.commands[0].scope, 3);
    EXPECT_EQ(doc.selection.commands[0].row, 7);
    EXPECT_EQ(doc.selection.commands[0].item, 5);
    // Without Ctrl it matches nothing.
    kmf::keyboardReleaseModifiers();
    // The entry asks for both Ctrl bits and the state is now 0, so the comparison in Find fails.
    EXPECT_EQ(host->SendEvent(nullptr, TOOLEV_CHAR, &typed), S_FALSE);
    // F5 as a key event.
    const MSG f5 = Key(WM_KEYDOWN, 116);
    // S_OK here comes from the command, since the tool itself declines the key.
    EXPECT_EQ(kmf::keyboardProcessMessage(&f5), S_OK);
    ASSERT_EQ(doc.selection.commands.size(), 2u);
    EXPECT_EQ(doc.selection.commands[1].item, 6);

    // The table is one static object shared by the tests in this process, so entries left behind
    // could answer in another test.
    EXPECT_EQ(table->RemoveShortcut(charNode), S_OK);
    EXPECT_EQ(table->RemoveShortcut(keyNode), S_OK);
    EXPECT_EQ(table->RemoveShortcut(nullptr), E_INVALIDARG);
    // Each run took a reference through GetViewUIManager and released it after sending, which
    // leaves the test's own.
    EXPECT_EQ(manager.refs, 1);
    tagEVVIEWDATA detach{sizeof detach, 1, &managed};
    // The view is a local object, so it is detached before it goes out of scope.
    host->SendEvent(nullptr, TOOLEV_VIEW_DEACTIVATED, &detach);
    table->Release();
}

// Three moves queued for the view's window go out as one mouse-move event,
// at the last position; until then the queue reports pending input.
TEST_F(Keyboard, ThreeQueuedMovesAreOneMoveEventAndPendingInput)
{
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "KvKeyboardTestView";
    RegisterClassA(&c);
    HWND window = CreateWindowExA(0, c.lpszClassName, "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    view.window = window;
    EXPECT_EQ(kmf::keyboardIsInputPending(), 0);
    // Posts (10, 1), (20, 2) and (30, 3), so the last position can be told from the earlier ones.
    for (int i = 1; i <= 3; ++i) PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(10 * i, i));
    EXPECT_EQ(kmf::keyboardIsInputPending(), 1);
    EXPECT_EQ(kmf::keyboardIsInputPending(), 1) << "nothing was taken off";
    MSG first{};
    // Takes the first move as a message loop would; the other two stay queued for MouseMessage to
    // find.
    ASSERT_TRUE(PeekMessageA(&first, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    // Accepts only the last position. E_FAIL for any other makes the dispatch below fail instead
    // of passing with a stale point.
    tool.answer = [](KmfRecordingTool&, int event, void* data) -> HRESULT {
        if (event != TOOLEV_MOUSEMOVE) return S_FALSE;
        const auto* mouse = static_cast<tagEVMOUSEDATA*>(data);
        return mouse->x == 30 && mouse->y == 3 ? S_OK : E_FAIL;
    };
    EXPECT_EQ(kmf::viewDispatchToolMessage(&view, host, nullptr, &first), S_OK);
    tool.answer = nullptr;
    EXPECT_EQ(tool.Count(TOOLEV_MOUSEMOVE), 1);
    // The dispatch itself removed the two remaining moves.
    EXPECT_EQ(kmf::keyboardIsInputPending(), 0);
    DestroyWindow(window);
}

// Key messages are pending input only when the first of them changes the
// recorded modifiers; a timer is one only for a capture window that
// auto-scrolls.
TEST_F(Keyboard, PendingKeysAndTimers)
{
    struct Case {
        UINT message;
        WPARAM key;
        bool extended;
        DWORD recorded; // modifiers pressed before
        int pending;
    } cases[] = {
        {WM_KEYDOWN, 16, false, 0, 1},             // Shift goes down
        {WM_KEYDOWN, 16, false, TOOLKEY_SHIFT, 0}, // auto-repeat
        {WM_KEYUP, 16, false, TOOLKEY_SHIFT, 1},   // Shift comes up
        {WM_KEYUP, 16, false, 0, 0},               // not recorded
        {WM_KEYDOWN, 17, true, TOOLKEY_CTRL, 1},   // right Ctrl is its own bit
        {WM_SYSKEYDOWN, 18, false, 0, 1},          // Alt
        {WM_SYSKEYUP, 18, true, TOOLKEY_RALT, 1},  // right Alt up
        {WM_KEYDOWN, 'A', false, 0, 0},            // no modifier
        {WM_CHAR, 'a', false, 0, 0},               // a character changes nothing
    };
    MSG drop{};
    // Peeking makes the system create the thread's message queue, which PostThreadMessageA needs
    // in order to succeed.
    PeekMessageA(&drop, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message * 1000 + c.key);
        // Starts each case with no recorded bits; the matching press below then sets up the wanted
        // state through the hook route.
        kmf::keyboardReleaseModifiers();
        if (c.recorded == TOOLKEY_SHIFT) Hook(WM_KEYDOWN, 16);
        if (c.recorded == TOOLKEY_CTRL) Hook(WM_KEYDOWN, 17);
        if (c.recorded == TOOLKEY_RALT) Hook(WM_SYSKEYDOWN, 18, true);
        ASSERT_EQ(Bits(), c.recorded);
        // A thread message has no window. keyboardIsInputPending still finds it because it peeks
        // with a null window handle.
        PostThreadMessageA(GetCurrentThreadId(), c.message, c.key, c.extended ? (1 << 24) : 0);
        EXPECT_EQ(kmf::keyboardIsInputPending(), c.pending);
        // keyboardIsInputPending leaves the message queued, and it judges just the first one, so a
        // leftover would decide the next case.
        while (PeekMessageA(&drop, nullptr, 0, 0, PM_REMOVE)) {}
    }
    kmf::keyboardReleaseModifiers();

    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "KvKeyboardTestCapture";
    RegisterClassA(&c);
    HWND window = CreateWindowExA(0, c.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // This single timer message serves all three checks below, as peeking does not take it off the
    // queue.
    PostMessageA(window, WM_TIMER, 100, 0);
    EXPECT_EQ(kmf::keyboardIsInputPending(), 0) << "no capture";
    SetCapture(window);
    // The middle of the 200 by 100 window, converted because SetCursorPos takes screen
    // coordinates.
    POINT inside{100, 50};
    ClientToScreen(window, &inside);
    SetCursorPos(inside.x, inside.y);
    EXPECT_EQ(kmf::keyboardIsInputPending(), 0) << "the cursor is away from the edges";
    // Three pixels from the left edge, close enough for KmfDetectAutoScrolling to report
    // scrolling. Capture and timer are unchanged, so the cursor alone makes the difference.
    POINT edge{3, 50};
    ClientToScreen(window, &edge);
    SetCursorPos(edge.x, edge.y);
    EXPECT_EQ(kmf::keyboardIsInputPending(), 1);
    ReleaseCapture();
    while (PeekMessageA(&drop, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&drop);
    DestroyWindow(window);
}

} // namespace
