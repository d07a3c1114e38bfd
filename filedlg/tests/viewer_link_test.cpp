// The dialog's viewer link against the real viewer: made through the
// viewer's automation object on the test's private session bus, which
// starts a viewer that shows the chosen picture, serves later commands and
// ends when the link closes; a viewer that is not installed or cannot start
// is told to the user once per command.
#include "filedlg_ids.h"
#include "kv_test_scratch.h"
#include "kfiledialog.h"
#include "viewer_link.h"

#include "mfc/app.h"
#include "mfc/testing.h"
#include "win/bus.h"
#include "win/com.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/user_remote.h"
#include "win/user_testing.h"
#include "win/handle.h"
#include "win/process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kViewerClsid = "{4B628653-9E1B-11D1-B53A-00A02479EE49}";

const std::string& scratch()
{
    static const std::string dir = [] {
        std::string tmpl = (KvTestScratch() / "kvviewerlink-test-XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        std::string s = d ? d : "/tmp";
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s + "/config").c_str(), 1);
        return s;
    }();
    return dir;
}

class HostApp : public CWinApp {
public:
    HostApp() : CWinApp("Viewer Link Test") {}
};

void host()
{
    static HostApp* app = [] {
        scratch();
        auto* a = new HostApp;
        AfxSetResourceHandle(::LoadLibraryA((std::string(kvModuleFolder()) + "/FileDlgRes.dll").c_str()));
        return a;
    }();
    (void)app;
}

size_t viewers()
{
    return KvBusListInstances("KViewer").size();
}

// A generous bound: a viewer that never ends fails the test, not hangs it.
bool viewersBecome(size_t count)
{
    for (int i = 0; i < 1500; ++i) {
        if (viewers() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void registerServer(const std::string& program)
{
    const std::string key = std::string("CLSID\\") + kViewerClsid + "\\LocalServer32";
    ::RegSetValueA(HKEY_CLASSES_ROOT, "KPV.Document\\CLSID", REG_SZ, kViewerClsid, 0);
    ::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, program.c_str(), 0);
}

std::string picture()
{
    const std::string path = scratch() + "/blue.png";
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 200));
    image.save(QString::fromStdString(path));
    return path;
}

CString text(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

struct Box {
    HWND owner;
    std::string text;
    UINT type;
};

class ViewerLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        host();
        ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
        // What the host program's start-up installs.
        KvBusInstallLocalServers();
        ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KPV.Document\\CLSID");
        owner =
            ::CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        kvSetMessageBoxAnswerer([this](HWND owner, const char* t, const char*, UINT type) {
            boxes.push_back({owner, t ? t : "", type});
            return IDOK;
        });
    }
    void TearDown() override
    {
        kvSetMessageBoxAnswerer(nullptr);
        ::DestroyWindow(owner);
        EXPECT_TRUE(viewersBecome(0)) << "a viewer outlived its link";
        ::CoUninitialize();
    }
    std::vector<Box> boxes;
    HWND owner = nullptr;
};

TEST_F(ViewerLink, TheFirstCommandStartsAViewerThatShowsThePictureAndLaterOnesReuseIt)
{
    ASSERT_TRUE(KvBusAvailable());
    registerServer(std::string(kvModuleFolder()) + "/kviewer");
    const std::string path = picture();
    filedlg::CViewerLink link;
    ASSERT_TRUE(link.ShowInViewer(path.c_str(), owner));
    EXPECT_TRUE(link.Connected());
    EXPECT_EQ(viewers(), 1u);
    EXPECT_TRUE(link.ShowInViewer(path.c_str(), owner)) << "the connection serves the next command";
    EXPECT_EQ(viewers(), 1u) << "no second viewer";
    EXPECT_TRUE(boxes.empty());

    link.Disconnect();
    EXPECT_FALSE(link.Connected());
    EXPECT_TRUE(viewersBecome(0)) << "told its client left, the viewer ends";
}

TEST_F(ViewerLink, TheLinkClosesWithItsOwner)
{
    registerServer(std::string(kvModuleFolder()) + "/kviewer");
    const std::string path = picture();
    {
        filedlg::CViewerLink link;
        ASSERT_TRUE(link.ShowInViewer(path.c_str(), owner));
        EXPECT_EQ(viewers(), 1u);
    }
    EXPECT_TRUE(viewersBecome(0));
}

// A viewer that went away (ended by the user) fails the next command with a
// beep instead of an exception out of the dialog, and the command after it
// starts a new viewer.
TEST_F(ViewerLink, AViewerThatWentAwayIsReplacedOnTheNextCommand)
{
    registerServer(std::string(kvModuleFolder()) + "/kviewer");
    const std::string path = picture();
    filedlg::CViewerLink link;
    ASSERT_TRUE(link.ShowInViewer(path.c_str(), owner));
    const std::vector<std::string> names = KvBusListInstances("KViewer");
    ASSERT_EQ(names.size(), 1u);
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(names[0]));
    ASSERT_TRUE(pid.isValid());
    ::kill(pid_t(pid.value()), SIGTERM);
    ASSERT_TRUE(viewersBecome(0));

    const int beeps = kvBeepCountForTesting();
    EXPECT_FALSE(link.ShowInViewer(path.c_str(), owner));
    EXPECT_EQ(kvBeepCountForTesting(), beeps + 1);
    EXPECT_FALSE(link.Connected());
    EXPECT_TRUE(link.ShowInViewer(path.c_str(), owner)) << "a new viewer";
    EXPECT_EQ(viewers(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewerLink, AnEmptyOrMissingPathOnlyBeeps)
{
    registerServer(std::string(kvModuleFolder()) + "/kviewer");
    filedlg::CViewerLink link;
    for (const std::string& path : {std::string(), scratch() + "/none.png", scratch()}) {
        const int beeps = kvBeepCountForTesting();
        EXPECT_FALSE(link.ShowInViewer(path.c_str(), owner)) << path;
        EXPECT_EQ(kvBeepCountForTesting(), beeps + 1) << path;
        EXPECT_FALSE(link.Connected()) << path;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(viewers(), 0u) << "no viewer started";
}

// Each failing command tells the user once, beeps and leaves no connection:
// a viewer that is not registered, and a registered server program that
// makes no viewer object.
TEST_F(ViewerLink, AViewerThatCannotBeMadeIsToldOncePerCommand)
{
    struct Case {
        const char* name;
        std::string server; // empty: not registered
        UINT message;
        int commands;
    };
    const std::vector<Case> cases = {
        {"not registered", "", IDS_VIEWER_NOT_REGISTERED, 2},
        // The media browser serves its own class, not the viewer's: it is
        // waited for the full start time, so it is asked once.
        {"server serves no viewer", std::string(kvModuleFolder()) + "/kmexplorer", IDS_VIEWER_NOT_STARTED, 1},
    };
    const std::string path = picture();
    for (const Case& c : cases) {
        ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KPV.Document\\CLSID");
        if (!c.server.empty()) registerServer(c.server);
        boxes.clear();
        filedlg::CViewerLink link;
        for (int command = 1; command <= c.commands; ++command) {
            const int beeps = kvBeepCountForTesting();
            EXPECT_FALSE(link.ShowInViewer(path.c_str(), owner)) << c.name;
            ASSERT_EQ(boxes.size(), size_t(command)) << c.name;
            EXPECT_EQ(boxes.back().text, std::string(text(c.message))) << c.name;
            EXPECT_FALSE(boxes.back().text.empty()) << c.name;
            EXPECT_EQ(boxes.back().owner, owner) << c.name;
            EXPECT_EQ(boxes.back().type & MB_ICONMASK, UINT(MB_ICONSTOP)) << c.name;
            EXPECT_EQ(kvBeepCountForTesting(), beeps + 1) << c.name;
            EXPECT_FALSE(link.Connected()) << c.name;
        }
    }
    EXPECT_NE(std::string(text(IDS_VIEWER_NOT_REGISTERED)), std::string(text(IDS_VIEWER_NOT_STARTED)));
}

// A viewer started as a client starts it, marked for the first claim.
std::string startMarkedViewer()
{
    const std::string program = std::string(kvModuleFolder()) + "/kviewer";
    const char* argv[] = {program.c_str(), "/X", nullptr};
    PROCESS_INFORMATION pi{};
    if (!kvCreateProcessArgv(program.c_str(), argv, nullptr, &pi)) return {};
    const std::string name = KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return name;
}

// A damaged registration (a class id that is no class id) is no missing or
// failing viewer: the link goes to the viewer's window. An unclaimed viewer
// started with /X is found and no other started; without one the link
// starts its own and waits for it; either way the second command reuses the
// window and the link's end asks the viewer to exit.
TEST_F(ViewerLink, WhenTheObjectCannotBeMadeTheLinkDrivesTheViewersWindow)
{
    const std::string path = picture();
    for (const bool waiting : {true, false}) {
        // Damaged after the waiting viewer's start, which writes its registration.
        if (waiting) ASSERT_FALSE(startMarkedViewer().empty());
        ::RegSetValueA(HKEY_CLASSES_ROOT, "KPV.Document\\CLSID", REG_SZ, "not a class id", 0);
        {
            filedlg::CViewerLink link;
            ASSERT_TRUE(link.ShowInViewer(path.c_str(), owner)) << waiting;
            EXPECT_TRUE(link.ByWindow());
            EXPECT_TRUE(KvIsRemoteWindow(link.Window()));
            EXPECT_EQ(viewers(), 1u) << (waiting ? "the waiting viewer was taken" : "one viewer started");
            EXPECT_EQ(filedlg::CViewerLink::FindViewerWindow("Kavren Viewer"), nullptr) << "it is claimed";
            EXPECT_TRUE(link.ShowInViewer(path.c_str(), owner)) << "the connection serves the next command";
            EXPECT_EQ(viewers(), 1u);
        }
        EXPECT_TRUE(viewersBecome(0)) << "the link's end lets its viewer go";
        EXPECT_TRUE(boxes.empty());
    }
}

void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

HWND childOf(HWND common)
{
    for (HWND c = ::GetWindow(common, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (::GetDlgItem(c, IDC_PREVIEW)) return c;
    return nullptr;
}

void selectFile(HWND common, const std::string& name)
{
    HWND list = ::GetDlgItem(common, lst1);
    const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[260] = {};
        LVITEMA t{};
        t.pszText = buf;
        t.cchTextMax = sizeof buf;
        ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&t));
        if (name == buf) {
            LVITEMA it{};
            it.stateMask = LVIS_SELECTED;
            it.state = LVIS_SELECTED;
            ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&it));
            return;
        }
    }
    ADD_FAILURE() << name << " is not listed";
}

// The open dialog's hidden "show in viewer" command, sent as the viewer
// link's callers send it: the viewer comes up for the selected picture,
// serves the second command and ends when the dialog goes.
TEST_F(ViewerLink, TheDialogsCommandShowsTheSelectionInOneViewerUntilTheDialogGoes)
{
    registerServer(std::string(kvModuleFolder()) + "/kviewer");
    const std::string folder = scratch() + "/pictures";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(picture(), folder + "/blue.png", std::filesystem::copy_options::overwrite_existing);
    filedlg::CPreviewManager chain;
    int previewFlag = 0;
    size_t afterFirst = 0, afterSecond = 0;
    {
        filedlg::CKFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Pictures|*.png|",
                                  nullptr, &chain, &previewFlag, nullptr, 0, nullptr, folder.c_str(), 1, 0, 0, 0);
        kvSetExplorerDialogDriver([&](HWND common) {
            pump();
            selectFile(common, "blue.png");
            pump();
            HWND child = childOf(common);
            ::SendMessageA(child, WM_COMMAND, IDC_VIEWER, 0);
            afterFirst = viewers();
            ::SendMessageA(child, WM_COMMAND, IDC_VIEWER, 0);
            afterSecond = viewers();
            ::SendMessageA(common, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        kvSetExplorerDialogDriver({});
    }
    EXPECT_EQ(afterFirst, 1u);
    EXPECT_EQ(afterSecond, 1u) << "the second command reuses the viewer";
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(viewersBecome(0)) << "the dialog's end lets its viewer go";
}

} // namespace
