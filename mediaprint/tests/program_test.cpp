// The print program started in this process as the browser starts it (/X),
// on a private session bus, driven through gdbus as another program drives
// it: the mark, the print dialog with its settings, a list of pictures
// printed as contact sheets into the PDF file of a test printer, a folder
// job's answers, the window's fixed size and the end of a client's session.
// Tests run in the order written: they follow one program's life.
#include "app.h"
#include "bus_server.h"
#include "dialog.h"
#include "doc.h"
#include "frame.h"
#include "print_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "kmf/runtime/res_loader.h"
#include "kv_test_scratch.h"
#include "mfc/testing.h"
#include "win/bus.h"
#include "win/gdi_testing.h"
#include "win/guid.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/user.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace kmeprint;

namespace {

// Handles Qt events until the queue status reports nothing new in its low word, which in Win32
// terms holds what has arrived since the last call. The limit of 1000 rounds keeps a window that
// repaints itself over and over from hanging the test.
void drain()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
}

// The program under test lives in this process, so a plain sleep would stop it as well. A nested
// event loop lets its timers, paints and bus calls go on, and drain then takes what is still
// queued.
void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    drain();
}

// Tests the condition before the time, so one that already holds costs no wait, and one that comes
// true during the last slice still counts. It looks again about every 20 ms and returns false when
// the time is up.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pumpFor(20);
    }
    return true;
}

std::string screenshotDir()
{
    // The environment variable chooses the folder; otherwise it is "screenshots" beside the folder
    // of the test binary. The folder is created if it is not there.
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d.toStdString();
}

// Returns false when the window has no widget or the file cannot be written. Pending paints are
// handled first, so that the picture shows the current state.
bool screenshot(HWND h, const char* name)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return false;
    drain();
    return w->grab().toImage().save(QString::fromStdString(screenshotDir() + "/" + name + ".png"));
}

// Runs gdbus against this instance while the events go on; its output.
std::string gdbus(const std::string& method, const QStringList& args = {})
{
    // The object being called answers from this very process, so waiting without handling events
    // would leave gdbus without a reply. pumpUntil looks for the end of the process between slices
    // of events, for up to 20 seconds. Error output is added to the result, so a failed comparison
    // shows what the bus said.
    QProcess p;
    QStringList all = {
        "call",          "--session",      "--dest",   QString::fromStdString(KvBusInstanceName(kBusProduct)),
        "--object-path", "/org/kavren/OA", "--method", QString::fromStdString(method)};
    all << args;
    p.start("gdbus", all);
    pumpUntil([&] { return p.state() == QProcess::NotRunning || p.waitForFinished(1); }, 20000);
    return (p.readAllStandardOutput() + p.readAllStandardError()).trimmed().toStdString();
}

// Takes the text of a single page, as first and last page are the same; the final "-" sends it to
// standard output. A blocking wait is enough here, because pdftotext needs nothing from this
// process.
std::string pdfText(const std::string& pdf, int page)
{
    QProcess p;
    p.start("pdftotext",
            {"-layout", "-f", QString::number(page), "-l", QString::number(page), QString::fromStdString(pdf), "-"});
    p.waitForFinished(20000);
    return p.readAllStandardOutput().toStdString();
}

// Gives -1 while the file is missing or cannot be read yet, so tests can poll for a value above 0
// to learn that the PDF is complete.
int pdfPages(const std::string& pdf)
{
    QProcess p;
    p.start("pdfinfo", {QString::fromStdString(pdf)});
    p.waitForFinished(20000);
    const std::string out = p.readAllStandardOutput().toStdString();
    const size_t at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

std::string picture(const char* name, COLORREF colour)
{
    const std::string path = (KvTestScratch() / name).string();
    const short image = KBLCreateImage(64, 48, 24);
    // Pixels are stored blue, green, red. A row takes 64 x 3 = 192 bytes, a multiple of 4, so no
    // padding upsets the step of 3 through the whole buffer. RGB(200, 100, 0), for example, is
    // written as 0, 100, 200.
    BYTE* bits = KBLGetBits(image);
    for (int i = 0; i < KBLGetScanBytes(image) * 48; i += 3)
        bits[i] = GetBValue(colour), bits[i + 1] = GetGValue(colour), bits[i + 2] = GetRValue(colour);
    KBLSaveImage(image, path.c_str(), KBLGetFormatFileExt(".bmp"), 0, 0, nullptr);
    KBLDeleteImage(image);
    return path;
}

// The string is static because the test printers are given its c_str(), which has to stay valid
// after the call.
const std::string& spoolPdf()
{
    static const std::string path = (KvTestScratch() / "sheets.pdf").string();
    return path;
}

CKMEPrintApp& app()
{
    // The program is started by the first call and shared by the tests after it; it is never
    // deleted. Registry, home and configuration folder are pointed into the scratch folder before
    // InitInstance, so the tests neither read nor change the user's own settings.
    static CKMEPrintApp* a = [] {
        const std::string home = (KvTestScratch() / "home").string();
        ::setenv("KAVREN_REGISTRY", (KvTestScratch() / "registry.db").c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        // The one printer is installed before the program starts. It writes to the file that
        // spoolPdf names, where the tests look for their pages.
        static const KVTESTPRINTER printer{"Kv Sheets", "PDF", "here", "contact sheets", 1, spoolPdf().c_str()};
        kvGdiSetTestPrinters(&printer, 1);
        resSetBasePath(kvModuleFolder());
        auto* p = new CKMEPrintApp;
        // The arguments are static, writable arrays, so the pointers in argv remain good after
        // this function has returned.
        static char arg0[] = "kmeprint", arg1[] = "/X";
        char* argv[] = {arg0, arg1};
        p->SetCommandLine(2, argv);
        EXPECT_TRUE(p->InitInstance());
        drain();
        return p;
    }();
    return *a;
}

// Starts the program if it is not running yet. The result is null when the main window is gone or
// is no CMainFrame, so tests assert it before use.
CMainFrame* frame()
{
    return DYNAMIC_DOWNCAST(CMainFrame, app().m_pMainWnd);
}

// Runs fn once a modal dialog is up.
void whenModal(std::function<void(HWND dialog)> fn)
{
    // A modal dialog runs its own loop and holds up its caller, so the test's work has to come
    // from a timer that fires inside that loop. It has to be set before the call that opens the
    // dialog.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        HWND active = ::GetActiveWindow();
        // The active window may be the frame or nothing at all. The size list is what marks the
        // print dialog, and until it is found the timer tries again every 20 ms.
        if (!active || !::GetDlgItem(active, IDC_PRINT_SIZE)) return;
        // The timer is stopped before fn runs, because fn may handle events itself, as gdbus does,
        // and would otherwise be entered a second time.
        timer->stop();
        timer->deleteLater();
        fn(active);
    });
    timer->start(20);
}

// SendMessage returns after the click has been handled, so the state of the dialog can be checked
// on the next line.
void click(HWND dialog, int id)
{
    ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

} // namespace

TEST(Program, StartsWithTheMarkSetOnceAndAFixedWindow)
{
    // The first use of frame() starts the program. Its /X switch sets the mark, so the first
    // ClearMark answers 1 and the second finds nothing left to clear.
    ASSERT_TRUE(frame());
    EXPECT_EQ(gdbus("org.kavren.OA.ClearMark"), "(1,)");
    EXPECT_EQ(gdbus("org.kavren.OA.ClearMark"), "(0,)");
    // Every size request ends at 450 x 450.
    ::MoveWindow(frame()->m_hWnd, 30, 40, 900, 200, TRUE);
    drain();
    RECT r{};
    ::GetWindowRect(frame()->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, kFrameSize);
    EXPECT_EQ(r.bottom - r.top, kFrameSize);
    const LONG style = ::GetWindowLongA(frame()->m_hWnd, GWL_STYLE);
    // Without a sizing border and a maximize box the user has no handle to resize the window; the
    // request above shows that code cannot change its size either.
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_EQ(frame()->PaneText(1), " ");
    EXPECT_EQ(frame()->PaneText(3), "page 0/0");
}

TEST(Program, SwitchesOfTheCommandLine)
{
    // Either sign and any case will do. regserver has to match as a whole word, so "/regserverx"
    // is no switch, while x may have text behind it. "/x/photo.png" is taken for a path and does
    // not set the mark.
    struct {
        std::vector<std::string> args;
        BOOL reg, unreg, mark;
    } cases[] = {
        {{"-REGSERVER"}, TRUE, FALSE, FALSE},    {{"/regserver"}, TRUE, FALSE, FALSE},
        {{"/regserverx"}, FALSE, FALSE, FALSE},  {{"/UnRegServer"}, FALSE, TRUE, FALSE},
        {{"/Xanything"}, FALSE, FALSE, TRUE},    {{"-x"}, FALSE, FALSE, TRUE},
        {{"/x/photo.png"}, FALSE, FALSE, FALSE}, {{"photo.png"}, FALSE, FALSE, FALSE},
    };
    for (const auto& c : cases) {
        const PrintSwitches s = ScanPrintSwitches(c.args);
        EXPECT_EQ(s.registerServer, c.reg) << c.args[0];
        EXPECT_EQ(s.unregisterServer, c.unreg) << c.args[0];
        EXPECT_EQ(s.mark, c.mark) << c.args[0];
    }
    // Registration writes the program's full path and ends the program.
    RegisterPrintProgram();
    char path[512] = {};
    LONG size = sizeof path;
    ASSERT_EQ(::RegQueryValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KAVREN\\Kavren Media Explorer Print 4", path, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(path), ProgramFolder() + "kmeprint");
    UnregisterPrintProgram();
    HKEY key = nullptr;
    // Opening the key must fail, which shows that unregistering removes the key itself and does
    // not just empty its value.
    EXPECT_NE(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KAVREN\\Kavren Media Explorer Print 4", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

TEST(Program, ProgressMovesByTheDivisorAndTotalZeroCountsAsOne)
{
    CMainFrame* f = frame();
    AppState().progressDivisor = 3;
    // Message 1124 opens the progress display with its label and total, 1125 moves it one step and
    // 1126 closes it.
    f->SendMessage(1124, IDS_PROGRESS_PRINTING, 10);
    ASSERT_TRUE(f->ProgressShown());
    f->SendMessage(1125);
    f->SendMessage(1125);
    EXPECT_EQ(f->ProgressPosition(), 0); // no multiple of 3, below the total
    f->SendMessage(1125);
    // The third step is a multiple of the divisor 3, so the position jumps from 0 to 3, and 3 of
    // 10 gives the 30% of the label.
    EXPECT_EQ(f->ProgressPosition(), 3);
    EXPECT_EQ(f->ProgressLabel(), "Printing 30%");
    f->SendMessage(1126);
    EXPECT_FALSE(f->ProgressShown());
    AppState().progressDivisor = 1;
    // With a total of 0 taken as 1, a single step is 1 of 1 and shows 100%, and there is no
    // division by zero.
    f->SendMessage(1124, IDS_PROGRESS_PRINTING, 0);
    f->SendMessage(1125);
    EXPECT_EQ(f->ProgressLabel(), "Printing 100%");
    f->SendMessage(1126);
}

TEST(Program, PrintDialogSettingsRoundTripAndReachGetPrintData)
{
    EXPECT_EQ(gdbus("org.kavren.PrintOA.OLEConnect", {"true", "false"}), "(1,)");
    // Before any dialog the status and the four settings are 0, which is the starting point for
    // the two later answers.
    EXPECT_EQ(gdbus("org.kavren.PrintOA.GetPrintData"), "((0, (0, 0, 0, 0)),)");
    std::string whileOpen;
    bool shown = false;
    // Set up before DoPrintDialog is called, since the dialog holds the program until the work in
    // here presses OK.
    whenModal([&](HWND dialog) {
        shown = true;
        // Stored defaults: all listed files, all pages, size 0, no information.
        EXPECT_EQ(::IsDlgButtonChecked(dialog, IDC_FILES_ALL), BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(dialog, IDC_PAGES_ALL), BST_CHECKED);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, 1154)));
        // Asked from inside the modal dialog, this shows that the bus is served while it is open.
        // The answer is kept and compared later: status 6 with settings still at 0.
        whileOpen = gdbus("org.kavren.PrintOA.GetPrintData");
        // The information button changes the texts and keeps the size.
        ::SendDlgItemMessageA(dialog, IDC_PRINT_SIZE, CB_SETCURSEL, 2, 0);
        click(dialog, IDC_PRINT_INFORMATION);
        char text[128] = {};
        ::SendDlgItemMessageA(dialog, IDC_PRINT_SIZE, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::string(text), LoadText(IDS_SIZE_INFO_2));
        EXPECT_EQ(::SendDlgItemMessageA(dialog, IDC_PRINT_SIZE, CB_GETCURSEL, 0, 0), 2);
        click(dialog, IDC_PRINT_INFORMATION);
        EXPECT_EQ(::SendDlgItemMessageA(dialog, IDC_PRINT_SIZE, CB_GETCURSEL, 0, 0), 2);
        // This third click turns the information on again after on and off, which is why 1 is
        // stored below.
        click(dialog, IDC_PRINT_INFORMATION);
        click(dialog, IDC_FILES_FOLDERS);
        click(dialog, IDC_PAGES_ODD);
        // Selecting an entry by message does not notify the dialog, so CBN_SELCHANGE is sent by
        // hand, as it would follow a user's choice.
        HWND printers = ::GetDlgItem(dialog, cmb4);
        ::SendMessageA(printers, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("Kv Sheets"));
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb4, CBN_SELCHANGE), reinterpret_cast<LPARAM>(printers));
        EXPECT_TRUE(screenshot(dialog, "kmeprint-dialog"));
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(gdbus("org.kavren.PrintOA.DoPrintDialog", {"0"}), "(1,)");
    // The flag alone is not enough, as it is set while the dialog is still open. The status
    // leaving 6 shows that the dialog has been closed and its result taken over.
    ASSERT_TRUE(pumpUntil([&] { return shown && TheDocument()->m_printStatus != 6; }, 20000));
    EXPECT_EQ(whileOpen, "((6, (0, 0, 0, 0)),)");
    EXPECT_EQ(TheDocument()->m_printStatus, 1);
    EXPECT_EQ(gdbus("org.kavren.PrintOA.GetPrintData"), "((1, (1, 2, 1, 2)),)");
    // The default 9 differs from the values expected here, so an entry that was never written
    // would come back as 9 and fail.
    EXPECT_EQ(kgs::LoadAppRegInt("Dlgs\\Print", "PrintFiles", 9, 0, 0), 2);
    EXPECT_EQ(kgs::LoadAppRegInt("Dlgs\\Print", "PrintPages", 9, 0, 0), 1);
    EXPECT_EQ(kgs::LoadAppRegInt("Dlgs\\Print", "PrintSizeIndex", 9, 0, 0), 2);
    EXPECT_EQ(kgs::LoadAppRegInt("Dlgs\\Print", "PrintInformation", 9, 0, 0), 1);
    // A new dialog starts from the stored settings.
    CDlgPrint again(nullptr, 0);
    EXPECT_EQ(again.m_fileChoice, 2);
    EXPECT_EQ(again.m_pageSelection, 1);
    EXPECT_EQ(again.m_sizeIndex, 2);
    EXPECT_TRUE(again.m_information);
}

TEST(Program, AListSentOverTheBusPrintsContactSheets)
{
    // Three pictures, one a page (size 3, names): odd pages as the client asks.
    const std::string list = "['" + picture("red.bmp", RGB(255, 0, 0)) + "', '" + picture("green.bmp", RGB(0, 255, 0)) +
                             "', '" + picture("blue.bmp", RGB(0, 0, 255)) + "']";
    // The broadcasts as the browser hears them.
    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", "type='signal',interface='org.kavren.Broadcast'"});
    monitor.waitForStarted(5000);
    // waitForStarted tells that the process runs, not that it is listening yet. The pause gives it
    // time to subscribe before the first broadcast.
    pumpFor(300);
    EXPECT_EQ(gdbus("org.kavren.PrintOA.DoPrint",
                    {"false", "false", QString::number(0x10001), "3", QString::fromStdString(list)}),
              "(1,)");
    // DoPrint answers before the job is under way, so the test waits for the job to become active
    // before it looks at the window.
    ASSERT_TRUE(pumpUntil([] { return TheDocument() && TheDocument()->m_job->job.active; }, 10000));
    // The result is not checked: this only gives the preview time to reach the second file before
    // the screenshot.
    pumpUntil([] { return AppState().fileNumber >= 2; }, 5000);
    EXPECT_TRUE(screenshot(frame()->m_hWnd, "kmeprint-preview"));
    // The pane reads like "File 2/3". Position 5 holds the number, which may be 1, 2 or 3 by now,
    // so the text before and after it is compared and the digit left out.
    EXPECT_EQ(frame()->PaneText(2).substr(0, 5), "File ");
    EXPECT_EQ(frame()->PaneText(2).substr(6), "/3");
    // The job ends: with the client connected the window hides and the
    // file is complete.
    ASSERT_TRUE(pumpUntil([] { return !TheDocument()->m_job->job.active; }, 20000));
    ASSERT_TRUE(pumpUntil([] { return pdfPages(spoolPdf()) > 0; }, 10000));
    // Three pictures at one a page make three pages, and of these the odd ones are printed. The
    // PDF has two sheets, which keep their numbers 1 and 3 out of 3.
    ASSERT_EQ(pdfPages(spoolPdf()), 2);
    EXPECT_NE(pdfText(spoolPdf(), 1).find("page 1/3"), std::string::npos);
    EXPECT_NE(pdfText(spoolPdf(), 2).find("page 3/3"), std::string::npos);
    EXPECT_NE(pdfText(spoolPdf(), 2).find("blue.bmp"), std::string::npos);
    // The client connected in the dialog test and has not let go since, so this check depends on
    // the order of the tests.
    EXPECT_FALSE(::IsWindowVisible(frame()->m_hWnd));
    EXPECT_EQ(TheDocument()->PrinterDC(), nullptr); // the end of printing let it go
    pumpFor(300);
    monitor.terminate();
    monitor.waitForFinished(5000);
    const std::string heard = monitor.readAllStandardOutput().toStdString();
    EXPECT_NE(heard.find("member=PrintEndJob"), std::string::npos) << heard;
    EXPECT_NE(heard.find(KvBusInstanceName(kBusProduct)), std::string::npos) << heard;
}

TEST(Program, ADoPrintDuringAJobReplacesItOnTheDefaultPrinter)
{
    // The file of the previous test is removed, so that a page count above 0 can come from this
    // test's printing alone.
    std::filesystem::remove(spoolPdf());
    const std::string first = "['" + picture("one.bmp", RGB(10, 10, 10)) + "', '" +
                              picture("two.bmp", RGB(20, 20, 20)) + "', '" + picture("three.bmp", RGB(30, 30, 30)) +
                              "']";
    const std::string second = "['" + picture("only.bmp", RGB(200, 100, 0)) + "']";
    // No dialog this time: the default printer takes the job.
    EXPECT_EQ(gdbus("org.kavren.PrintOA.DoPrint", {"false", "false", "2", "3", QString::fromStdString(first)}), "(1,)");
    ASSERT_TRUE(pumpUntil([] { return TheDocument()->m_job->job.active; }, 10000));
    EXPECT_EQ(gdbus("org.kavren.PrintOA.DoPrint", {"false", "false", "2", "3", QString::fromStdString(second)}),
              "(1,)");
    // The first list has three files and the second one, so a count of 1 while a job is active
    // shows that the second job has taken over.
    ASSERT_TRUE(pumpUntil([] { return TheDocument()->m_job->job.active && AppState().fileCount == 1; }, 10000));
    ASSERT_TRUE(pumpUntil([] { return !TheDocument()->m_job->job.active; }, 20000));
    ASSERT_TRUE(pumpUntil([] { return pdfPages(spoolPdf()) > 0; }, 10000));
    // One page, and below it the name only.bmp, show that no sheet of the replaced job ended up in
    // the file.
    EXPECT_EQ(pdfPages(spoolPdf()), 1);
    EXPECT_NE(pdfText(spoolPdf(), 1).find("only.bmp"), std::string::npos);
    EXPECT_NE(pdfText(spoolPdf(), 1).find("page 1/1"), std::string::npos);
}

TEST(Program, WithoutAnyPrinterTheJobEndsWithAMessage)
{
    kvGdiSetTestPrinters(nullptr, 0);
    std::string said;
    // The answerer is set before the job is sent, since a real message box would wait for a user.
    // It notes the text and answers OK.
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        said = text;
        return IDOK;
    });
    EXPECT_EQ(gdbus("org.kavren.PrintOA.DoPrint",
                    {"false", "false", "2", "0", QString::fromStdString("['" + picture("none.bmp", 0) + "']")}),
              "(1,)");
    EXPECT_TRUE(pumpUntil([&] { return !said.empty(); }, 10000));
    // The answerer refers to the local variable said, so it is taken out before that variable goes
    // out of scope.
    kvSetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(said, LoadText(IDS_NO_PRINTER));
    EXPECT_FALSE(TheDocument()->m_job->job.active);
    static const KVTESTPRINTER printer{"Kv Sheets", "PDF", "here", "contact sheets", 1, spoolPdf().c_str()};
    // Puts the printer back, so that the tests that follow do not run without one.
    kvGdiSetTestPrinters(&printer, 1);
}

TEST(Program, AFolderJobHandsOutItsFoldersUntilTheEmptyAnswer)
{
    // With no folder job there is nothing to hand out, and the answer is the empty name.
    EXPECT_EQ(gdbus("org.kavren.PrintOA.GetPrintActualPath"), "('',)");
    EXPECT_EQ(gdbus("org.kavren.PrintOA.DoPrint", {"false", "true", "2", "0", "['/a/one', '/a/two']"}), "(1,)");
    ASSERT_TRUE(pumpUntil([] { return TheDocument()->m_job->job.hasFolderList; }, 10000));
    EXPECT_EQ(gdbus("org.kavren.PrintOA.GetPrintActualPath"), "('/a/one',)");
    EXPECT_EQ(gdbus("org.kavren.PrintOA.GetPrintActualPath"), "('/a/two',)");
    // The two folders have been handed out in their order. This third call gives the empty name
    // and also ends the list, as the flag below shows.
    EXPECT_EQ(gdbus("org.kavren.PrintOA.GetPrintActualPath"), "('',)");
    EXPECT_FALSE(TheDocument()->m_job->job.hasFolderList);
    // The automation object's answers: DoPrintActualPath 0, DoPrint 1; a
    // list that is no array of names is told inside the program, no job.
    std::vector<std::string> said;
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        said.emplace_back(text);
        return IDOK;
    });
    // An empty VARIANT stands for a list that is no array of names.
    VARIANT none;
    VariantInit(&none);
    EXPECT_EQ(TheDocument()->DoPrintActualPath(none), 0);
    // Waits for the first message before the next call is made, so that the two arrive separately
    // and can be counted.
    pumpUntil([&] { return said.size() == 1; }, 5000);
    EXPECT_EQ(TheDocument()->DoPrint(FALSE, none, FALSE, 2, 0), 1);
    pumpUntil([&] { return said.size() == 2; }, 5000);
    kvSetMessageBoxAnswerer(nullptr);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], LoadText(IDS_NOT_A_NAME_LIST));
    EXPECT_FALSE(TheDocument()->m_job->job.active);
}

TEST(Program, StartedForAutomationItServesItsObjectAndTheMarkOnce)
{
    QProcess server;
    // The output of the server goes to the test's own, where its messages can be read when a step
    // fails.
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QString::fromLatin1(kvModuleFolder()) + "/kmeprint", {"/Automation"});
    ASSERT_TRUE(server.waitForStarted(10000));
    // The bus name carries the process id, so this server cannot be mistaken for the program
    // running inside the test. The wait gives it up to 10 seconds to appear on the bus.
    const std::string name = KvBusWaitForProcess(DWORD(server.processId()), nullptr, 10000);
    ASSERT_EQ(name, "org.kavren.KMEPrint.i" + std::to_string(server.processId()));
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QString::fromStdString(name);
    // A blocking call is fine here, unlike in gdbus above, because the answer comes from another
    // process. The timeout of 10 seconds keeps a silent server from hanging the test.
    const auto call = [&](const char* path, const char* interface, const char* member, QList<QVariant> args) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, member);
        m.setArguments(args);
        return bus.call(m, QDBus::Block, 10000);
    };
    char clsid[64] = {};
    kvGuidToStringA(CLSID_KMEPrintDocument, clsid, sizeof clsid);
    QDBusMessage made = call("/org/kavren/Automation", "org.kavren.Automation", "CreateObject", {QString(clsid)});
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    EXPECT_TRUE(made.arguments().value(0).toBool());
    // The mark is also set in a program started with /Automation, and as with /X it can be cleared
    // once.
    EXPECT_EQ(call("/org/kavren/OA", "org.kavren.OA", "ClearMark", {}).arguments().value(0).toInt(), 1);
    EXPECT_EQ(call("/org/kavren/OA", "org.kavren.OA", "ClearMark", {}).arguments().value(0).toInt(), 0);
    // The four settings by reference: each goes in and comes back after the status.
    const QVariant n9 = QVariant::fromValue(qint16(9));
    QDBusMessage status = call("/org/kavren/Automation", "org.kavren.Automation", "GetPrintData",
                               {QVariant(qint32(9)), QVariant(qint32(9)), n9, n9});
    ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage) << status.errorMessage().toStdString();
    // The reply holds five values: the status first and then the four settings. They were sent as
    // 9 and come back as 0, so the server has really written them.
    ASSERT_EQ(status.arguments().size(), 5);
    EXPECT_EQ(status.arguments().value(0).toInt(), 0);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(status.arguments().value(k).toInt(), 0) << k;
    QDBusMessage actual =
        call("/org/kavren/Automation", "org.kavren.Automation", "DoPrintActualPath", {QVariant(QStringList())});
    ASSERT_EQ(actual.type(), QDBusMessage::ReplyMessage) << actual.errorMessage().toStdString();
    EXPECT_EQ(actual.arguments().value(0).toInt(), 0);
    // Hidden and let go: the server ends.
    call("/org/kavren/Automation", "org.kavren.Automation", "ShowWindowApp", {QVariant::fromValue(qint16(0))});
    // The order matters: the window is hidden first, because a client that lets go of a visible
    // program does not end it, as the next test shows.
    call("/org/kavren/Automation", "org.kavren.Automation", "OLEConnect", {QVariant(false), QVariant(true)});
    EXPECT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitCode(), 0);
}

TEST(Program, ADisconnectingClientEndsAHiddenProgramOnly)
{
    // The window is shown first, since the earlier print job left it hidden.
    EXPECT_EQ(gdbus("org.kavren.PrintOA.ShowWindowApp", {"5"}), "(1,)");
    pumpFor(50);
    EXPECT_TRUE(::IsWindowVisible(frame()->m_hWnd));
    EXPECT_EQ(gdbus("org.kavren.PrintOA.OLEConnect", {"false", "true"}), "(1,)");
    pumpFor(100);
    // After the client has let go of the visible program, the frame and its window must still be
    // there.
    ASSERT_TRUE(frame());
    EXPECT_TRUE(::IsWindow(frame()->m_hWnd));
    // The handle is kept in a variable because the frame may no longer be usable once the program
    // has ended, while IsWindow can still be asked about the bare handle.
    const HWND window = frame()->m_hWnd;
    EXPECT_EQ(gdbus("org.kavren.PrintOA.ShowWindowApp", {"0"}), "(1,)");
    EXPECT_EQ(gdbus("org.kavren.PrintOA.OLEConnect", {"false", "true"}), "(1,)");
    pumpUntil([window] { return !::IsWindow(window); }, 5000);
    // The program ends here and app() does not start it a second time, so a test that needs its
    // window has to come before this one.
    EXPECT_FALSE(::IsWindow(window));
}
