// The keyboard as programs rely on it: accelerator tables in every loop
// that pumps (the application's, a modal dialog's, a menu's), whatever
// child has the focus; Enter and Escape in dialogs; the decorations a
// dialog asks the window manager for.
#include "control_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

using namespace kvtest;

namespace {

// This replaces the key state of the whole thread, not just the three modifiers, so a key held
// before the call counts as up after it. The state outlasts the call, and a test must clear it
// again before it checks a key without modifiers.
void setModifiers(bool shift, bool ctrl, bool alt)
{
    BYTE keys[256] = {};
    // Both the general and the left-hand code are set, as a press of the real left key would leave
    // them. 0x80 is the bit that marks a key as down, and GetKeyState then returns a negative
    // value.
    if (shift) keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    if (ctrl) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    if (alt) keys[VK_MENU] = keys[VK_LMENU] = 0x80;
    SetKeyboardState(keys);
}

// The commands (low word) a window was sent with 1 in the high word: from an accelerator.
std::vector<UINT> acceleratorCommands(HWND h)
{
    std::vector<UINT> r;
    // A control's notification could also have 1 in its high word, but it brings the control's
    // handle in lParam, so the test for zero keeps it out. A wParam of 0x10065, for instance, is
    // command 101 from an accelerator.
    for (const Rec& e : logOf(h, WM_COMMAND))
        if (HIWORD(e.wp) == 1 && e.lp == 0) r.push_back(LOWORD(e.wp));
    return r;
}

// Each test fills in `table` itself, and the fixture owns it from then on, together with `top`.
// The window's log, the hook, the message filter and the key state are shared between tests, which
// is why both ends of the fixture reset them.
struct AcceleratorTest : ::testing::Test {
    HWND top = nullptr;
    HACCEL table = nullptr;
    void SetUp() override
    {
        clearLog();
        // A hook left by another test must be gone before the window is made, since creating a
        // window already sends it messages.
        hook() = nullptr;
        top = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
        // If this fails, googletest skips the test's body but still runs TearDown, which then has
        // to cope with a null window and a null table.
        ASSERT_TRUE(top);
        drain();
    }
    void TearDown() override
    {
        // The filter uses this fixture and its table, and the hooks refer to locals of a test body
        // that has already returned. Both must go before the table is destroyed, and before
        // DestroyWindow and drain cause more messages.
        kvSetGuiMessageFilter(nullptr);
        hook() = nullptr;
        setModifiers(false, false, false);
        if (table) DestroyAcceleratorTable(table);
        DestroyWindow(top);
        drain();
    }
    // The application's loop as a frame runs it: the table first.
    void translateInTheLoop(HWND target)
    {
        // The lambda holds `this` and reads `table` each time a message arrives, so it uses
        // whatever table the fixture has then. It is true for a message that the table has used
        // up, and that message must go no further.
        kvSetGuiMessageFilter([this, target](MSG* m) { return TranslateAcceleratorA(target, table, m) != 0; });
    }
};

// Every combination of Shift, Ctrl and Alt on one virtual key, each its own
// command; a character entry, one typed with Alt, and key releases.
TEST_F(AcceleratorTest, EachFlagCombinationMatchesOnlyItsOwnModifiers)
{
    std::vector<ACCEL> entries;
    // The bits of the mask are Shift, Ctrl and Alt from the lowest up. Mask 5, for example, gives
    // Shift and Alt and the command 105, so a wrong command shows which modifiers were misread.
    for (BYTE mask = 0; mask < 8; ++mask) {
        BYTE flags = FVIRTKEY | ((mask & 1) ? FSHIFT : 0) | ((mask & 2) ? FCONTROL : 0) | ((mask & 4) ? FALT : 0);
        if (mask % 2) flags |= FNOINVERT; // only the menu's highlight: matches as without
        entries.push_back(ACCEL{flags, 'K', static_cast<WORD>(100 + mask)});
    }
    // Without FVIRTKEY an entry is compared with the character of a WM_CHAR, in which case
    // matters. That is why small 'k' can stand beside the eight entries for the key 'K'.
    entries.push_back(ACCEL{0, 'k', 200});
    entries.push_back(ACCEL{FALT, 'k', 201});
    entries.push_back(ACCEL{FVIRTKEY, VK_F5, 300});
    table = CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
    ASSERT_TRUE(table);

    for (int mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE(mask);
        const bool shift = mask & 1, ctrl = mask & 2, alt = mask & 4;
        setModifiers(shift, ctrl, alt);
        clearLog();
        // With Alt down a key arrives as a system key with bit 29 of lParam set, so masks 4 to 7
        // are built that way and the rest as plain WM_KEYDOWN.
        MSG m{top, alt ? static_cast<UINT>(WM_SYSKEYDOWN) : static_cast<UINT>(WM_KEYDOWN),
              'K', alt ? (LPARAM(1) << 29) : 0,
              0,   {},
              0};
        EXPECT_NE(TranslateAcceleratorA(top, table, &m), 0);
        // Comparing the whole list finds a second command as well as a wrong one: with Ctrl and
        // Shift down (mask 3) the window must get 103 alone, and not also 101 or 102.
        EXPECT_EQ(acceleratorCommands(top), (std::vector<UINT>{static_cast<UINT>(100 + mask)}));
        // Key releases and other keys are no accelerators.
        clearLog();
        // The modifiers are still down here, so the kind of message is the only thing that keeps
        // the release from matching.
        MSG up{top, alt ? static_cast<UINT>(WM_SYSKEYUP) : static_cast<UINT>(WM_KEYUP), 'K', 0, 0, {}, 0};
        EXPECT_EQ(TranslateAcceleratorA(top, table, &up), 0);
        MSG other{top, WM_KEYDOWN, 'J', 0, 0, {}, 0};
        EXPECT_EQ(TranslateAcceleratorA(top, table, &other), 0);
        EXPECT_TRUE(acceleratorCommands(top).empty());
    }
    // The F5 entry names no modifiers, so it matches only with all of them up. The characters do
    // not need the key state: WM_SYSCHAR itself says that Alt was used, which leads to 201 rather
    // than 200.
    setModifiers(false, false, false);
    struct Char {
        UINT msg;
        WPARAM ch;
        UINT cmd; // 0: none
    } chars[] = {{WM_CHAR, 'k', 200}, {WM_SYSCHAR, 'k', 201}, {WM_CHAR, 'K', 0}, {WM_KEYDOWN, VK_F5, 300}};
    // The capital 'K' has the same value as the virtual key 'K'. A match that ignored the kind of
    // message would take this WM_CHAR for the entry of mask 0 and send 100, where no command is
    // expected.
    for (const Char& c : chars) {
        SCOPED_TRACE(c.ch);
        clearLog();
        MSG m{top, c.msg, c.ch, 0, 0, {}, 0};
        EXPECT_EQ(TranslateAcceleratorA(top, table, &m) != 0, c.cmd != 0);
        EXPECT_EQ(acceleratorCommands(top), c.cmd ? std::vector<UINT>{c.cmd} : std::vector<UINT>{});
    }
}

// The command of a disabled menu item does nothing; the menu is asked for
// its states first, so an item its handler enables works.
TEST_F(AcceleratorTest, ADisabledMenuItemsAcceleratorDoesNothing)
{
    ACCEL a{FVIRTKEY | FCONTROL, 'S', 57603};
    table = CreateAcceleratorTableA(&a, 1);
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING | MF_GRAYED, 57603, "&Save\tCtrl+S");
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    // The accelerator's command is looked up in the window's menu, so the grey item has an effect
    // only once the bar is attached. The popup belongs to the bar from AppendMenuA on.
    SetMenu(top, bar);
    setModifiers(false, true, false);
    clearLog();
    MSG m{top, WM_KEYDOWN, 'S', 0, 0, {}, 0};
    EXPECT_NE(TranslateAcceleratorA(top, table, &m), 0) << "the key is the accelerator's even when disabled";
    EXPECT_TRUE(acceleratorCommands(top).empty());
    // The request for states comes even though the item stays grey, and just once for the one key.
    EXPECT_EQ(countOf(top, WM_INITMENUPOPUP), 1u);

    // The lambda claims a single message, the WM_INITMENUPOPUP for this popup, by setting a result
    // and returning true. Everything else gets false and takes its usual way, the WM_COMMAND
    // checked below included.
    hook() = [&](HWND h, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
        if (h != top || msg != WM_INITMENUPOPUP || reinterpret_cast<HMENU>(wp) != file) return false;
        EnableMenuItem(file, 57603, MF_BYCOMMAND | MF_ENABLED);
        *r = 0;
        return true;
    };
    clearLog();
    // The same key message is used again and the item is still grey at this point. The command can
    // come only if the item's state is read after the handler has run.
    EXPECT_NE(TranslateAcceleratorA(top, table, &m), 0);
    EXPECT_EQ(acceleratorCommands(top), (std::vector<UINT>{57603}));
    // A window destroys the menu it still has when it is destroyed itself. Taking the bar off
    // first leaves it to DestroyMenu, which frees the popup with it.
    SetMenu(top, nullptr);
    DestroyMenu(bar);
}

// Keys typed into an edit reach the application's loop, which translates
// them for its window; the Ctrl the key event carries counts even when
// Ctrl's own press went to a window of another toolkit, and a Shift
// released there counts as released.
TEST_F(AcceleratorTest, KeysTypedIntoAnEditReachTheWindowsTable)
{
    // The two entries differ only in Shift, so the command tells what the translation believed:
    // 100 means Shift was up, 101 that it was down.
    ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'K', 100}, {FVIRTKEY | FCONTROL | FSHIFT, 'K', 101}};
    table = CreateAcceleratorTableA(entries, 2);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 120, 20, top,
                                reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(edit);
    drain();
    SetFocus(edit);
    translateInTheLoop(top);
    auto* line = qtOf<QLineEdit>(edit);
    ASSERT_TRUE(line);

    clearLog();
    // The key state is not set by hand in this test. Ctrl can be known only from the modifiers in
    // the Qt event.
    qtKey(line, Qt::Key_K, QString(), Qt::ControlModifier);
    EXPECT_EQ(acceleratorCommands(top), (std::vector<UINT>{100}));
    EXPECT_EQ(line->text(), QString());

    // Shift pressed here, released elsewhere: the next key says it is up.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    // Only the press is sent, so Shift stays down in the key state, as when its release goes to
    // some other window.
    QApplication::sendEvent(line, &shift);
    drain();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    clearLog();
    // This event names Ctrl alone. Had the earlier Shift been kept, the second entry would match
    // and the command would be 101.
    qtKey(line, Qt::Key_K, QString(), Qt::ControlModifier);
    EXPECT_EQ(acceleratorCommands(top), (std::vector<UINT>{100}));
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);

    // Other keys type as ever.
    qtKey(line, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(line->text(), QStringLiteral("x"));
    // The plain "x" carried no modifiers, so the Ctrl of the key before it must not linger in the
    // state.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    DestroyWindow(edit);
}

// A program whose window is a modal dialog translates in the dialog
// manager's message filter, the hook its framework installs.
HACCEL g_dialogTable = nullptr;
// A hook procedure is a plain function and can capture nothing, so the table reaches it through
// g_dialogTable.
LRESULT CALLBACK translateForTheDialog(int code, WPARAM wp, LPARAM lp)
{
    auto* m = reinterpret_cast<MSG*>(lp);
    // The message is addressed to the focused edit, while the command is meant for the dialog,
    // hence the step up to the root window. Returning 1 tells the dialog's loop that the message
    // is used up, so the dialog manager does not handle it again.
    if (code == MSGF_DIALOGBOX && m && TranslateAcceleratorA(GetAncestor(m->hwnd, GA_ROOT), g_dialogTable, m)) return 1;
    return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(AcceleratorTest, AModalDialogsLoopTranslatesForTheDialog)
{
    ACCEL a{FVIRTKEY | FCONTROL, 'K', 100};
    // The fixture's `table` is the owner and destroys it in TearDown. The global only borrows the
    // handle and is set back to null after the hook is removed.
    table = g_dialogTable = CreateAcceleratorTableA(&a, 1);
    HHOOK filter = SetWindowsHookExA(WH_MSGFILTER, translateForTheDialog, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(filter);
    auto tmpl = dialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 160, 60, "Modal",
                               {{"Edit", "", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 14},
                                {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 5, 40, 14}});
    dialogHook() = [](HWND dlg, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            HWND edit = GetDlgItem(dlg, 20);
            // WM_INITDIALOG comes before the dialog's loop runs. The timer puts the key off until
            // that loop is pumping, which is where the message filter gets called.
            QTimer::singleShot(0, [edit] {
                if (auto* line = qtOf<QLineEdit>(edit)) qtKey(line, Qt::Key_K, QString(), Qt::ControlModifier);
            });
            return TRUE;
        }
        // An accelerator has 1 in the high word and ends the dialog with its own number, 100. A
        // button's click has 0 there and could end it only through the next line, with IDOK.
        if (msg == WM_COMMAND && HIWORD(wp) == 1) EndDialog(dlg, LOWORD(wp));
        if (msg == WM_COMMAND && LOWORD(wp) == IDOK) EndDialog(dlg, IDOK);
        return FALSE;
    };
    const INT_PTR r =
        DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), top, recDlgProc, 0);
    EXPECT_EQ(r, 100) << "the accelerator's command ends the dialog, not Enter's IDOK";
    dialogHook() = nullptr;
    UnhookWindowsHookEx(filter);
    g_dialogTable = nullptr;
}

// While a popup menu's loop runs, the messages of the program's windows go
// through its loop's filter, accelerators included.
TEST_F(AcceleratorTest, APopupMenusLoopKeepsTranslating)
{
    ACCEL a{FVIRTKEY | FCONTROL, 'K', 100};
    table = CreateAcceleratorTableA(&a, 1);
    translateInTheLoop(top);
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 1, "&One");
    bool duringTheMenu = false;
    hook() = [&](HWND h, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
        if (h == top && msg == WM_COMMAND && HIWORD(wp) == 1) {
            // The command alone does not show when it came. An active popup at this moment proves
            // that the menu was still open, and EndMenu then lets TrackPopupMenu return.
            duringTheMenu = QApplication::activePopupWidget() != nullptr;
            EndMenu();
        }
        return false;
    };
    SetFocus(top);
    setModifiers(false, true, false);
    // TrackPopupMenu blocks, so the key has to be arranged beforehand and is posted once the
    // menu's loop runs the timer. A posted WM_KEYDOWN says nothing about Ctrl, which is why the
    // key state is set above.
    QTimer::singleShot(0, [this] { PostMessageA(top, WM_KEYDOWN, 'K', 0); });
    clearLog();
    TrackPopupMenu(pop, TPM_LEFTALIGN, 20, 20, 0, top, nullptr);
    drain();
    EXPECT_EQ(acceleratorCommands(top), (std::vector<UINT>{100}));
    EXPECT_TRUE(duringTheMenu);
    DestroyMenu(pop);
}

// ---- Enter and Escape in dialogs ----------------------------------------------------------

struct DialogKeysTest : ::testing::Test {
    // A test that destroys the dialog itself must set this back to null, or TearDown would destroy
    // the same handle again.
    HWND dlg = nullptr;
    void SetUp() override { notes().clear(); }
    void TearDown() override
    {
        dialogHook() = nullptr;
        if (dlg) DestroyWindow(dlg);
        drain();
    }
    // The ids come in the order of the clicks since the notes were last cleared. Escape's IDCANCEL
    // counts too, even in a dialog that has no Cancel button, as it arrives in the same form.
    std::vector<int> pressed()
    {
        std::vector<int> r;
        for (auto& n : notes())
            if (n.msg == WM_COMMAND && n.code == BN_CLICKED) r.push_back(n.id);
        return r;
    }
    // A key as the focused control hands it to the dialog manager.
    std::vector<int> key(UINT vk, int focus)
    {
        notes().clear();
        HWND f = GetDlgItem(dlg, focus);
        // WM_NEXTDLGCTL also moves the default look to a push button that gets the focus, which a
        // bare SetFocus does not do. The TRUE says that wParam is a window handle.
        SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(f), TRUE);
        MSG m{f, WM_KEYDOWN, vk, 1, 0, {}, 0};
        // True is expected for every key, also for the Enter that a multi-line edit keeps: the
        // message then counts as handled, though no button is pressed.
        EXPECT_TRUE(IsDialogMessageA(dlg, &m));
        drain();
        return pressed();
    }
};

TEST_F(DialogKeysTest, EnterPressesTheDefaultButtonAndEscapeCancel)
{
    struct Case {
        const char* what;
        std::vector<DlgItem> items;
        // `focus` is the id of the control that gets both keys, and `enter` lists the buttons
        // Enter should press, empty for none.
        int focus;
        std::vector<int> enter;
    };
    const DlgItem edit{"Edit", "", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 80, 14};
    const DlgItem multi{"Edit", "", 20, ES_MULTILINE | ES_WANTRETURN | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                        5,      5,  80, 30};
    const DlgItem ok{"Button", "OK", IDOK, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 90, 5, 40, 14};
    const DlgItem cancel{"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 90, 25, 40, 14};
    const DlgItem apply{"Button", "&Apply", 30, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 90, 45, 40, 14};
    const DlgItem help{"Button", "Help", 31, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 90, 65, 40, 14};
    const DlgItem notice{"Edit", "", 20, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                         5,      5,  80, 30};
    // In the case of the focused button, Enter gives 31 although the template names Apply (30) as
    // the default, because the focus on Help makes it the default for that time. The first two
    // cases have no default button, so Enter falls back to IDOK.
    Case cases[] = {
        {"no default button: OK", {edit, ok, cancel}, 20, {IDOK}},
        {"a read-only multi-line edit passes Enter on", {notice, ok}, 20, {IDOK}},
        {"the template's default button", {edit, ok, cancel, apply}, 20, {30}},
        {"a focused push button first", {edit, ok, cancel, apply, help}, 31, {31}},
        {"a multi-line edit that wants Enter keeps it", {multi, ok, cancel, apply}, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh dialog, since moving the focus can change which button is the
        // default.
        dlg = makeDialog(c.items, 140, 90);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(key(VK_RETURN, c.focus), c.enter);
        // Escape gives IDCANCEL in every case, also where the edit keeps Enter and where the
        // template has no Cancel button.
        EXPECT_EQ(key(VK_ESCAPE, c.focus), (std::vector<int>{IDCANCEL}));
        DestroyWindow(dlg);
        dlg = nullptr;
    }
}

TEST_F(DialogKeysTest, TheDefaultTheDialogSetsAndADisabledOne)
{
    dlg = makeDialog({{"Edit", "", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 80, 14},
                      {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 90, 5, 40, 14},
                      {"Button", "Go", 40, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 90, 25, 40, 14}});
    ASSERT_TRUE(dlg);
    EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), IDOK);
    SendMessageA(dlg, DM_SETDEFID, 40, 0);
    EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(40, DC_HASDEFID));
    // The focus is on the edit, so the default button alone decides. On a push button Enter would
    // press that button instead.
    EXPECT_EQ(key(VK_RETURN, 20), (std::vector<int>{40}));
    EnableWindow(GetDlgItem(dlg, 40), FALSE);
    // Enter does not fall back to OK when the default button is disabled: nothing is pressed at
    // all.
    EXPECT_TRUE(key(VK_RETURN, 20).empty());
}

// A control greyed while it has the focus hands the focus to the next tab
// stop, the default look following it, and the keys go on working there;
// with nothing left to take it the focus goes.
TEST_F(DialogKeysTest, DisablingTheFocusedControlMovesTheFocusOn)
{
    dlg = makeDialog({{"Edit", "", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 80, 14},
                      {"Button", "Add", 41, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 5, 25, 40, 14},
                      {"Button", "Remove All", 42, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 50, 25, 40, 14},
                      {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 95, 25, 40, 14}});
    ASSERT_TRUE(dlg);
    HWND removeAll = GetDlgItem(dlg, 42), ok = GetDlgItem(dlg, IDOK);
    // Focusing Remove All takes the default look away from OK, so the check of OK's look further
    // down cannot pass merely because the template gave it.
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(removeAll), TRUE);
    ASSERT_EQ(GetFocus(), removeAll);
    EnableWindow(removeAll, FALSE);
    // The tab order is 20, 41, 42, OK, so the next stop after the disabled 42 is OK and not the
    // edit at the start.
    EXPECT_EQ(GetFocus(), ok);
    EXPECT_TRUE(SendMessageA(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    notes().clear();
    MSG m{ok, WM_KEYDOWN, VK_RETURN, 1, 0, {}, 0};
    EXPECT_TRUE(IsDialogMessageA(dlg, &m));
    drain();
    EXPECT_EQ(pressed(), (std::vector<int>{IDOK}));
    // The last control able to take it: the focus goes.
    for (int id : {20, 41}) EnableWindow(GetDlgItem(dlg, id), FALSE);
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
    EnableWindow(ok, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
}

// A modal dialog: Enter and Escape as keys typed into its edit, a line's
// and a read-only notice's of many lines.
TEST_F(DialogKeysTest, AModalDialogEndsByEnterAndByEscape)
{
    const DlgItem line{"Edit", "", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 14};
    const DlgItem notice{"Edit", "", 20,  ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                         5,      5,  100, 40};
    const DlgItem ok{"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 5, 40, 14};
    const DlgItem cancel{"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 25, 40, 14};
    // The second set has no Cancel button, yet Escape must still end that dialog with IDCANCEL.
    for (const auto& items : {std::vector<DlgItem>{line, ok, cancel}, std::vector<DlgItem>{notice, ok}}) {
        auto tmpl = dialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 160, 60, "Modal", items);
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::to_string(items.size()) + " items, key " + std::to_string(key));
            dialogHook() = [key](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
                if (msg == WM_INITDIALOG) {
                    HWND edit = GetDlgItem(d, 20);
                    QTimer::singleShot(0, [edit, key] {
                        QWidget* w = qtOf<QLineEdit>(edit);
                        // A one-line edit is a QLineEdit and one of many lines a QPlainTextEdit.
                        // The first lookup gives null for the notice, and the second then finds
                        // its widget.
                        if (!w) w = qtOf<QPlainTextEdit>(edit);
                        if (w) qtKey(w, key, key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\x1b"));
                    });
                    return TRUE;
                }
                if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(d, LOWORD(wp));
                return FALSE;
            };
            const INT_PTR r = DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()),
                                                      nullptr, recDlgProc, 0);
            EXPECT_EQ(r, key == Qt::Key_Return ? IDOK : IDCANCEL);
        }
    }
}

// A modeless dialog opened inside a modal dialog's loop: Enter and Escape
// typed into its edit press its OK and its Cancel, as in the application's
// own loop.
TEST_F(DialogKeysTest, AModelessDialogInsideAModalLoopGetsEnterAndEscape)
{
    const DlgItem line{"Edit", "", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 14};
    const DlgItem ok{"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 5, 40, 14};
    const DlgItem cancel{"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 25, 40, 14};
    auto outer = dialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 160, 60, "Modal", {cancel});
    // The dialog procedure below is a plain function pointer and cannot capture, so what it shares
    // with the hook and the test is kept in statics.
    static auto inner =
        dialogTemplate(WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 160, 60, "Modeless", {line, ok, cancel});
    static HWND s_outer = nullptr;
    static HWND s_modeless = nullptr;
    static int s_pressed = 0;
    static int s_key = 0;
    // The modeless dialog ends the modal one with what it was given.
    DLGPROC modelessProc = [](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) return TRUE;
        // s_modeless is set only after the dialog has been created, so a command sent during its
        // creation is not taken for the answer.
        if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) && d == s_modeless) {
            s_pressed = LOWORD(wp);
            // Adding 100 tells the two ways out apart: OK in the modeless dialog gives 101 and
            // Cancel 102, while the outer dialog's own Cancel gives plain IDCANCEL.
            EndDialog(s_outer, 100 + LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    };
    const struct {
        int key;
        const char* text;
        int pressed;
    } cases[] = {{Qt::Key_Return, "\r", IDOK}, {Qt::Key_Escape, "\x1b", IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        s_pressed = 0;
        s_key = c.key;
        static const char* s_text = nullptr;
        // A static's initialiser runs only once, so the text and the procedure are assigned
        // separately on each pass. Otherwise the second case would type the first one's key.
        s_text = c.text;
        static DLGPROC s_proc = nullptr;
        s_proc = modelessProc;
        dialogHook() = [](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
            if (msg == WM_INITDIALOG) {
                s_outer = d;
                // A generous bound, so that keys that go nowhere fail the test rather than hang it.
                QTimer::singleShot(10000, [d] {
                    // The timer may outlive its dialog, so the handle is checked first.
                    if (IsWindow(d)) EndDialog(d, -1);
                });
                // The modeless dialog is created from a timer so that the outer dialog's loop is
                // already running when the key is typed.
                QTimer::singleShot(0, [d] {
                    s_modeless = CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(inner.data()),
                                                            d, s_proc, 0);
                    HWND edit = GetDlgItem(s_modeless, 20);
                    SetFocus(edit);
                    if (QWidget* w = qtOf<QLineEdit>(edit)) qtKey(w, s_key, QString::fromLatin1(s_text));
                });
                return TRUE;
            }
            if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) EndDialog(d, IDCANCEL);
            return FALSE;
        };
        const INT_PTR r = DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(outer.data()), nullptr,
                                                  recDlgProc, 0);
        EXPECT_EQ(s_pressed, c.pressed);
        EXPECT_EQ(r, 100 + c.pressed) << "ended from the modeless dialog";
        if (s_modeless) DestroyWindow(s_modeless);
        s_modeless = nullptr;
        drain();
    }
}

// A modal dialog whose procedure gives the focus to a control that is not
// the first tab stop (and returns FALSE): the control keeps it once the
// dialog shows and the toolkit activates it.
TEST_F(DialogKeysTest, TheControlTheDialogFocusesAtItsStartKeepsTheFocus)
{
    const DlgItem ok{"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 5, 40, 14};
    const DlgItem line{"Edit", "first", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 14};
    const DlgItem second{"Edit", "second", 21, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 25, 100, 14};
    auto tmpl = dialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 160, 60, "Focus",
                               {ok, line, second});
    // Both start as null, and null equals null, so the test also checks that `wanted` was really
    // found.
    HWND focused = nullptr, wanted = nullptr;
    dialogHook() = [&](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            wanted = GetDlgItem(d, 21);
            SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(wanted), TRUE);
            // The wait lets the dialog show and be activated, and the drain handles what is still
            // pending, before the focus is read. Reading it in WM_INITDIALOG would miss a change
            // made by the activation.
            QTimer::singleShot(50, [d, &focused] {
                drain();
                focused = GetFocus();
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            });
            // TRUE would make the dialog manager set the focus itself, here to OK as the first tab
            // stop. FALSE leaves it where the procedure has put it.
            return FALSE;
        }
        if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) EndDialog(d, IDCANCEL);
        return FALSE;
    };
    DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), nullptr, recDlgProc, 0);
    EXPECT_NE(wanted, nullptr);
    EXPECT_EQ(focused, wanted);
}

// A dialog opened by a click on a button of another (the click handed back
// to the button's widget opens it): its keys are still the dialog
// manager's, not taken for a part of that click.
TEST_F(DialogKeysTest, ADialogOpenedByAClickEndsByEnterAndByEscape)
{
    auto outer = dialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 160, 60, "Outer",
                                {{"Button", "&Notice...", 30, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 5, 5, 60, 14},
                                 {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 5, 40, 14}});
    auto inner = dialogTemplate(
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 160, 60, "Notice",
        {{"Edit", "", 20, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 40},
         {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 110, 5, 40, 14}});
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        INT_PTR innerResult = -1;
        bool typed = false;
        dialogHook() = [&](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
            if (msg != WM_INITDIALOG && msg != WM_COMMAND) return FALSE;
            // One hook serves both dialogs. Only the outer one has a control with the id 30, so
            // its absence marks the notice.
            const bool isInner = GetDlgItem(d, 30) == nullptr;
            if (msg == WM_INITDIALOG) {
                HWND target = isInner ? GetDlgItem(d, 20) : GetDlgItem(d, 30);
                QTimer::singleShot(0, [target, isInner, key, &typed] {
                    if (!isInner) {
                        if (auto* b = qtOf<QAbstractButton>(target)) qtClick(b, b->rect().center());
                    } else if (auto* w = qtOf<QPlainTextEdit>(target)) {
                        // `typed` proves that the click opened the notice and that its edit was
                        // found. Without it a failure to get that far would look like a key that
                        // was not handled.
                        typed = true;
                        qtKey(w, key, key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\x1b"));
                    }
                });
                return TRUE;
            }
            if (msg == WM_COMMAND && !isInner && LOWORD(wp) == 30) {
                // The notice runs its own loop inside the outer dialog's WM_COMMAND, so the click
                // that opened it has not finished when the key arrives. The outer dialog ends only
                // after this call returns.
                innerResult = DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(inner.data()), d,
                                                      recDlgProc, 0);
                EndDialog(d, 30);
                return TRUE;
            }
            if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(d, LOWORD(wp));
            return FALSE;
        };
        // Whatever the keys do, the notice ends: a key that went astray must not hang the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            // The notice is named first because the outer dialog's handler is waiting for it. The
            // result 99 matches no expected value, so a rescue by this timer still fails the test.
            for (HWND h : {FindWindowA("#32770", "Notice"), FindWindowA("#32770", "Outer")})
                if (h) EndDialog(h, 99);
        });
        // The guard is local to the pass and stops when it is destroyed, so it cannot end the
        // dialogs of the next one.
        guard.start(3000);
        const INT_PTR r = DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(outer.data()), nullptr,
                                                  recDlgProc, 0);
        EXPECT_EQ(r, 30);
        EXPECT_TRUE(typed);
        EXPECT_EQ(innerResult, key == Qt::Key_Return ? IDOK : IDCANCEL);
    }
}

// ---- what a dialog asks of the window manager -------------------------------------------------

TEST(WindowDecorationsTest, AnOwnedDialogIsADialogWithoutMinimiseMaximiseOrResizing)
{
    HWND owner = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
    auto tmpl = dialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 10, 10, 120, 50,
                               "Owned", {{"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE, 5, 5, 40, 14}});
    HWND dlg =
        CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner, recDlgProc, 0);
    ASSERT_TRUE(dlg);
    drain();
    QWidget* d = kvWidgetOfWindow(dlg);
    QWidget* o = kvWidgetOfWindow(owner);
    ASSERT_TRUE(d && o);
    EXPECT_EQ(d->windowType(), Qt::Dialog);
    EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(d->windowFlags() & Qt::WindowCloseButtonHint);
    // The fixed size is expressed by equal limits, since the template asks for no sizing border.
    EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "a dialog without a sizing border is not resized";
    RECT r{};
    GetWindowRect(dlg, &r);
    EXPECT_EQ(d->maximumSize(), QSize(r.right - r.left, r.bottom - r.top));
    // The program may still size it.
    SetWindowPos(dlg, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    // Qt clamps a resize to the widget's limits, so 200 by 120 is reached only if the limits of
    // the old size do not hold the program's call back.
    EXPECT_EQ(d->size(), QSize(200, 120));

    EXPECT_EQ(o->windowType(), Qt::Window);
    EXPECT_TRUE(o->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(o->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The owner is the counterpart: its style has a sizing border and both buttons, so the checks
    // above cannot hold for just any window.
    EXPECT_NE(o->minimumSize(), o->maximumSize());
    DestroyWindow(dlg);
    DestroyWindow(owner);
    drain();
}

TEST(WindowDecorationsTest, AMessageBoxIsADialogWithoutMinimiseMaximiseOrResizing)
{
    Qt::WindowFlags flags;
    QSize least, most;
    bool seen = false;
    // MessageBoxA returns only when the box is answered, so the timer looks at the box from within
    // its loop. The values are copied out because the box is closed before they are compared.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            flags = box->windowFlags();
            least = box->minimumSize();
            most = box->maximumSize();
            box->reject();
        }
    });
    MessageBoxA(nullptr, "A question of some words", "Box", MB_OK);
    ASSERT_TRUE(seen);
    // Only the flags are left by now, so the window type is taken out of them with the mask.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(least, most) << "a message box keeps the size its text gives it";
}

// Escape answers a box with Cancel, or with OK alone, and no other.
TEST(MessageBoxKeysTest, EscapeAnswersCancelOrALoneOkAndNothingElse)
{
    struct Case {
        UINT type;
        int escape; // the answer Escape gives, 0: none
    };
    for (const Case c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDCANCEL}, Case{MB_YESNOCANCEL, IDCANCEL},
                         Case{MB_YESNO, 0}, Case{MB_ABORTRETRYIGNORE, 0}}) {
        SCOPED_TRACE(c.type);
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // A key goes to the focused widget, and to the box itself if nothing has the focus.
            QWidget* f = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            QApplication::sendEvent(f, &down);
            // sendEvent returns after the key has been handled, so a box that is still visible was
            // not answered by Escape.
            stayed = box->isVisible();
            // A box that stayed would block MessageBoxA for good, so a button is clicked to end
            // it. The answer is then that button's, which is why it is compared only where Escape
            // should give one.
            if (stayed) box->buttons().last()->click();
        });
        const int r = MessageBoxA(nullptr, "A question", "Box", c.type);
        EXPECT_EQ(stayed, c.escape == 0);
        if (c.escape) EXPECT_EQ(r, c.escape);
    }
}

// Keys are the window procedures': no toolkit shortcut (a menu bar's
// mnemonic, a button's) takes one first.
TEST(ToolkitShortcutsTest, AWindowAndAControlKeepEveryKeyFromShortcuts)
{
    HWND top = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
    HWND button = CreateWindowExA(0, "Button", "&Open", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 5, 60, 20, top,
                                  reinterpret_cast<HMENU>(3), nullptr, nullptr);
    drain();
    for (QWidget* w : {kvWidgetOfWindow(top), static_cast<QWidget*>(qtOf<QAbstractButton>(button))}) {
        ASSERT_TRUE(w);
        // Qt sends ShortcutOverride before it tries its shortcuts. A widget that accepts it gets
        // the key as an ordinary press, so here Alt+O, the mnemonic of "&Open", stays with the
        // window.
        QKeyEvent e(QEvent::ShortcutOverride, Qt::Key_O, Qt::AltModifier, QStringLiteral("o"));
        // A new event counts as accepted from the start. Clearing that first makes sure that the
        // acceptance comes from the widget.
        e.ignore();
        QApplication::sendEvent(w, &e);
        EXPECT_TRUE(e.isAccepted());
    }
    DestroyWindow(top);
    drain();
}

} // namespace
