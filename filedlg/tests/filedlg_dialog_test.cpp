// FileDlg.dll as its callers use it: loaded by its path, the four functions
// looked up by name, the dialogs driven offscreen. Previews of real PNG,
// JPEG and metafile files arrive from the workers; the save options, the
// filter texts and the export dialogs come back as the callers expect.
#include "filedlg_ids.h"
#include "kv_test_scratch.h"
#include "kbl32c.h"
#include "kmf/records/file_dialogs.h"
#include "mfc/app.h"
#include "mfc/filedlg.h"
#include "mfc/testing.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/user_qt.h"
#include "win/user_testing.h"
#include "wmf_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

// Makes the folder once per process and points the registry and cache variables into it, so the
// tests leave the user's own settings and previews alone. Later calls return the same path.
const std::string& scratch()
{
    static const std::string dir = [] {
        // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable
        // string rather than a literal.
        std::string tmpl = (KvTestScratch() / "kvfiledlg-test-XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        std::string s = d ? d : "/tmp";
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        return s;
    }();
    return dir;
}

class HostApp : public CWinApp {
public:
    HostApp() : CWinApp("File Dialog Test") {}
};

// Creates the application once and keeps it until the process ends. scratch() runs first because
// the environment must be set before the application object can read it.
HostApp& host()
{
    static HostApp* app = [] {
        scratch();
        return new HostApp;
    }();
    return *app;
}

// Owns one load of the DLL. Pointers from get() are usable while this object lives, since the
// destructor may unload the code behind them.
struct Library {
    Library() : module(::LoadLibraryA((std::string(kvModuleFolder()) + "/FileDlg.dll").c_str())) {}
    ~Library()
    {
        if (module) ::FreeLibrary(module);
    }
    template <class F>
    F get(const char* name) const
    {
        return kvGetProc<F>(module, name);
    }
    HMODULE module;
};

// Serves both queues once: Qt's events for at most about 20 ms, then the window messages waiting
// for this thread. It returns when the message queue is empty, so waiting for a result needs
// pumpUntil.
void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Pumps until the condition holds (false after a generous bound: a worker
// that never reports fails the test instead of hanging it).
bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The time is checked between rounds, so the wait can exceed 20 seconds by the length of
        // one pump and sleep.
        if (t.elapsed() > 20000) return false;
        pump();
        ::Sleep(5);
    }
    return true;
}

std::string text(HWND h)
{
    char buf[2048] = {};
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

HWND childOf(HWND common)
{
    // The library's child dialog holds the preview.
    for (HWND c = ::GetWindow(common, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (::GetDlgItem(c, IDC_PREVIEW)) return c;
    return nullptr;
}

SIZE sizeOf(HWND h)
{
    RECT r{};
    ::GetWindowRect(h, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Selects a file as a user would, through the list's own messages, so the dialog gets its usual
// notifications. The name must match the listed text exactly; otherwise the test fails here and
// the selection stays empty.
void selectFile(HWND common, const std::string& name)
{
    HWND list = ::GetDlgItem(common, lst1);
    LVITEMA it{};
    // The state is left at 0 with the selected bit in the mask. Sent to index -1, that clears the
    // selection of every item, so the file chosen below ends up as the single one.
    it.stateMask = LVIS_SELECTED;
    ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&it));
    const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[260] = {};
        LVITEMA t{};
        t.pszText = buf;
        t.cchTextMax = sizeof buf;
        ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&t));
        if (name == buf) {
            it.state = LVIS_SELECTED;
            ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&it));
            return;
        }
    }
    ADD_FAILURE() << name << " is not listed";
}

// Sends the notification of a button press without touching the button's check mark. Tests that
// press a check box or radio button therefore set its state first.
void click(HWND dlg, int id)
{
    ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

// Saves a picture of the window for people to look at. The tests ignore the result, so a picture
// that cannot be written fails nothing.
bool grab(HWND h, const char* name)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return false;
    // Lets pending events run first, so the picture shows the window's latest state.
    pump();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    return w->grab().toImage().save(dir + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// The suite's pictures are made once and shared, while each test gets its own load of the DLL. A
// test installs a driver, then calls the library's function. That call blocks in the modal dialog
// while the driver works the controls, so findings are stored in locals and checked after it
// returns.
class FileDialogLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host();
        folder = scratch() + "/pictures";
        std::filesystem::create_directories(folder);
        // A 2:1 picture and, below, a 1:2 one: their previews differ in shape, so each can be told
        // apart by size alone.
        QImage png(400, 200, QImage::Format_RGB32);
        png.fill(QColor(20, 90, 200));
        {
            // The inner block ends the painter before the image is saved.
            QPainter p(&png);
            p.fillRect(40, 40, 160, 120, QColor(230, 180, 30));
            p.setBrush(QColor(200, 30, 40));
            p.drawEllipse(230, 30, 140, 140);
        }
        ASSERT_TRUE(png.save(QString::fromStdString(folder + "/sunset.png")));
        QImage jpeg(120, 240, QImage::Format_RGB32);
        jpeg.fill(QColor(40, 160, 60));
        ASSERT_TRUE(jpeg.save(QString::fromStdString(folder + "/tall.jpg"), "JPEG", 90));
        kvl_test::WmfDrawing d;
        d.shapes = {{kvl_test::Shape::Rectangle, 100, 100, 1300, 1100, 0x2060C0},
                    {kvl_test::Shape::Ellipse, 1100, 200, 2400, 1200, 0xD02020},
                    {kvl_test::Shape::Triangle, 300, 600, 1500, 1250, 0x20A040}};
        ASSERT_TRUE(kvl_test::WriteWmf(folder + "/shapes.wmf", d));
        std::ofstream(folder + "/broken.png") << "not a picture";
        // A library planted in the browsed folder is never the one loaded:
        // the vector formats below still come from the suite's own.
        std::ofstream(folder + "/kvl32c.dll") << "not a library";
        // The same trap for the library that holds the dialog's child template and texts.
        std::ofstream(folder + "/FileDlgRes.dll") << "not a library";
    }
    // The drivers capture locals of the test by reference, so the driver is removed before a later
    // dialog could call it with those locals gone.
    void TearDown() override { kvSetExplorerDialogDriver({}); }
    static std::string folder;
    // Built before the test body and destroyed after TearDown, so the functions looked up in a
    // test stay valid throughout it.
    Library lib;
};
std::string FileDialogLibrary::folder;

using GetFileOpenFn = FILEDLG_GETFILEOPEN;
using GetFileSaveFn = FILEDLG_GETFILESAVE;

// The preview control once a worker's picture arrived (its size is the
// picture's), with the information text of the moment.
struct Seen {
    SIZE preview{};
    std::string info;
};

// Takes area, the control's size before any picture was shown, and waits for the control to differ
// from it. area must therefore be measured before the first call.
Seen previewOf(HWND common, const std::string& name, SIZE area)
{
    selectFile(common, name);
    HWND child = childOf(common);
    HWND preview = ::GetDlgItem(child, IDC_PREVIEW);
    Seen s;
    // The result is not checked here: after a timeout the size returned is still area, and the
    // caller's comparison with the expected size reports it.
    pumpUntil([&] {
        const SIZE now = sizeOf(preview);
        return now.cx != area.cx || now.cy != area.cy;
    });
    s.preview = sizeOf(preview);
    s.info = text(::GetDlgItem(child, IDC_INFO_EDIT));
    return s;
}

} // namespace

TEST_F(FileDialogLibrary, OpenShowsPicturePreviewsAndInformationFromTheWorkers)
{
    auto open = lib.get<GetFileOpenFn>("GetFileOpen");
    ASSERT_NE(open, nullptr);
    Seen png, jpeg, wmf, txt;
    SIZE area{};
    std::vector<std::string> types;
    // Runs inside the open() call below. It has to end by pressing a button, or the dialog stays
    // up and open() does not return.
    kvSetExplorerDialogDriver([&](HWND common) {
        HWND child = childOf(common);
        ASSERT_NE(child, nullptr);
        pump(); // the preview area is measured after the dialog is up
        area = sizeOf(::GetDlgItem(child, IDC_PREVIEW));
        HWND combo = ::GetDlgItem(common, cmb1);
        const int n = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buf[256] = {};
            ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
            types.emplace_back(buf);
        }
        jpeg = previewOf(common, "tall.jpg", area);
        wmf = previewOf(common, "shapes.wmf", area);
        grab(common, "filedlg_open_vector_preview");
        png = previewOf(common, "sunset.png", area);
        grab(common, "filedlg_open_picture_preview");
        // previewOf does not fit here: it waits for a picture, and this file holds plain text. One
        // pump is given before the information text is read.
        selectFile(common, "broken.png");
        pump();
        txt.info = text(::GetDlgItem(child, IDC_INFO_EDIT));
        // Selected again because OK returns the current selection, which was the broken file.
        selectFile(common, "sunset.png");
        click(common, IDOK);
    });
    char path[260] = {};
    char dir[260] = {};
    std::snprintf(dir, sizeof dir, "%s", folder.c_str());
    int index = 1, preview = 1;
    ASSERT_EQ(open(nullptr, path, sizeof path, nullptr, 0x8007, "Open Picture", dir, &index, &preview), IDOK);
    EXPECT_EQ(std::string(path), folder + "/sunset.png");
    EXPECT_EQ(std::string(dir), folder);
    EXPECT_EQ(index, 1);
    ASSERT_FALSE(types.empty());
    // rfind with start position 0 can match at the very beginning only, which makes this a test
    // for a prefix.
    EXPECT_EQ(types.front().rfind("All supported files (", 0), 0u) << types.front();
    EXPECT_NE(types.front().find("*.png"), std::string::npos);
    EXPECT_NE(types.front().find("*.wmf"), std::string::npos) << "the planted kvl32c.dll was taken";
    // While the cache is open previews are at most 100 x 100, the aspect kept.
    EXPECT_EQ(png.preview.cx, 100);
    // 400 x 200 is scaled by 1/4 to fit the 100 x 100 limit, giving 100 x 50. The tall picture is
    // limited by its height: 240 becomes 100 and 120 becomes 50.
    EXPECT_EQ(png.preview.cy, 50);
    EXPECT_EQ(jpeg.preview.cx, 50);
    EXPECT_EQ(jpeg.preview.cy, 100);
    EXPECT_LE(wmf.preview.cx, 100);
    EXPECT_GT(wmf.preview.cx, 0);
    EXPECT_EQ(wmf.preview.cx, 100) << "a 2:1 drawing fills the width";
    // The information gives the file's own dimensions, not those of the reduced preview.
    EXPECT_NE(png.info.find("400 x 200"), std::string::npos) << png.info;
    EXPECT_NE(jpeg.info.find("120 x 240"), std::string::npos) << jpeg.info;
    EXPECT_EQ(txt.info, "No information about this file.");
}

// Reads the type list of a dialog opened with the caller's own filter, then cancels. The entry put
// in front joins the patterns of all the caller's entries.
TEST_F(FileDialogLibrary, ACallersFilterGetsTheAllSupportedEntryInFront)
{
    auto open = lib.get<GetFileOpenFn>("GetFileOpen");
    std::vector<std::string> types;
    kvSetExplorerDialogDriver([&](HWND common) {
        HWND combo = ::GetDlgItem(common, cmb1);
        const int n = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buf[256] = {};
            ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
            types.emplace_back(buf);
        }
        click(common, IDCANCEL);
    });
    // Filled beforehand so that the last check proves cancelling empties the buffer.
    char path[260] = "stale";
    int preview = 0;
    // The title, folder and index pointers are null here, so the call also covers a caller that
    // leaves them out. The filter ends in a single bar, and no blank entry may follow "B".
    EXPECT_EQ(open("A|*.X|B|*.y|", path, sizeof path, nullptr, 0, nullptr, nullptr, nullptr, &preview), IDCANCEL);
    // The joined pattern is in lower case, so "*.X" appears as "*.x", while the captions "A" and
    // "B" keep their case.
    EXPECT_EQ(types, (std::vector<std::string>{"All supported files (*.x;*.y)", "A", "B"}));
    EXPECT_STREQ(path, "");
}

// Values go in through the pointers, are compared with what the controls show, are edited in the
// dialog and are compared again after OK.
TEST_F(FileDialogLibrary, SaveOptionsAndCommentComeBackThroughTheirPointers)
{
    auto save = lib.get<GetFileSaveFn>("GetFileSave");
    ASSERT_NE(save, nullptr);
    bool passwordHidden = false, selectedChecked = false, compressedHidden = false;
    std::string shownComment;
    kvSetExplorerDialogDriver([&](HWND common) {
        HWND child = childOf(common);
        passwordHidden = !::IsWindowVisible(::GetDlgItem(child, IDC_PASSWORD));
        selectedChecked = ::IsDlgButtonChecked(child, IDC_SELECTED) == BST_CHECKED;
        compressedHidden = !::IsWindowVisible(::GetDlgItem(child, IDC_COMPRESSED));
        shownComment = text(::GetDlgItem(child, IDC_INFO_EDIT));
        // Unchecking "selected" gives 2.
        ::CheckDlgButton(child, IDC_SELECTED, BST_UNCHECKED);
        // Setting the check mark by message does not notify the dialog, so the click is sent
        // separately to the child, which owns this control.
        click(child, IDC_SELECTED);
        ::SetDlgItemTextA(child, IDC_INFO_EDIT, "edited comment");
        ::SetDlgItemTextA(common, edt1, "out.png");
        click(common, IDOK);
    });
    char path[260] = "proposed.png";
    // Twelve bytes hold 11 characters and the terminator. The 14 characters of "edited comment"
    // come back as "edited comm".
    char comment[12] = "a comment";
    char dir[260] = {};
    std::snprintf(dir, sizeof dir, "%s", folder.c_str());
    int password = 0, selected = 1, compressed = 0, index = 1, preview = 0;
    ASSERT_EQ(save(nullptr, path, sizeof path, comment, sizeof comment, nullptr, 0xC002, nullptr, dir, &index,
                   &password, &selected, &compressed, &preview),
              IDOK);
    EXPECT_TRUE(passwordHidden);
    EXPECT_TRUE(selectedChecked);
    EXPECT_TRUE(compressedHidden);
    EXPECT_EQ(shownComment, "a comment");
    // The name was typed without a folder, so the dialog's starting folder is put in front.
    EXPECT_EQ(std::string(path), folder + "/out.png");
    EXPECT_STREQ(comment, "edited comm") << "cut to its buffer";
    EXPECT_EQ(password, 0);
    // The flag came in as 1 and was unchecked, which is reported as 2 and not as 0.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(compressed, 0);
}

// OK is pressed with a name whose full path cannot fit the caller's 10 bytes. The call must show
// one message naming the file and return IDCANCEL.
TEST_F(FileDialogLibrary, APathLongerThanTheCallersBufferIsRefusedNeverCut)
{
    auto save = lib.get<GetFileSaveFn>("GetFileSave");
    std::vector<std::string> messages;
    // Answers the library's message box at once and records its text, so no box waits for a user.
    kvSetMessageBoxAnswerer([&](HWND, const char* t, const char*, UINT) {
        messages.emplace_back(t ? t : "");
        return IDOK;
    });
    kvSetExplorerDialogDriver([&](HWND common) {
        ::SetDlgItemTextA(common, edt1, "a-name-of-forty-characters-or-so.png");
        click(common, IDOK);
    });
    char path[10] = "keep";
    char dir[260] = {};
    std::snprintf(dir, sizeof dir, "%s", folder.c_str());
    int preview = 0;
    EXPECT_EQ(save(nullptr, path, sizeof path, nullptr, 0, nullptr, 0x4002, nullptr, dir, nullptr, nullptr, nullptr,
                   nullptr, &preview),
              IDCANCEL);
    // TearDown removes the dialog driver but not this answerer, which refers to the local list of
    // messages, so it is removed here.
    kvSetMessageBoxAnswerer({});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("a-name-of-forty"), std::string::npos);
    // The caller's text survives the refusal, unlike in the cancelled open above, where the buffer
    // comes back empty.
    EXPECT_STREQ(path, "keep");
}

namespace {

// Runs f on the modal dialog of the caption once it is up.
void whenUp(const char* caption, std::function<void(HWND)> f)
{
    // The timer fires once events are processed, which the modal dialog does, so whenUp must be
    // called before the function that opens it. The caption is captured as a bare pointer and must
    // outlive the wait, as a literal does.
    QTimer::singleShot(0, [caption, f] {
        HWND h = nullptr;
        pumpUntil([&] { return (h = ::FindWindowA(nullptr, caption)) != nullptr; });
        if (h) f(h);
    });
}

} // namespace

// Opens the dialog with separation off, picks another plate and presses OK. The record must return
// the new plate and leave its other fields as they were.
TEST_F(FileDialogLibrary, ExportMetafileDialogKeepsTabAndSeparation)
{
    auto run = lib.get<FILEDLG_DOEXPORTWMF>("DoDlgExportWmf");
    ASSERT_NE(run, nullptr);
    const char* name = "/tmp/target.wmf";
    // The 77 and 88 are markers for the two extra fields, which the dialog does not show but has
    // to hand back unchanged.
    tagEXPORTWMF rec{name, 0, 0, 1, 1, 1, 77, 88, 1, 0, 3};
    bool radiosDisabled = false, separationShown = false;
    std::string shownName;
    whenUp("Export Metafile", [&](HWND h) {
        // The page shown follows the record's tab: the separation control is visible while the
        // placeable header, on the other page, is hidden.
        separationShown = ::IsWindowVisible(::GetDlgItem(h, IDC_WMF_SEPARATE)) &&
                          !::IsWindowVisible(::GetDlgItem(h, IDC_WMF_PLACEABLE));
        radiosDisabled = !::IsWindowEnabled(::GetDlgItem(h, IDC_WMF_SEP3));
        shownName = text(::GetDlgItem(h, IDC_WMF_NAME));
        grab(h, "filedlg_export_wmf");
        // Another plate, with separation still off.
        ::CheckDlgButton(h, IDC_WMF_SEP3, BST_UNCHECKED);
        ::CheckDlgButton(h, IDC_WMF_SEP5, BST_CHECKED);
        ::PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(run(nullptr, &rec), IDOK);
    EXPECT_TRUE(separationShown);
    EXPECT_TRUE(radiosDisabled);
    EXPECT_EQ(shownName, name);
    EXPECT_EQ(rec.posTab, 1);
    // The plate moves from 3 to 5 although separation is off and its radio buttons were disabled
    // on opening: the choice is kept apart from the switch.
    EXPECT_EQ(rec.colorSeparate, 5);
    EXPECT_EQ(rec.isSeparateColor, 0);
    EXPECT_EQ(rec.isPlaceableHeader, 1);
    EXPECT_EQ(rec.fileName, name);
    EXPECT_EQ(rec.nExtra1, 77);
    EXPECT_EQ(rec.nExtra2, 88);
}

// Starts from a record whose depth JPEG does not offer, checks how the dialog corrects it, changes
// the resolution and compares both the texts shown and the record returned.
TEST_F(FileDialogLibrary, ExportBitmapDialogNormalisesShowsSizesAndReturnsTheEdits)
{
    auto run = lib.get<FILEDLG_DOEXPORTBMP>("DoDlgExportBmp");
    ASSERT_NE(run, nullptr);
    tagEXPORTBMP rec{};
    std::snprintf(rec.path, sizeof rec.path, "/tmp/out.jpg");
    rec.format = KBL_FORMAT_JPEG;
    rec.left = 0;
    rec.top = 0;
    // In hundredths of a millimetre 2540 is one inch and 1270 half an inch, so the pixel size
    // equals the resolution across and half of it down.
    rec.right = 2540;
    rec.bottom = 1270;
    rec.posTab = 2;
    rec.isSizeXY = 0;
    // Differs from the 150 chosen in the dialog, so the value returned proves that the click took
    // effect.
    rec.sizeDPI = 75;
    // JPEG is exported in true colour alone, so this must become 24 before the dialog shows its
    // buttons.
    rec.bpp = 8;
    rec.jpegQuality = 80;
    rec.exportFlags = 1;
    bool only24 = false, qualityOn = false;
    std::string sizeText, bytesText, caption;
    whenUp("Export Options", [&](HWND h) {
        pump();
        only24 = ::IsWindowEnabled(::GetDlgItem(h, IDC_BMP_24BIT)) &&
                 !::IsWindowEnabled(::GetDlgItem(h, IDC_BMP_8BIT)) &&
                 ::IsDlgButtonChecked(h, IDC_BMP_24BIT) == BST_CHECKED;
        qualityOn = ::IsWindowEnabled(::GetDlgItem(h, IDC_BMP_QUALITY));
        // 150 dpi over 2540 x 1270 hundredths of a millimetre.
        ::CheckDlgButton(h, IDC_BMP_75DPI, BST_UNCHECKED);
        ::CheckDlgButton(h, IDC_BMP_150DPI, BST_CHECKED);
        // The two radio marks were swapped by hand above. The click makes the dialog work out the
        // size again from the new resolution.
        click(h, IDC_BMP_150DPI);
        pump();
        sizeText = text(::GetDlgItem(h, IDC_BMP_SIZE_TEXT));
        bytesText = text(::GetDlgItem(h, IDC_BMP_BYTES_TEXT));
        grab(h, "filedlg_export_bmp");
        ::PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(run(nullptr, &rec, "Export Options"), IDOK);
    EXPECT_TRUE(only24);
    EXPECT_TRUE(qualityOn);
    EXPECT_EQ(sizeText, "150 x 75 x 24 (true colour)");
    // A row of 150 pixels at 3 bytes is 450 bytes, padded to a multiple of four as 452. Times 75
    // rows that is 33 900 bytes, and divided by 1024 about 33.1 kB.
    EXPECT_EQ(bytesText, "33 900 bytes (33.1 kB)");
    EXPECT_EQ(rec.sizeX, 150);
    EXPECT_EQ(rec.sizeY, 75);
    EXPECT_EQ(rec.sizeDPI, 150);
    EXPECT_EQ(rec.bpp, 24);
    // The mask limits the comparison to the low six bits, so the test says nothing about the
    // higher ones.
    EXPECT_EQ(rec.compress & 0x3F, 16);
    EXPECT_EQ(rec.jpegQuality, 80);
    EXPECT_EQ(rec.posTab, 2);
    EXPECT_STREQ(rec.path, "/tmp/out.jpg");
}
