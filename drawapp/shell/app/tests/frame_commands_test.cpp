// The main frame's own commands: full-screen mode and the placement it puts
// back, the preferences sheet on its pages, and help for the current tool
// opening its page through the desktop's opener.
#include "drawing_env.h"

#include "main_frame.h"

#include "dialogs/splash_window.h"
#include "mfc/propsheet.h"

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kdrawtest;

namespace {

namespace fs = std::filesystem;

WINDOWPLACEMENT placementOf(HWND window)
{
    WINDOWPLACEMENT p{};
    // GetWindowPlacement expects the caller to fill in the size first; a zeroed structure would
    // hold 0 here.
    p.length = sizeof p;
    ::GetWindowPlacement(window, &p);
    return p;
}

// An opener on PATH that writes down what it is asked to open.
class OpenerOnPath {
public:
    OpenerOnPath() : m_dir(scratch() + "/opener")
    {
        fs::create_directories(m_dir);
        // printf repeats its format for each argument, so one page opened adds one line to the
        // record. The stream is a temporary, closed at the end of this statement, so the script is
        // complete before it can be run.
        std::ofstream(m_dir + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << m_dir << "/opened.txt'\n";
        fs::permissions(m_dir + "/xdg-open", fs::perms::owner_all);
        // The folder is the same for each opener, so the record of an earlier one has to go first.
        fs::remove(m_dir + "/opened.txt");
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is unset, which a std::string cannot be made from.
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
    }
    ~OpenerOnPath() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    // With nothing opened there is no record file, and the result is an empty string.
    std::string opened() const
    {
        std::ifstream in(m_dir + "/opened.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string m_dir, m_oldPath;
};

// The page the help folder gives a context.
std::string helpPage(unsigned long context)
{
    std::ifstream in(binFolder() + "kdraw.dll.chm/contexts.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        // The number is read as decimal: the context 0x10000 + 20156 must stand in the file as
        // 85692.
        unsigned long id = 0;
        std::string page;
        if (words >> id >> page && id == context) return page;
    }
    // A missing file and an unlisted context both end here, so callers test for an empty page
    // before they search for it.
    return "";
}

} // namespace

// The same command switches the mode on and off. It runs once from a normal and once from a
// maximised window, because leaving full screen has to bring back both the zoomed state and the
// rectangle beneath it.
TEST(FrameCommands, FullScreenModeOnAndOffPutsThePlacementBackAlsoWhenMaximised)
{
    CMainFrame& f = frame();
    QWidget* widget = kvWidgetOfWindow(f.m_hWnd);
    ASSERT_NE(widget, nullptr);
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        f.ShowWindow(maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        pumpFor(50);
        const WINDOWPLACEMENT before = placementOf(f.m_hWnd);
        f.SendMessage(WM_COMMAND, 20227, 0);
        pumpFor(50);
        EXPECT_TRUE(f.IsFullScreen());
        EXPECT_TRUE(widget->window()->isFullScreen());
        struct Check : CCmdUI {
            // Stays -1 if the frame's update handler sets no check at all.
            int checked = -1;
            void SetCheck(int n) override { checked = n; }
        } check;
        check.m_nID = 20227;
        check.DoUpdate(&f, TRUE);
        EXPECT_EQ(check.checked, 1);
        f.SendMessage(WM_COMMAND, 20227, 0);
        pumpFor(50);
        EXPECT_FALSE(f.IsFullScreen());
        EXPECT_FALSE(widget->window()->isFullScreen());
        const WINDOWPLACEMENT after = placementOf(f.m_hWnd);
        EXPECT_EQ(::IsZoomed(f.m_hWnd) != 0, maximised);
        // This is the rectangle the window restores to, not the one it covers now, so the
        // comparison also means something while it is maximised.
        EXPECT_TRUE(::EqualRect(&after.rcNormalPosition, &before.rcNormalPosition))
            << after.rcNormalPosition.left << "," << after.rcNormalPosition.top << " " << after.rcNormalPosition.right
            << "," << after.rcNormalPosition.bottom;
    }
    f.ShowWindow(SW_SHOWNORMAL);
    pumpFor(50);
}

// The callback is registered before the command that opens the sheet. It notes the zero-based tab
// and then cancels; active stays -1, and the check fails, if the sheet does not show.
TEST(FrameCommands, PreferencesAndSetUpPlugInsOpenTheSheetOnTheirPages)
{
    CMainFrame& f = frame();
    for (const auto& [id, page] : {std::pair{20226u, 0}, std::pair{44999u, 3}}) {
        int active = -1;
        whenDialogShows("Preferences", [&](HWND sheet) {
            const auto tab = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
            if (tab) active = int(::SendMessageA(tab, TCM_GETCURSEL, 0, 0));
            ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        });
        f.SendMessage(WM_COMMAND, id, 0);
        pumpFor(20);
        EXPECT_EQ(active, page) << id;
    }
}

TEST(FrameCommands, HelpForTheCurrentToolOpensItsPageAndTheContentsOpenTheIndex)
{
    CMainFrame& f = frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // A command's help context is 0x10000 plus its id.
    const std::string page = helpPage(0x10000 + 20156);
    ASSERT_FALSE(page.empty()) << "the help folder has a page for the Objects tool";
    {
        OpenerOnPath opener;
        f.SendMessage(WM_COMMAND, 20156, 0); // the Objects tool becomes the window's context
        f.SendMessage(WM_COMMAND, 57670, 0);
        pumpFor(100);
        EXPECT_NE(opener.opened().find("/kdraw.dll.chm/" + page), std::string::npos) << opener.opened();
    }
    {
        // A second opener starts with an empty record, so the tool's page from above cannot
        // satisfy the search below.
        OpenerOnPath opener;
        f.SendMessage(WM_COMMAND, 57667, 0);
        pumpFor(100);
        EXPECT_NE(opener.opened().find("/kdraw.dll.chm/index.html"), std::string::npos) << opener.opened();
    }
    closeDocument(doc);
}

namespace {

// A message as the program's loop takes it: what the application does not
// take before translation goes to its window.
void deliver(HWND window, UINT message, WPARAM wParam, POINT client)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = MAKELPARAM(client.x, client.y);
    // A nonzero result means the application has taken the message; dispatching it as well would
    // let the click act on the window.
    if (!app().PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

POINT centreOf(HWND window)
{
    RECT r{};
    ::GetClientRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace

TEST(FrameCommands, ContextHelpAsksForWhatTheNextClickOrCommandHitsAndEscapeLeavesWithout)
{
    CMainFrame& f = frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    f.SendMessage(WM_COMMAND, 20156, 0); // the Objects tool: the drawing's context
    pumpFor(100);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);

    // A button of the toolbox other than the current tool's, with a page of
    // its own, not the frame's.
    CToolBar* toolbox = f.Toolbox();
    ASSERT_TRUE(toolbox && toolbox->m_hWnd);
    UINT button = 0;
    RECT place{};
    for (int i = 0; i < toolbox->GetCount() && !button; ++i) {
        const UINT id = toolbox->GetItemID(i);
        const std::string page = id ? helpPage(0x10000 + id) : "";
        // The page must differ from the one for 0x20000 + 1861, which the status bar case expects.
        // Otherwise a click that fell through to the frame's own help would look like a hit on the
        // button.
        if (id != ID_SEPARATOR && id != 20156 && !page.empty() && page != helpPage(0x20000 + 1861)) {
            button = id;
            toolbox->GetItemRect(i, &place);
        }
    }
    ASSERT_NE(button, 0u);
    const POINT onButton{(place.left + place.right) / 2, (place.top + place.bottom) / 2};

    struct Case {
        const char* what;
        HWND window;
        POINT at;
        unsigned long context;
    } cases[] = {
        {"a toolbox button", toolbox->m_hWnd, onButton, 0x10000 + button},
        {"the drawing", view->m_hWnd, centreOf(view->m_hWnd), 0x10000 + 20156},
        {"the status bar", f.StatusBar()->m_hWnd, centreOf(f.StatusBar()->m_hWnd), 0x20000 + 1861},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = helpPage(c.context);
        ASSERT_FALSE(page.empty());
        OpenerOnPath opener;
        f.SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
        EXPECT_TRUE(app().m_bHelpMode);
        deliver(c.window, WM_LBUTTONDOWN, MK_LBUTTON, c.at);
        deliver(c.window, WM_LBUTTONUP, 0, c.at);
        pumpFor(100);
        EXPECT_FALSE(app().m_bHelpMode) << "one click ends the mode";
        const std::string opened = opener.opened();
        EXPECT_NE(opened.find("/kdraw.dll.chm/" + page), std::string::npos) << opened;
        // The only line end is the last character, so exactly one page was opened. An empty record
        // would pass here, as both sides wrap to npos, but the check above has already failed
        // then.
        EXPECT_EQ(opened.find('\n'), opened.size() - 1) << "one page: " << opened;
    }
    // The click asked for help only: the toolbox's command did not run.
    EXPECT_EQ(dynamic_cast<CChildFrame*>(f.MDIGetActive())->m_nIDHelp, 20156u);

    // A menu command chosen in the mode asks for its help instead of running.
    {
        OpenerOnPath opener;
        f.SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
        f.SendMessage(WM_COMMAND, 20227, 0); // Full Screen
        pumpFor(100);
        EXPECT_FALSE(kvWidgetOfWindow(f.m_hWnd)->isFullScreen());
        EXPECT_NE(opener.opened().find("/kdraw.dll.chm/" + helpPage(0x10000 + 20227)), std::string::npos)
            << opener.opened();
        EXPECT_FALSE(app().m_bHelpMode);
    }
    // Escape leaves with no help, and the next click is an ordinary one.
    {
        OpenerOnPath opener;
        f.SendMessage(WM_COMMAND, ID_CONTEXT_HELP, 0);
        deliver(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, POINT{});
        deliver(view->m_hWnd, WM_KEYUP, VK_ESCAPE, POINT{});
        EXPECT_FALSE(app().m_bHelpMode);
        deliver(f.StatusBar()->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, centreOf(f.StatusBar()->m_hWnd));
        deliver(f.StatusBar()->m_hWnd, WM_LBUTTONUP, 0, centreOf(f.StatusBar()->m_hWnd));
        pumpFor(100);
        // The status bar is the window that opened the frame's page in the loop above, so an empty
        // record shows the mode is really over.
        EXPECT_EQ(opener.opened(), "");
    }
    closeDocument(doc);
}

// The same press is offered twice: the first hides the splash window and is swallowed, the second
// finds none and is passed on.
TEST(FrameCommands, ThePressThatHidesTheSplashWindowReachesNothingBeneath)
{
    CMainFrame& f = frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    CSplashWindow::SetPictureBundle((binFolder() + "morvimgs.dat").c_str());
    CSplashWindow::EnableSplash(TRUE);
    CSplashWindow::ShowSplash(&f);
    // Showing is enabled for this one call only, so that later frames in the run bring up no
    // splash window.
    CSplashWindow::EnableSplash(FALSE);
    CSplashWindow::SetPictureBundle(nullptr);
    ASSERT_NE(CSplashWindow::Current(), nullptr);
    MSG press{};
    press.hwnd = view->m_hWnd;
    press.message = WM_LBUTTONDOWN;
    press.wParam = MK_LBUTTON;
    EXPECT_TRUE(app().PreTranslateMessage(&press)) << "the press is taken from the loop";
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_FALSE(app().PreTranslateMessage(&press)) << "with the splash gone presses go on";
    closeDocument(doc);
}
