// The listing thread over a folder of 100,000 files to its end: the names
// enumerated into the sorted name list, then each file classified, measured
// and handed to the document, with the progress messages the thread sends
// to the main window served by this thread as the program's would be. The
// document here has no table and no grid, so the row drawing of the views
// is left out; what is measured is the listing's own part. Beside it GIO
// enumerating the same folder with name, size and content type. Both rows
// measure wall time (the listing runs on a thread of its own).
// GIO before Qt: Qt's keyword macros would rename GIO's members.
#include <gio/gio.h>
#undef signals

#include <benchmark/benchmark.h>

#include "document/doc.h"
#include "document/listing_thread.h"
#include "common/media_file.h"

#include "mfc/app.h"
#include "win/com.h"
#include "win/shell_namespace.h"
#include "win/sync.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kFiles = 100000;

class BenchApp : public CWinApp {
public:
    BenchApp() : CWinApp("ListingBench") {}
};

QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "listingbench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kme-listbench-XXXXXX";
        if (const char* d = ::mkdtemp(folder)) {
            ::setenv("KAVREN_REGISTRY", (std::string(d) + "/registry.db").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (std::string(d) + "/cache").c_str(), 1);
        }
        return new QApplication(argc, argv);
    }();
    return *a;
}

// Pictures, drawings and other files by name, as a camera folder holds.
const std::string& folder()
{
    static const std::string dir = [] {
        char name[] = "/tmp/kme-listbench-files-XXXXXX";
        std::string d = ::mkdtemp(name);
        const char* ext[] = {".jpg", ".png", ".gif", ".txt", ".jpg"};
        for (int i = 0; i < kFiles; ++i) std::ofstream(d + "/IMG_" + std::to_string(100000 + i) + ext[i % 5]) << i;
        // Made once per run and taken away at its end.
        static std::string made;
        made = d;
        std::atexit([] { std::filesystem::remove_all(made); });
        return d;
    }();
    return dir;
}

using kme::CThreadAdresar;

void BM_ListingThread(benchmark::State& state)
{
    qtApp();
    static BenchApp* app = new BenchApp;
    static CWnd* main = [] {
        auto* w = new CWnd;
        w->CreateEx(0, AfxWndClassName(), "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
        return w;
    }();
    app->m_pMainWnd = main;
    kme::MediaInit(false, nullptr);
    const std::string path = folder();
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    LPITEMIDLIST id = nullptr;
    std::string name = path;
    desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &id, nullptr);
    IShellFolder* shellFolder = nullptr;
    desktop->BindToObject(id, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&shellFolder));
    auto* doc = new kme::CKMExplorerDoc;
    int listed = 0;
    for (auto _ : state) {
        kme::Shared().ClearCounts(); // as every request does
        auto* reader = static_cast<CThreadAdresar*>(
            AfxBeginThread(RUNTIME_CLASS(CThreadAdresar), THREAD_PRIORITY_TIME_CRITICAL, 0, CREATE_SUSPENDED));
        reader->m_bAutoDelete = FALSE;
        reader->Prepare(doc, shellFolder);
        reader->ResumeThread();
        while (::WaitForSingleObject(reader->m_hThread, 0) == WAIT_TIMEOUT) {
            MSG m;
            if (!::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD)) ::WaitMessage();
        }
        listed = kme::Shared().fileCount.load();
        delete reader;
        MSG m;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {}
    }
    if (listed != kFiles * 4 / 5) state.SkipWithError(("listed " + std::to_string(listed)).c_str());
    state.counters["files"] = listed;
    shellFolder->Release();
    CoTaskMemFree(id);
    desktop->Release();
}
BENCHMARK(BM_ListingThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListingThread_PeerGio(benchmark::State& state)
{
    const std::string path = folder();
    int count = 0;
    for (auto _ : state) {
        GFile* dir = g_file_new_for_path(path.c_str());
        GFileEnumerator* e =
            g_file_enumerate_children(dir,
                                      G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                                                     "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        count = 0;
        while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
            benchmark::DoNotOptimize(g_file_info_get_size(info));
            benchmark::DoNotOptimize(g_file_info_get_content_type(info));
            ++count;
            g_object_unref(info);
        }
        g_object_unref(e);
        g_object_unref(dir);
    }
    state.counters["files"] = count;
    state.counters["goal"] = 1.0;
}
BENCHMARK(BM_ListingThread_PeerGio)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
