// The main frame's own commands: full-screen mode and the placement it puts
// back, the preferences sheet on its pages, and help for the current tool
// opening its page through the desktop's opener.
#include "drawing_env.h"

#include "main_frame.h"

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
        std::ofstream(m_dir + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << m_dir << "/opened.txt'\n";
        fs::permissions(m_dir + "/xdg-open", fs::perms::owner_all);
        fs::remove(m_dir + "/opened.txt");
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
    }
    ~OpenerOnPath() { ::setenv("PATH", m_oldPath.c_str(), 1); }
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
        unsigned long id = 0;
        std::string page;
        if (words >> id >> page && id == context) return page;
    }
    return "";
}

} // namespace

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
        EXPECT_TRUE(::EqualRect(&after.rcNormalPosition, &before.rcNormalPosition))
            << after.rcNormalPosition.left << "," << after.rcNormalPosition.top << " " << after.rcNormalPosition.right
            << "," << after.rcNormalPosition.bottom;
    }
    f.ShowWindow(SW_SHOWNORMAL);
    pumpFor(50);
}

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
        OpenerOnPath opener;
        f.SendMessage(WM_COMMAND, 57667, 0);
        pumpFor(100);
        EXPECT_NE(opener.opened().find("/kdraw.dll.chm/index.html"), std::string::npos) << opener.opened();
    }
    closeDocument(doc);
}
