// The scanning session over the scanner library's test device, offscreen:
// its pictures equal those of the library's own command-line program pixel
// for pixel, a feeder gives as many images as that program's batch writes,
// and every way out leaves the library unloaded and the session where it
// started.
#include <QApplication>
#include "kv_test_scratch.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kv_test_scanimage.h"
#include "mfc/app.h"
#include "mfc/wnd.h"
#include "scan/twain_session.h"
#include "scan/twain_session_testing.h"
#include "scan_ids.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/user.h"
#include "win/user_qt.h"

namespace {

// The first call makes the folder and points the registry and profile variables into it, so it has
// to come before the application object touches its settings.
const std::string& Scratch()
{
    static const std::string dir = [] {
        // mkdtemp replaces the X characters in place, which is why the pattern is a writable
        // string and not a literal.
        std::string pattern = (KvTestScratch() / "kvscan-test-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        std::string d = made ? made : "/tmp";
        ::setenv("KAVREN_REGISTRY", (d + "/registry.db").c_str(), 1);
        ::setenv("KAVREN_PROFILE_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(path) << text;
}

// A configuration folder with the test device (or none) and its coloured pattern.
void UseScannerConfig(bool withDevice, const std::string& deviceSettings = "")
{
    // The two configurations have separate folders, and the environment variable selects one. It
    // takes effect for the session and for the command-line program alike, as both read it when
    // they start on the library.
    const std::string dir = Scratch() + (withDevice ? "/sane" : "/sane-empty");
    ::mkdir(dir.c_str(), 0700);
    WriteFile(dir + "/dll.conf", withDevice ? "test\n" : "");
    // Extra settings follow the common ones, so each has to end with its own line break.
    WriteFile(dir + "/test.conf", "number_of_devices 2\ntest-picture \"Color pattern\"\n" + deviceSettings);
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
}

class ScanTestApp : public CWinApp {
public:
    ScanTestApp() : CWinApp("ScanTest") {}
};

ScanTestApp& App()
{
    static ScanTestApp* app = [] {
        // Has to run before the application is made, so that its registry lies in the scratch
        // folder. The application itself is created once and kept until the process ends.
        Scratch();
        auto* a = new ScanTestApp;
        a->SetRegistryKey("Kavren Tests");
        return a;
    }();
    return *app;
}

bool ScannerLibraryLoaded()
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. That handle counts
    // as a reference, so it is closed again; otherwise the probe itself would keep the library
    // loaded.
    void* h = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
}

void Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

HWND WaitForWindow(const char* caption)
{
    // Events are pumped while waiting, because the window can only appear if they are handled.
    // After 20 seconds the result is null.
    QElapsedTimer t;
    t.start();
    HWND w = nullptr;
    while (!(w = FindWindowA(nullptr, caption)) && t.elapsed() < 20000) Pump();
    return w;
}

void Click(HWND dialog, int id)
{
    // The click is sent, not posted, so the button has handled it when this returns.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void Grab(HWND window, const char* name)
{
    // A window without a widget gives no picture and no failure.
    if (QWidget* w = kvWidgetOfWindow(window)) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        w->grab().toImage().save(dir + QStringLiteral("/scan_") + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
}

// Once the window of that caption is up, drive gets it.
void WhenUp(const char* caption, std::function<void(HWND)> drive)
{
    // The timer fires only inside an event loop, so this is called before the blocking Acquire or
    // SelectSource, whose loop then runs drive. If the window never comes, drive is not called at
    // all, which is why tests set a flag in it.
    QTimer::singleShot(0, [caption, drive] {
        if (HWND w = WaitForWindow(caption)) drive(w);
    });
}

void SelectComboText(HWND dialog, int id, const char* text)
{
    const LRESULT at = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    // The assertion leaves only this helper; the caller carries on and still closes its dialog, so
    // the loop behind it can end.
    ASSERT_GE(at, 0) << text;
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(at), 0);
}

// The window that receives the images; it may close the source at the first.
class Receiver : public CWnd {
public:
    // A real window is needed, because the session posts its images to a window handle and
    // disables that window during a scan.
    Receiver() { CreateEx(0, nullptr, "Scan receiver", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr); }
    ~Receiver() override
    {
        // Cleared first, so that messages arriving while the window goes down no longer reach a
        // session that may already be gone.
        session = nullptr;
        // Claimed blocks belong to the receiver, so it frees them; refused ones are left to
        // whoever made them.
        for (HGLOBAL h : images) GlobalFree(h);
        DestroyWindow();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (session && message == session->GetImageMessage()) {
            auto h = reinterpret_cast<HGLOBAL>(lParam);
            // The claim comes first: a handle the session did not post is never looked into.
            if (session->ClaimImage(h) && CTwainSession::IsWholePackedDib(h))
                images.push_back(h);
            else
                ++refused;
            // With its dialog shown the source stays open after a scan. Closing it here takes the
            // state below 5, and Acquire returns.
            if (closeAtImage) session->CloseSource();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Not owned. While it is null, image messages go to the default handling like any other.
    CTwainSession* session = nullptr;
    bool closeAtImage = false;
    std::vector<HGLOBAL> images;
    int refused = 0;
};

// Keeps the error codes in order, so a test can check both which step failed and that it was
// reported once.
class RecordingSession : public CTwainSession {
public:
    using CTwainSession::CTwainSession;
    std::vector<int> errors;

protected:
    void OnError(int code) override { errors.push_back(code); }
};

// ---- pictures ---------------------------------------------------------------------------------------------

struct Picture {
    int width = 0, height = 0, channels = 0; // channels 0: one bit, set is black
    std::vector<unsigned char> data;         // rows top-down
    int Value(int x, int y, int c) const
    {
        // Eight pixels a byte, leftmost in the highest bit: x = 10 is in byte 1, shifted by 5. A
        // set bit is black and gives 0, so the values compare directly with those of a grey
        // picture.
        if (channels == 0) {
            const int stride = (width + 7) / 8;
            return (data[size_t(y * stride + x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
        return data[size_t((y * width + x) * channels + c)];
    }
};

// Reads the binary PNM kinds: P6 as three channels, P5 as one, and anything else as packed bits.
Picture ReadPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    // Header numbers may be separated by white space and comment lines starting with #; both are
    // skipped before the number is read.
    auto number = [&] {
        int v = 0;
        for (;;) {
            in >> std::ws;
            if (in.peek() == '#') {
                std::string comment;
                std::getline(in, comment);
                continue;
            }
            in >> v;
            return v;
        }
    };
    Picture p;
    p.width = number();
    p.height = number();
    p.channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    // The bit format has no maximum in its header, so asking for one would eat into the pixel
    // data.
    const int maxval = p.channels ? number() : 1;
    // Exactly one white space character ends the header. Skipping more could swallow pixel bytes
    // that happen to look like white space.
    in.get();
    // Bit rows are rounded up to whole bytes: a width of 10 takes 2 bytes a row.
    const size_t size = p.channels ? size_t(p.width * p.height * p.channels) : size_t((p.width + 7) / 8 * p.height);
    p.data.resize(size);
    if (maxval > 255) {
        // Two bytes a sample, most significant first: its high byte.
        std::vector<unsigned char> wide(size * 2);
        in.read(reinterpret_cast<char*>(wide.data()), std::streamsize(wide.size()));
        for (size_t i = 0; i < size; ++i) p.data[i] = wide[2 * i];
    } else {
        in.read(reinterpret_cast<char*>(p.data.data()), std::streamsize(size));
    }
    return p;
}

// Turns a packed bitmap into top-down rows of RGB or grey. It does no checks of its own and relies
// on the receiver having passed the block through IsWholePackedDib; the height is taken as
// positive, meaning bottom-up rows.
Picture FromDib(HGLOBAL h, int* dpi = nullptr)
{
    Picture p;
    const auto* base = static_cast<const unsigned char*>(GlobalLock(h));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(base);
    p.width = header->biWidth;
    p.height = header->biHeight;
    const int bits = header->biBitCount;
    const auto* palette = reinterpret_cast<const RGBQUAD*>(base + header->biSize);
    // The palette length comes from biClrUsed alone, so a paletted bitmap has to state its colour
    // count.
    const unsigned char* pixels = base + header->biSize + header->biClrUsed * 4;
    const int stride = (p.width * bits + 31) / 32 * 4;
    p.channels = bits == 24 ? 3 : 1;
    // Pixels per metre to dots per inch, rounded: 2953 * 0.0254 is about 75.006 and gives 75.
    if (dpi) *dpi = int(header->biXPelsPerMeter * 0.0254 + 0.5);
    p.data.resize(size_t(p.width * p.height * p.channels));
    for (int y = 0; y < p.height; ++y) {
        // The last row is stored first, so y = 0 reads the row at p.height - 1.
        const unsigned char* row = pixels + (p.height - 1 - y) * stride;
        for (int x = 0; x < p.width; ++x) {
            unsigned char* out = &p.data[size_t((y * p.width + x) * p.channels)];
            if (bits == 24) {
                // A bitmap stores blue, green, red; the PNM order is red, green, blue.
                out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
            } else {
                const int index = bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
                // One component is enough for a grey or black and white palette, where all three
                // are equal. Going through the palette also settles which index is black.
                out[0] = palette[index].rgbRed;
            }
        }
    }
    GlobalUnlock(h);
    return p;
}

void ExpectSamePixels(const Picture& expected, const Picture& got)
{
    // The sizes are asserted before the loops, since differing ones would make Value read outside
    // the data.
    ASSERT_EQ(expected.width, got.width);
    ASSERT_EQ(expected.height, got.height);
    // A bit picture has 0 channels but compares as one, because FromDib gives 1-bit images as grey
    // values of 0 or 255.
    const int channels = expected.channels ? expected.channels : 1;
    ASSERT_EQ(channels, got.channels);
    // Counts every difference but reports only the first four, so a wholly wrong picture does not
    // flood the output.
    int differing = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            for (int c = 0; c < channels; ++c)
                if (expected.Value(x, y, c) != got.Value(x, y, c) && ++differing < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c;
    EXPECT_EQ(differing, 0);
}

std::string ScanImageTo(const std::string& arguments, const char* name)
{
    const std::string path = Scratch() + "/" + name;
    // A failing program is recorded, but the path is returned anyway; the comparison that follows
    // then fails as well.
    EXPECT_EQ(kvtest::ScanimageTo(arguments, path, KV_SCANIMAGE), 0);
    return path;
}

class ScanSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        UseScannerConfig(true);
        // Clears the remembered device and the device the options belong to, so that choices made
        // in an earlier test do not carry over.
        App().WriteProfileString("Scanner", "Source", "");
        App().WriteProfileString("Scanner", "OptionsDevice", "");
    }
    // Runs after the test body's sessions are destroyed, so it checks for each test that the last
    // of them let go of the library.
    void TearDown() override { EXPECT_FALSE(ScannerLibraryLoaded()); }
};

// ---- tests ------------------------------------------------------------------------------------------------

TEST_F(ScanSession, EachModeAtSeventyFiveDpiEqualsTheLibrarysOwnScan)
{
    // The bit column is what the session's bitmap has to carry. The program has no separate line
    // art mode here: the reference for it is a grey scan at depth 1.
    const struct {
        const char* mode;
        const char* arguments;
        int bits;
    } cases[] = {
        {"Color", "--mode Color --depth 8 --resolution 75", 24},
        {"Gray", "--mode Gray --depth 8 --resolution 75", 8},
        {"Lineart", "--mode Gray --depth 1 --resolution 75", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const Picture expected = ReadPnm(ScanImageTo(c.arguments, "expected.pnm"));
        Receiver receiver;
        // On the heap, so that it can be deleted inside the turn and the unloading checked while
        // the receiver still exists.
        auto* session = new CTwainSession;
        receiver.session = session;
        receiver.closeAtImage = true;
        ASSERT_TRUE(session->IsTwainAvailable());
        session->SetParentWnd(&receiver);
        ASSERT_TRUE(session->OpenSourceManager());
        EXPECT_EQ(session->GetState(), 3);
        session->SetShowUI(1);
        // Shows that the dialog really came up; without it a scan that never asked could pass
        // unnoticed.
        bool scanned = false;
        WhenUp("Noname frontend-tester", [&](HWND dialog) {
            SelectComboText(dialog, IDC_SCAN_MODE, c.mode);
            SelectComboText(dialog, IDC_SCAN_RESOLUTION, "75");
            if (std::strcmp(c.mode, "Color") == 0) Grab(dialog, "options_dialog");
            scanned = true;
            Click(dialog, IDOK);
        });
        EXPECT_TRUE(session->Acquire(&receiver));
        EXPECT_TRUE(scanned);
        // Acquire started at 3 with the manager open, so it returns there and not to 1.
        EXPECT_EQ(session->GetState(), 3);
        ASSERT_EQ(receiver.images.size(), 1u);
        EXPECT_EQ(receiver.refused, 0);
        int dpi = 0;
        const Picture got = FromDib(receiver.images[0], &dpi);
        EXPECT_EQ(dpi, 75);
        auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(receiver.images[0]));
        EXPECT_EQ(header->biBitCount, c.bits);
        GlobalUnlock(receiver.images[0]);
        ExpectSamePixels(expected, got);
        EXPECT_TRUE(session->CloseSourceManager());
        EXPECT_TRUE(session->UnloadSourceManager());
        EXPECT_EQ(session->GetState(), 1);
        // Cleared before the deletion, so a late message cannot reach the deleted session through
        // the receiver.
        receiver.session = nullptr;
        delete session;
        EXPECT_FALSE(ScannerLibraryLoaded());
    }
    // The last choice is kept and applies without the dialog.
    Receiver receiver;
    // Declared after the receiver and so destroyed before it, which keeps the parent window alive
    // for as long as the session uses it.
    CTwainSession session;
    receiver.session = &session;
    session.SetParentWnd(&receiver);
    session.SetShowUI(0);
    EXPECT_TRUE(session.Acquire());
    // This session starts at 1, so Acquire loads, opens, scans and then unloads all by itself.
    EXPECT_EQ(session.GetState(), 1);
    ASSERT_EQ(receiver.images.size(), 1u);
    // Line art was the last case of the loop above, so that is the choice expected to have been
    // kept.
    ExpectSamePixels(ReadPnm(ScanImageTo("--mode Gray --depth 1 --resolution 75", "expected.pnm")),
                     FromDib(receiver.images[0]));
}

// Devices that send three frames, do not know the height beforehand, or
// send 16-bit samples: the same picture as the library's own program makes.
TEST_F(ScanSession, FramesUnknownHeightsAndWideSamplesMakeTheSamePicture)
{
    const struct {
        const char* device;
        const char* mode;
        const char* arguments;
    } cases[] = {
        {"three-pass true\n", "Color", "--mode Color --resolution 75"},
        {"hand-scanner true\n", "Gray", "--mode Gray --resolution 75"},
        {"depth 16\n", "Color", "--mode Color --depth 16 --resolution 75"},
        {"depth 16\n", "Gray", "--mode Gray --depth 16 --resolution 75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + c.mode);
        // Written before both scans, so that the program and the session meet the same device
        // behaviour.
        UseScannerConfig(true, c.device);
        const Picture expected = ReadPnm(ScanImageTo(c.arguments, "expected.pnm"));
        // Without the dialog the options come from the profile. All of them are set here, so
        // nothing is left over from the previous case.
        App().WriteProfileString("Scanner", "OptionsDevice", "test:0");
        App().WriteProfileString("Scanner", "Mode", c.mode);
        App().WriteProfileString("Scanner", "DocumentSource", "");
        App().WriteProfileInt("Scanner", "Resolution", 75);
        App().WriteProfileString("Scanner", "Area", "");
        Receiver receiver;
        CTwainSession session;
        receiver.session = &session;
        session.SetParentWnd(&receiver);
        session.SetShowUI(0);
        EXPECT_TRUE(session.Acquire());
        ASSERT_EQ(receiver.images.size(), 1u);
        ExpectSamePixels(expected, FromDib(receiver.images[0]));
    }
}

TEST_F(ScanSession, FeederGivesAsManyImagesInOrderAsTheBatchWritesPages)
{
    const std::string dir = Scratch() + "/batch";
    ::mkdir(dir.c_str(), 0700);
    // The pages go to numbered files, so the program's own output is discarded.
    ASSERT_EQ(kvtest::ScanimageTo("--source 'Automatic Document Feeder' --mode Color --resolution 75 --batch='" + dir +
                                      "/page%d.pnm'",
                                  "/dev/null", KV_SCANIMAGE, "test:0", 60),
              0);
    // Counts upwards from page1.pnm and stops at the first number with no file.
    int pages = 0;
    while (std::ifstream(dir + "/page" + std::to_string(pages + 1) + ".pnm")) ++pages;
    // A single page would say nothing about repeated transfers or their order.
    ASSERT_GT(pages, 1);

    App().WriteProfileString("Scanner", "OptionsDevice", "test:0");
    App().WriteProfileString("Scanner", "Mode", "Color");
    App().WriteProfileString("Scanner", "DocumentSource", "Automatic Document Feeder");
    App().WriteProfileInt("Scanner", "Resolution", 75);
    App().WriteProfileString("Scanner", "Area", "");
    Receiver receiver;
    // Uses another image message than the default; the receiver asks the session for the number
    // and needs no change.
    auto* session = new CTwainSession(KV_SCAN_VIEWER_IMAGE_MESSAGE);
    receiver.session = session;
    session->SetParentWnd(&receiver);
    session->SetShowUI(0);
    // No closeAtImage here: the receiver must not close the source before every page has come, and
    // the scan has to end on its own.
    EXPECT_TRUE(session->Acquire());
    EXPECT_EQ(session->GetState(), 1);
    ASSERT_EQ(int(receiver.images.size()), pages);
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i + 1);
        // Compared page by page, so swapped images fail even though the count is right.
        ExpectSamePixels(ReadPnm(dir + "/page" + std::to_string(i + 1) + ".pnm"), FromDib(receiver.images[size_t(i)]));
    }
    receiver.session = nullptr;
    delete session;
}

// The oracle's run: a program stuck at its exit (its picture written) is
// stopped and run again; a program that ran to its end is not.
TEST(ScanOracle, ARunStuckAtItsExitIsMadeAgain)
{
    // A count of 9 stuck runs is more than are ever made, so those cases never reach a good run.
    // Status 124 after three runs is the giving up, while exit code 3 is passed on after a single
    // run.
    const struct {
        const char* what;
        const char* stuck; // what the first runs do once the picture is out
        int stuckRuns;
        int status;
        int runs;
    } cases[] = {
        {"stuck once", "exec sleep 30", 1, 0, 2},
        {"stuck once, deaf to the stop", "trap '' TERM; sleep 30", 1, 0, 2},
        {"stuck every time: given up", "exec sleep 30", 9, 124, 3},
        {"failed: not run again", "exit 3", 9, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = Scratch() + "/fake-scanimage", count = Scratch() + "/runs",
                          picture = Scratch() + "/fake.pnm";
        // The script continues from the number in this file, so a count left by the previous case
        // would spoil both its behaviour and the check.
        std::remove(count.c_str());
        // The script raises its counter, prints its arguments as the picture and only then gets
        // stuck or fails, so the output is already written when that happens.
        std::ofstream(program) << "#!/bin/sh\nn=$(($(cat '" << count << "' 2>/dev/null || echo 0) + 1))\necho $n > '"
                               << count << "'\necho \"$@\"\nif [ $n -le " << c.stuckRuns << " ]; then " << c.stuck
                               << "; fi\n";
        ::chmod(program.c_str(), 0700);
        EXPECT_EQ(kvtest::ScanimageTo("--mode Gray", picture, program, "test:1", 1), c.status);
        int runs = 0;
        std::ifstream(count) >> runs;
        EXPECT_EQ(runs, c.runs);
        std::string written;
        std::getline(std::ifstream(picture), written);
        // The printed arguments show how the command line is put together: the device in front,
        // the output format at the end.
        EXPECT_EQ(written, "-d test:1 --mode Gray --format=pnm");
    }
}

TEST_F(ScanSession, WithoutTheLibraryItIsTriedOnceAndUnavailable)
{
    KvScanSetLibraryForTesting("libkv-no-such-scanner-library.so.1");
    {
        RecordingSession first, second;
        EXPECT_FALSE(first.IsTwainAvailable());
        EXPECT_FALSE(second.IsTwainAvailable());
        EXPECT_FALSE(first.IsTwainAvailable());
        // Three queries from two sessions cost one attempt, because the verdict is shared by the
        // process.
        EXPECT_EQ(KvScanLoadAttemptsForTesting(), 1);
        EXPECT_EQ(first.GetState(), 1);
        EXPECT_FALSE(first.Acquire());
        // Code 0 is the failure to open the manager; the later steps are not tried and report
        // nothing.
        EXPECT_EQ(first.errors, std::vector<int>{0});
        CString name = "unchanged";
        EXPECT_FALSE(second.SelectSource(nullptr, name, FALSE));
        // The name is written only after the manager has opened, so the caller's text survives.
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(second.errors, std::vector<int>{0});
    }
    // Restores the default name and forgets the verdict; otherwise later tests in this process
    // would still find the scanner unavailable.
    KvScanSetLibraryForTesting(nullptr);
}

TEST_F(ScanSession, NoDeviceReportsTheSourceAndReturnsToTheSavedState)
{
    UseScannerConfig(false);
    // Starts from unloaded, loaded and open, since Acquire has to return to whichever state it
    // found.
    for (int start : {1, 2, 3}) {
        SCOPED_TRACE(start);
        RecordingSession session;
        if (start >= 2) ASSERT_TRUE(session.LoadSourceManager());
        if (start >= 3) ASSERT_TRUE(session.OpenSourceManager());
        EXPECT_FALSE(session.Acquire());
        // The manager opens without any device, and it is opening the source that fails, hence
        // code 1 and not 0.
        EXPECT_EQ(session.errors, std::vector<int>{1});
        EXPECT_EQ(session.GetState(), start);
        CString name = "kept";
        // Having no default source is no error when nothing is asked: the call succeeds and
        // empties the name.
        EXPECT_TRUE(session.SelectSource(nullptr, name, FALSE));
        EXPECT_EQ(name, "");
        EXPECT_EQ(session.GetState(), start);
        EXPECT_TRUE(session.DropToState(1));
    }
}

TEST_F(ScanSession, CloseRequestEndsAcquireWithoutImages)
{
    Receiver receiver;
    CTwainSession session;
    receiver.session = &session;
    session.SetParentWnd(&receiver);
    bool disabledMeanwhile = false;
    WhenUp("Noname frontend-tester", [&](HWND dialog) {
        // Looked at from within the dialog, because Acquire enables the window again before it
        // returns.
        disabledMeanwhile = !IsWindowEnabled(receiver.GetSafeHwnd());
        Click(dialog, IDCANCEL);
    });
    // A cancelled scan still counts as carried out, since the source had been enabled; only the
    // missing images tell the difference.
    EXPECT_TRUE(session.Acquire());
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(receiver.GetSafeHwnd()));
    EXPECT_EQ(session.GetState(), 1);
    EXPECT_TRUE(receiver.images.empty());
    EXPECT_FALSE(FindWindowA(nullptr, "Noname frontend-tester"));
}

TEST_F(ScanSession, ForgedMessagesChangeNothing)
{
    Receiver receiver;
    CTwainSession session;
    receiver.session = &session;
    session.SetParentWnd(&receiver);
    // Registering the same name gives the same message number throughout, so these messages differ
    // from real ones only in their token.
    const UINT event = RegisterWindowMessageA("KavrenScanSourceEvent");
    int stateAfterForgery = 0;
    WhenUp("Noname frontend-tester", [&](HWND dialog) {
        // Events with a guessed token, at the dialog and at the parent, and a
        // forged image message at the receiver.
        for (LPARAM token : {LPARAM(0), LPARAM(1), LPARAM(0x12345678)}) {
            PostMessageA(dialog, event, MSG_XFERREADY, token);
            PostMessageA(receiver.GetSafeHwnd(), event, MSG_CLOSEDSREQ, token);
        }
        // A valid block, but one the session never posted, so the claim has to fail on its origin
        // and not on a bad handle.
        HGLOBAL fake = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
        PostMessageA(receiver.GetSafeHwnd(), session.GetImageMessage(), 0, reinterpret_cast<LPARAM>(fake));
        QElapsedTimer t;
        // Gives the queued messages time to be handled while the dialog is still open. The block
        // is freed only afterwards, as the message carries its handle.
        t.start();
        while (t.elapsed() < 300) Pump();
        stateAfterForgery = session.GetState();
        GlobalFree(fake);
        Click(dialog, IDCANCEL);
    });
    EXPECT_TRUE(session.Acquire());
    // Still 5: an accepted XFERREADY would have led to a transfer, and an accepted close request
    // would have closed the source.
    EXPECT_EQ(stateAfterForgery, 5);
    EXPECT_TRUE(receiver.images.empty());
    // Only the image message counts here; the event messages are not the receiver's and pass to
    // the default handling.
    EXPECT_EQ(receiver.refused, 1);

    // Outside an enabled source nothing reaches the manager.
    MSG msg{};
    msg.hwnd = receiver.GetSafeHwnd();
    msg.message = event;
    msg.wParam = MSG_XFERREADY;
    EXPECT_FALSE(session.ProcessEvent(&msg));
    EXPECT_EQ(session.GetState(), 1);
    ASSERT_TRUE(session.OpenSourceManager());
    ASSERT_TRUE(session.OpenSource());
    // State 4 is the highest at which events are still kept from the source, so this checks the
    // edge just below 5.
    EXPECT_FALSE(session.ProcessEvent(&msg));
    EXPECT_EQ(session.GetState(), 4);
    EXPECT_TRUE(session.DropToState(1));
}

TEST_F(ScanSession, ImageBlocksAreCheckedWhole)
{
    // Block size, bits and palette entries for 4 by 2 pixels. At 8 and at 1 bit a row pads to 4
    // bytes, at 24 bits it is 12, giving 1072, 56 and 64 bytes.
    const int sizes[][3] = {{40 + 1024 + 4 * 2, 8, 256}, {40 + 8 + 4 * 2, 1, 2}, {40 + 12 * 2, 24, 0}};
    for (const auto& s : sizes) {
        // One byte less than needed has to be refused. This relies on GlobalSize giving the size
        // that was asked for, not a rounded one.
        for (int shorter : {0, 1}) {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(s[0] - shorter));
            auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
            header->biSize = 40;
            header->biWidth = 4;
            header->biHeight = 2;
            header->biPlanes = 1;
            header->biBitCount = WORD(s[1]);
            header->biClrUsed = DWORD(s[2]);
            GlobalUnlock(h);
            EXPECT_EQ(CTwainSession::IsWholePackedDib(h), shorter == 0) << s[1] << " bits";
            GlobalFree(h);
        }
    }
    EXPECT_FALSE(CTwainSession::IsWholePackedDib(nullptr));
}

TEST_F(ScanSession, SourceListChoosesTheDefaultAndKeepsIt)
{
    CTwainSession session;
    CString name;
    // With no remembered source the first device is the default.
    EXPECT_TRUE(session.SelectSource(nullptr, name, FALSE));
    EXPECT_EQ(name, "test:0");
    EXPECT_EQ(session.GetState(), 1);

    WhenUp("Select Source", [&](HWND dialog) {
        // Two entries, as the test configuration sets number_of_devices to 2, with the current
        // default selected beforehand.
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_SCAN_SOURCE_LIST, LB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_SCAN_SOURCE_LIST, LB_GETCURSEL, 0, 0), 0);
        SendDlgItemMessageA(dialog, IDC_SCAN_SOURCE_LIST, LB_SETCURSEL, 1, 0);
        Grab(dialog, "source_list");
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(session.SelectSource(nullptr, name, TRUE));
    EXPECT_EQ(name, "test:1");
    EXPECT_EQ(session.GetState(), 1);
    // The choice is stored in the profile, which is how it outlives the unloading after each
    // SelectSource.
    EXPECT_EQ(App().GetProfileString("Scanner", "Source", ""), "test:1");

    ASSERT_TRUE(session.OpenSourceManager());
    WhenUp("Select Source", [&](HWND dialog) { Click(dialog, IDCANCEL); });
    EXPECT_FALSE(session.SelectSource(nullptr, name, TRUE));
    // Cancelling gives FALSE, but the name has been filled with the default, which is now the
    // device chosen before.
    EXPECT_EQ(name, "test:1");
    // The manager was opened before the call, so SelectSource leaves it open.
    EXPECT_EQ(session.GetState(), 3);
    // The chosen device is the one that opens.
    ASSERT_TRUE(session.OpenSource());
    EXPECT_TRUE(session.DropToState(1));
}

} // namespace
