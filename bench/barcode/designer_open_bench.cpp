// Opening a designer document of 1,000 codes up to the most a document holds
// (kKbdMaxItems, 32,767) in one group, on the designer's window offscreen: the file read, the group tree built and the
// code list of the group filled and sorted, as File > Open does. The time per
// code ("per_code") stays about flat when opening is linear in the codes.
#include <benchmark/benchmark.h>

#include "window_util.h"

#include "barcode/designer/designer_dlg.h"
#include "barcode/ui/kbd_document.h"
#include "barcode/ui/kbarcode_ids.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The file dialog answered with the document's path.
class BenchDesigner : public CDesignerDlg {
public:
    std::string answer;
    bool PromptFileName(bool, std::string* path) override
    {
        *path = answer;
        return true;
    }
};

void StartQt()
{
    static QApplication* qt = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "designer_open_bench";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        bcuiwin::Setup();
        return app;
    }();
    (void)qt;
}

// n EAN-13 codes in one expanded group, named in a shuffled order so that the
// list's sort has work to do.
fs::path DocumentOf(int n)
{
    const fs::path path = fs::temp_directory_path() / ("kv-designer-open-" + std::to_string(n) + ".kbl");
    if (fs::exists(path)) return path;
    KbdDocument doc;
    KbdTreeEntry group;
    group.group = true;
    group.expanded = 1;
    group.label = "Shelf";
    doc.tree.push_back(group);
    for (int i = 0; i < n; ++i) {
        CBarCodeItem item;
        item.iKey = i + 1;
        item.iCode = 8;
        item.szName = "Code " + std::to_string((static_cast<long long>(i) * 7919) % n);
        item.szCodeData = std::to_string(400638100000LL + i);
        item.szContent = item.szCodeData;
        item.szCodeName = "EAN-13";
        doc.items.push_back(item);
        KbdTreeEntry code;
        code.itemKey = item.iKey;
        code.label = item.szName;
        code.depth = 1;
        doc.tree.push_back(code);
    }
    doc.keyCounter = n + 1;
    if (!WriteKbdFile(path, doc)) return {};
    return path;
}

void BM_OpenDocumentOfCodes(benchmark::State& state)
{
    StartQt();
    const int n = static_cast<int>(state.range(0));
    const fs::path path = DocumentOf(n);
    if (path.empty()) {
        state.SkipWithError("the document could not be written");
        return;
    }
    BenchDesigner dlg;
    dlg.answer = path.string();
    if (!dlg.Create(IDD_DESIGNER, nullptr)) {
        state.SkipWithError("no designer window");
        return;
    }
    dlg.ShowWindow(SW_SHOW);
    bcuiwin::Drain();
    int rows = 0;
    for (auto _ : state) {
        dlg.SetModifiedFlag(FALSE);
        dlg.OnFileOpen();
        bcuiwin::Drain();
        rows = dlg.List().GetItemCount();
    }
    if (rows != n) state.SkipWithError("the list does not show every code");
    state.counters["per_code"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(n);
    dlg.SetModifiedFlag(FALSE);
    dlg.DestroyWindow();
    bcuiwin::Drain();
}
BENCHMARK(BM_OpenDocumentOfCodes)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(kKbdMaxItems)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
