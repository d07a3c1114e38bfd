// Menus, accelerators, dialogs and images compiled by kvrc into a resource
// library (tests/fixtures/every_kind.rc) and loaded from it.
#include "control_util.h"

#include "every_kind_ids.h"

#include "win/gdi.h"
#include "win/module.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTimer>

using namespace kvtest;

namespace {

// Loads the compiled resource library afresh for each test and takes it down in dependency order.
// A test reaches the dialog through openDialog(), item() and key(), which share the dlg handle;
// tests that need no dialog leave it null and use lib alone.
struct ResourceDialogTest : ::testing::Test {
    HMODULE lib = nullptr;
    HWND dlg = nullptr;
    void SetUp() override
    {
        // The recorded notes and the dialog hook live outside the fixture, so whatever an earlier
        // test left in them has to go before this one starts.
        notes().clear();
        dialogHook() = nullptr;
        lib = LoadLibraryA(KV_TEST_LIB_DIR "/KvResEveryKind.dll");
        ASSERT_NE(lib, nullptr) << "KvResEveryKind.dll not built";
    }
    void TearDown() override
    {
        // The dialog goes first, then drain() runs what its destruction queued, and only then is
        // the library it was built from released.
        if (dlg) DestroyWindow(dlg);
        drain();
        if (lib) FreeLibrary(lib);
    }
    HWND item(int id) { return GetDlgItem(dlg, id); }
    // Creates the dialog modeless, so the test keeps control, and stores the handle in dlg for
    // TearDown to destroy. A failed creation returns null, which callers assert on before using
    // item() or key().
    HWND openDialog()
    {
        dlg = CreateDialogParamA(lib, MAKEINTRESOURCEA(IDD_CONTROLS), nullptr, recDlgProc, 0);
        if (dlg) ShowWindow(dlg, SW_SHOW);
        drain();
        return dlg;
    }
    // Hands a key press built by hand straight to IsDialogMessageA, addressed to the focused
    // window. The message has no field for Shift, so that state goes into the keyboard table
    // first. The key must be one the dialog handles, since an unhandled one fails the expectation.
    void key(UINT vk, bool shift = false)
    {
        BYTE keys[256] = {};
        if (shift) keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        MSG m{GetFocus(), WM_KEYDOWN, vk, 0, 0, {}, 0};
        EXPECT_TRUE(IsDialogMessageA(dlg, &m));
        drain();
        // Releases Shift again; otherwise a later Tab would still be read as Shift+Tab.
        BYTE none[256] = {};
        SetKeyboardState(none);
    }
};

// Reads an item's text by position, up to 63 characters. The zeroed buffer makes a failed lookup
// come back as an empty string.
std::string menuText(HMENU m, UINT pos)
{
    char buf[64] = {};
    GetMenuStringA(m, pos, buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

TEST_F(ResourceDialogTest, MenusLoadWithTheirStates)
{
    HMENU bar = LoadMenuA(lib, MAKEINTRESOURCEA(IDR_MAIN));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(menuText(bar, 0), "&File");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(menuText(file, 0), "&Open...\tCtrl+O");
    EXPECT_TRUE(GetMenuState(file, IDM_SAVE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(bar, IDM_BOLD, MF_BYCOMMAND) & MF_CHECKED); // found in the popup
    EXPECT_TRUE(GetMenuState(GetSubMenu(bar, 1), 1, MF_BYPOSITION) & MF_MENUBREAK);
    // Destroying the bar also destroys its popups, so the handles from GetSubMenu are not freed
    // separately.
    DestroyMenu(bar);

    HMENU ex = LoadMenuA(lib, MAKEINTRESOURCEA(101));
    ASSERT_NE(ex, nullptr);
    HMENU edit = GetSubMenu(ex, 0);
    ASSERT_NE(edit, nullptr);
    // With FALSE the result is a command identifier, not a position: 120 is the item's id.
    EXPECT_EQ(GetMenuDefaultItem(edit, FALSE, 0), 120u);
    EXPECT_TRUE(GetMenuState(edit, 121, MF_BYCOMMAND) & MF_CHECKED);
    DestroyMenu(ex);

    EXPECT_EQ(LoadMenuA(lib, MAKEINTRESOURCEA(999)), nullptr);
}

// Chooses the item with text in the popup menu on the screen once the
// event loop runs.
void chooseLater(const QString& text)
{
    // Must be called before TrackPopupMenu, which blocks in its own loop until the menu ends; the
    // timer fires inside that loop. The text is captured by value because this function has
    // returned by then.
    QTimer::singleShot(50, [text] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (!m || !m->isVisible()) continue;
            for (QAction* a : m->actions())
                if (a->text() == text) a->trigger();
            // Closes the menu even when no action matched, so a missing item shows up as a wrong
            // result instead of a menu left open.
            m->close();
        }
    });
}

TEST_F(ResourceDialogTest, PopupsAreRebuiltBeforeTheyShowAndReturnTheChoice)
{
    HMENU bar = LoadMenuA(lib, MAKEINTRESOURCEA(IDR_MAIN));
    ASSERT_NE(bar, nullptr);
    HMENU file = GetSubMenu(bar, 0);
    HWND w = makeTop();
    ShowWindow(w, SW_SHOW);
    std::vector<UINT> order;
    // The hook captures locals by reference, so it has to be reset before they go out of scope. It
    // ignores other windows and records the menu messages in the order they arrive.
    hook() = [&](HWND h, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
        if (h != w) return false;
        if (msg == WM_INITMENUPOPUP || msg == WM_INITMENU || msg == WM_ENTERMENULOOP || msg == WM_EXITMENULOOP)
            order.push_back(msg);
        // The handler adds an item: the popup shows it.
        if (msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wp) == file && GetMenuItemCount(file) == 4)
            AppendMenuA(file, MF_STRING, 150, "Recent");
        *r = 0;
        // Only WM_INITMENUPOPUP is reported as handled, with result 0; the other messages are just
        // recorded.
        return msg == WM_INITMENUPOPUP;
    };
    clearLog();
    chooseLater(QStringLiteral("Recent"));
    // Id 150 does not exist until the handler appends it during this call, so getting it back
    // proves the popup was filled after WM_INITMENUPOPUP.
    EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD | TPM_RIGHTBUTTON, 20, 20, 0, w, nullptr), 150);
    EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_EXITMENULOOP}));
    drain();
    EXPECT_EQ(countOf(w, WM_COMMAND), 0u); // TPM_RETURNCMD: the caller has it, nobody is told

    // Without TPM_RETURNCMD the choice comes as WM_COMMAND; TPM_NONOTIFY sends no menu messages.
    order.clear();
    // The match is on the raw action text, so the mnemonic's ampersand has to be included.
    chooseLater(QStringLiteral("E&xit"));
    // Without TPM_RETURNCMD the return value only says whether the call succeeded; the chosen id
    // is read from the log after drain().
    EXPECT_TRUE(TrackPopupMenu(file, TPM_NONOTIFY, 20, 20, 0, w, nullptr));
    EXPECT_TRUE(order.empty());
    drain();
    auto commands = logOf(w, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wp), IDM_EXIT);
    // Cleared before the window is destroyed, so no destruction message runs the lambda.
    hook() = nullptr;
    DestroyWindow(w);
    DestroyMenu(bar);
}

TEST_F(ResourceDialogTest, AcceleratorsFromTheLibraryTranslateKeys)
{
    HACCEL acc = LoadAcceleratorsA(lib, MAKEINTRESOURCEA(IDR_MAIN));
    ASSERT_NE(acc, nullptr);
    HWND w = makeTop();
    ASSERT_NE(w, nullptr);
    struct Case {
        UINT vk;
        BYTE ctrl, shift;
        int cmd; // 0: not an accelerator
    } cases[] = {
        {'O', 1, 0, IDM_OPEN}, {'S', 1, 1, IDM_SAVE}, {'S', 1, 0, 0}, {VK_F1, 0, 0, IDM_ABOUT}, {'O', 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        BYTE keys[256] = {};
        if (c.ctrl) keys[VK_CONTROL] = 0x80;
        if (c.shift) keys[VK_SHIFT] = 0x80;
        // TranslateAcceleratorA takes the modifiers from the keyboard state, not from the message.
        // They must match exactly: Ctrl+Shift+S gives IDM_SAVE, while Ctrl+S alone gives nothing.
        SetKeyboardState(keys);
        clearLog();
        MSG m{w, WM_KEYDOWN, c.vk, 0, 0, {}, 0};
        EXPECT_EQ(TranslateAcceleratorA(w, acc, &m) != 0, c.cmd != 0);
        // Stays 0 when no WM_COMMAND arrives, which is also the cmd of the cases that are not
        // accelerators, so one comparison covers both kinds.
        int got = 0;
        for (const Rec& r : logCopy())
            if (r.hwnd == w && r.msg == WM_COMMAND) got = LOWORD(r.wp);
        EXPECT_EQ(got, c.cmd);
    }
    BYTE none[256] = {};
    SetKeyboardState(none);
    DestroyWindow(w);
    DestroyAcceleratorTable(acc);
}

TEST_F(ResourceDialogTest, ATemplateOfEveryControlStatementBuildsItsDialog)
{
    ASSERT_NE(openDialog(), nullptr);
    char title[64] = {};
    GetWindowTextA(dlg, title, sizeof title);
    EXPECT_STREQ(title, "Every control");
    HMENU bar = GetMenu(dlg);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 3);

    struct Want {
        int id;
        const char* cls;
    } want[] = {
        {IDC_LABEL, "Static"}, {IDC_NAME, "Edit"},        {IDC_LIST, "ListBox"},        {IDC_COMBO, "ComboBox"},
        {IDC_CHECK, "Button"}, {IDC_SCROLL, "ScrollBar"}, {IDC_TRACK, TRACKBAR_CLASSA}, {IDC_PROGRESS, PROGRESS_CLASSA},
        {IDOK, "Button"}};
    for (const Want& w : want) {
        SCOPED_TRACE(w.id);
        HWND h = item(w.id);
        ASSERT_NE(h, nullptr);
        char cls[64] = {};
        GetClassNameA(h, cls, sizeof cls);
        // Window class names are case-insensitive, so the comparison is too.
        EXPECT_STRCASEEQ(cls, w.cls);
    }
    // Dialog-init data is the framework's step, not the dialog's.
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_COMBO, CB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(kvExecuteDlgInit(dlg, lib, MAKEINTRESOURCEA(IDD_CONTROLS)));
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_COMBO, CB_GETCOUNT, 0, 0), 2);
    // The index counts from zero, so 1 selects the second of the two strings just added.
    SendDlgItemMessageA(dlg, IDC_COMBO, CB_SETCURSEL, 1, 0);
    char chosen[16] = {};
    GetDlgItemTextA(dlg, IDC_COMBO, chosen, sizeof chosen);
    EXPECT_STREQ(chosen, "Two");
    EXPECT_TRUE(kvExecuteDlgInit(dlg, lib, MAKEINTRESOURCEA(IDD_SMALL))); // none: nothing to do
    // The values set from here to the trackbar position are not read back below; they appear in
    // the screenshot at the end.
    SendDlgItemMessageA(dlg, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("beta"));
    SendDlgItemMessageA(dlg, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Alpha"));
    SendDlgItemMessageA(dlg, IDC_NAME, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Some text"));
    CheckRadioButton(dlg, IDC_RADIO1, IDC_RADIO2, IDC_RADIO2);
    CheckDlgButton(dlg, IDC_CHECK, BST_CHECKED);
    SendDlgItemMessageA(dlg, IDC_PROGRESS, PBM_SETPOS, 60, 0);
    SendDlgItemMessageA(dlg, IDC_TRACK, TBM_SETPOS, TRUE, 30);
    // The icon statement's picture came from the library.
    EXPECT_NE(SendDlgItemMessageA(dlg, IDC_PICTURE, STM_GETICON, 0, 0), 0);

    // Controls sit where the template's dialog units put them.
    RECT units{40, 7, 40 + 90, 7 + 12};
    // Converts in place from dialog units to pixels using the dialog's own font, so the expected
    // numbers follow the font. The rectangle starts at 40, 7 and measures 90 by 12 units.
    ASSERT_TRUE(MapDialogRect(dlg, &units));
    RECT r{};
    GetWindowRect(item(IDC_NAME), &r);
    POINT tl{r.left, r.top};
    // GetWindowRect answers in screen coordinates, while the mapped units are relative to the
    // dialog's client area.
    ScreenToClient(dlg, &tl);
    EXPECT_EQ(tl.x, units.left);
    EXPECT_EQ(tl.y, units.top);
    EXPECT_EQ(r.right - r.left, units.right - units.left);
    EXPECT_EQ(r.bottom - r.top, units.bottom - units.top);

    char probe[32] = {};
    GetWindowTextA(item(IDC_CHECK), probe, sizeof probe);
    EXPECT_STREQ(probe, "&Check");
    // Titles from the template reach the widgets.
    struct Shown {
        int id;
        const char* text;
    } shown[] = {{IDC_CHECK, "&Check"}, {IDC_RADIO2, "T&wo"}, {IDOK, "OK"}, {233, "Box"}};
    for (const Shown& s : shown) {
        // Asks the Qt widget itself, since the window text read above could be right while the
        // widget shows something else.
        auto* b = qtOf<QAbstractButton>(item(s.id));
        ASSERT_NE(b, nullptr) << s.id;
        EXPECT_EQ(b->text().toStdString(), s.text);
    }
    EXPECT_TRUE(screenshot(dlg, "every_control_dialog"));
}

TEST_F(ResourceDialogTest, KeysMoveThroughTheTemplatesTabStops)
{
    ASSERT_NE(openDialog(), nullptr);
    // WM_INITDIALOG answered TRUE: the first tab stop has the focus.
    EXPECT_EQ(GetFocus(), item(IDC_NAME));
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), item(IDC_LIST));
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), item(IDC_COMBO));
    key(VK_TAB, true);
    EXPECT_EQ(GetFocus(), item(IDC_LIST));
    // Return is pressed from the edit control, so the click must come from the dialog's default
    // button and not from a focused one.
    SetFocus(item(IDC_NAME));
    notes().clear();
    key(VK_RETURN);
    EXPECT_EQ(codesOf(IDOK), std::vector<UINT>{BN_CLICKED});
    key(VK_ESCAPE);
    // codesOf() filters by control id, so the IDOK click recorded before does not disturb this
    // check.
    EXPECT_EQ(codesOf(IDCANCEL), std::vector<UINT>{BN_CLICKED});
}

TEST_F(ResourceDialogTest, ImagesLoadFromTheLibrary)
{
    HBITMAP bmp = LoadBitmapA(lib, MAKEINTRESOURCEA(IDB_TOOLS));
    ASSERT_NE(bmp, nullptr);
    BITMAP bm{};
    ASSERT_NE(GetObjectA(bmp, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    DeleteObject(bmp);

    HICON icon = LoadIconA(lib, MAKEINTRESOURCEA(IDI_APP));
    ASSERT_NE(icon, nullptr);
    HCURSOR pen = LoadCursorA(lib, MAKEINTRESOURCEA(IDC_PEN));
    ASSERT_NE(pen, nullptr);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(pen, &ii));
    // A false fIcon marks a cursor, for which the hotspot comes from the resource instead of being
    // the centre.
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 2u);
    EXPECT_EQ(ii.yHotspot, 3u);
    // GetIconInfo hands out new bitmaps that the caller owns. The icon and cursor themselves are
    // shared handles from LoadIconA and LoadCursorA, so they are not destroyed here.
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
}

} // namespace
