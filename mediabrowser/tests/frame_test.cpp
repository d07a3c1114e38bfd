// The main frame: the progress display, the splitter rows when the window
// is sized, the wheel, closing, the server switch, and screenshots of the
// window, the About box and the warning.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "common/focus_mark.h"
#include "dialogs/dialogs.h"
#include "views/filter_view.h"
#include "views/file_table.h"
#include "document/listing_thread.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>

using namespace kme;

namespace {

using Frame = kmetest::BrowserWindow;

int leftRow0(CMainFrame* frame)
{
    int cur = 0, minimum = 0;
    frame->m_leftSplitter.GetRowInfo(0, cur, minimum);
    return cur;
}

} // namespace

TEST_F(Frame, ProgressShowsPercentsOfItsTotal)
{
    // The start folder's listing reports its own progress: it ends first.
    ASSERT_TRUE(kmetest::pumpUntil([&] { return !kme::CThreadAdresar::IsReading(); }, 5000));
    kmetest::pumpFor(50);
    EXPECT_EQ(frame->SendMessage(kgs::kProgressStepMessage), 0) << "no progress, no step";
    frame->SendMessage(kgs::kProgressStartMessage, IDS_PROGRESS_LISTING, 0);
    ASSERT_TRUE(frame->ProgressShown());
    EXPECT_EQ(frame->ProgressTotal(), 1) << "a total of 0 counts as 1";
    EXPECT_EQ(frame->ProgressDivisor(), 2);
    EXPECT_EQ(frame->ProgressLabel().str(), "Reading the folder 0 %");
    EXPECT_EQ(frame->SendMessage(kgs::kProgressStepMessage), 1);
    EXPECT_EQ(frame->ProgressPosition(), 1) << "the last step shows the total";
    EXPECT_EQ(frame->ProgressLabel().str(), "Reading the folder 100 %");
    frame->SendMessage(kgs::kProgressStepMessage);
    EXPECT_EQ(frame->ProgressPosition(), 1);

    // A second begin replaces the first.
    frame->SendMessage(kgs::kProgressStartMessage, IDS_PROGRESS_LOAD, 200);
    EXPECT_EQ(frame->ProgressTotal(), 200);
    EXPECT_EQ(frame->ProgressDivisor(), 50);
    EXPECT_EQ(frame->ProgressPosition(), 0);
    for (int i = 0; i < 49; ++i) frame->SendMessage(kgs::kProgressStepMessage);
    EXPECT_EQ(frame->ProgressPosition(), 0) << "shown every 50th step";
    frame->SendMessage(kgs::kProgressStepMessage);
    EXPECT_EQ(frame->ProgressPosition(), 50);
    EXPECT_EQ(frame->ProgressLabel().str(), "Loading the picture 25 %");

    // The listing's steps carry their position: the counter moves there,
    // and a plain step after one goes on from it.
    frame->SendMessage(kgs::kProgressStartMessage, IDS_PROGRESS_LISTING, 1000);
    struct Step {
        WPARAM position;
        int shown;
    };
    for (const Step& s : {Step{1, 0}, Step{101, 101}, Step{0, 102}, Step{0, 102}, Step{5, 104}, Step{2000, 1000}})
        EXPECT_EQ((frame->SendMessage(kgs::kProgressStepMessage, s.position), frame->ProgressPosition()), s.shown)
            << "a step at " << s.position;
    EXPECT_EQ(frame->ProgressLabel().str(), "Reading the folder 100 %");
    frame->SendMessage(kgs::kProgressEndMessage);
    EXPECT_FALSE(frame->ProgressShown());
}

TEST_F(Frame, SizingGoesToTheTreeOnlyAfterStartUp)
{
    frame->m_startingUp = TRUE;
    const int before = leftRow0(frame);
    frame->MoveWindow(0, 0, 800, 660);
    kmetest::drain();
    EXPECT_EQ(leftRow0(frame), before) << "no row changes before 1133";
    frame->m_startingUp = FALSE;
    frame->MoveWindow(0, 0, 800, 560);
    kmetest::drain();
    EXPECT_EQ(leftRow0(frame), before - 100) << "the filter pane keeps its height";
}

TEST_F(Frame, TheWheelGoesToThePaneUnderThePointer)
{
    kmetest::drain();
    CRect bar, pane;
    frame->m_toolBar.GetWindowRect(&bar);
    tree->GetWindowRect(&pane);
    EXPECT_EQ(frame->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(bar.left + 200, bar.top + 5)), 0);
    MSG m;
    EXPECT_FALSE(::PeekMessageA(&m, tree->m_hWnd, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE)) << "swallowed";
    frame->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(pane.left + 10, pane.top + 10));
    EXPECT_TRUE(::PeekMessageA(&m, tree->m_hWnd, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
}

TEST_F(Frame, ClosingKeepsPlacementAndSplittersAndEndsThroughTheTree)
{
    frame->m_mainSplitter.SetColumnInfo(0, 150, 0);
    frame->m_mainSplitter.RecalcLayout();
    frame->MoveWindow(30, 40, 700, 500);
    kmetest::drain();
    Settings().vertikalSplitter = 0;
    const HWND window = frame->m_hWnd;
    frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(window)) << "the tree ends the close";
    kmetest::drain();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(Settings().vertikalSplitter, 150);
    EXPECT_EQ(Settings().normalRect.left, 30);
    EXPECT_EQ(Settings().normalRect.right, 730);
    EXPECT_EQ(Settings().showState, SW_SHOWNORMAL);
    kmetest::app().m_pMainWnd = nullptr;
    frame = nullptr;
}

TEST_F(Frame, TheStartFolderNamesTheWindowAndOpensTheHistory)
{
    // The framework names a new document after its template; the folder the
    // tree chose while the frame was built names it instead.
    EXPECT_EQ(std::string(doc->GetTitle()), kmetest::home());
    char title[MAX_PATH] = {};
    ::GetWindowTextA(frame->m_hWnd, title, sizeof title);
    EXPECT_EQ(std::string(title), "Kavren Media Explorer - " + kmetest::home());
    ASSERT_EQ(doc->History().size(), 1U);
    EXPECT_EQ(doc->History().front().m_path, kmetest::home() + "/");
    ASSERT_TRUE(select(kmetest::home() + "/Pictures"));
    kmetest::app().OnIdle(0);
    ::GetWindowTextA(frame->m_hWnd, title, sizeof title);
    EXPECT_EQ(std::string(title), "Kavren Media Explorer - " + kmetest::home() + "/Pictures");
    frame->SendMessage(WM_COMMAND, ID_HISTORY_BACK);
    kmetest::drain();
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/") << "back to the start folder";
}

TEST_F(Frame, HistoryButtonsFollowTheDocument)
{
    ASSERT_TRUE(select(kmetest::home() + "/Pictures"));
    ASSERT_TRUE(select(kmetest::home() + "/Music"));
    kmetest::app().OnIdle(0);
    EXPECT_TRUE(frame->m_back->IsWindowEnabled());
    EXPECT_FALSE(frame->m_forward->IsWindowEnabled());
    frame->SendMessage(WM_COMMAND, ID_HISTORY_BACK);
    kmetest::drain();
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Pictures/");
    kmetest::app().OnIdle(0);
    EXPECT_TRUE(frame->m_forward->IsWindowEnabled());
    HMENU menu = ::CreatePopupMenu();
    for (int i = 0; i < 9; ++i) ::AppendMenuA(menu, MF_STRING, UINT(ID_HISTORY_FORWARD_FIRST + i), "x");
    frame->FillForwardMenu(menu);
    ASSERT_EQ(::GetMenuItemCount(menu), 1);
    char text[MAX_PATH] = {};
    ::GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), kmetest::home() + "/Music/");
    ::DestroyMenu(menu);
    frame->SendMessage(WM_COMMAND, ID_HISTORY_FORWARD_FIRST);
    kmetest::drain();
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Music/");
}

TEST_F(Frame, ScreenshotsOfTheWindowTheAboutBoxAndTheWarning)
{
    frame->m_mainSplitter.SetColumnInfo(0, 260, 0);
    frame->m_mainSplitter.RecalcLayout();
    // Through the home folder's branch, so the tree shows it near its top.
    ShellTreeFiller& f = tree->Filler();
    HTREEITEM item = f.Child(nullptr);
    for (const char* name : {"Pictures", "2024"}) {
        tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        HTREEITEM next = nullptr;
        for (HTREEITEM c = f.Child(item); c && !next; c = f.Next(c))
            if (f.Text(c) == name) next = c;
        ASSERT_TRUE(next) << name;
        item = next;
    }
    tree->SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    tree->SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    tree->SetFocus();
    kmetest::drain();
    kmetest::app().OnIdle(0);
    kmetest::drain();
    ASSERT_TRUE(kmetest::screenshot(frame->m_hWnd, "kmexplorer_main"));
    // The window shows the tree with the chosen folder highlighted.
    QWidget* w = kvWidgetOfWindow(frame->m_hWnd);
    ASSERT_TRUE(w);
    const QImage shot = w->grab().toImage();
    EXPECT_GT(shot.width(), 700);
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Pictures/2024/");
    // The folder's one sub-folder is its one row; no media file is counted.
    ASSERT_TRUE(kmetest::pumpUntil([&] { return !kme::CThreadAdresar::IsReading(); }, 5000));
    kmetest::app().OnIdle(0);
    ASSERT_TRUE(doc->TableView());
    EXPECT_EQ(doc->TableView()->GetListCtrl().GetItemCount(), 1);
    EXPECT_EQ(doc->TableView()->GetListCtrl().GetItemText(0, 0).str(), "May");
    const int media = frame->m_statusBar.CommandToIndex(ID_INDICATOR_FOLDERS);
    EXPECT_EQ(frame->m_statusBar.GetPaneText(media).str(), "Media: 0");

    bool aboutSeen = false;
    kmetest::whenModal([&](HWND dialog) {
        aboutSeen = kmetest::screenshot(dialog, "kmexplorer_about");
        char version[128] = {};
        ::GetDlgItemTextA(dialog, IDC_ABOUT_VERSION, version, sizeof version);
        EXPECT_EQ(std::string(version).rfind("Kavren Media Explorer ", 0), 0u) << version;
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    frame->SendMessage(WM_COMMAND, ID_APP_ABOUT);
    EXPECT_TRUE(aboutSeen);

    int flag = -1;
    bool warningSeen = false;
    kmetest::whenModal([&](HWND dialog) {
        warningSeen = kmetest::screenshot(dialog, "kmexplorer_warning");
        ::CheckDlgButton(dialog, IDC_WARNING_NOWARN, BST_CHECKED);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    {
        CWarningDlg dlg(frame, "Video and sound cannot be played.", &flag);
        EXPECT_EQ(flag, 1);
        dlg.DoModal();
    }
    EXPECT_TRUE(warningSeen);
    EXPECT_EQ(flag, 0) << "OK with the box checked: do not warn again";
    kmetest::whenModal([&](HWND dialog) {
        ::CheckDlgButton(dialog, IDC_WARNING_NOWARN, BST_CHECKED);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    {
        CWarningDlg dlg(frame, "Again.", &flag);
        dlg.DoModal();
    }
    EXPECT_EQ(flag, 1) << "Cancel warns again";
}

TEST_F(Frame, TurningPlaybackOnWarnsUntilToldNotToAndTurningItOffNever)
{
    struct Case {
        UINT command;
        int* setting;
        const char* section;
        int before;   // the setting before the command
        int noWarn;   // the stored value, or -1 for none
        int answer;   // the button pressed (0: no dialog expected)
        bool checked; // the do-not-warn box checked before it
        int stored;   // NoWarn afterwards
    } cases[] = {
        {ID_AUTO_VIDEO_PLAY, &Settings().autoVideoPlay, "Dlgs\\WarningVideoPlay", 0, -1, IDOK, true, 0},
        {ID_AUTO_VIDEO_PLAY, &Settings().autoVideoPlay, "Dlgs\\WarningVideoPlay", 0, 0, 0, false, 0},
        {ID_AUTO_VIDEO_PLAY, &Settings().autoVideoPlay, "Dlgs\\WarningVideoPlay", 1, 1, 0, false, 1},
        {ID_AUTO_SOUND_PLAY, &Settings().autoSoundPlay, "Dlgs\\WarningSoundPlay", 0, 1, IDCANCEL, true, 1},
        {ID_AUTO_SOUND_PLAY, &Settings().autoSoundPlay, "Dlgs\\WarningSoundPlay", 0, 1, IDOK, false, 1},
    };
    for (const Case& c : cases) {
        *c.setting = c.before;
        kgs::SaveAppRegInt(c.section, "NoWarn", c.noWarn < 0 ? 1 : c.noWarn);
        if (c.noWarn < 0) {
            HKEY key = nullptr;
            if (::RegOpenKeyExA(HKEY_CURRENT_USER, kgs::AppRegKeyPath(c.section).c_str(), 0, KEY_ALL_ACCESS, &key) ==
                ERROR_SUCCESS) {
                ::RegDeleteValueA(key, "NoWarn");
                ::RegCloseKey(key);
            }
        }
        std::string text;
        bool boxWasClear = false;
        // Answers a warning when one comes up (and a warning that must not
        // come, so that it is seen rather than waited on).
        bool shown = false;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            HWND dialog = ::GetActiveWindow();
            if (!dialog || !(::GetWindowLongA(dialog, GWL_STYLE) & DS_MODALFRAME)) return;
            answerer.stop();
            shown = true;
            char buffer[512] = {};
            ::GetDlgItemTextA(dialog, IDC_WARNING_TEXT, buffer, sizeof buffer);
            text = buffer;
            boxWasClear = ::IsDlgButtonChecked(dialog, IDC_WARNING_NOWARN) == BST_UNCHECKED;
            if (c.checked) ::CheckDlgButton(dialog, IDC_WARNING_NOWARN, BST_CHECKED);
            ::PostMessageA(dialog, WM_COMMAND, c.answer ? c.answer : IDCANCEL, 0);
        });
        answerer.start(20);
        frame->SendMessage(WM_COMMAND, c.command);
        kmetest::pumpFor(c.answer ? 0 : 150);
        answerer.stop();
        EXPECT_EQ(shown, c.answer != 0) << c.command << " " << c.before << " " << c.noWarn;
        EXPECT_EQ(*c.setting, c.before ? 0 : 1) << c.command << " " << c.before;
        CString expected;
        expected.LoadString(c.command == ID_AUTO_VIDEO_PLAY ? IDS_WARN_VIDEO_PLAY : IDS_WARN_SOUND_PLAY);
        EXPECT_EQ(text, c.answer ? expected.str() : std::string()) << c.command << " " << c.noWarn;
        if (c.answer) EXPECT_TRUE(boxWasClear);
        EXPECT_EQ(kgs::LoadAppRegInt(c.section, "NoWarn", 1, 0, 1), c.stored) << c.command << " " << c.answer;
    }
    Settings().autoVideoPlay = Settings().autoSoundPlay = 1;
}

TEST_F(Frame, HistoryStepsFromTheMenusRunOffTheListWithoutMovingAndTheViewerStartsBare)
{
    doc->History().clear();
    for (const char* f : {"/Pictures", "/Music", "/Docs", "/Pictures/2024"}) ASSERT_TRUE(select(kmetest::home() + f));
    struct Case {
        UINT command;
        std::string after; // the current folder afterwards
    } cases[] = {
        {ID_HISTORY_BACK_FIRST + 8, "/Pictures/2024/"}, // nine back with three older: no step
        {ID_HISTORY_BACK_FIRST + 2, "/Pictures/"},      // three back: the oldest
        {ID_HISTORY_BACK_FIRST, "/Pictures/"},          // nothing older
        {ID_HISTORY_FORWARD_FIRST + 3, "/Pictures/"},   // four ahead with three newer: no step
        {ID_HISTORY_FORWARD_FIRST + 1, "/Docs/"},
    };
    for (const Case& c : cases) {
        frame->SendMessage(WM_COMMAND, c.command);
        kmetest::drain();
        EXPECT_EQ(doc->CurrentPath(), kmetest::home() + c.after) << c.command;
    }
    EXPECT_EQ(doc->History().size(), 4u) << "steps add no entries";

    const std::string programs = kmetest::scratch() + "/programs-started/";
    std::filesystem::create_directories(programs);
    const std::string said = kmetest::scratch() + "/viewer-started.txt";
    std::ofstream(programs + "kviewer") << "#!/bin/sh\necho \"started $#\" > '" << said << "'\n";
    std::filesystem::permissions(programs + "kviewer", std::filesystem::perms::owner_all);
    const std::string before = State().programFolder;
    State().programFolder = programs;
    frame->SendMessage(WM_COMMAND, ID_START_VIEWER);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return std::filesystem::exists(said); }, 5000));
    kmetest::pumpFor(100);
    std::string line;
    std::ifstream in(said);
    std::getline(in, line);
    EXPECT_EQ(line, "started 0") << "no arguments";
    State().programFolder = before;
}

// Tab and F6 move the focus from the folder tree to the file table, to the
// file view and back to the tree (Shift: the other way), also after Ctrl+T;
// the pane with the focus wears the highlight stripes in the bars beside it,
// the others none, and no pane gives up any of its cell for them.
TEST_F(Frame, TabAndF6MoveTheFocusRoundThePanesAndTheFocusedPaneWearsAMark)
{
    ASSERT_TRUE(select(kmetest::home() + "/Pictures"));
    CView* table = doc->TableView();
    CWnd* fileView = CWnd::FromHandle(::GetParent(doc->ThumbWindow()));
    ASSERT_TRUE(table && fileView);
    const HWND panes[] = {tree->m_hWnd, table->m_hWnd, doc->ThumbWindow()};
    const HWND cells[] = {tree->m_hWnd, table->m_hWnd, fileView->m_hWnd};
    const char* names[] = {"tree", "table", "file view"};
    const auto press = [&](UINT key, bool shift, bool ctrl = false) {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        ::SetKeyboardState(keys);
        MSG m{::GetFocus(), WM_KEYDOWN, key, 0, 0, {}, 0};
        if (!kmetest::app().PreTranslateMessage(&m)) ::DispatchMessageA(&m);
        keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
        ::SetKeyboardState(keys);
        kmetest::drain();
    };
    CFocusSplitter* splitters[] = {&frame->m_mainSplitter, &frame->m_leftSplitter, &frame->m_rightSplitter};
    // Each pane fills its cell: the mark lives in the bars, not in a margin
    // taken from the pane (which would lay out its rows otherwise).
    for (int i = 0; i < 3; ++i) {
        int row = -1, col = -1;
        auto* splitter = dynamic_cast<CFocusSplitter*>(CWnd::FromHandlePermanent(::GetParent(cells[i])));
        ASSERT_TRUE(splitter && splitter->IsChildPane(CWnd::FromHandle(cells[i]), &row, &col)) << names[i];
        CRect at;
        ::GetWindowRect(cells[i], &at);
        EXPECT_EQ(at.Width(), splitter->m_colInfo[col].nCurSize) << names[i] << "'s width";
        EXPECT_EQ(at.Height(), splitter->m_rowInfo[row].nCurSize) << names[i] << "'s height";
    }
    // How many of the pane's stripes, in all the bars it meets, are painted
    // in the highlight, and how many it has.
    const auto stripesOf = [&](HWND cell) {
        std::pair<int, int> count{0, 0};
        for (CFocusSplitter* splitter : splitters) {
            ::UpdateWindow(splitter->m_hWnd);
            HDC dc = ::GetDC(splitter->m_hWnd);
            for (const CRect& mark : splitter->MarksOf(cell)) {
                ++count.second;
                const COLORREF ends[] = {::GetPixel(dc, mark.left, mark.top),
                                         ::GetPixel(dc, mark.right - 1, mark.bottom - 1)};
                if (ends[0] == ::GetSysColor(COLOR_HIGHLIGHT) && ends[1] == ends[0]) ++count.first;
            }
            ::ReleaseDC(splitter->m_hWnd, dc);
        }
        return count;
    };
    const auto stripes = [&](int i) { return stripesOf(cells[i]); };
    // The tree meets the bar below it and the one right of it, the table
    // those below and left, the file view those above and left.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stripes(i).second, 2) << "the bars beside the " << names[i];
    struct Case {
        UINT key;
        bool shift;
        int to;
    } cases[] = {{VK_TAB, false, 1}, {VK_TAB, false, 2}, {VK_TAB, false, 0}, {VK_F6, false, 1},
                 {VK_F6, true, 0},   {VK_TAB, true, 2},  {VK_F6, true, 1},   {VK_TAB, true, 0}};
    tree->SetFocus();
    kmetest::drain();
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.shift ? "Shift+" : "") + (c.key == VK_TAB ? "Tab" : "F6") + " to the " + names[c.to];
        press(c.key, c.shift);
        for (HWND w = ::GetFocus(); w != panes[c.to]; w = ::GetParent(w))
            ASSERT_TRUE(w) << what << ": the focus is elsewhere";
        EXPECT_EQ(frame->GetActiveView()->m_hWnd, cells[c.to]) << what;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(stripes(i).first, i == c.to ? 2 : 0) << what << ": the stripes of the " << names[i];
    }
    // Ctrl+T to the tree, and Tab out again.
    press(VK_TAB, false);
    press('T', false, true);
    EXPECT_EQ(::GetFocus(), tree->m_hWnd);
    press(VK_TAB, false);
    EXPECT_EQ(::GetFocus(), table->m_hWnd) << "no trap after Ctrl+T";

    // The filter view's list (as a click leaves it) wears the mark too, and
    // no pane does once the focus has gone out of them all.
    auto* filter = dynamic_cast<CKFilterView*>(frame->m_leftSplitter.GetPane(1, 0));
    ASSERT_TRUE(filter && frame->m_addressBox);
    ::SetFocus(filter->List().m_hWnd);
    kmetest::drain();
    EXPECT_EQ(stripesOf(filter->m_hWnd), std::make_pair(2, 2)) << "the filter view's stripes";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stripes(i).first, 0) << "the filter view focused: the " << names[i];
    ::SetFocus(frame->m_addressBox->m_hWnd);
    kmetest::drain();
    EXPECT_EQ(stripesOf(filter->m_hWnd).first, 0) << "the address box focused: the filter view";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stripes(i).first, 0) << "the address box focused: the " << names[i];
}
