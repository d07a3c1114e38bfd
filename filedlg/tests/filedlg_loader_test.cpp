// The open dialog's loader threads against workers the test holds back: a
// picture for a selection left behind never shows, and closing the dialog
// waits for the running workers, a quit met meanwhile posted again. The
// dialog and its preview workers are the library's own; only the gate in
// front of each worker is the test's.
#include "filedlg_ids.h"
#include "kv_test_scratch.h"
#include "kbl32c.h"
#include "kfiledialog.h"
#include "mfc/app.h"
#include "mfc/testing.h"
#include "preview.h"
#include "win/kernel.h"
#include "win/module.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

const std::string& scratch()
{
    static const std::string dir = [] {
        std::string tmpl = (KvTestScratch() / "kvfiledlg-loader-XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        std::string s = d ? d : "/tmp";
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        return s;
    }();
    return dir;
}

class HostApp : public CWinApp {
public:
    HostApp() : CWinApp("File Dialog Loader Test") {}
};

HostApp& host()
{
    static HostApp* app = [] {
        scratch();
        auto* a = new HostApp;
        // The dialog's child template and texts come from the library's resources.
        AfxSetResourceHandle(::LoadLibraryA((std::string(kvModuleFolder()) + "/FileDlgRes.dll").c_str()));
        return a;
    }();
    return *app;
}

// Holds every worker before its load until the test opens its path's gate.
struct Gates {
    std::mutex mx;
    std::condition_variable cv;
    std::vector<std::string> started;
    std::map<std::string, bool> open;

    void reset()
    {
        std::lock_guard lk(mx);
        started.clear();
        open.clear();
    }
    void release(const std::string& path)
    {
        std::lock_guard lk(mx);
        open[path] = true;
        cv.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard lk(mx);
        for (const auto& p : started) open[p] = true;
        cv.notify_all();
    }
    size_t startedCount()
    {
        std::lock_guard lk(mx);
        return started.size();
    }
};
Gates gates;

DWORD WINAPI GatedWorker(LPVOID param)
{
    std::string path;
    if (auto* r = static_cast<filedlg::PreviewRequest*>(::GlobalLock(static_cast<HGLOBAL>(param)))) {
        path = r->path;
        ::GlobalUnlock(static_cast<HGLOBAL>(param));
    }
    {
        std::unique_lock lk(gates.mx);
        gates.started.push_back(path);
        gates.cv.notify_all();
        gates.cv.wait(lk, [&] { return gates.open[path]; });
    }
    return filedlg::BitmapPreviewThread(param);
}

class GatedProvider : public filedlg::CPreviewProvider {
public:
    short StartPreview(const CString& path, int width, int height, HWND dialog, BOOL useCache) override
    {
        filedlg::StartWorker(GatedWorker, path, width, height, dialog, useCache);
        return 0;
    }
};

// The library's dialog, watched: the pictures handed to it, the workers'
// ends it saw, and what the close does.
class WatchedDialog : public filedlg::CKFileDialog {
public:
    WatchedDialog(filedlg::CPreviewManager* chain, int* previewFlag, const char* folder)
        : CKFileDialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "Pictures|*.png;*.jpg|", nullptr,
                       chain, previewFlag, nullptr, 0x0002, nullptr, folder, 1, 0, 0, 0)
    {}
    ~WatchedDialog() override
    {
        if (endsAtDestruction) *endsAtDestruction = ends;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam == FDC_IMAGE) {
            const short image = short(lParam & 0xFFFF);
            arrived.push_back({KBLWidth(image), KBLHeight(image)});
        }
        if (wParam == FDC_LOAD_STARTED) ++starts;
        if (wParam == FDC_LOAD_ENDED) ++ends;
        return CKFileDialog::OnCommand(wParam, lParam);
    }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DESTROY && onDestroy) onDestroy();
        return CKFileDialog::DefWindowProc(message, wParam, lParam);
    }

    std::vector<SIZE> arrived;
    int starts = 0, ends = 0;
    int* endsAtDestruction = nullptr;
    std::function<void()> onDestroy;
};

void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Pumps until the condition holds; false after a generous bound, so that a
// lost report fails the test instead of hanging it.
bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        pump();
    }
    return true;
}

HWND childOf(HWND common)
{
    for (HWND c = ::GetWindow(common, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (::GetDlgItem(c, IDC_PREVIEW)) return c;
    return nullptr;
}

SIZE sizeOf(HWND h)
{
    RECT r{};
    ::GetWindowRect(h, &r);
    return {r.right - r.left, r.bottom - r.top};
}

void selectFile(HWND common, const std::string& name)
{
    HWND list = ::GetDlgItem(common, lst1);
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED;
    ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&it));
    const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[260] = {};
        LVITEMA t{};
        t.pszText = buf;
        t.cchTextMax = sizeof buf;
        ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&t));
        if (name == buf) {
            it.state = LVIS_SELECTED;
            ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&it));
            return;
        }
    }
    ADD_FAILURE() << name << " is not listed";
}

// Opens every held worker's gate from the dialog thread's next timer
// message: in the close wait that comes only after a quit already queued.
void CALLBACK releaseOnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    gates.releaseAll();
}

class LoaderThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host();
        folder = scratch() + "/pictures";
        std::filesystem::create_directories(folder);
        // A wide picture and a tall one: the preview's shape tells which arrived.
        QImage wide(400, 200, QImage::Format_RGB32);
        wide.fill(QColor(20, 90, 200));
        ASSERT_TRUE(wide.save(QString::fromStdString(folder + "/a-wide.png")));
        QImage tall(120, 240, QImage::Format_RGB32);
        tall.fill(QColor(40, 160, 60));
        ASSERT_TRUE(tall.save(QString::fromStdString(folder + "/b-tall.jpg"), "JPEG", 90));
    }
    void SetUp() override
    {
        gates.reset();
        chain.Append(std::make_unique<GatedProvider>());
    }
    void TearDown() override
    {
        kvSetExplorerDialogDriver({});
        gates.releaseAll();
    }
    static std::string path(const char* name) { return folder + "/" + name; }

    static std::string folder;
    filedlg::CPreviewManager chain;
    int previewFlag = 1;
};
std::string LoaderThreads::folder;

TEST_F(LoaderThreads, ASlowLoadForASelectionLeftBehindNeverShows)
{
    std::vector<SIZE> arrived;
    SIZE shown{};
    bool bothRunning = false, aEnded = false, bArrived = false;
    int ends = -1;
    {
        WatchedDialog dlg(&chain, &previewFlag, folder.c_str());
        kvSetExplorerDialogDriver([&](HWND common) {
            HWND preview = ::GetDlgItem(childOf(common), IDC_PREVIEW);
            pump(); // the preview area is measured once the dialog is up
            selectFile(common, "a-wide.png");
            selectFile(common, "b-tall.jpg");
            bothRunning = pumpUntil([&] { return gates.startedCount() == 2; }) && dlg.RunningLoads() == 2;
            // The old selection's load finishes first, and is dropped.
            gates.release(path("a-wide.png"));
            aEnded = pumpUntil([&] { return dlg.ends == 1; });
            gates.release(path("b-tall.jpg"));
            bArrived = pumpUntil([&] { return dlg.ends == 2; });
            shown = sizeOf(preview);
            ::SendMessageA(common, WM_COMMAND, IDCANCEL, 0);
        });
        dlg.endsAtDestruction = &ends;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        arrived = dlg.arrived;
    }
    ASSERT_TRUE(bothRunning);
    ASSERT_TRUE(aEnded);
    ASSERT_TRUE(bArrived);
    // Only the tall picture was handed over, and it is what the preview shows.
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_LT(arrived[0].cx, arrived[0].cy);
    EXPECT_LT(shown.cx, shown.cy) << shown.cx << " x " << shown.cy;
    EXPECT_EQ(ends, 2);
}

// Closing while a worker is held: the close wait runs the dialog's messages
// until the worker reports its end, so the end is seen before the dialog
// object goes. With a quit queued first, the quit is posted again afterwards.
struct CloseCase {
    const char* name;
    bool quitFirst;
};
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloseDuringLoad : public LoaderThreads, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringLoad, WaitsForTheWorkerBeforeTheDialogGoes)
{
    const bool quitFirst = GetParam().quitFirst;
    bool running = false;
    int ends = -1, starts = 0;
    {
        WatchedDialog dlg(&chain, &previewFlag, folder.c_str());
        kvSetExplorerDialogDriver([&](HWND common) {
            pump();
            selectFile(common, "a-wide.png");
            running = pumpUntil([&] { return gates.startedCount() == 1; }) && dlg.RunningLoads() == 1;
            ::SendMessageA(common, WM_COMMAND, IDCANCEL, 0);
        });
        dlg.onDestroy = [&] {
            if (quitFirst) ::PostQuitMessage(7);
            ::SetTimer(nullptr, 0, 0, releaseOnTimer);
        };
        dlg.endsAtDestruction = &ends;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        starts = dlg.starts;
    }
    ASSERT_TRUE(running);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1) << "the dialog went before its worker ended";
    MSG quit{};
    const BOOL queued = ::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    if (quitFirst) {
        ASSERT_TRUE(queued) << "the quit met in the close wait was lost";
        EXPECT_EQ(quit.wParam, WPARAM(7));
    } else {
        EXPECT_FALSE(queued);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseDuringLoad,
                         ::testing::Values(CloseCase{"Plain", false}, CloseCase{"QuitQueued", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
