// The thumbnail grid of the real browser window over a folder of
// photographs (make-photos.sh, made once into
// $KV_BENCH_INPUTS/grid-photos, KV_BENCH_INPUTS defaulting to the user's
// cache folder's kavren-bench): the time from selecting the folder in the
// tree until every cell of the first screen holds its picture. The listing
// thread lists the folder, the grid hands its cells to the entries in view
// and the reader fetches their thumbnails; the cells take them on the
// user-interface thread, which this benchmark pumps as the program's loop
// does.
// - cold: the thumbnail cache file removed, every picture made from its file;
// - warm: the pictures of the first screen read from the cache the last
//   listing wrote.
// Wall time (the listing and the reader are threads of their own), run
// pinned to one core. The rows with 20 photographs are the quick run of
// `make test`.
#include <benchmark/benchmark.h>

#include "app.h"
#include "common/browser_state.h"
#include "document/doc.h"
#include "views/folder_tree.h"
#include "frame.h"
#include "document/listing_thread.h"
#include "common/media_file.h"
#include "res/resource.h"
#include "common/small_windows.h"
#include "views/thumbnails.h"

#include "bench_inputs.h"

#include "thumbcache/thumb_cache.h"
#include "mfc/app.h"
#include "win/module.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folder of count photographs, made when missing; empty when they
// cannot be made.
std::string photoFolder(int count)
{
    const std::string folder =
        benchinputs::kFolder + (count == 1000 ? "/grid-photos" : "/grid-photos-" + std::to_string(count));
    const std::string command =
        std::string("'") + KV_MAKE_PHOTOS + "' '" + folder + "' " + std::to_string(count) + " 4 >&2";
    if (std::system(command.c_str()) != 0) return {};
    return folder;
}

void pumpBriefly()
{
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pumpUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pumpBriefly();
    }
    return true;
}

// The browser as the program makes it: its application object with the
// resource library, a private registry, home and cache, and one main window
// over the home folder.
struct Browser {
    kme::CMainFrame* frame = nullptr;
    kme::CKMExplorerDoc* doc = nullptr;
    kme::CKAdresarView* tree = nullptr;
    std::string home;
};

Browser& browser()
{
    static Browser b = [] {
        Browser made;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kme-gridbench-XXXXXX";
        const char* d = ::mkdtemp(folder);
        static std::string scratch = d ? d : "/tmp";
        made.home = scratch + "/home";
        fs::create_directories(made.home);
        ::setenv("KAVREN_REGISTRY", (scratch + "/registry.db").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (made.home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (made.home + "/.config").c_str(), 1);
        ::setenv("HOME", made.home.c_str(), 1);
        std::atexit([] { fs::remove_all(scratch); });
        static int argc = 1;
        static char program[] = "gridbench";
        static char* argv[] = {program, nullptr};
        auto* qt = new QApplication(argc, argv);
        qt->setQuitOnLastWindowClosed(false);
        auto* app = new kme::KMExplorer;
        app->SetRegistryKey("KAVREN");
        app->m_hResources = ::LoadLibraryA("KMExplorerRes.dll");
        AfxSetResourceHandle(app->m_hResources);
        kme::State().programFolder = std::string(kvModuleFolder()) + "/";
        kme::RegisterBrowserMessages();
        kme::MediaInit(true, app->m_hResources);
        kme::LoadSettings();
        // Room in the cache for every picture of a first screen.
        kme::Settings().cacheMaxRecords = 4000;
        kme::CurrentFolder() = made.home;
        using kme::CKMExplorerDoc;
        using kme::CKViewerView;
        using kme::CMainFrame;
        auto* tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKMExplorerDoc), RUNTIME_CLASS(CMainFrame),
                                            RUNTIME_CLASS(CKViewerView));
        app->AddDocTemplate(tmpl);
        app->OnFileNew();
        made.frame = kme::TheFrame();
        made.doc = kme::TheDocument();
        made.tree = made.frame ? made.frame->TreeView() : nullptr;
        if (made.frame) {
            made.frame->MoveWindow(0, 0, 1024, 768);
            made.frame->ShowWindow(SW_SHOWNORMAL);
        }
        return made;
    }();
    return b;
}

// Until the listing and the reader have ended.
bool listed(Browser& b)
{
    return pumpUntil(
               [&] {
                   return b.doc->ListingThread() == nullptr ||
                          (!kme::CThreadAdresar::IsReading() && b.doc->WatcherRunning());
               },
               60000) &&
           pumpUntil([] { return !kme::Shared().readerRunning.load(); }, 60000);
}

// Selects the folder in the tree and waits until its listing has begun
// (the grid emptied for it).
bool select(Browser& b, const std::string& folder)
{
    std::string current = b.doc->CurrentPath();
    if (current.size() > 1 && current.back() == '/') current.pop_back();
    if (current == folder) return true;
    const int before = b.doc->Listings();
    std::string path = folder;
    return b.tree->SelectPath(path) != nullptr && pumpUntil([&] { return b.doc->Listings() > before; }, 60000);
}

// The entries the grid lists: the photographs and the thumbnails' folder.
int entriesOf(const std::string& folder)
{
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
}

// Every cell of the first screen (all entries when they fit) is in use and
// holds its picture.
bool firstScreenShown(Browser& b, int entries)
{
    kme::CKThumbnailWnd* grid = b.doc->Thumbnails();
    if (!grid) return false;
    CRect client;
    grid->GetClientRect(&client);
    const int wanted = std::min({grid->CellCapacity(client.Width(), client.Height()), int(kme::kCellPool), entries});
    int shown = 0;
    for (int i = 0; i < kme::kCellPool; ++i)
        if (kme::CKThumbCell* cell = grid->Cell(i); cell && cell->InUse()) {
            if (cell->Image().Empty()) return false;
            ++shown;
        }
    return shown >= wanted;
}

void emptyCache()
{
    ThumbCacheClose();
    const std::string path = ThumbCacheGetPath();
    if (!path.empty()) fs::remove(path);
    kme::MediaCacheStart(nullptr);
}

void runGrid(benchmark::State& state, bool cold)
{
    const int n = int(state.range(0));
    const std::string photos = photoFolder(n);
    if (photos.empty()) return state.SkipWithError("no photographs (make-photos.sh failed)");
    const int entries = entriesOf(photos);
    Browser& b = browser();
    if (!b.tree) return state.SkipWithError("no browser window");
    // The tree shows no hidden folders, and the inputs' folder is one: the
    // browser reaches the photographs through a link in its home.
    const std::string shown = b.home + "/Photos " + std::to_string(n);
    std::error_code ec;
    if (!fs::exists(shown, ec)) fs::create_directory_symlink(photos, shown, ec);
    b.tree->Refresh(FALSE);
    pumpUntil([] { return false; }, 50);
    // A first listing: the tree's path to the folder read, and the cache
    // holding the first screen for the warm rows.
    if (!select(b, b.home) || !listed(b) || !select(b, shown) ||
        !pumpUntil([&] { return firstScreenShown(b, entries); }, 120000) || !listed(b))
        return state.SkipWithError("the first screen never filled");
    for (auto _ : state) {
        state.PauseTiming();
        // Away to the empty home folder, so that the grid lists again.
        if (!select(b, b.home) || !listed(b)) return state.SkipWithError("the home folder did not list");
        if (cold) emptyCache();
        state.ResumeTiming();
        if (!select(b, shown) || !pumpUntil([&] { return firstScreenShown(b, entries); }, 120000))
            return state.SkipWithError("the first screen never filled");
        state.PauseTiming();
        if (!listed(b)) return state.SkipWithError("the listing did not end");
        state.ResumeTiming();
    }
    // The folder's watcher ends with the row: the shell's watches are
    // statics, gone before the window would close at the program's end.
    listed(b);
    b.doc->StopWatcher();
    kme::CKThumbnailWnd* grid = b.doc->Thumbnails();
    CRect client;
    grid->GetClientRect(&client);
    state.counters["photos"] = n;
    state.counters["cells"] = std::min(grid->CellCapacity(client.Width(), client.Height()), kme::kCellPool);
}

void BM_Grid_FirstScreen_Cold(benchmark::State& state)
{
    runGrid(state, true);
}

void BM_Grid_FirstScreen_Warm(benchmark::State& state)
{
    runGrid(state, false);
}

} // namespace

BENCHMARK(BM_Grid_FirstScreen_Cold)->Arg(20)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grid_FirstScreen_Warm)->Arg(20)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
