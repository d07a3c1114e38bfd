// From the file name to the first picture on the screen, for a 6000 x 4000
// JPEG of twelve of the desktop's background photographs at their own
// resolution (bench/make-photo.sh, made by the build: the same file as the
// bitmap library's benchmark). Qt paints on threads of its own: every row
// measures wall time.
//
// Open_Decode_FirstPaint: the document opens the file (the bitmap library
// decodes it), the view is fitted and painted once into its window, offscreen.
// Decode alone is the library's share of it. The whole program's start (with
// the peers eog and feh under one X server) is measured by the screen
// captures of scripts; this is the part the viewer's own code decides.
//
// SlideChange_Prepared: a slide show's change to the next photograph, which
// was loaded while the one before was on the screen: the tick swaps it in
// and the view paints it fitted (what comes after it is a small file, so
// the tick's own preparation of the next costs little). OpenNextPicture: the
// next-picture command over a folder of these photographs, to the fitted
// paint. Their peer, PixbufLoadAndScale: gdk-pixbuf decodes the same file
// and scales it to the window, as a viewer without either does at the change.
// Before Qt, whose keywords glib's headers use as names.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <benchmark/benchmark.h>

#include "app.h"
#include "app_testing.h"
#include "doc.h"
#include "frame.h"
#include "view.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "kv_test_scratch.h"
#include "mfc/name_list.h"
#include "res/resource.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/printer.h"
#include "win/user.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string kPhoto = KV_BENCH_PHOTO;

void drain()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
}

// One viewer, offscreen, with its frame, document and view.
struct Viewer {
    Viewer()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kviewer-bench-XXXXXX";
        const char* dir = ::mkdtemp(folder);
        ::setenv("KAVREN_REGISTRY", (std::string(dir ? dir : "/tmp") + "/registry.db").c_str(), 1);
        qt = new QApplication(argc, argv);
        app = new kpv::CKPVApp;
        app->SetRegistryKey("KAVREN");
        app->m_hResources = ::LoadLibraryA("KViewerRes.dll");
        AfxSetResourceHandle(app->m_hResources);
        kpv::State().programFolder = std::string(kvModuleFolder()) + "/";
        using namespace kpv;
        auto* tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKPVDoc), RUNTIME_CLASS(CMainFrame),
                                            RUNTIME_CLASS(CKPVView));
        app->AddDocTemplate(tmpl);
        app->OnFileNew();
        app->m_pMainWnd->MoveWindow(0, 0, 1024, 768);
        app->m_pMainWnd->ShowWindow(SW_SHOWNORMAL);
        drain();
    }
    int argc = 1;
    char name[8] = "kviewer";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    kpv::CKPVApp* app = nullptr;
};

Viewer& TheViewer()
{
    static Viewer* v = new Viewer;
    return *v;
}

void Open_Decode_FirstPaint(benchmark::State& state)
{
    Viewer& v = TheViewer();
    for (auto _ : state) {
        // As at start-up: the document is empty when the file comes.
        state.PauseTiming();
        v.app->OnFileNew();
        drain();
        state.ResumeTiming();
        if (!v.app->OpenDocumentFile(kPhoto.c_str())) state.SkipWithError("not opened");
        drain(); // the fit command the document posts, and the paint it asks for
        if (kpv::State().zoom != 0) state.SkipWithError("not fitted");
    }
}

// One repaint of the whole fitted picture after the document changed (the
// bitmap library shrinks it afresh), and one when only the window asks
// (the view's kept fitted copy).
void Paint_Fitted(benchmark::State& state)
{
    Viewer& v = TheViewer();
    if (!v.app->OpenDocumentFile(kPhoto.c_str())) state.SkipWithError("not opened");
    drain();
    HWND view = kpv::TheView()->m_hWnd;
    for (auto _ : state) {
        kpv::TheDocument()->UpdateAllViews(nullptr);
        ::UpdateWindow(view);
    }
}

void Paint_FittedAgain(benchmark::State& state)
{
    Viewer& v = TheViewer();
    if (!v.app->OpenDocumentFile(kPhoto.c_str())) state.SkipWithError("not opened");
    drain();
    HWND view = kpv::TheView()->m_hWnd;
    for (auto _ : state) {
        ::InvalidateRect(view, nullptr, FALSE);
        ::UpdateWindow(view);
    }
}

void Decode(benchmark::State& state)
{
    for (auto _ : state) {
        const short image = KBLLoadImage(nullptr, kPhoto.c_str(), nullptr);
        if (!image) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(KBLGetBits(image));
        KBLDeleteImage(image);
    }
}

double g_clock = 1000.0;
double steppedClock()
{
    return g_clock;
}

VARIANT listOf(const std::vector<std::string>& names)
{
    std::string block;
    for (const std::string& n : names) block += n + '\0';
    block += '\0';
    VARIANT v;
    NameListToVariant(block.data(), block.size(), &v);
    return v;
}

void SlideChange_Prepared(benchmark::State& state)
{
    Viewer& v = TheViewer();
    kpv::SetSlideClock(&steppedClock);
    kpv::State().clientConnected = TRUE;
    const std::string small = (KvTestScratch() / "kviewer-bench-small.bmp").string();
    std::ofstream(small) << "not a picture";
    kpv::CKPVDoc* doc = kpv::TheDocument();
    for (auto _ : state) {
        state.PauseTiming();
        VARIANT list = listOf({kPhoto, kPhoto, small});
        doc->DoSlideShow(FALSE, 5, FALSE, FALSE, list, FALSE);
        VariantClear(&list);
        drain();
        g_clock += 10;
        doc->SlideShowTick(); // the first photograph shown, the second prepared
        drain();
        g_clock += 10;
        state.ResumeTiming();
        doc->SlideShowTick();
        ::UpdateWindow(kpv::TheView()->m_hWnd);
        state.PauseTiming();
        if (doc->m_slides.shown != 2) state.SkipWithError("no change");
        doc->StopSlideShow(FALSE);
        drain();
        state.ResumeTiming();
    }
    kpv::SetSlideClock(nullptr);
    kpv::State().clientConnected = FALSE;
    // Another program's show would keep the folder commands off.
    kpv::State().externalSlideShow = FALSE;
}

void OpenNextPicture(benchmark::State& state)
{
    Viewer& v = TheViewer();
    const std::string folder = (KvTestScratch() / "kviewer-bench-folder").string() + "/";
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.jpg", "b.jpg"})
        std::filesystem::copy_file(kPhoto, folder + name, std::filesystem::copy_options::skip_existing);
    HWND main = v.app->m_pMainWnd->m_hWnd;
    bool stepped = true;
    for (auto _ : state) {
        state.PauseTiming();
        v.app->OpenDocumentFile((folder + "a.jpg").c_str());
        drain();
        state.ResumeTiming();
        ::SendMessageA(main, WM_COMMAND, ID_FOLDER_NEXT, 0);
        drain();
        ::UpdateWindow(kpv::TheView()->m_hWnd);
        state.PauseTiming();
        stepped = stepped && kpv::TheDocument()->GetPathName().str() == folder + "b.jpg";
        state.ResumeTiming();
    }
    if (!stepped) state.SkipWithError("the next picture did not open");
    // The folder's watch ends before the program does.
    if (auto* frame = kpv::TheFrame()) frame->StartFolderWatch(std::string());
}

void PixbufLoadAndScale(benchmark::State& state)
{
    Viewer& v = TheViewer();
    RECT client{};
    ::GetClientRect(kpv::TheView()->m_hWnd, &client);
    for (auto _ : state) {
        GError* error = nullptr;
        GdkPixbuf* photo = gdk_pixbuf_new_from_file(kPhoto.c_str(), &error);
        if (!photo) {
            state.SkipWithError("not decoded");
            if (error) g_error_free(error);
            break;
        }
        const double sx = double(client.right) / gdk_pixbuf_get_width(photo);
        const double sy = double(client.bottom) / gdk_pixbuf_get_height(photo);
        const double s = sx < sy ? sx : sy;
        GdkPixbuf* fitted = gdk_pixbuf_scale_simple(photo, int(gdk_pixbuf_get_width(photo) * s),
                                                    int(gdk_pixbuf_get_height(photo) * s), GDK_INTERP_BILINEAR);
        benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(fitted));
        g_object_unref(fitted);
        g_object_unref(photo);
    }
    (void)v;
}

// Printing the photograph into a PDF at 300 dpi, the whole A4 page (no
// margins): the viewer's page step (one stretched copy of the picture on a
// printer DC) against QPainter drawing the same image into a QPrinter PDF.
// In the process's own scratch folder: a fixed name in the shared temporary
// folder would be another user's file to overwrite.
const std::string kPrintedPdf = (KvTestScratch() / "kviewer-bench-print.pdf").string();

void PrintPage_Pdf300(benchmark::State& state)
{
    TheViewer();
    const short picture = KBLLoadImage(nullptr, kPhoto.c_str(), nullptr);
    if (!picture) state.SkipWithError("not decoded");
    const KVPRINTERPAGE page{210, 297, 0, 0, 0, 0, 300, 300};
    for (auto _ : state) {
        HDC dc = kvGdiCreatePdfPrinterDC(kPrintedPdf.c_str(), &page);
        const RECT at{0, 0, ::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES)};
        DOCINFOA info{20, "bench", nullptr, nullptr, 0};
        bool ok = ::StartDocA(dc, &info) > 0 && ::StartPage(dc) > 0;
        ok = ok && KBLStretchBlt(dc, at, picture, at, 2, SRCCOPY, 1);
        ok = ok && ::EndPage(dc) > 0 && ::EndDoc(dc) > 0;
        ::DeleteDC(dc);
        if (!ok) state.SkipWithError("not printed");
    }
    KBLDeleteImage(picture);
}

void QPrinterDrawImage_Pdf300(benchmark::State& state)
{
    TheViewer();
    const QImage photo(QString::fromStdString(kPhoto));
    if (photo.isNull()) state.SkipWithError("not decoded");
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(kPrintedPdf));
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true);
        QPainter painter(&printer);
        painter.drawImage(painter.viewport(), photo);
        painter.end();
    }
}

} // namespace

BENCHMARK(PrintPage_Pdf300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QPrinterDrawImage_Pdf300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SlideChange_Prepared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenNextPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PixbufLoadAndScale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Open_Decode_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Paint_Fitted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Paint_FittedAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
