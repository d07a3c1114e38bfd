// Scan Image through the scanner library's test device (in a private
// configuration folder): the images reach the place-bitmap tool as scanimage
// scans them, the session lives only while the command runs, and image
// messages from outside a scan change nothing.
#include "bitmap_commands.h"
#include "drawing_env.h"

#include "kbl32c.h"
#include "kv_test_scanimage.h"
#include "kmf/interfaces/ui_manager.h"
#include "scan/twain_session.h"
#include "win/memory.h"
#include "win/sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <dlfcn.h>
#include <functional>

using namespace kdrawtest;

namespace {

// Takes the handler's answer in place of a menu item. The flag stays at -1 until Enable is called,
// so a command that nobody answers can be told from one switched off (0) or on (1).
struct Entry : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

// Asks the way a menu does: an update notification goes through the view's own command routing,
// and what the handler passed to Enable comes back. The result is -1 when no handler called it.
int enabled(CExeView* view, UINT id)
{
    Entry e;
    e.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &e, nullptr);
    return e.enabled;
}

// Gives the document's first view that is a CExeView, or null when it has none.
CExeView* viewOf(CExeDoc* doc)
{
    for (CView* v : doc->GetViews())
        if (auto* view = dynamic_cast<CExeView*>(v)) return view;
    return nullptr;
}

} // namespace

namespace {

// The scanner library's test device in a private configuration folder.
void useTestScanner()
{
    const std::string dir = scratch() + "/sane";
    ::mkdir(dir.c_str(), 0700);
    // The library's dll.conf names the backends to load. With just the test backend listed, a
    // scanner attached to the machine cannot get into the results. The temporary stream closes at
    // the end of the statement, so the file is complete before the library reads it.
    std::ofstream(dir + "/dll.conf") << "test\n";
    // A fixed pattern rather than live content: two separate scans of it have to give the same
    // bytes, which the comparison with scanimage relies on.
    std::ofstream(dir + "/test.conf") << "number_of_devices 2\ntest-picture \"Color pattern\"\n";
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    // These stored settings have to agree with the arguments scanimageColour passes (Color, 75).
    // If one side changes alone, size or pixels no longer match.
    app().WriteProfileString("Scanner", "OptionsDevice", "test:0");
    app().WriteProfileString("Scanner", "Mode", "Color");
    app().WriteProfileString("Scanner", "DocumentSource", "Flatbed");
    app().WriteProfileInt("Scanner", "Resolution", 75);
    app().WriteProfileString("Scanner", "Area", "");
}

bool scannerLibraryLoaded()
{
    // RTLD_NOLOAD gives a handle just when the library is already in the process, so asking does
    // not load it.
    void* h = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without this dlclose the check
    // itself would keep the library resident and later checks would fail.
    if (h) ::dlclose(h);
    return h != nullptr;
}

// The picture scanimage writes, as packed top-down RGB.
std::string scanimageColour(int* w, int* h)
{
    const std::string path = scratch() + "/expected.pnm";
    EXPECT_EQ(kvtest::ScanimageTo("--mode Color --resolution 75", path), 0);
    std::ifstream in(path, std::ios::binary);
    // Header numbers, with the comment lines scanimage writes between them.
    auto number = [&in] {
        // Loops because several comment lines may follow each other: white space is skipped, then
        // a line starting with '#' is dropped, until something else comes. "# note", a line end
        // and "640 480" give 640 first and 480 at the next call.
        for (;;) {
            in >> std::ws;
            if (in.peek() != '#') break;
            std::string comment;
            std::getline(in, comment);
        }
        int v = 0;
        in >> v;
        return v;
    };
    std::string magic;
    in >> magic;
    *w = number();
    *h = number();
    // The third number is the highest sample value. It is read just to get past it.
    number();
    // Exactly one white space byte parts the header from the pixels. Skipping with std::ws here
    // would also swallow first pixels whose bytes happen to look like blanks.
    in.get();
    // Three bytes a pixel and no padding between rows. The casts come before the multiplication,
    // so it is not done in int.
    std::string data(size_t(*w) * size_t(*h) * 3, '\0');
    in.read(data.data(), std::streamsize(data.size()));
    return data;
}

// Brings a library image into the layout scanimageColour returns, so that the two strings can be
// compared directly. The image's rows lie bottom-up, in blue, green, red order, each row taking
// stride bytes.
std::string topDownRgb(short image)
{
    const int w = KBLWidth(image), h = KBLHeight(image), stride = KBLGetScanBytes(image);
    const auto* bits = static_cast<const unsigned char*>(KBLGetBits(image));
    std::string out;
    for (int y = 0; y < h; ++y) {
        // The top row is the last in memory: with h = 3, y = 0 reads row 2 and y = 2 reads row 0.
        const unsigned char* row = bits + size_t(h - 1 - y) * size_t(stride);
        // Stopping at w leaves the padding at the row's end out: 5 pixels are 15 bytes, and a
        // sixteenth byte of the stride is never copied.
        for (int x = 0; x < w; ++x) out += {char(row[x * 3 + 2]), char(row[x * 3 + 1]), char(row[x * 3])};
    }
    return out;
}

// Reads the image handle the place-bitmap tool would use from the document's own settings group; 0
// means that no image was placed.
short placedImage(CExeDoc* doc)
{
    int row = -1;
    // Starts at 0 so that a query which writes nothing reads as no image.
    LONG value = 0;
    doc->m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row);
    doc->m_pUIManager->QueryItem(row, 134, reinterpret_cast<LONG_PTR>(&value));
    // Image handles are 16 bits wide, so just the low word of the item counts.
    return short(value & 0xFFFF);
}

} // namespace

TEST(ScanImage, AScanReachesThePlaceBitmapToolAndTheSessionEnds)
{
    useTestScanner();
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    // The dialog function is shared by the whole program. It is kept here and put back at the end,
    // since a later test runs the program's own dialog.
    const kdraw::ScanImageDialog installed = kdraw::CurrentScanImageDialog();
    ASSERT_TRUE(installed) << "the program's start installs the Scan Image dialog";
    EXPECT_EQ(enabled(view, kdraw::kScanImage), 1);
    kdraw::SetScanImageDialog({});
    EXPECT_EQ(enabled(view, kdraw::kScanImage), 0) << "no dialog, no scan";
    int dialogs = 0;
    CTwainSession* seen = nullptr;
    // Stands in for the dialog and captures this test's locals by reference, so it must be
    // replaced before the test returns.
    kdraw::SetScanImageDialog([&](CWnd* parent, CTwainSession* session, int* showUI) {
        ++dialogs;
        seen = session;
        EXPECT_EQ(parent, view);
        EXPECT_EQ(session, view->ScanSession());
        // In TWAIN's numbering 3 is an open source manager with no source opened yet; an open
        // source would be 4.
        EXPECT_EQ(session->GetState(), 3) << "the source manager is open";
        EXPECT_EQ(*showUI, 1);
        *showUI = 0; // the last chosen settings, without the device's dialog
        return IDOK;
    });
    EXPECT_EQ(enabled(view, kdraw::kScanImage), 1);
    Messages messages;
    view->OnCmdMsg(kdraw::kScanImage, CN_COMMAND, nullptr, nullptr);
    // The command does its work from the event loop and not inside OnCmdMsg, so the results can be
    // checked only after this.
    drain();
    EXPECT_EQ(dialogs, 1);
    // The pointer is compared and not followed: the session it named has ended by now.
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(view->ScanSession(), nullptr);
    EXPECT_FALSE(scannerLibraryLoaded());
    const short placed = placedImage(doc);
    ASSERT_GT(placed, 0) << "item 134 holds the scanned image";
    int w = 0, h = 0;
    const std::string expected = scanimageColour(&w, &h);
    // Sizes are asserted first, so a wrong size is reported as such and not as a pixel difference.
    ASSERT_EQ(KBLWidth(placed), w);
    ASSERT_EQ(KBLHeight(placed), h);
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two whole pictures
    // of binary data.
    EXPECT_TRUE(topDownRgb(placed) == expected) << "the scan equals scanimage's pixel for pixel";

    // Cancelled: no scan, no message, and the session is gone again.
    kdraw::SetScanImageDialog([](CWnd*, CTwainSession*, int*) { return IDCANCEL; });
    view->OnCmdMsg(kdraw::kScanImage, CN_COMMAND, nullptr, nullptr);
    drain();
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(view->ScanSession(), nullptr);
    EXPECT_FALSE(scannerLibraryLoaded());
    // The handle of the first scan is still there: Cancel neither clears nor replaces it.
    EXPECT_EQ(placedImage(doc), placed);

    // An image message from outside a scan: nothing changes and the block,
    // not the view's, stays.
    const size_t size = sizeof(BITMAPINFOHEADER) + 4 * 4;
    HGLOBAL forged = ::GlobalAlloc(GMEM_MOVEABLE, size);
    auto* header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(forged));
    *header = BITMAPINFOHEADER{};
    header->biSize = sizeof(BITMAPINFOHEADER);
    // Two by two pixels at 24 bits: a row is 6 bytes, padded to 8, and two rows make the 16 bytes
    // allocated behind the header. The block is thus a well-formed image and is turned down for
    // its origin, not its shape.
    header->biWidth = header->biHeight = 2;
    header->biPlanes = 1;
    header->biBitCount = 24;
    ::GlobalUnlock(forged);
    // Both the foreign block and a null one are answered with 1, with no session running.
    EXPECT_EQ(view->SendMessage(kdraw::kScanImageMessage, 0, LPARAM(forged)), 1);
    EXPECT_EQ(view->SendMessage(kdraw::kScanImageMessage, 0, 0), 1);
    EXPECT_EQ(placedImage(doc), placed);
    // The size is unchanged, so the view did not free the block. It still belongs to the test,
    // which frees it next.
    EXPECT_EQ(::GlobalSize(forged), size);
    ::GlobalFree(forged);
    kdraw::SetScanImageDialog(installed);
    closeDocument(doc);
}

// With the device's own dialog: its Scan delivers the image while Acquire
// runs, its Close ends Acquire.
TEST(ScanImage, TheDevicesDialogScansAndItsCloseEndsTheScan)
{
    useTestScanner();
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    const kdraw::ScanImageDialog installed = kdraw::CurrentScanImageDialog();
    int scans = 0;
    QElapsedTimer t;
    // Lives in the test's scope because the timers call it after the function that fills it has
    // returned, and because it hands itself to the next timer.
    std::function<void()> closeWhenPlaced;
    kdraw::SetScanImageDialog([&](CWnd*, CTwainSession*, int*) {
        // The flag stays 1: the device's dialog shows.
        QTimer::singleShot(0, [&] {
            t.start();
            HWND dialog = nullptr;
            // Events are pumped while waiting, because the dialog is made on this same thread and
            // could not appear otherwise.
            while (!(dialog = ::FindWindowA(nullptr, "Noname frontend-tester")) && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A failed ASSERT leaves just this callback. The count of scans then stays 0, and the
            // check after the command fails too.
            ASSERT_NE(dialog, nullptr);
            screenshot(dialog, "kdraw-scan-options");
            ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            ++scans;
            // The session's own loop delivers the image; Close once it came.
            closeWhenPlaced = [&, dialog] {
                // Looks again every 50 ms. Once the image is there or the time is up, Close is
                // pressed either way, so that Acquire can end and the test does not hang. The
                // window handle is captured by value, since the variable belongs to the callback
                // that has already returned.
                if (placedImage(doc) == 0 && t.elapsed() < 40000) {
                    QTimer::singleShot(50, closeWhenPlaced);
                    return;
                }
                ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
            };
            QTimer::singleShot(50, closeWhenPlaced);
        });
        return IDOK;
    });
    Messages messages;
    view->OnCmdMsg(kdraw::kScanImage, CN_COMMAND, nullptr, nullptr);
    drain();
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(messages.texts.empty()) << "Acquire ended true";
    EXPECT_EQ(view->ScanSession(), nullptr);
    EXPECT_FALSE(scannerLibraryLoaded());
    EXPECT_EQ(::FindWindowA(nullptr, "Noname frontend-tester"), nullptr);
    const short placed = placedImage(doc);
    ASSERT_GT(placed, 0);
    int w = 0, h = 0;
    const std::string expected = scanimageColour(&w, &h);
    ASSERT_EQ(KBLWidth(placed), w);
    ASSERT_EQ(KBLHeight(placed), h);
    EXPECT_TRUE(topDownRgb(placed) == expected) << "the dialog's scan equals scanimage's pixel for pixel";
    kdraw::SetScanImageDialog(installed);
    closeDocument(doc);
}

TEST(ScanImage, WithoutADeviceTheErrorIsShownAndTheSessionEnds)
{
    // A folder apart from the one useTestScanner writes, so neither configuration overwrites the
    // other.
    const std::string dir = scratch() + "/sane-empty";
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/dll.conf") << "";
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    const kdraw::ScanImageDialog installed = kdraw::CurrentScanImageDialog();
    // Accepts at once, so the command goes on to the scan itself and fails there, not in the
    // dialog.
    kdraw::SetScanImageDialog([](CWnd*, CTwainSession*, int* showUI) {
        *showUI = 0;
        return IDOK;
    });
    Messages messages;
    view->OnCmdMsg(kdraw::kScanImage, CN_COMMAND, nullptr, nullptr);
    drain();
    // The failure has to reach the user as a message, and the session and library must go on this
    // path just as after a good scan.
    EXPECT_TRUE(messages.saw("TWAIN interface initialization error."));
    EXPECT_EQ(view->ScanSession(), nullptr);
    EXPECT_FALSE(scannerLibraryLoaded());
    kdraw::SetScanImageDialog(installed);
    closeDocument(doc);
}

// The program's own dialog asks first: it names the default source, and
// Cancel scans nothing.
TEST(ScanImage, TheCommandAsksInTheScanImageDialogFirst)
{
    useTestScanner();
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    EXPECT_EQ(enabled(view, kdraw::kScanImage), 1);
    std::string source;
    bool showsUI = false;
    // Armed before the command is sent. The callback runs later, inside drain, when the dialog
    // appears.
    whenDialogShows("Scan Image", [&](HWND dlg) {
        // The devices are looked up while the dialog shows.
        char name[128] = {};
        // Up to 2000 rounds with 5 ms of sleep, so at least 10 seconds. The drain in each round
        // lets the lookup deliver its result; after the last round the text is taken as it stands
        // and the check below reports it.
        for (int i = 0; i < 2000; ++i) {
            ::GetDlgItemTextA(dlg, 1628, name, sizeof name);
            if (std::string(name) != "looking for scanners...") break;
            drain();
            ::Sleep(5);
        }
        source = name;
        showsUI = ::IsDlgButtonChecked(dlg, 1630) == BST_CHECKED;
        screenshot(dlg, "kdraw_scan_image_dialog");
        ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    Messages messages;
    view->OnCmdMsg(kdraw::kScanImage, CN_COMMAND, nullptr, nullptr);
    // Nothing yet: the menu that chose it closes first.
    EXPECT_EQ(view->ScanSession(), nullptr);
    // Still empty because the dialog's callback has not run: OnCmdMsg came back before the dialog
    // was shown.
    EXPECT_TRUE(source.empty());
    drain();
    // Two devices are configured; the one named is the stored OptionsDevice.
    EXPECT_EQ(source, "test:0");
    EXPECT_TRUE(showsUI) << "the scanner's own dialog by default";
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(view->ScanSession(), nullptr);
    EXPECT_EQ(placedImage(doc), 0);
    closeDocument(doc);
}
