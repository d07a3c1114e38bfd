// The folder tree over a hierarchy of 20 x 10 x 10 folders (2,220 in all):
// the top level filled, then every folder expanded once (its level read from
// the shell's namespace, sorted and inserted with icons), as a person
// opening every branch makes the tree do. Beside it Qt's file-system model
// fetching the same levels until each has reported loaded. The model reads
// on a thread of its own: both rows measure wall time.
#include <benchmark/benchmark.h>

#include "views/folder_tree.h"

#include "win/com.h"
#include "win/shell_namespace.h"
#include "win/user.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kTop = 20, kMiddle = 10, kLeaves = 10;
constexpr int kFolders = kTop + kTop * kMiddle + kTop * kMiddle * kLeaves;

QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "treebench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kme-treebench-XXXXXX";
        if (const char* d = ::mkdtemp(folder))
            ::setenv("KAVREN_REGISTRY", (std::string(d) + "/registry.db").c_str(), 1);
        auto* app = new QApplication(argc, argv);
        // The trees are top-level windows made and destroyed per run: the
        // last one going must not end the program.
        app->setQuitOnLastWindowClosed(false);
        return app;
    }();
    return *a;
}

// The hierarchy, made once; names of mixed length so that sorting has work.
const std::string& hierarchy()
{
    static const std::string root = [] {
        char folder[] = "/tmp/kme-treebench-folders-XXXXXX";
        std::string r = ::mkdtemp(folder);
        for (int a = 0; a < kTop; ++a)
            for (int b = 0; b < kMiddle; ++b)
                for (int c = 0; c < kLeaves; ++c)
                    std::filesystem::create_directories(r + "/Album " + std::to_string(kTop - a) + "/Year " +
                                                        std::to_string(2000 + b * 7 % kMiddle) + "/Roll " +
                                                        std::to_string(c * 13 % kLeaves));
        // Made once per run and taken away at its end.
        static std::string made;
        made = r;
        std::atexit([] { std::filesystem::remove_all(made); });
        return r;
    }();
    return root;
}

int expandAll(kme::ShellTreeFiller& filler, HTREEITEM item)
{
    int count = 0;
    for (HTREEITEM c = filler.Child(item); c; c = filler.Next(c)) {
        ++count;
        filler.ExpandOnce(c);
        ::SendMessageA(filler.Window(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(c));
        count += expandAll(filler, c);
    }
    return count;
}

void BM_TreeFillExpand(benchmark::State& state)
{
    qtApp();
    const std::string root = hierarchy();
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    LPITEMIDLIST rootId = nullptr;
    std::string name = root;
    desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &rootId, nullptr);
    IShellFolder* folder = nullptr;
    desktop->BindToObject(rootId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
    int items = 0;
    // One tree control, emptied between runs: a tree control destroyed while
    // its view still has a layout pending is not safe in the window layer yet.
    const HWND tree = ::CreateWindowExA(0, WC_TREEVIEWA, "", WS_POPUP | TVS_HASBUTTONS | TVS_HASLINES, 0, 0, 300, 600,
                                        nullptr, nullptr, nullptr, nullptr);
    kme::ShellTreeFiller filler(tree);
    for (auto _ : state) {
        filler.FillChildren(folder, rootId, TVI_ROOT, FALSE);
        filler.SortChildren(TVI_ROOT);
        items = expandAll(filler, nullptr);
        state.PauseTiming();
        filler.FreeAll();
        ::SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (items != kFolders) state.SkipWithError(("the tree showed " + std::to_string(items) + " folders").c_str());
    state.counters["folders"] = items;
    folder->Release();
    CoTaskMemFree(rootId);
    desktop->Release();
}
BENCHMARK(BM_TreeFillExpand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TreeFillExpand_PeerQFileSystemModel(benchmark::State& state)
{
    qtApp();
    const QString root = QString::fromStdString(hierarchy());
    int loaded = 0;
    for (auto _ : state) {
        QFileSystemModel model;
        model.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        loaded = 0;
        QObject::connect(&model, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
            ++loaded;
            // Each level loaded asks for the levels below it, as a view
            // expanding every branch does.
            const QModelIndex parent = model.index(path);
            for (int r = 0; r < model.rowCount(parent); ++r) {
                const QModelIndex child = model.index(r, 0, parent);
                if (model.canFetchMore(child)) model.fetchMore(child);
            }
        });
        const QModelIndex top = model.setRootPath(root);
        model.fetchMore(top);
        QElapsedTimer quiet;
        quiet.start();
        int seen = 0;
        while (loaded < kFolders + 1 && quiet.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (loaded != seen) {
                seen = loaded;
                quiet.restart();
            }
        }
        if (loaded < kFolders + 1) {
            state.SkipWithError(("the model loaded " + std::to_string(loaded) + " folders").c_str());
            break;
        }
    }
    state.counters["folders"] = loaded - 1;
    state.counters["goal"] = 2.0;
}
BENCHMARK(BM_TreeFillExpand_PeerQFileSystemModel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
