// Printing the drawing of 10,000 objects into a PDF file, as kdraw's Print
// command does it to a PDF destination: the request the view builds from
// the print settings (whole document, quality 5, one copy), one job through
// the document's Print on a PDF printer DC of an A3 landscape sheet. Beside
// it inkscape exporting the same objects' SVG as PDF (the peer also starts
// and reads its file). Wall time: the peer is a program.
#include <benchmark/benchmark.h>

#include "drawing_10k.h"
#include "kv_test_scratch.h"
#include "print_command.h"

#include "kmf/render/print.h"
#include "win/printer.h"

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PrintDrawing {
    PrintDrawing()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = new QApplication(argc, argv);
        ok = KmfInit(1, nullptr, nullptr) == 0 && (doc = drawing10k::NewDocument()) != nullptr;
        std::string svg;
        ok = ok && drawing10k::Builder(doc).Build(&svg);
        svgPath = KvTestScratch().string() + "/drawing.svg";
        std::ofstream(svgPath) << svg;
    }
    int argc = 1;
    char name[16] = "print_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    IMorDocument* doc = nullptr;
    std::string svgPath;
    bool ok = false;
};

PrintDrawing& ThePrintDrawing()
{
    static PrintDrawing* d = new PrintDrawing;
    return *d;
}

long long fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

void BM_PrintToPdf(benchmark::State& state)
{
    PrintDrawing& d = ThePrintDrawing();
    if (!d.ok) {
        state.SkipWithError("no drawing");
        return;
    }
    const std::string out = KvTestScratch().string() + "/printed.pdf";
    kdraw::PrintSettings settings;
    settings.firstPage = settings.lastPage = 1;
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = DMPAPER_A3;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    for (auto _ : state) {
        HDC dc = ::CreateDCA("PDF", out.c_str(), "FILE:", &dm);
        if (!dc) {
            state.SkipWithError("no PDF printer DC");
            break;
        }
        tagDEVICETYPE type{};
        tagPRINTOPTIONS request{};
        kdraw::BuildPrintRequest(settings, false, 0, &type, &request);
        if (FAILED(d.doc->Print(dc, &type, &request, reinterpret_cast<LONG_PTR>("drawing"), FALSE)))
            state.SkipWithError("the print failed");
        ::DeleteDC(dc);
    }
    state.counters["bytes"] = double(fileSize(out));
}
BENCHMARK(BM_PrintToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PrintToPdf_PeerInkscape(benchmark::State& state)
{
    PrintDrawing& d = ThePrintDrawing();
    const std::string out = KvTestScratch().string() + "/inkscape.pdf";
    const std::string command =
        "inkscape --export-type=pdf --export-filename='" + out + "' '" + d.svgPath + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("inkscape failed");
    state.counters["bytes"] = double(fileSize(out));
    state.counters["goal"] = 1.0;
}
BENCHMARK(BM_PrintToPdf_PeerInkscape)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
