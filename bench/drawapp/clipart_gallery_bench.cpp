// The Clip Art window's paint of one page after a page-down in Large mode,
// over 2,000 pictures (the shipped clip art copied under 2,000 names), the
// thumbnail cache warmed by one pass through all of them. Beside it a
// QListView in icon mode holding 2,000 QIcons of the same thumbnails in
// cells of the same size, scrolled by one page and repainted with grab().
// After a pass the window holds thumbnails only for the rows shown plus one;
// the pictures scrolled past wait in its memory shelf, which a second
// measure empties before each page.
#include <benchmark/benchmark.h>

#include "galleries/clipart_page.h"
#include "thumbcache/thumb_cache.h"

#include "kbl32c.h"
#include "kvl32c.h"
#include "mfc/app.h"
#include "win/user.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 2000;
constexpr int kWidth = 240, kHeight = 600;

QImage toQImage(short image)
{
    const short copy = KBLColorConvert(image, 24, 0, 0, FALSE, 0, nullptr);
    if (!copy) return QImage();
    const int w = KBLWidth(copy), h = KBLHeight(copy), scan = KBLGetScanBytes(copy);
    QImage out(w, h, QImage::Format_RGB888);
    const BYTE* bits = KBLGetBits(copy);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = bits + size_t(h - 1 - y) * scan;
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            dst[x * 3] = row[x * 3 + 2];
            dst[x * 3 + 1] = row[x * 3 + 1];
            dst[x * 3 + 2] = row[x * 3];
        }
    }
    KBLDeleteImage(copy);
    return out;
}

struct Scene {
    Scene()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const fs::path scratch = fs::temp_directory_path() / ("kv_clipart_bench_" + std::to_string(::getpid()));
        fs::create_directories(scratch / "cache");
        ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
        qt = new QApplication(argc, argv);
        // Enhanced metafiles are drawn through the core library.
        if (!KVLInitLibraries()) return;
        std::vector<fs::path> shipped;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(KV_CLIPART_DIR, ec))
            if (e.path().extension() == ".emf") shipped.push_back(e.path());
        if (shipped.empty()) return;
        folder = (scratch / "pictures").string();
        fs::create_directories(folder);
        for (int i = 0; i < kPictures; ++i)
            fs::copy_file(shipped[size_t(i) % shipped.size()],
                          fs::path(folder) / ("p" + std::to_string(10000 + i) + ".emf"), ec);
        ThumbCacheSetFileName("clipart_bench.dat");
        // Room for every picture, so the warm pass leaves all of them cached.
        ThumbCacheCreate(kPictures * 2, 11000);
        frame = ::CreateWindowExA(0, AfxWndClassName(), "clip art", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kWidth + 20,
                                  kHeight + 40, nullptr, nullptr, nullptr, nullptr);
        view = new CClipartGalleryView;
        if (!view->Create(nullptr, "SymbolGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, kWidth, kHeight),
                          CWnd::FromHandle(frame), 0xFFFF))
            return;
        view->RunCommand(20095); // Large
        view->SetFolder(folder);
        ::UpdateWindow(view->m_hWnd);
        ok = view->m_nCount == kPictures;
        // The warm pass, which also leaves the window at its last page.
        passThrough();
    }
    void top()
    {
        view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
        ::UpdateWindow(view->m_hWnd);
    }
    bool atEnd() const { return view->m_nTop + view->m_nVisibleRows * view->m_nColumns >= view->m_nCount; }
    void passThrough()
    {
        top();
        while (!atEnd()) view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    }
    int argc = 1;
    char name[24] = "clipart_gallery_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    std::string folder;
    HWND frame = nullptr;
    CClipartGalleryView* view = nullptr;
    bool ok = false;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_ClipartPageDown(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no shipped clip art");
        return;
    }
    s.top();
    for (auto _ : state) {
        if (s.atEnd()) {
            state.PauseTiming();
            s.top();
            state.ResumeTiming();
        }
        s.view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    }
    // After a whole pass: the thumbnails held, against the rows shown plus one.
    s.passThrough();
    int held = 0;
    for (const ClipartItem& item : s.view->m_items) held += item.image != 0;
    state.counters["held"] = held;
    state.counters["shown_plus_row"] = (s.view->m_nVisibleRows + 1) * s.view->m_nColumns;
}

// The same page-down with nothing kept in memory: every picture of the new
// page read from the cache file, decoded and fitted to its cell (a folder's
// first pass after the program starts).
void BM_ClipartPageDown_FromCacheFile(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no shipped clip art");
        return;
    }
    s.top();
    for (auto _ : state) {
        state.PauseTiming();
        if (s.atEnd()) s.top();
        s.view->m_shelf.Clear();
        state.ResumeTiming();
        s.view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    }
}

void BM_ClipartPageDown_PeerQListView(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no shipped clip art");
        return;
    }
    QStandardItemModel model;
    for (const ClipartItem& item : s.view->m_items) {
        const short image = LoadClipartThumbnail(item.path.c_str());
        auto* row = new QStandardItem(QIcon(QPixmap::fromImage(toQImage(image))), QString());
        KBLDeleteImage(image);
        model.appendRow(row);
    }
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setIconSize(QSize(s.view->m_nItemWidth, s.view->m_nItemHeight));
    list.setGridSize(QSize(s.view->m_nItemWidth + s.view->m_nHGap, s.view->m_nItemHeight + s.view->m_nVGap));
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(kWidth, kHeight);
    list.show();
    list.grab();
    QScrollBar* bar = list.verticalScrollBar();
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            state.ResumeTiming();
        }
        bar->setValue(bar->value() + bar->pageStep());
        benchmark::DoNotOptimize(list.grab());
    }
    state.counters["goal"] = 1.5;
}

} // namespace

BENCHMARK(BM_ClipartPageDown);
BENCHMARK(BM_ClipartPageDown_FromCacheFile);
BENCHMARK(BM_ClipartPageDown_PeerQListView);
