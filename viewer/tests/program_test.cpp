// The viewer as a program: frame, document and view offscreen, opening the
// desktop's photographs in every format, zooming, the zoom box, the status
// panes and progress display, saving, converting and exporting, pasting and
// the hand-over to the media browser.
#include "viewer_test_env.h"

#include "kv_test_permissions.h"
#include "kv_test_scanimage.h"

#include "app_services.h"
#include "app_testing.h"
#include "dialogs.h"
#include "doc.h"
#include "early_read.h"
#include "frame.h"
#include "enhance_dialog.h"
#include "image_dialogs.h"
#include "plugin_page.h"
#include "file_types.h"
#include "print_layout.h"
#include "scan.h"
#include "scan/twain_session.h"
#include "win/vfw.h"
#include "win/clipboard_mime.h"
#include "win/memory.h"
#include "win/shell_testing.h"
#include "mfc/propsheet.h"
#include <dlfcn.h>

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include "mfc/testing.h"
#include "win/gdi_testing.h"
#include "libraries.h"
#include "view.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "kpi32_dialog.h"
#include "mfc/gdiobj.h"
#include "res/resource.h"
#include "win/kernel_testing.h"
#include "win/metafile.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/shell_files.h"
#include "win/user_qt.h"
#include "win/user_testing.h"
#include "media.h"
#include "mfc/name_list.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <vector>

using namespace kpv;
namespace fs = std::filesystem;

namespace {

// A drawing library that knows ".wmf" files: their size is their content,
// "WMF <width> <height>" in hundredths of a millimetre; it draws a red
// rectangle over the whole target.
class FakeVectors : public VectorLibrary {
public:
    // The size is all that is kept of a file, since StretchDraw fills its whole target whatever
    // the drawing holds. A file "WMF 2540 1270" gives cx 2540 and cy 1270, one inch by half an
    // inch.
    struct Drawing {
        int cx, cy;
    };
    // The drawings loaded and not yet deleted, by handle. A handle counts as valid while it has an
    // entry here, and an empty map after an open tells a test that the viewer gave back what it
    // loaded.
    std::map<short, Drawing> drawings;
    // Starts at 1 because LoadImage answers 0 for failure. Handles are not used a second time
    // within a fixture, so one kept past its deletion finds no entry instead of another drawing.
    short next = 1;
    int deleted = 0;
    // Judges by the last four characters of the name, case included, and then by the two numbers.
    // It does not look at the values: "WMF 0 1270" is read with success, so the failure for a
    // drawing without width arises later, when the viewer makes its bitmap.
    static bool read(const char* path, Drawing* d)
    {
        std::string p = path ? path : "";
        if (p.size() < 4 || p.substr(p.size() - 4) != ".wmf") return false;
        std::FILE* f = std::fopen(path, "r");
        if (!f) return false;
        const bool ok = std::fscanf(f, "WMF %d %d", &d->cx, &d->cy) == 2;
        std::fclose(f);
        return ok;
    }
    short GetInfoFile(const char* path, VectorInfo* info) override
    {
        Drawing d{};
        if (!read(path, &d)) return 0;
        // The same 1010 that GetFormatFileExt answers from the name alone, so both ways of asking
        // agree. No size is filled in here; it comes from GetMetafile.
        info->code = 1010;
        return 1;
    }
    short LoadImage(const char* path) override
    {
        Drawing d{};
        if (!read(path, &d)) return 0;
        // The entry is stored before the handle is counted up, so the first file gets handle 1 and
        // the second handle 2.
        drawings[next] = d;
        return next++;
    }
    void DeleteImage(short h) override
    {
        // erase returns how many entries it removed, so deleting an unknown handle, or the same
        // one twice, leaves the count as it was.
        if (drawings.erase(h)) ++deleted;
    }
    BOOL StretchDraw(HDC dc, int l, int t, int r, int b, short h) override
    {
        // A drawing already deleted paints nothing and reports failure, which would show a viewer
        // that draws after giving its handle back.
        if (!drawings.count(h)) return FALSE;
        HBRUSH red = ::CreateSolidBrush(RGB(220, 0, 0));
        RECT rc{l, t, r, b};
        ::FillRect(dc, &rc, red);
        ::DeleteObject(red);
        return TRUE;
    }
    // Counts the size questions (all four fields -1) and hands back a
    // metafile all the same, which the caller is to delete.
    BOOL GetMetafile(METAFILEPICT* mf, short h) override
    {
        auto it = drawings.find(h);
        if (it == drawings.end()) return FALSE;
        if (mf->mm == -1 && mf->xExt == -1 && mf->yExt == -1 && mf->hMF == reinterpret_cast<HMETAFILE>(-1))
            ++sizeQuestions;
        // In this mapping mode the two extents of a METAFILEPICT are a proposed size in hundredths
        // of a millimetre, the unit the files are written in, so cx and cy go out unconverted.
        mf->mm = MM_ANISOTROPIC;
        mf->xExt = it->second.cx;
        mf->yExt = it->second.cy;
        // An empty metafile kept in memory, as no file name is given. Each successful call makes a
        // new one and lastMetafile holds the latest, so a test can ask afterwards whether that one
        // was deleted by the caller.
        mf->hMF = lastMetafile = CloseMetaFile(CreateMetaFileA(nullptr));
        return TRUE;
    }
    int sizeQuestions = 0;
    HMETAFILE lastMetafile = nullptr;
    // Answers from the name and does not open the file, so a missing ".wmf" is still recognised
    // here while GetInfoFile and LoadImage refuse it.
    short GetFormatFileExt(const char* path) override
    {
        std::string p = path ? path : "";
        return p.size() >= 4 && p.substr(p.size() - 4) == ".wmf" ? 1010 : 0;
    }
    // Storing and the clipboard are refused, so a test cannot pass by way of this library where
    // the viewer's own bitmap code should have done the work.
    BOOL SaveImage(short, const char*, int) override { return FALSE; }
    BOOL CopyImageToClipboard(HWND, short) override { return FALSE; }
    short CreateImageFromClipboard(HWND) override { return 0; }
    // Pairs of extension, with its dot, and description. The list is empty unless a test fills it,
    // as the file type page's test does to see whose description is shown.
    std::vector<std::pair<std::string, std::string>> importFormats;
    short CountImportFormats() override { return short(importFormats.size()); }
    BOOL EnumerateImportFormat(int i, std::string& ext, std::string& name) override
    {
        // Outside the list the two strings keep what the caller had in them, and FALSE ends the
        // enumeration.
        if (i < 0 || i >= int(importFormats.size())) return FALSE;
        ext = importFormats[size_t(i)].first;
        name = importFormats[size_t(i)].second;
        return TRUE;
    }
};

// The file dialogs answer as told and keep what they were asked.
class FakeDialogs : public FileDialogs {
public:
    // Put into the name buffer as the chosen file. It stays in force for later calls, so a test
    // that saves several times sets it anew before a call that should go elsewhere.
    std::string saveAnswer; // empty cancels
    std::string seenName, seenFolder, seenTitle;
    DWORD seenFlags = 0;
    bool filtersGiven = false;
    int exportResult = 1;
    std::string exportPath;
    int exportBpp = 8;
    tagEXPORTBMP seenRecord{};
    std::string seenText;
    BOOL Available(bool) override { return TRUE; }
    int GetFileOpen(char*, int, HWND, DWORD, const char*, char*, int*, int*) override { return 0; }
    // The name buffer is used both ways: on entry it holds the viewer's proposal, on return the
    // chosen path. What was asked is recorded before the answer is looked at, so a cancelled
    // dialog still tells a test which name, folder, flags and title were proposed.
    int GetFileSave(const char* filters, char* name, int size, HWND, DWORD flags, const char* title, char* folder, int*,
                    int*) override
    {
        seenName = name;
        seenFolder = folder;
        seenTitle = title ? title : "";
        seenFlags = flags;
        filtersGiven = filters != nullptr;
        if (saveAnswer.empty()) return 0;
        std::snprintf(name, size_t(size), "%s", saveAnswer.c_str());
        return 1;
    }
    int exportCalls = 0;
    // Counted from 1 against exportCalls: with 2 the first call goes through and the second
    // cancels. It gives an end to a loop that shows the dialog again after a refusal.
    int exportCancelsFrom = 0; // the call that cancels; 0 for none
    // Plays the export dialog. The record is copied as it arrives, so seenRecord shows the
    // viewer's proposal and not the answers written further down. With an empty exportPath the
    // proposed path stands.
    int DoDlgExportBmp(HWND, tagEXPORTBMP* rec, const char* text) override
    {
        ++exportCalls;
        seenRecord = *rec;
        // This way out lies before the text is stored, so after a cancelled call seenText is still
        // the one from the call before.
        if (exportCancelsFrom && exportCalls >= exportCancelsFrom) return 0;
        seenText = text ? text : "";
        if (!exportPath.empty()) std::snprintf(rec->path, sizeof rec->path, "%s", exportPath.c_str());
        // Taken from the path as it now stands, so that the format and the extension of the answer
        // agree whichever file the test named.
        rec->format = KBLGetFormatFileExt(rec->path);
        rec->bpp = exportBpp;
        return exportResult;
    }
};

// The command state an update handler leaves.
struct ProbeUI : CCmdUI {
    // Starts enabled, so a handler that leaves the state alone reads as enabled. A disabled
    // reading therefore comes from a call to Enable.
    BOOL enabled = TRUE;
    int checked = 0;
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int c) override { checked = c; }
    void SetText(const char*) override {}
};

// Answers the viewer's dialogs with the command in the context.
void answerDialog(CDialog& dlg, void* context)
{
    const UINT answer = *static_cast<const UINT*>(context);
    // The timer runs after this hook has returned, so the lambda keeps the window handle by value
    // and not the reference to the dialog object.
    HWND h = dlg.m_hWnd;
    // Answered from inside the dialog's own loop.
    QTimer::singleShot(0, [h, answer] {
        // The dialog may have been closed by something else before the timer fires; a message to a
        // dead window is avoided by asking first.
        if (::IsWindow(h)) ::SendMessageA(h, WM_COMMAND, answer, 0);
    });
}

std::string photo(const char* ext)
{
    // The folder is a macro set by the build. The tests that use the photographs mostly look for
    // the PNG or the JPEG first and skip when it was not converted.
    return std::string(KV_PHOTO_DIR) + "/ladybird." + ext;
}

std::string identify(const std::string& format, const std::string& path)
{
    // ImageMagick reads the file independently of the KBL library, so a file the viewer wrote is
    // not judged by the code that wrote it.
    return kpvtest::runOutput({"identify", "-format", format, path});
}

// Gives each test a complete viewer: application state reset, the two fake services in place, one
// frame with its document and view. Tests act through commands and messages and then read the
// state, the document and the files. TearDown takes down whatever is left, including the case
// where a test has already ended the viewer and set doc to null.
class Program : public ::testing::Test {
protected:
    // The state is reset and the fakes are installed before OnFileNew, because that call builds
    // the frame, the document and the view, which should find them from the start. The three
    // pointers can be fetched only after it.
    void SetUp() override
    {
        kpvtest::app();
        ResetState();
        // Programs and libraries next to the viewer are looked for from here: the hand-over test
        // expects its program under this folder, and the about box loses its version number when
        // the folder is changed. The path carries its closing slash.
        State().programFolder = kpvtest::binFolder();
        SetVectorLibrary(&vectors);
        SetFileDialogs(&dialogs);
        // The name the first Save As proposes. It lives in the stored settings, which a saving
        // test overwrites, so it is put back for each test; otherwise the proposal would depend on
        // the order the tests run in.
        SaveAppRegString("Dlgs\\FileOpenSave", "SaveInitName", "image");
        tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKPVDoc), RUNTIME_CLASS(CMainFrame),
                                      RUNTIME_CLASS(CKPVView));
        kpvtest::app().AddDocTemplate(tmpl);
        kpvtest::app().OnFileNew();
        frame = TheFrame();
        ASSERT_TRUE(frame);
        frame->MoveWindow(0, 0, 640, 480);
        frame->ShowWindow(SW_SHOWNORMAL);
        doc = TheDocument();
        view = TheView();
        ASSERT_TRUE(doc && view);
        // Window creation posts further messages. They are worked off here so that a test which
        // inspects the queue or the view starts from a settled window.
        kpvtest::drain();
    }
    // Takes the viewer down in dependency order: the dialog hook, the document, the main window,
    // the template, and last the fakes, which are members of this fixture and must not be
    // reachable once it is destroyed.
    void TearDown() override
    {
        // The hook's context may be a local variable of the test that has just ended, so it goes
        // before closing anything that could raise a dialog.
        SetDialogHook(nullptr, nullptr);
        // With the flag cleared, closing raises no question about saving. doc is null when a test
        // has already ended the viewer.
        if (doc) doc->SetModifiedFlag(FALSE);
        kpvtest::app().CloseAllDocuments(FALSE);
        if (kpvtest::app().m_pMainWnd) kpvtest::app().m_pMainWnd->DestroyWindow();
        kpvtest::app().m_pMainWnd = nullptr;
        // The fixture deletes the template itself, so the application's list is emptied first and
        // does not keep a pointer to it.
        kpvtest::app().m_templates.clear();
        delete tmpl;
        kpvtest::drain();
        MSG quit;
        // Destroying the main window can leave a quit message in the queue. Left there it would
        // end the first message loop of the next test at once.
        while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        CWnd::DeleteTempMap();
        SetVectorLibrary(nullptr);
        SetFileDialogs(nullptr);
        SetProgramStarter({});
    }
    // Opens by the application's route, as a file named by the user would be, and reports whether
    // a document came back. The drain lets posted follow-up work finish, so the caller can look at
    // the view and the status bar straight away.
    bool open(const std::string& path)
    {
        const bool ok = kpvtest::app().OpenDocumentFile(path.c_str()) != nullptr;
        kpvtest::drain();
        return ok;
    }
    // Sends the command to the frame as a menu choice would arrive, then empties the queue.
    // SendMessage alone would return before work that the handler merely posted.
    void command(UINT id)
    {
        frame->SendMessage(WM_COMMAND, id);
        kpvtest::drain();
    }
    ProbeUI probe(UINT id)
    {
        ProbeUI ui;
        ui.m_nID = id;
        // As in MFC, TRUE asks for commands without a handler to be disabled, so an enabled
        // reading also shows that something along the frame's command route handles the id.
        ui.DoUpdate(frame, TRUE);
        return ui;
    }
    void answerDialogsWith(UINT id)
    {
        m_answer = id;
        // The hook keeps the address of m_answer, not its value, which is why the answer is a
        // member and not a local. The hook stays until TearDown, or until a DialogDriver puts its
        // own in place.
        SetDialogHook(answerDialog, &m_answer);
    }
    // Makes the path only. Files left by an earlier test or run may be there, so tests that check
    // for existence remove the file first.
    std::string scratchFile(const char* name) { return kpvtest::scratch() + "/" + name; }

    FakeVectors vectors;
    FakeDialogs dialogs;
    CSingleDocTemplate* tmpl = nullptr;
    CMainFrame* frame = nullptr;
    // A single-document template reuses its document object for later opens, so this pointer stays
    // good across them. A test that makes the viewer end has to set it to null, or TearDown would
    // touch a deleted object.
    CKPVDoc* doc = nullptr;
    CKPVView* view = nullptr;
    UINT m_answer = IDOK;
};

} // namespace

// A PNG's transparent parts show the view's background, not their hidden
// colour, and Ctrl+C puts the picture on the clipboard with its alpha (the
// desktop reads it as a PNG with alpha).
TEST_F(Program, ATransparentPictureShowsTheBackgroundThroughItAndCopiesWithItsAlpha)
{
    // 400 x 300: the left half transparent black, the right half red.
    const std::string path = scratchFile("overlay.png");
    // "PNG32:" makes ImageMagick write red, green, blue and alpha whatever the content. The drawn
    // corners are inclusive: x from 200 to 399 gives a right half of exactly 200 columns.
    kpvtest::runOutput({"convert", "-size", "400x300", "xc:none", "-fill", "red", "-draw", "rectangle 200,0 399,299",
                        "PNG32:" + path});
    ASSERT_TRUE(open(path));
    ASSERT_TRUE(KBLIsImageTransparent(doc->m_picture));
    // Two backgrounds at the fitted size show that the colour seen through the picture follows the
    // setting. The case at 100 comes last because nothing in the loop returns to the fitted view.
    struct Case {
        COLORREF background;
        int zoom; // 0: fitted, in the middle; 100: at the top left
    } cases[] = {{RGB(0, 128, 255), 0}, {RGB(200, 255, 0), 0}, {RGB(0, 128, 255), 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.background) + " at " + std::to_string(c.zoom));
        State().background = c.background;
        if (c.zoom) command(ID_ZOOM_100);
        view->Invalidate();
        kpvtest::drain();
        // The widget is rendered into an image of its own, so the result does not depend on other
        // windows or on a real screen.
        const QImage shown = kvWidgetOfWindow(view->m_hWnd)->grab().toImage();
        kpvtest::screenshot(view->m_hWnd, c.zoom ? "transparent_100" : "transparent_fitted");
        // The picture's middle row: its left half is the background, its
        // right half red; no black anywhere.
        const int y = c.zoom ? 150 : shown.height() / 2, x = c.zoom ? 200 : shown.width() / 2;
        const QColor bg(GetRValue(c.background), GetGValue(c.background), GetBValue(c.background));
        // Sixty pixels to either side of the seam between the halves. At 100 the seam is at x 200,
        // so the columns 140 and 260 are read.
        EXPECT_EQ(QColor(shown.pixel(x - 60, y)), bg);
        EXPECT_EQ(QColor(shown.pixel(x + 60, y)), QColor(255, 0, 0));
        int black = 0;
        // The whole row is searched, margins included. Neither background is black, so a single
        // black pixel can come only from the colour stored under the transparent half.
        for (int i = 0; i < shown.width(); ++i) black += QColor(shown.pixel(i, y)) == QColor(0, 0, 0);
        EXPECT_EQ(black, 0) << "the hidden colour shows";
    }

    command(ID_EDIT_COPY_PICTURE);
    ASSERT_TRUE(::OpenClipboard(frame->m_hWnd));
    HANDLE dib = ::GetClipboardData(CF_DIB);
    std::string png;
    // The handle belongs to the clipboard and is good while the clipboard is open, so it is
    // encoded into a string of our own before the close.
    const bool encoded = dib && kvClipboardEncode(CF_DIB, dib, "image/png", &png);
    ::CloseClipboard();
    ASSERT_TRUE(encoded);
    const QImage copied = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG");
    ASSERT_EQ(copied.size(), QSize(400, 300));
    EXPECT_TRUE(copied.hasAlphaChannel());
    // Column 100 lies in the transparent left half and column 300 in the red right half; row 150
    // is the middle of 300.
    EXPECT_EQ(qAlpha(copied.pixel(100, 150)), 0) << "transparent stays transparent";
    EXPECT_EQ(copied.pixel(300, 150), qRgba(255, 0, 0, 255));
}

TEST_F(Program, PhotographsOpenInEveryFormatFitted)
{
    if (!fs::exists(photo("png"))) GTEST_SKIP() << "no photographs converted";
    // The same photograph in five formats. GIF holds at most 256 colours and therefore comes in at
    // 8 bits per pixel, the others at 24.
    struct Case {
        const char* ext;
        int bpp;
    } cases[] = {{"jpg", 24}, {"png", 24}, {"gif", 8}, {"tif", 24}, {"bmp", 24}};
    for (const Case& c : cases) {
        ASSERT_TRUE(open(photo(c.ext))) << c.ext;
        EXPECT_EQ(doc->m_info.width, 2560) << c.ext;
        EXPECT_EQ(doc->m_info.height, 1600) << c.ext;
        EXPECT_EQ(doc->m_info.bitsPerPixel, c.bpp) << c.ext;
        EXPECT_EQ(State().pictureKind, 1);
        EXPECT_EQ(State().zoom, 0) << "a new picture is shown fitted";
        EXPECT_EQ(view->SavedZoom(), 100);
        // In MFC the status panes are refreshed by idle-time processing, so one idle pass is run
        // by hand before the pane is read.
        kpvtest::app().OnIdle(0);
        char expected[64];
        std::snprintf(expected, sizeof expected, "2560 x 1600 x %d", c.bpp);
        EXPECT_EQ(frame->m_statusBar.GetPaneText(1), expected) << c.ext;
        EXPECT_TRUE(probe(ID_FILE_SAVE).enabled);
    }
}

TEST_F(Program, APictureDroppedOnTheWindowOpens)
{
    if (!fs::exists(photo("png"))) GTEST_SKIP() << "no photographs converted";
    HWND h = frame->m_hWnd;
    EXPECT_TRUE(::GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    QWidget* w = kvWidgetOfWindow(h);
    ASSERT_TRUE(w);
    // Stands for a file manager's drag: a list of file URLs is what a desktop hands over for
    // files. The object must outlive both events, which refer to it by pointer.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(photo("png")))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The enter event comes first, as in a real drag: a widget that does not accept it is not
    // offered the drop. Here the events are sent directly, so the test checks the acceptance
    // itself.
    QCoreApplication::sendEvent(w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    kpvtest::drain();
    // Fetched again, as the picture has to be found in whatever document is current after the
    // drop.
    doc = TheDocument();
    ASSERT_TRUE(doc);
    EXPECT_EQ(std::string(doc->GetPathName()), photo("png"));
    EXPECT_EQ(doc->m_info.width, 2560);
}

TEST_F(Program, ScreenshotsAtFitAtOneHundredScrolledAndAtEightHundred)
{
    if (!fs::exists(photo("jpg"))) GTEST_SKIP() << "no photographs converted";
    ASSERT_TRUE(open(photo("jpg")));
    kpvtest::pumpFor(150);
    kpvtest::app().OnIdle(0);
    EXPECT_TRUE(kpvtest::screenshot(frame->m_hWnd, "viewer-fit"));

    // The view's pixels: the picture fitted and centred, the background around it.
    CRect client;
    view->GetClientRect(&client);
    const CRect fitted = ComputePictureRect(client, 2560, 1600, 0);
    // The photograph is 8 to 5, so a fitted width of 640 should come with a height of 400. One
    // pixel of difference is allowed for rounding.
    EXPECT_NEAR(fitted.Width() * 1600 / 2560, fitted.Height(), 1);
    if (const QImage* surface = kvWindowSurface(view->m_hWnd)) {
        const QColor corner = surface->pixelColor(1, 1);
        // The corner shows the background only when a margin is left above the picture. With a
        // window shape that leaves none, the colour check is passed over.
        if (fitted.top > 2) {
            EXPECT_EQ(corner.red(), 255);
            EXPECT_EQ(corner.green(), 255);
            EXPECT_EQ(corner.blue(), 192);
        }
    }

    command(ID_ZOOM_100);
    EXPECT_EQ(State().zoom, 100);
    // Zooming keeps the centre of the picture in the window's centre.
    EXPECT_EQ(view->HPos(), 1280 - client.Width() / 2);
    // The middle of a 2560 x 1600 picture is at 1280, 800, so the scroll position is that point
    // less half the window. In a view 600 wide the horizontal position would be 1280 - 300 = 980.
    EXPECT_EQ(view->VPos(), 800 - client.Height() / 2);
    EXPECT_EQ(::GetScrollPos(view->m_hWnd, SB_HORZ), view->HPos());
    view->SendMessage(WM_HSCROLL, SB_PAGEDOWN);
    // A page step moves the view by 50 pixels, not by its own width.
    EXPECT_EQ(view->HPos(), 1280 - client.Width() / 2 + 50);
    kpvtest::pumpFor(100);
    kpvtest::app().OnIdle(0);
    EXPECT_TRUE(kpvtest::screenshot(frame->m_hWnd, "viewer-100-scrolled"));

    command(ID_ZOOM_800);
    EXPECT_EQ(State().zoom, 800);
    kpvtest::pumpFor(100);
    kpvtest::app().OnIdle(0);
    EXPECT_TRUE(kpvtest::screenshot(frame->m_hWnd, "viewer-800"));
    // The zoom box is read by position: 0 is the fitted view, 4 is 200 and 6 is 800, as the tests
    // here find them. A change to the list's order has to be followed in these numbers.
    EXPECT_EQ(frame->m_zoomBox.GetCurSel(), 6);

    // The scroll position stays inside the picture at every zoom.
    command(ID_ZOOM_25);
    view->GetClientRect(&client);
    // At 25 the picture is 2560 / 4 = 640 pixels wide. A position that equals its own clamped
    // value lies within the permitted range, whatever the window's width is.
    EXPECT_EQ(view->HPos(), ClampScroll(view->HPos(), 640, client.Width()));
    command(ID_ZOOM_FIT);
    EXPECT_EQ(State().zoom, 0);
    command(ID_ZOOM_FIT);
    EXPECT_EQ(State().zoom, 25) << "the fit toggle returns to the zoom it left";
}

TEST_F(Program, ATypedZoomIsSnappedWhenTheListClosesAndTheBoxFollows)
{
    // Handed over to the document by PastePicture, which takes ownership; the test does not delete
    // it.
    const short picture = KBLCreateImage(800, 600, 24);
    ASSERT_NE(picture, 0);
    doc->PastePicture(picture);
    kpvtest::drain();
    ASSERT_EQ(doc->m_picture, picture);
    EXPECT_EQ(State().zoom, 0);
    EXPECT_EQ(frame->m_zoomBox.GetCurSel(), 0);

    // The box is visible and editable although the frame asked for the child style alone.
    EXPECT_EQ(DWORD(::GetWindowLongA(frame->m_zoomBox.m_hWnd, GWL_STYLE)) & kZoomBoxStyle, kZoomBoxStyle);
    EXPECT_TRUE(frame->m_zoomBox.IsWindowVisible());

    frame->m_zoomBox.SetWindowText("150%");
    // This query makes the frame notice that the list is closed and take up the typed text. The
    // work is posted, so the zoom is checked after the drain.
    frame->m_zoomBox.SendMessage(CB_GETDROPPEDSTATE); // the list is found closed
    kpvtest::drain();
    EXPECT_EQ(State().requestedZoom, 150);
    // The typed 150 is kept as the requested zoom while the view goes to 200, the entry at
    // position 4 of the list.
    EXPECT_EQ(State().zoom, 200);
    EXPECT_EQ(frame->m_zoomBox.GetCurSel(), 4);

    // Any other zoom is written into the box.
    view->SetZoom(33);
    kpvtest::drain();
    CString text;
    frame->m_zoomBox.GetWindowText(text);
    EXPECT_EQ(text, "33%");
}

TEST_F(Program, TheWheelOverTheClosedBoxPostsTheCloseUpFirst)
{
    // Emptied first, so that what is found in the queue afterwards was posted by the wheel
    // message.
    kpvtest::drain();
    frame->m_zoomBox.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(10, 20));
    std::vector<MSG> queued;
    MSG m;
    while (::PeekMessageA(&m, frame->m_hWnd, 0, 0, PM_REMOVE)) queued.push_back(m);
    ASSERT_GE(queued.size(), 2u);
    EXPECT_EQ(queued[0].message, UINT(WM_COMMAND));
    // The high word, 0x0008, is the combo box's close-up notification and the low word, 0x9C41 or
    // 40001, is the id of the control. The zoom typed in the box is thereby taken up before the
    // wheel acts.
    EXPECT_EQ(queued[0].wParam, WPARAM(0x00089C41));
    EXPECT_EQ(queued[0].lParam, reinterpret_cast<LPARAM>(frame->m_zoomBox.m_hWnd));
    // The wheel message itself follows with its distance and position unchanged. If it came first,
    // the wheel would act on the zoom from before the text in the box was taken.
    EXPECT_EQ(queued[1].message, UINT(WM_MOUSEWHEEL));
    EXPECT_EQ(short(HIWORD(queued[1].wParam)), 120);
    EXPECT_EQ(queued[1].lParam, MAKELPARAM(10, 20));
}

TEST_F(Program, TopMostTogglesBetweenOffAndOn)
{
    // A stored 5 turns to 0: whatever is not zero counts as on, and the toggle brings the value
    // back to 0 or 1.
    struct Case {
        int stored, after;
    } cases[] = {{0, 1}, {1, 0}, {5, 0}};
    for (const Case& c : cases) {
        State().topMost = c.stored;
        frame->SendMessage(WM_SYSCOMMAND, ID_TOPMOST);
        EXPECT_EQ(State().topMost, c.after) << c.stored;
    }
    State().topMost = 0;
    frame->SendMessage(WM_SYSCOMMAND, ID_TOPMOST);
    frame->SendMessage(WM_SYSCOMMAND, ID_TOPMOST);
    EXPECT_EQ(State().topMost, 0);
    kpvtest::drain();
}

TEST_F(Program, TheProgressDisplayShowsEachStepAndTheEnd)
{
    // wParam is the text's resource id and lParam the number of steps, 4 here, which is what the
    // percentage is counted against.
    frame->SendMessage(WM_KPV_PROGRESS_START, IDS_PROGRESS_LOAD, 4);
    ASSERT_TRUE(frame->ProgressShown());
    EXPECT_EQ(frame->ProgressLabel(), "Loading: 0 %");
    EXPECT_EQ(frame->GetMessageBar(), nullptr) << "menu prompts keep off the display";
    // A second start while one is shown is ignored.
    frame->SendMessage(WM_KPV_PROGRESS_START, IDS_PROGRESS_SAVE, 100);
    // The display keeps both its text and its total. Had the second start been taken, the steps
    // below would be counted against 100 and the percentages would be different.
    EXPECT_EQ(frame->ProgressLabel(), "Loading: 0 %");
    // The display is redrawn at every third step and at the last one. Of the four messages below,
    // the first two therefore leave 0 showing, the third gives 3 * 100 / 4 = 75 and the fourth,
    // being the end, 100.
    frame->SetProgressStep(3);
    struct Step {
        const char* label;
        int position;
    } steps[] = {{"Loading: 0 %", 0}, {"Loading: 0 %", 0}, {"Loading: 75 %", 3}, {"Loading: 100 %", 4}};
    for (const Step& s : steps) {
        frame->SendMessage(WM_KPV_PROGRESS_STEP);
        EXPECT_EQ(frame->ProgressLabel(), s.label);
        EXPECT_EQ(frame->ProgressPosition(), s.position);
    }
    frame->SendMessage(WM_KPV_PROGRESS_END);
    EXPECT_FALSE(frame->ProgressShown());
    EXPECT_EQ(frame->GetMessageBar(), &frame->m_statusBar);
    EXPECT_EQ(frame->m_statusBar.GetPaneText(0), "Ready");
}

TEST_F(Program, DepthsAFormatCannotStoreOfferConversionInstead)
{
    struct Case {
        int bpp;
        const char* ext;
        BOOL saved;
        const char* format; // what identify reads back
    } cases[] = {
        {24, "gif", FALSE, ""},         {24, "png", TRUE, "PNG 64 48"}, {1, "tga", TRUE, "TGA 64 48"},
        {4, "tga", FALSE, ""},          {8, "tga", TRUE, "TGA 64 48"},  {24, "jpg", TRUE, "JPEG 64 48"},
        {4, "bmp", TRUE, "BMP3 64 48"},
    };
    // Accepts the save options dialog, which a format with choices brings up. The question about
    // converting is a message box and is answered separately by the Answerer in the loop.
    answerDialogsWith(IDOK);
    for (const Case& c : cases) {
        const short image = KBLCreateImage(64, 48, c.bpp);
        ASSERT_NE(image, 0);
        doc->PastePicture(image);
        const std::string target = scratchFile(("depth" + std::to_string(c.bpp) + "." + c.ext).c_str());
        // Removed so that the later check for a missing file cannot be misled by one from an
        // earlier run.
        fs::remove(target);
        // Refuses the offered conversion. Its collected texts also tell the cases apart: a depth
        // the format can hold must raise no question, any other exactly one that names the depth,
        // such as "24 bits".
        kpvtest::Answerer no(IDNO);
        EXPECT_EQ(doc->OnSaveDocument(target.c_str()), c.saved) << c.bpp << " " << c.ext;
        if (c.saved) {
            EXPECT_TRUE(no.texts.empty());
            EXPECT_EQ(identify("%m %w %h", target), c.format) << target;
        } else {
            ASSERT_EQ(no.texts.size(), 1u);
            EXPECT_NE(no.texts[0].find(std::to_string(c.bpp) + " bits"), std::string::npos) << no.texts[0];
            EXPECT_FALSE(fs::exists(target));
        }
        // Cleared for the next round, where PastePicture would otherwise ask about saving the
        // picture it replaces.
        doc->SetModifiedFlag(FALSE);
        kpvtest::drain();
    }
}

TEST_F(Program, AFailedSaveLeavesAnExistingFileAsItWas)
{
    const short image = KBLCreateImage(40, 30, 24);
    doc->PastePicture(image);
    const std::string existing = scratchFile("existing.png");
    // Text and not a picture, so that anything written to the file, even a valid picture, makes a
    // difference in the comparison.
    const std::string original = "the user's own file, not a picture at all";
    std::ofstream(existing, std::ios::binary) << original;

    // The options dialog cancelled, with the name from the file dialog.
    answerDialogsWith(IDCANCEL);
    dialogs.saveAnswer = existing;
    // A null path makes DoSave ask for a name, and TRUE lets the document take the name when the
    // save succeeds. Here the file dialog is answered and the options dialog after it is
    // cancelled.
    EXPECT_FALSE(doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(kpvtest::readFile(existing), original);

    // A format that cannot hold the depth, and a target that cannot be written.
    kpvtest::Answerer no(IDNO);
    const std::string gif = scratchFile("existing.gif");
    std::ofstream(gif, std::ios::binary) << original;
    dialogs.saveAnswer = gif;
    // The new picture has 24 bits, which GIF cannot store, so the offer to convert comes up and is
    // answered No.
    EXPECT_FALSE(doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(kpvtest::readFile(gif), original);
    answerDialogsWith(IDOK);
    dialogs.saveAnswer = scratchFile("no-such-folder/picture.png");
    EXPECT_FALSE(doc->DoSave(nullptr, TRUE));
    EXPECT_FALSE(fs::exists(dialogs.saveAnswer));
    // Three failed attempts must not have cleared the mark, or closing would drop the picture
    // without a question.
    EXPECT_TRUE(doc->IsModified());

    // The same name saved for real replaces it, and the document takes it.
    dialogs.saveAnswer = existing;
    EXPECT_TRUE(doc->DoSave(nullptr, TRUE));
    EXPECT_EQ(identify("%m %w %h", existing), "PNG 40 30");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), existing.c_str());
}

TEST_F(Program, SaveAsProposesTheLastSavedNameInItsFolder)
{
    // An unsaved picture without a path, so the proposal has to come from the stored settings.
    doc->PastePicture(KBLCreateImage(20, 10, 24));
    dialogs.saveAnswer.clear();
    EXPECT_FALSE(doc->DoSave(nullptr, TRUE));
    // The name SetUp stored, and no folder, since nothing has been saved yet.
    EXPECT_EQ(dialogs.seenName, "image");
    EXPECT_EQ(dialogs.seenFolder, "");
    EXPECT_EQ(dialogs.seenFlags, 32770u);
    EXPECT_FALSE(dialogs.filtersGiven);
    EXPECT_EQ(dialogs.seenTitle, "Save Picture As");

    answerDialogsWith(IDOK);
    const std::string saved = scratchFile("holiday.png");
    dialogs.saveAnswer = saved;
    EXPECT_TRUE(doc->DoSave(nullptr, FALSE)); // the selection's form keeps the document's name
    // With FALSE as the second argument the file is written but the document does not take its
    // name, as saving a part of a picture should not rename the whole.
    EXPECT_EQ(doc->GetPathName(), "");
    dialogs.saveAnswer.clear();
    EXPECT_FALSE(doc->DoSave(nullptr, FALSE));
    // The name without its extension. It was stored by the save above, although the document
    // itself remained without a path.
    EXPECT_EQ(dialogs.seenName, "holiday");
    EXPECT_EQ(dialogs.seenFolder, kpvtest::scratch());
    EXPECT_EQ(dialogs.seenTitle, "Save Selection As");
    // The JPEG quality is stored even when the options are cancelled.
    SaveAppRegInt("Dlgs\\Compress", "JPEGValue", 70);
    answerDialogsWith(IDCANCEL);
    EXPECT_FALSE(doc->OnSaveDocument(scratchFile("q.jpg").c_str()));
    EXPECT_EQ(LoadAppRegInt("Dlgs\\Compress", "JPEGValue", 0, 0, 0), 70);
}

TEST_F(Program, ADrawingOpensAsABitmapAtOneHundredFiftyDotsPerInch)
{
    const std::string wmf = scratchFile("drawing.wmf");
    // 2540 hundredths of a millimetre are one inch, so at 150 dots per inch the width is 150
    // pixels, and 1270 gives 75.
    std::ofstream(wmf) << "WMF 2540 1270";
    ASSERT_TRUE(open(wmf));
    EXPECT_EQ(State().pictureKind, 1);
    // Kind 1 is what is shown, a bitmap, while the last loaded kind remembers that a drawing, 2,
    // was read. That is the state in which Save is off and Save As is on.
    EXPECT_EQ(State().lastLoadedKind, 2);
    EXPECT_EQ(doc->m_info.width, 150);
    EXPECT_EQ(doc->m_info.height, 75);
    EXPECT_EQ(KBLbpp(doc->m_picture), 24);
    EXPECT_EQ(vectors.drawings.size(), 0u) << "the drawing is deleted once drawn";
    EXPECT_FALSE(probe(ID_FILE_SAVE).enabled);
    EXPECT_TRUE(probe(ID_FILE_SAVE_AS).enabled);
    // Looks at a patch near the middle of the 150 x 75 bitmap. The fake paints the whole target,
    // so the patch must have its red.
    EXPECT_EQ(KBLSuckColor(doc->m_picture, 70, 30, 80, 40), RGB(220, 0, 0));
    EXPECT_GT(vectors.sizeQuestions, 0) << "the size asked with four fields at -1";
    ASSERT_NE(vectors.lastMetafile, nullptr);
    // Asking a deleted metafile for its size gives 0, which is how the test sees that the viewer
    // released the one it was handed.
    EXPECT_EQ(GetMetaFileBitsEx(vectors.lastMetafile, 0, nullptr), 0u) << "the metafile handed back is deleted";

    // A drawing whose bitmap cannot be made is no opened document.
    const std::string empty = scratchFile("empty.wmf");
    // The fake reads this as a valid drawing of width 0, so loading succeeds and making the bitmap
    // is what fails.
    std::ofstream(empty) << "WMF 0 1270";
    kpvtest::Answerer ok(IDOK);
    EXPECT_FALSE(open(empty));
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_NE(ok.texts[0].find("could not be read"), std::string::npos);
    // By this point the old picture has been given up, so the document is empty. The files further
    // down are refused earlier and leave the picture alone.
    EXPECT_EQ(doc->m_picture, 0);
    EXPECT_EQ(vectors.drawings.size(), 0u);

    // Missing and unknown files keep the picture there is.
    ASSERT_TRUE(open(wmf));
    // The handle is compared later: an unchanged handle means the picture was not even reloaded.
    const short shown = doc->m_picture;
    const std::string text = scratchFile("notes.txt");
    std::ofstream(text) << "not a picture";
    EXPECT_FALSE(open(text));
    EXPECT_FALSE(open(scratchFile("missing.png")));
    EXPECT_EQ(doc->m_picture, shown);
    // The Answerer has been collecting since the empty drawing, so these are its second and third
    // messages.
    ASSERT_EQ(ok.texts.size(), 3u);
    EXPECT_NE(ok.texts[1].find("is not a picture"), std::string::npos);
    EXPECT_NE(ok.texts[2].find("does not exist"), std::string::npos);
}

// Through the real vector library of the module folder: a placeable metafile
// one inch by half an inch opens as a 150 x 75 bitmap of what it draws.
TEST_F(Program, APlaceableMetafileOpensThroughTheVectorLibrary)
{
    // The fixture's fake is taken out and the library loaded by Init instead. The Free at the end
    // belongs to this Init; TearDown does not do it.
    SetVectorLibrary(nullptr);
    Vectors().Init();
    HDC rec = ::CreateMetaFileA(nullptr);
    ASSERT_TRUE(rec);
    ::SetWindowExtEx(rec, 1440, 720, nullptr);
    // The same red as the fake's, so that both drawing tests look for one colour.
    HBRUSH red = ::CreateSolidBrush(RGB(220, 0, 0));
    HGDIOBJ old = ::SelectObject(rec, red);
    ::Rectangle(rec, 0, 0, 1440, 720);
    ::SelectObject(rec, old);
    ::DeleteObject(red);
    HMETAFILE mf = ::CloseMetaFile(rec);
    ASSERT_TRUE(mf);
    // The first call, without a buffer, answers the number of bytes, which sizes the vector for
    // the second. The copy is needed because the metafile is deleted before the file is written.
    std::vector<BYTE> bits(::GetMetaFileBitsEx(mf, 0, nullptr));
    ::GetMetaFileBitsEx(mf, UINT(bits.size()), bits.data());
    ::DeleteMetaFile(mf);
    // The placeable header: key, handle, box, units per inch, reserved, checksum.
    WORD head[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 1440, 720, 1440, 0, 0, 0};
    // The checksum is the exclusive or of the ten words before it; the last entry starts at 0, so
    // folding them in gives it directly. The box of 1440 x 720 units at 1440 per inch is one inch
    // by half an inch.
    for (int i = 0; i < 10; ++i) head[10] ^= head[i];
    const std::string wmf = scratchFile("placeable.wmf");
    {
        // The stream lives in a block of its own so that it is closed, and the file complete,
        // before the viewer opens it.
        std::ofstream out(wmf, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        out.write(reinterpret_cast<const char*>(bits.data()), std::streamsize(bits.size()));
    }
    kpvtest::Answerer ok(IDOK);
    ASSERT_TRUE(open(wmf)) << (ok.texts.empty() ? "" : ok.texts[0]);
    EXPECT_EQ(State().lastLoadedKind, 2);
    EXPECT_EQ(doc->m_info.width, 150);
    EXPECT_EQ(doc->m_info.height, 75);
    EXPECT_EQ(KBLSuckColor(doc->m_picture, 70, 30, 80, 40), RGB(220, 0, 0));
    Vectors().Free();
}

TEST_F(Program, ConvertAndExportToEightAndFourBits)
{
    if (!fs::exists(photo("jpg"))) GTEST_SKIP() << "no photographs converted";
    ASSERT_TRUE(open(photo("jpg")));
    struct Case {
        int bpp;
        const char* name;
    } cases[] = {{8, "export8.bmp"}, {4, "export4.bmp"}};
    for (const Case& c : cases) {
        // Opened again for each case, because an export makes the document the exported file:
        // without this the second case would start from 8 bits and a BMP path.
        ASSERT_TRUE(open(photo("jpg")));
        dialogs.exportPath = scratchFile(c.name);
        dialogs.exportBpp = c.bpp;
        fs::remove(dialogs.exportPath);
        command(ID_CONVERT_EXPORT);
        EXPECT_EQ(std::string(dialogs.seenRecord.path), photo("jpg"));
        EXPECT_EQ(dialogs.seenRecord.format, KBL_FORMAT_JPEG);
        EXPECT_EQ(dialogs.seenRecord.sizeX, 2560);
        // The size in hundredths of a millimetre at 96 dots per inch: 2560 * 2540 / 96 is 67733 in
        // whole numbers.
        EXPECT_EQ(dialogs.seenRecord.right, 2560 * 2540 / 96);
        EXPECT_EQ(dialogs.seenRecord.bpp, 24);
        EXPECT_EQ(dialogs.seenText, "Picture ladybird.jpg: 2560 x 1600 pixels, 24 bits per pixel");
        // The picture shown is replaced by the converted one, and the document takes the exported
        // path as its own.
        EXPECT_EQ(KBLbpp(doc->m_picture), c.bpp);
        EXPECT_EQ(doc->GetPathName(), dialogs.exportPath.c_str());
        EXPECT_FALSE(doc->IsModified());
        // Format, size and depth, then the number of colours, from one read of the file.
        const std::string described = identify("%m %w %h %z|%k", dialogs.exportPath);
        // The bar separates the colour count from the rest, so that one run of identify serves
        // both checks.
        const size_t bar = described.find('|');
        ASSERT_NE(bar, std::string::npos) << described;
        const std::string info = described.substr(0, bar);
        // Fourteen characters are the length of "BMP3 2560 1600"; what follows is not compared.
        EXPECT_EQ(info.substr(0, 14), "BMP3 2560 1600") << info;
        const int colours = std::atoi(described.c_str() + bar + 1);
        // More than one colour shows that the conversion left a picture and not a plain area. The
        // upper limits are 256 for 8 bits and 16 for 4.
        EXPECT_GT(colours, 1);
        EXPECT_LE(colours, 1 << c.bpp);
    }

    // A pasted picture has no path: the proposal is "img.bmp" in the pictures folder.
    doc->PastePicture(KBLCreateImage(30, 20, 24));
    // Cancelled, since only the proposal in the record matters for a picture without a path.
    dialogs.exportResult = 0;
    command(ID_CONVERT_EXPORT);
    EXPECT_EQ(fs::path(dialogs.seenRecord.path).filename(), "img.bmp");
}

// An export whose file cannot be written (a folder that refuses writes) is
// told with the file and the reason; the folder stays as it was.
TEST_F(Program, AnExportThatCannotBeWrittenIsToldWithTheFileAndTheReason)
{
    const std::string source = scratchFile("export-source.png"), folder = scratchFile("export-read-only");
    // "rose:" is a small picture built into ImageMagick, 70 x 46 pixels, so no file needs to be
    // supplied.
    kpvtest::runOutput({"convert", "rose:", source});
    fs::create_directories(folder);
    ASSERT_TRUE(open(source));
    dialogs.exportPath = folder + "/out.bmp";
    dialogs.exportBpp = 24;
    dialogs.exportCalls = 0;
    dialogs.exportCancelsFrom = 0;
    // Write permission goes after the source is open. Listing and entering the folder stay
    // possible, so the refusal comes at writing and not at finding the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    {
        // On Unix a process with root's rights writes past permission bits, so the folder refuses
        // only while those rights are not in use. The block ends before the permissions are
        // restored.
        KvWithoutPermissionOverride ordinary;
        kpvtest::Answerer ok(IDOK);
        command(ID_CONVERT_EXPORT);
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_NE(ok.texts[0].find("could not be written to " + dialogs.exportPath + ": access was denied"),
                  std::string::npos)
            << ok.texts[0];
    }
    // Restored whatever the checks said, as the scratch folder could not be cleared otherwise.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(folder));
}

// No to replacing the file goes back to the dialog with the name and depth
// chosen, the file and the picture untouched; Yes then replaces it.
TEST_F(Program, NoToReplacingAFileReturnsToTheExportDialogWithItsChoices)
{
    const std::string source = scratchFile("replace-source.png"), target = scratchFile("replace-target.bmp");
    kpvtest::runOutput({"convert", "rose:", source});
    kpvtest::runOutput({"convert", "rose:", target});
    // The bytes are kept so that "untouched" means identical content and not merely a file that
    // still exists.
    const std::string before = kpvtest::readFile(target);
    ASSERT_TRUE(open(source));
    ASSERT_EQ(KBLbpp(doc->m_picture), 24);
    dialogs.exportPath = target;
    dialogs.exportBpp = 8;
    dialogs.exportCalls = 0;
    // After No the fake would give the same path again, and the same question would follow.
    // Cancelling the second call ends that round.
    dialogs.exportCancelsFrom = 2;
    {
        kpvtest::Answerer no(IDNO);
        command(ID_CONVERT_EXPORT);
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_NE(no.texts[0].find(target), std::string::npos) << no.texts[0];
    }
    EXPECT_EQ(dialogs.exportCalls, 2) << "the dialog again after No";
    // The record of the second call: its path and depth are the choices of the first, not the
    // source picture's name and 24 bits.
    EXPECT_EQ(std::string(dialogs.seenRecord.path), target);
    EXPECT_EQ(dialogs.seenRecord.bpp, 8) << "the depth chosen is kept";
    EXPECT_EQ(kpvtest::readFile(target), before);
    // The conversion must not reach the document before the replacement is agreed to.
    EXPECT_EQ(KBLbpp(doc->m_picture), 24);
    EXPECT_EQ(doc->GetPathName(), source.c_str());

    dialogs.exportCalls = 0;
    dialogs.exportCancelsFrom = 0;
    {
        kpvtest::Answerer yes(IDYES);
        command(ID_CONVERT_EXPORT);
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    EXPECT_EQ(dialogs.exportCalls, 1);
    EXPECT_NE(kpvtest::readFile(target), before);
    EXPECT_EQ(KBLbpp(doc->m_picture), 8);
    EXPECT_EQ(doc->GetPathName(), target.c_str());
}

// A file the libraries know but cannot read (cut short) is told and leaves the
// shown picture, its name and its changes as they were, with no question to
// save it first.
TEST_F(Program, APictureThatCannotBeReadIsToldAndTheShownOneStays)
{
    const std::string good = scratchFile("rose.png");
    kpvtest::runOutput({"convert", "rose:", good});
    const std::string bytes = kpvtest::readFile(good);
    // Guarantees that taking the first 200 bytes really cuts the file.
    ASSERT_GT(bytes.size(), 1000u);
    const std::string damaged = scratchFile("cut-short.png");
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, 200);
    FileInfoRecord info{};
    // A PNG's signature takes 8 bytes and its header chunk 25, so 200 bytes hold both. The file is
    // known as a picture with a size, and fails only when its rows are read.
    ASSERT_TRUE(KBLGetInfoFile(damaged.c_str(), &info)) << "the header is whole";

    ASSERT_TRUE(open(good));
    const short shown = doc->m_picture;
    // Run with and without changes to the shown picture. One message in both cases means that the
    // file is read before the question about saving would come up; a second text would be that
    // question.
    for (const BOOL modified : {FALSE, TRUE}) {
        doc->SetModifiedFlag(modified);
        kpvtest::Answerer ok(IDOK);
        EXPECT_FALSE(open(damaged));
        ASSERT_EQ(ok.texts.size(), 1u) << modified;
        EXPECT_NE(ok.texts[0].find("could not be read"), std::string::npos);
        EXPECT_EQ(doc->m_picture, shown);
        EXPECT_EQ(doc->m_info.width, 70);
        EXPECT_EQ(doc->GetPathName(), good.c_str());
        EXPECT_EQ(doc->IsModified(), modified);
    }

    // Another picture read for an open whose save question is cancelled is not kept.
    const std::string other = scratchFile("other.png");
    kpvtest::runOutput({"convert", "rose:", "-resize", "20x10!", other});
    {
        kpvtest::Answerer cancel(IDCANCEL);
        // The document is still marked as changed from the last round of the loop, so this
        // readable file does raise the save question, and Cancel stops the open.
        EXPECT_FALSE(open(other));
        EXPECT_EQ(cancel.texts.size(), 1u);
    }
    EXPECT_EQ(doc->m_picture, shown);
    // m_held carries a picture that was read ahead of the question. After the cancel it must be
    // empty, or the picture would stay in memory and could turn up at a later open.
    EXPECT_EQ(doc->m_held.picture, 0);
    doc->SetModifiedFlag(FALSE);
    ASSERT_TRUE(open(other));
    EXPECT_EQ(doc->m_info.width, 20);
    // A deleted picture has width 0 in this library, which the tests use to see that a handle was
    // released.
    EXPECT_EQ(KBLWidth(shown), 0) << "the old picture goes once the new one is shown";
}

TEST_F(Program, PasteIntoAModifiedDocumentWhoseQuestionIsCancelledKeepsTheOldPicture)
{
    const short first = KBLCreateImage(50, 40, 24);
    doc->PastePicture(first);
    ASSERT_EQ(doc->m_picture, first);
    EXPECT_TRUE(doc->IsModified());
    const short second = KBLCreateImage(70, 60, 24);
    {
        kpvtest::Answerer cancel(IDCANCEL);
        // PastePicture takes over the handle whatever the outcome: with Cancel it deletes the new
        // picture, so the caller must not use or free it afterwards.
        doc->PastePicture(second);
        EXPECT_EQ(cancel.texts.size(), 1u);
    }
    EXPECT_EQ(doc->m_picture, first);
    EXPECT_EQ(doc->m_info.width, 50);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(KBLWidth(second), 0) << "the pasted picture is discarded";

    // Answered "no", the old one goes and the new one comes.
    const short third = KBLCreateImage(70, 60, 24);
    kpvtest::Answerer no(IDNO);
    // No means that the changes may go: the first picture is deleted unsaved and the third takes
    // its place.
    doc->PastePicture(third);
    EXPECT_EQ(doc->m_picture, third);
    EXPECT_EQ(KBLWidth(first), 0);
}

TEST_F(Program, HandOverStartsTheBrowserWithThePictureAndCloses)
{
    std::vector<std::string> started;
    int answer = 2;
    // Replaces the starting of programs. The argument list is kept and the chosen answer returned,
    // so nothing is really launched; TearDown puts an empty starter back.
    SetProgramStarter([&](const std::vector<std::string>& argv) {
        started = argv;
        return answer;
    });
    command(ID_HAND_OVER);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0], kpvtest::binFolder() + "kmexplorer");
    EXPECT_EQ(started[1], "");
    EXPECT_EQ(started[2], ":F");
    // Long enough for a close that was put off by a timer to happen, so that the window still
    // being there means something.
    kpvtest::pumpFor(1200);
    EXPECT_TRUE(::IsWindow(frame->m_hWnd)) << "a missing browser leaves the viewer open";
}

// The zoom keys the View menu shows: "+" and "-" typed on the main keyboard
// (characters) and the keypad's keys zoom in and out one step each.
TEST_F(Program, PlusAndMinusZoomInAndOutFromEitherKeyboard)
{
    doc->PastePicture(KBLCreateImage(64, 48, 24));
    kpvtest::drain();
    command(ID_ZOOM_100);
    // Passes the message to the frame's translation step, where a message loop would offer it
    // before dispatching. The result says whether the key was taken, so "=" can be shown to pass
    // through as well as to leave the zoom alone.
    auto key = [&](UINT message, WPARAM code) {
        MSG m{};
        m.hwnd = view->m_hWnd;
        m.message = message;
        m.wParam = code;
        const BOOL taken = frame->PreTranslateMessage(&m);
        kpvtest::drain();
        return taken;
    };
    EXPECT_TRUE(key(WM_CHAR, '+'));
    EXPECT_EQ(State().zoom, 200);
    EXPECT_TRUE(key(WM_CHAR, '-'));
    EXPECT_EQ(State().zoom, 100);
    EXPECT_TRUE(key(WM_KEYDOWN, VK_ADD));
    EXPECT_EQ(State().zoom, 200);
    EXPECT_TRUE(key(WM_KEYDOWN, VK_SUBTRACT));
    EXPECT_EQ(State().zoom, 100);
    EXPECT_FALSE(key(WM_CHAR, '='));
    EXPECT_EQ(State().zoom, 100);
}

// The window of a first start, before any placement is stored, has room for
// every button of the main toolbar.
TEST_F(Program, TheFirstWindowHoldsTheWholeMainToolbar)
{
    // A freshly built state carries the built-in placement, not the one of the running test, which
    // SetUp has changed to 640 x 480.
    const RECT first = ViewerState{}.normalRect;
    frame->MoveWindow(first.left, first.top, first.right - first.left, first.bottom - first.top);
    kpvtest::drain();
    CToolBarEx& bar = frame->m_mainBar;
    CRect client, last;
    bar.GetClientRect(&client);
    bar.GetItemRect(bar.GetCount() - 1, &last);
    EXPECT_GT(last.right, 0);
    // The buttons run from left to right, so it is enough that the right edge of the last one lies
    // within the bar.
    EXPECT_LE(last.right, client.right);
}

TEST_F(Program, MenusEnableTheirCommandsAndOfferThePlugInSetup)
{
    HMENU menu = frame->GetMenu();
    ASSERT_TRUE(menu);
    // Finds a popup by a command it holds and not by its position or caption, so the test survives
    // reordered menus. Nested submenus are not searched, and null means that no popup has the
    // command.
    auto popupWith = [&](UINT id) -> HMENU {
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
            HMENU p = ::GetSubMenu(menu, i);
            for (int j = 0; p && j < ::GetMenuItemCount(p); ++j)
                if (::GetMenuItemID(p, j) == id) return p;
        }
        return nullptr;
    };
    HMENU filter = popupWith(ID_CONVERT_VECTOR);
    ASSERT_TRUE(filter);
    // A plug-in list that names a folder without filters.
    const std::string empty = scratchFile("no_filters");
    // The folder exists but has no filters in it, which is different from having no list at all:
    // without a list the shipped filters are offered, as the PlugInFilters tests show.
    fs::create_directories(empty);
    State().userDataFolder = scratchFile("user_no_filters/");
    fs::create_directories(State().userDataFolder);
    std::ofstream(State().userDataFolder + "KMEPlugIns.ini") << "[Folders]\nFolder0=" << empty << "\n";
    const int before = ::GetMenuItemCount(filter);
    // The menu is completed when it is about to open, so this message is what builds the entries
    // checked below.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(filter), 0);
    // The photo-enhancement bridge of the module folder keeps its item; the
    // plug-in setup comes last.
    ASSERT_TRUE(fs::exists(std::string(kvModuleFolder()) + "/VtiBridge.dll"));
    EXPECT_EQ(::GetMenuItemID(filter, 0), UINT(ID_ENHANCE));
    // One entry more: with no filter to offer, the set-up command is added at the end and nothing
    // else is.
    EXPECT_EQ(::GetMenuItemCount(filter), before + 1);
    EXPECT_EQ(::GetMenuItemID(filter, ::GetMenuItemCount(filter) - 1), UINT(ID_PLUGINS_SETUP));
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(filter), 0);
    EXPECT_EQ(::GetMenuItemCount(filter), before + 1) << "built once";
    EXPECT_TRUE(probe(ID_PLUGINS_SETUP).enabled) << "it opens the preferences";
    // Loading a host and finding nothing must not leave it loaded for the life of the frame.
    EXPECT_FALSE(frame->PlugInHost()) << "a host without filters is released";

    doc->PastePicture(KBLCreateImage(20, 20, 24));
    for (UINT id : {ID_FOLDER_NEXT, ID_EDIT_UNDO_PICTURE}) EXPECT_FALSE(probe(id).enabled) << id;
    for (UINT id :
         {ID_FILE_PRINT_PICTURE, ID_SCAN, ID_PREFERENCES, ID_ZOOM_100, ID_ZOOM_FIT, ID_CONVERT_EXPORT,
          ID_EDIT_COPY_PICTURE, ID_HAND_OVER, ID_FULL_SCREEN, ID_ROTATE_LEFT, ID_ROTATE_RIGHT, ID_FLIP_HORIZONTAL,
          ID_FLIP_VERTICAL, ID_EFFECT_INVERT, ID_EFFECT_POSTERIZE, ID_RESIZE, ID_ROTATE_FREE})
        EXPECT_TRUE(probe(id).enabled) << id;
    EXPECT_FALSE(probe(ID_CROP).enabled) << "no selection";
    // Right and bottom are exclusive, so the crop below leaves 10 - 2 = 8 columns.
    doc->m_selection = RECT{2, 2, 10, 10};
    EXPECT_TRUE(probe(ID_CROP).enabled);
    command(ID_CROP);
    EXPECT_EQ(doc->m_info.width, 8);
    EXPECT_EQ(doc->m_undoPicture != 0, true);
    EXPECT_TRUE(probe(ID_EDIT_UNDO_PICTURE).enabled);
    // The old rectangle is in the coordinates of the picture before the crop and would not fit the
    // smaller one.
    EXPECT_FALSE(doc->HasSelection());
}

// ---- image commands ----

// The picture's pixels as ImageMagick reads them, one "r,g,b" per pixel.
std::string pixelsOf(const std::string& path, const std::string& operation = {})
{
    std::vector<std::string> argv = {"convert", path};
    if (!operation.empty()) {
        // Splits an operation into the option and its value, since the program takes them as two
        // arguments: "-rotate 90" becomes "-rotate" and "90", while "-flop" has no space and stays
        // one.
        const size_t space = operation.find(' ');
        argv.push_back(operation.substr(0, space));
        if (space != std::string::npos) argv.push_back(operation.substr(space + 1));
    }
    argv.push_back("-depth");
    argv.push_back("8");
    argv.push_back("txt:-");
    const std::string text = kpvtest::runOutput(argv);
    // Drops the header line: the rest names each pixel with its colour.
    const size_t line = text.find('\n');
    return line == std::string::npos ? std::string() : text.substr(line + 1);
}

// Quarter turns and flips turn the pixels exactly as ImageMagick does; each
// leaves the document modified with the earlier picture one undo away.
TEST_F(Program, QuarterTurnsAndFlipsMatchImageMagickAndUndoOneStep)
{
    // Sides of different length and a colour that differs from pixel to pixel, so a turn to the
    // wrong side or a flip along the wrong axis cannot give the same list.
    const std::string source = scratchFile("seven_by_five.png");
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) image.setPixel(x, y, qRgb(30 * x, 50 * y, 200 - 20 * x - 10 * y));
    ASSERT_TRUE(image.save(QString::fromStdString(source)));
    // Guards the comparison: if ImageMagick gave no output, both lists below would be empty and
    // therefore equal. The pixel at 0, 0 has the colour 0, 0, 200 by the formula above.
    ASSERT_NE(pixelsOf(source).find("(0,0,200)"), std::string::npos) << "ImageMagick reads the pixels";
    const struct {
        UINT command;
        const char* operation;
    } cases[] = {{ID_ROTATE_RIGHT, "-rotate 90"},
                 {ID_ROTATE_LEFT, "-rotate -90"},
                 {ID_FLIP_HORIZONTAL, "-flop"},
                 {ID_FLIP_VERTICAL, "-flip"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(open(source));
        EXPECT_FALSE(probe(ID_EDIT_UNDO_PICTURE).enabled);
        const short before = doc->m_picture;
        command(c.command);
        ASSERT_NE(doc->m_picture, before) << c.operation;
        // The old picture is not copied for the undo; its own handle moves there. Whoever replaces
        // the picture must therefore not delete the earlier one at once.
        EXPECT_EQ(doc->m_undoPicture, before) << c.operation;
        EXPECT_TRUE(doc->IsModified()) << c.operation;
        const std::string result = scratchFile("turned.png");
        ASSERT_TRUE(KBLSaveImage(doc->m_picture, result.c_str(), KBL_FORMAT_PNG, 0, 0, nullptr));
        EXPECT_EQ(pixelsOf(result), pixelsOf(source, c.operation)) << c.operation;
        // Otherwise opening the source for the next case would ask about saving.
        doc->SetModifiedFlag(FALSE);
    }

    // Two turns, one undo: the picture after the first turn is back; a second undo does nothing.
    ASSERT_TRUE(open(source));
    command(ID_ROTATE_RIGHT);
    const short first = doc->m_picture;
    // A quarter turn swaps the sides of 7 x 5, so the width tells how many turns the picture has
    // had: 5 after one, 7 after two.
    EXPECT_EQ(doc->m_info.width, 5);
    command(ID_ROTATE_RIGHT);
    EXPECT_EQ(doc->m_info.width, 7);
    command(ID_EDIT_UNDO_PICTURE);
    EXPECT_EQ(doc->m_picture, first);
    EXPECT_EQ(doc->m_info.width, 5);
    // The step is used up by the undo, which is why the command is disabled and a second one
    // leaves the picture alone.
    EXPECT_EQ(doc->m_undoPicture, 0);
    EXPECT_FALSE(probe(ID_EDIT_UNDO_PICTURE).enabled);
    command(ID_EDIT_UNDO_PICTURE);
    EXPECT_EQ(doc->m_picture, first) << "one step only";
    doc->SetModifiedFlag(FALSE);
}

namespace {

// What inspectOptions read from the save options dialog. checkInterlaced goes the other way: the
// test sets it to have the box ticked.
struct OptionsSeen {
    std::vector<int> enabled;
    int checked = 0;
    std::string title;
    std::string lzwText; // the label of the LZW / deflate choice
    bool checkInterlaced = false;
};

// Reads the dialog before touching it, since ticking a box or entering text could change what is
// enabled. Then it enters a quality above the limit and closes the dialog with OK from a timer,
// once the dialog's own loop runs.
void inspectOptions(CDialog& dlg, void* context)
{
    auto* seen = static_cast<OptionsSeen*>(context);
    seen->enabled.clear();
    for (int id : {IDC_SAVE_STORED, IDC_SAVE_RLE, IDC_SAVE_LZW, IDC_SAVE_CCITT, IDC_SAVE_JPEG, IDC_SAVE_QUALITY,
                   IDC_SAVE_INTERLACED, IDC_SAVE_PREDICTOR})
        if (::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, id))) seen->enabled.push_back(id);
    // Stays 0 when none of the five choices is set, which is what the table expects for ICO.
    seen->checked = 0;
    for (int id : {IDC_SAVE_STORED, IDC_SAVE_RLE, IDC_SAVE_LZW, IDC_SAVE_CCITT, IDC_SAVE_JPEG})
        if (::IsDlgButtonChecked(dlg.m_hWnd, id) == BST_CHECKED) seen->checked = id;
    CString title;
    dlg.GetWindowText(title);
    seen->title = title.str();
    char label[64] = {};
    ::GetDlgItemTextA(dlg.m_hWnd, IDC_SAVE_LZW, label, sizeof label);
    seen->lzwText = label;
    if (seen->checkInterlaced) ::CheckDlgButton(dlg.m_hWnd, IDC_SAVE_INTERLACED, BST_CHECKED);
    ::SetDlgItemTextA(dlg.m_hWnd, IDC_SAVE_QUALITY, "250");
    HWND h = dlg.m_hWnd;
    QTimer::singleShot(0, [h] {
        if (::IsWindow(h)) ::SendMessageA(h, WM_COMMAND, IDOK, 0);
    });
}

} // namespace

TEST_F(Program, SaveOptionsOfferWhatTheFormatHoldsAtTheDepth)
{
    // The flags column holds what OK returns: 4 for the LZW choice, 4 + 128 when GIF is also
    // interlaced, 16 for JPEG, 1 for stored and 0 for a format without choices. TIFF offers CCITT
    // at 1 bit, JPEG and the predictor at 24.
    struct Case {
        int code, bpp;
        std::vector<int> enabled;
        int checked;
        bool interlace;
        int flags;
    } cases[] = {
        {KBL_FORMAT_GIF, 8, {IDC_SAVE_LZW, IDC_SAVE_INTERLACED}, IDC_SAVE_LZW, true, 4 + 128},
        {KBL_FORMAT_JPEG, 24, {IDC_SAVE_JPEG, IDC_SAVE_QUALITY}, IDC_SAVE_JPEG, false, 16},
        {KBL_FORMAT_TIFF,
         24,
         {IDC_SAVE_STORED, IDC_SAVE_RLE, IDC_SAVE_LZW, IDC_SAVE_JPEG, IDC_SAVE_QUALITY, IDC_SAVE_PREDICTOR},
         IDC_SAVE_LZW,
         false,
         4},
        {KBL_FORMAT_TIFF, 1, {IDC_SAVE_STORED, IDC_SAVE_RLE, IDC_SAVE_LZW, IDC_SAVE_CCITT}, IDC_SAVE_LZW, false, 4},
        {KBL_FORMAT_BMP, 4, {IDC_SAVE_STORED}, IDC_SAVE_STORED, false, 1},
        {KBL_FORMAT_ICO, 24, {}, 0, false, 0},
    };
    for (const Case& c : cases) {
        OptionsSeen seen;
        seen.checkInterlaced = c.interlace;
        SetDialogHook(inspectOptions, &seen);
        // -1 is in no row of the table, so a dialog that leaves the flags unwritten cannot pass.
        int flags = -1, quality = 70;
        CSaveOptionsDlg dlg(frame, c.code, c.bpp, &flags, &quality);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(seen.enabled, c.enabled) << c.code << "/" << c.bpp;
        EXPECT_EQ(seen.checked, c.checked) << c.code << "/" << c.bpp;
        EXPECT_EQ(flags, c.flags) << c.code << "/" << c.bpp;
        // The hook enters 250 in every case, also where the field is disabled, and the value comes
        // back as 100.
        EXPECT_EQ(quality, 100) << "the quality is limited to 100";
    }
    EXPECT_EQ(LoadText(IDS_SAVE_OPTIONS_TITLE), "Save Options: %s");
}

TEST_F(Program, PngOptionsOfferDeflateNotLzw)
{
    // The same control serves both names: its caption depends on the format, while the flag it
    // returns is the same.
    struct Case {
        int code;
        const char* label;
    } cases[] = {{KBL_FORMAT_PNG, "De&flate"}, {KBL_FORMAT_GIF, "&LZW"}, {KBL_FORMAT_TIFF, "&LZW"}};
    for (const Case& c : cases) {
        OptionsSeen seen;
        SetDialogHook(inspectOptions, &seen);
        int flags = -1, quality = 70;
        CSaveOptionsDlg dlg(frame, c.code, 24, &flags, &quality);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(seen.lzwText, c.label) << c.code;
        if (c.code == KBL_FORMAT_PNG) {
            EXPECT_EQ(seen.checked, IDC_SAVE_LZW);
            EXPECT_EQ(flags, KBL_SAVE_LZW) << "the option the PNG writer deflates under";
        }
    }
}

namespace {

struct AboutSeen {
    std::string version;
    short image1 = 0, image2 = 0;
    std::string gifText;
};

// Called for two dialogs. In the about box it notes the version and the pictures and then presses
// the GIF button, which opens the notice inside that very call; the nested call lands in the other
// branch and reads the text. The timer at the end closes whichever dialog the call was for.
void inspectAbout(CDialog& dlg, void* context)
{
    auto* seen = static_cast<AboutSeen*>(context);
    if (auto* about = dynamic_cast<CViewerAboutDlg*>(&dlg)) {
        char text[128] = {};
        ::GetDlgItemTextA(dlg.m_hWnd, IDC_ABOUT_VERSION, text, sizeof text);
        seen->version = text;
        // Just the handles are noted. The pictures belong to the controls and are gone when the
        // box has closed, which the test checks.
        seen->image1 = about->m_image1.GetImage();
        seen->image2 = about->m_image2.GetImage();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ABOUT_GIF, BN_CLICKED));
    } else {
        char text[1024] = {};
        ::GetDlgItemTextA(dlg.m_hWnd, IDC_GIF_TEXT, text, sizeof text);
        seen->gifText = text;
    }
    HWND h = dlg.m_hWnd;
    QTimer::singleShot(0, [h] {
        if (::IsWindow(h)) ::SendMessageA(h, WM_COMMAND, IDOK, 0);
    });
}

} // namespace

TEST_F(Program, TheAboutBoxShowsTheSuiteVersionTheStripPicturesAndTheGifNotice)
{
    AboutSeen seen;
    SetDialogHook(inspectAbout, &seen);
    command(ID_APP_ABOUT);
    EXPECT_EQ(seen.version, "Kavren Viewer, version 4.0");
    // The handles were real while the box was open, as the next checks say, and have no width now
    // that it is closed.
    EXPECT_EQ(KBLWidth(seen.image1), 0) << "the picture controls delete their pictures";
    EXPECT_NE(seen.image1, 0);
    EXPECT_NE(seen.image2, 0);
    char expected[1024] = {};
    KBLSupportGifLicenseText(expected, 1023);
    EXPECT_EQ(seen.gifText, expected);
    EXPECT_FALSE(seen.gifText.empty());

    // Without the version library the line shows "----".
    State().programFolder = kpvtest::scratch() + "/";
    // Cleared, so that values from the first box cannot pass for those of the second.
    seen = AboutSeen{};
    command(ID_APP_ABOUT);
    EXPECT_EQ(seen.version, "Kavren Viewer, version ----");
    EXPECT_EQ(seen.image1, 0);
}

namespace {

// One row of a table of files that must be refused, shared by the tests of the ordinary and of the
// early read.
struct BadInput {
    const char* what;
    std::string path;
    const char* says; // a piece of the message's text
};

} // namespace

TEST_F(Program, EachFileThatCannotBeShownIsToldByItsCauseAndTheShownPictureStays)
{
    const std::string good = scratchFile("shown.png");
    kpvtest::runOutput({"convert", "rose:", good});
    const std::string bytes = kpvtest::readFile(good);
    const std::string folder = scratchFile("a-folder.png");
    fs::create_directories(folder);
    const std::string locked = scratchFile("locked.png");
    std::ofstream(locked, std::ios::binary) << bytes;
    // Without any permission the file is found but cannot be opened, which must be told
    // differently from a missing one.
    fs::permissions(locked, fs::perms::none);
    const std::string empty = scratchFile("empty.png");
    std::ofstream(empty, std::ios::binary).flush();
    const std::string header = scratchFile("header-only.png");
    // A PNG's signature and header chunk take 33 bytes, so 40 hold the size but no row of the
    // picture. That counts as unreadable, and not as "not a picture" like the empty file.
    std::ofstream(header, std::ios::binary) << bytes.substr(0, 40);
    const BadInput rows[] = {
        {"missing", scratchFile("not-there.png"), "does not exist"},
        {"missing folder", scratchFile("no-folder/picture.png"), "does not exist"},
        {"folder", folder, "could not be opened: is a directory"},
        {"unreadable", locked, "could not be opened: permission denied"},
        {"zero bytes", empty, "is not a picture"},
        {"cut before its first row", header, "could not be read"},
    };
    ASSERT_TRUE(open(good));
    const short shown = doc->m_picture;
    // Needed for the locked file: with root's rights it could be opened and read in spite of its
    // permissions.
    KvWithoutPermissionOverride ordinary;
    for (const BadInput& row : rows) {
        SCOPED_TRACE(row.what);
        kpvtest::Answerer ok(IDOK);
        EXPECT_FALSE(open(row.path));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_NE(ok.texts[0].find(row.path), std::string::npos) << ok.texts[0];
        EXPECT_NE(ok.texts[0].find(row.says), std::string::npos) << ok.texts[0];
        EXPECT_EQ(doc->m_picture, shown);
        EXPECT_EQ(doc->GetPathName(), good.c_str());
        // The document's own open (the framework's path) tells the same.
        kpvtest::Answerer again(IDOK);
        // The same refusal through the document's own entry. The complete texts are compared, so
        // the wording cannot drift apart between the two routes.
        EXPECT_FALSE(doc->OnOpenDocument(row.path.c_str()));
        ASSERT_EQ(again.texts.size(), 1u);
        EXPECT_EQ(again.texts[0], ok.texts[0]);
        EXPECT_EQ(doc->m_picture, shown);
    }
    fs::permissions(locked, fs::perms::owner_all);
}

// main's read of the picture the command line names, started before the
// toolkit; the document's first read takes it.
void readEarly(const std::string& path)
{
    // Copies, because argv has to point at characters that may be written to. The list ends in a
    // null pointer like main's own, and the count of 2 leaves that out.
    std::string program = "kviewer", file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    StartEarlyRead(2, argv);
}

TEST_F(Program, APictureReadAsTheProgramStartsOpensAsTheDocumentReadsItAndBadFilesAreToldAlike)
{
    const std::string other = scratchFile("other.png"), good = scratchFile("early.jpg");
    kpvtest::runOutput({"convert", "rose:", other});
    kpvtest::runOutput({"convert", "-size", "300x200", "xc:", "+noise", "Random", "-quality", "90", good});
    ASSERT_TRUE(open(good));
    const FileInfoRecord ownInfo = doc->m_info;
    // The pixels are copied, not just the handle kept, because opening the other picture deletes
    // this one.
    const std::vector<BYTE> own(KBLGetBits(doc->m_picture), KBLGetBits(doc->m_picture) + KBLSizeImage(doc->m_picture));
    ASSERT_TRUE(open(other));
    // Started while another picture is shown, so that the open that follows has to bring a change
    // and cannot pass on what was already there.
    readEarly(good);
    {
        kpvtest::Answerer none(IDOK);
        ASSERT_TRUE(open(good));
        EXPECT_TRUE(none.texts.empty());
    }
    PictureRead left;
    ReadResult leftResult = ReadResult::unknown;
    // Asking for the early read again must find nothing: the open has used it up. If it were still
    // there, the open would have read the file a second time and the comparison below would prove
    // nothing.
    EXPECT_FALSE(TakeEarlyRead(good.c_str(), &left, &leftResult)) << "the open did not take the early read";
    EndEarlyRead();
    EXPECT_EQ(doc->m_info.width, ownInfo.width);
    EXPECT_EQ(doc->m_info.height, ownInfo.height);
    EXPECT_EQ(doc->m_info.code, ownInfo.code);
    EXPECT_TRUE(std::vector<BYTE>(KBLGetBits(doc->m_picture),
                                  KBLGetBits(doc->m_picture) + KBLSizeImage(doc->m_picture)) == own);

    const std::string bytes = kpvtest::readFile(other);
    const std::string folder = scratchFile("early-folder.png");
    fs::create_directories(folder);
    const std::string empty = scratchFile("early-empty.png");
    std::ofstream(empty, std::ios::binary).flush();
    const std::string text = scratchFile("early-text.jpg");
    std::ofstream(text, std::ios::binary) << "no picture at all";
    const std::string header = scratchFile("early-header-only.png");
    std::ofstream(header, std::ios::binary) << bytes.substr(0, 40);
    // Claims 60000 x 60000 pixels of three bytes, some 10.8 thousand million bytes, in a file of a
    // few hundred at most. The size has to be refused from the header, before memory is asked for.
    const std::string huge = scratchFile("early-huge.png");
    // A header of 60000 x 60000 pixels (written by hand: no tool makes one cheaply).
    kpvtest::runOutput(
        {"python3", "-c",
         "import struct, sys, zlib\n"
         "def chunk(k, b): return struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))\n"
         "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', "
         "struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(bytes(1000))) "
         "+ chunk(b'IEND', b''))",
         huge});
    const BadInput rows[] = {
        {"missing", scratchFile("early-not-there.png"), "does not exist"},
        {"folder", folder, "could not be opened: is a directory"},
        {"zero bytes", empty, "is not a picture"},
        {"no picture", text, "is not a picture"},
        {"cut before its first row", header, "could not be read"},
        {"too large to hold", huge, "too large"},
    };
    ASSERT_TRUE(open(other));
    const short shown = doc->m_picture;
    for (const BadInput& row : rows) {
        SCOPED_TRACE(row.what);
        kpvtest::Answerer before(IDOK);
        // Opened once without an early read to learn the message, then once with it. The two texts
        // must be identical, so the user cannot tell which way a bad file was read.
        EXPECT_FALSE(open(row.path));
        ASSERT_EQ(before.texts.size(), 1u);
        EXPECT_NE(before.texts[0].find(row.says), std::string::npos) << before.texts[0];
        readEarly(row.path);
        kpvtest::Answerer early(IDOK);
        EXPECT_FALSE(open(row.path));
        EndEarlyRead();
        ASSERT_EQ(early.texts.size(), 1u);
        EXPECT_EQ(early.texts[0], before.texts[0]);
        EXPECT_EQ(doc->m_picture, shown);
    }
}

TEST_F(Program, APictureCutShortIsShownAsFarAsItGoesAndTheStatusBarSaysItIsDamaged)
{
    const std::string whole = scratchFile("whole.jpg"), cut = scratchFile("cut.jpg");
    // Noise compresses badly, so the file is large and its data is spread evenly over the rows;
    // half the bytes then hold roughly the upper half of the picture.
    kpvtest::runOutput({"convert", "-size", "64x240", "xc:", "+noise", "Random", "-quality", "90", whole});
    const std::string bytes = kpvtest::readFile(whole);
    ASSERT_GT(bytes.size(), 5000u);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    {
        kpvtest::Answerer none(IDOK);
        ASSERT_TRUE(open(cut));
        EXPECT_TRUE(none.texts.empty()) << "a picture shown in part is no failed open";
    }
    // The full height is kept although the data ends early.
    EXPECT_EQ(doc->m_info.height, 240);
    EXPECT_NE(std::string(frame->m_statusBar.GetPaneText(0)).find("cut.jpg is damaged"), std::string::npos)
        << frame->m_statusBar.GetPaneText(0).str();
    // Another file's picture takes the note away.
    ASSERT_TRUE(open(whole));
    EXPECT_EQ(std::string(frame->m_statusBar.GetPaneText(0)).find("damaged"), std::string::npos);
}

TEST_F(Program, AnUnchangedPictureIsNotSavedOverItsFile)
{
    const std::string jpeg = scratchFile("unchanged.jpg");
    kpvtest::runOutput({"convert", "rose:", "-quality", "60", jpeg});
    const std::string original = kpvtest::readFile(jpeg);
    // Time and content are both kept: the same bytes written again would show in the time alone.
    const auto written = fs::last_write_time(jpeg);
    ASSERT_TRUE(open(jpeg));
    answerDialogsWith(IDOK);
    {
        kpvtest::Answerer none(IDOK);
        // Three ways to save onto the same file: the Save command, a save by path, and Save As
        // answered with the file's own name. Writing a JPEG again would cost quality each time, so
        // for an unchanged picture all of them must report success and write nothing.
        command(ID_FILE_SAVE);
        EXPECT_TRUE(doc->DoSave(jpeg.c_str(), TRUE));
        dialogs.saveAnswer = jpeg; // Save As onto the same file
        EXPECT_TRUE(doc->DoSave(nullptr, TRUE));
        EXPECT_TRUE(none.texts.empty());
    }
    EXPECT_EQ(kpvtest::readFile(jpeg), original);
    EXPECT_EQ(fs::last_write_time(jpeg), written);

    // Once changed it is saved.
    doc->SetModifiedFlag(TRUE);
    EXPECT_TRUE(doc->DoSave(jpeg.c_str(), TRUE));
    // The picture itself is the same, but it is encoded anew, so other bytes show that the file
    // was written this time.
    EXPECT_NE(kpvtest::readFile(jpeg), original);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(Program, ASaveIntoAFolderThatCannotBeWrittenIsToldAndLeavesItsFiles)
{
    const std::string folder = scratchFile("read-only");
    fs::create_directories(folder);
    const std::string existing = folder + "/picture.png";
    kpvtest::runOutput({"convert", "rose:", existing});
    const std::string original = kpvtest::readFile(existing);
    doc->PastePicture(KBLCreateImage(40, 30, 24));
    // Without write permission on the folder no new file can be made in it, not even next to an
    // existing one that is to be replaced.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    answerDialogsWith(IDOK);
    {
        KvWithoutPermissionOverride ordinary;
        kpvtest::Answerer ok(IDOK);
        dialogs.saveAnswer = existing;
        EXPECT_FALSE(doc->DoSave(nullptr, TRUE));
        dialogs.saveAnswer = folder + "/new.png";
        EXPECT_FALSE(doc->DoSave(nullptr, TRUE));
        // One message for the existing file and one for the new name, with nothing asked in
        // between.
        ASSERT_EQ(ok.texts.size(), 2u);
        EXPECT_NE(ok.texts[0].find("could not be saved as " + existing + ": access was denied"), std::string::npos)
            << ok.texts[0];
        EXPECT_NE(ok.texts[1].find(folder + "/new.png"), std::string::npos) << ok.texts[1];
    }
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(kpvtest::readFile(existing), original);
    EXPECT_FALSE(fs::exists(folder + "/new.png"));
    // Exactly the one picture: a temporary file left behind by a failed save would be counted too.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
}

// ---- the slide show and the automation object ----------------------------------------------------------------------

namespace {

// The time in seconds that the slide show sees. It moves when a test sets it, so delays of hours
// cost nothing and results do not depend on how fast the machine is.
double g_clock = 1000.0;
double steppedClock()
{
    return g_clock;
}

// A multimedia library that knows ".avi" files and a playback window that
// keeps what it was asked.
struct FakeMedia {
    // Static, because the services are plain function pointers without a context to pass an object
    // in. What one test leaves here is cleared by the fixture's TearDown.
    static inline std::vector<std::string> played;
    static inline HWND window = nullptr;
    static inline int closed = 0;
    static int WINAPI format(const char* path)
    {
        const std::string p = path;
        // A number other than 0 marks the file as a film; a bare ".avi" without a name before it
        // does not count.
        return p.size() > 4 && p.substr(p.size() - 4) == ".avi" ? 2001 : 0;
    }
    static HWND WINAPI create(HWND, HINSTANCE, DWORD, BOOL*)
    {
        // Created away from the corner, at 300, 200, so that moving it to the top left can be
        // seen, and with a size that must survive the move.
        window = ::CreateWindowExA(0, "STATIC", "playback", WS_POPUP, 300, 200, 160, 120, nullptr, nullptr, nullptr,
                                   nullptr);
        return window;
    }
    static BOOL WINAPI play(HWND, const char* path)
    {
        played.push_back(path);
        return TRUE;
    }
    static void WINAPI stop(HWND) {}
    static void WINAPI close(HWND w)
    {
        ++closed;
        ::DestroyWindow(w);
        window = nullptr;
    }
};

// Builds the list as names that each end in a zero, with one more zero to close it: {"a", "b"}
// becomes a, 0, b, 0, 0, and an empty list is a single zero. The caller clears the returned
// variant.
VARIANT nameList(const std::vector<std::string>& names)
{
    std::string block;
    for (const std::string& n : names) block += n + '\0';
    block += '\0';
    VARIANT v;
    NameListToVariant(block.data(), block.size(), &v);
    return v;
}

// A viewer with a hand-driven slide show: the clock is replaced and the view's own timer stopped,
// so a slide changes when a test calls tickAt or sends a key. The three pictures are drawings that
// the fixture's FakeVectors can load.
class SlideShow : public Program {
protected:
    void SetUp() override
    {
        Program::SetUp();
        g_clock = 1000.0;
        SetSlideClock(&steppedClock);
        // Only the test's ticks move the show: the view's own 100 ms tick,
        // coming in while a slow drain runs, would take a change the test
        // has not reached yet.
        ::KillTimer(view->m_hWnd, reinterpret_cast<UINT_PTR>(view->m_hWnd));
        // The frame hides at the show's end instead of ending the test's program.
        State().clientConnected = TRUE;
        for (const char* name : {"one.wmf", "two.wmf", "three.wmf"}) {
            std::ofstream(scratchFile(name)) << "WMF 4000 3000";
            pictures.push_back(scratchFile(name));
        }
    }
    // Undoes its own settings before the base class closes the viewer. The clock and the media
    // services are global and would otherwise reach into later tests.
    void TearDown() override
    {
        SetSlideClock(nullptr);
        SetMediaServices(nullptr);
        if (FakeMedia::window) ::DestroyWindow(FakeMedia::window);
        FakeMedia::window = nullptr;
        FakeMedia::played.clear();
        Program::TearDown();
    }
    // Starts a show with the slide names displayed. The first slide is not up yet when this
    // returns; it comes with the first tick.
    void start(BOOL noLimit, LONG delay, BOOL repeat, const std::vector<std::string>& names, BOOL folderMode = FALSE)
    {
        VARIANT list = nameList(names);
        EXPECT_EQ(doc->DoSlideShow(noLimit, delay, repeat, TRUE, list, folderMode), 1);
        VariantClear(&list);
        kpvtest::drain();
    }
    // The clock at t, then one timer tick.
    void tickAt(double t)
    {
        g_clock = t;
        doc->SlideShowTick();
        kpvtest::drain();
    }
    // The name is asked for only while there is a picture, since the show may still remember the
    // last name when the screen is already empty.
    std::string onScreen() const { return doc->m_picture ? doc->m_slides.slideName : std::string("<none>"); }

    std::vector<std::string> pictures;
};

TEST_F(SlideShow, ThreePicturesFiveSecondsApartThenAnEmptyScreenAndTheEnd)
{
    start(FALSE, 5, FALSE, pictures);
    ASSERT_TRUE(doc->m_slides.running);
    EXPECT_TRUE(State().externalSlideShow) << "the settings stay unwritten";
    EXPECT_EQ(State().background, RGB(0, 0, 0));
    EXPECT_EQ(doc->m_slides.shown, 0);
    tickAt(1000.0);
    EXPECT_EQ(onScreen(), pictures[0]) << "the first slide at the first tick";
    // In a show the drawing is kept as a drawing, kind 2, whereas opening the same kind of file as
    // a document turns it into a bitmap, kind 1.
    EXPECT_EQ(State().pictureKind, 2);
    EXPECT_NE(doc->m_prepared, 0) << "the next one is prepared while the first is shown";
    tickAt(1004.9);
    EXPECT_EQ(onScreen(), pictures[0]);
    // The delay runs from the tick that showed the slide, not from the planned time. The second
    // slide comes at 1005.1 and the third at 1010.2, so the show lasts until 1015.2: at 1015.1 the
    // picture is still there, at 1015.3 it is over.
    tickAt(1005.1);
    EXPECT_EQ(onScreen(), pictures[1]);
    EXPECT_EQ(doc->m_slides.shown, 2);
    kpvtest::screenshot(frame->m_hWnd, "slide_show_names");
    tickAt(1010.2);
    EXPECT_EQ(onScreen(), pictures[2]);
    // Nothing is prepared once the last slide is up, as this show does not repeat.
    EXPECT_EQ(doc->m_prepared, 0);
    tickAt(1015.1);
    EXPECT_EQ(onScreen(), pictures[2]) << "the last picture stays for the full delay";
    tickAt(1015.3);
    EXPECT_FALSE(doc->m_slides.running) << "the empty screen ends the show";
    EXPECT_EQ(doc->m_picture, 0);
    EXPECT_FALSE(frame->IsWindowVisible()) << "with a client connected the viewer hides";
}

TEST_F(SlideShow, WithoutLimitOnlyKeysStepAndBackFromTheFirstSlideBeeps)
{
    start(TRUE, 5, FALSE, pictures);
    tickAt(1000.0);
    ASSERT_EQ(onScreen(), pictures[0]);
    // 82800 seconds later, far past the 5 that were given: with no limit set, the delay is not
    // used.
    tickAt(1000.0 + 23 * 3600);
    EXPECT_EQ(onScreen(), pictures[0]) << "no limit: 23 hours and more per picture";

    // The count runs on through the whole program, so the test compares with the value before the
    // key.
    const int beeps = kvBeepCountForTesting();
    // Back keys post the previous-slide command to the frame.
    view->SendMessage(WM_KEYDOWN, VK_LEFT);
    kpvtest::drain();
    EXPECT_EQ(kvBeepCountForTesting(), beeps + 1);
    EXPECT_EQ(onScreen(), pictures[0]);

    // A step forward is taken up by the next tick, so the clock is moved a little afterwards. A
    // step back is a posted command and needs the drain alone.
    view->SendMessage(WM_KEYDOWN, VK_SPACE);
    tickAt(g_clock + 0.1);
    EXPECT_EQ(onScreen(), pictures[1]);
    frame->SendMessage(WM_COMMAND, ID_SLIDE_NEXT);
    tickAt(g_clock + 0.1);
    EXPECT_EQ(onScreen(), pictures[2]);
    view->SendMessage(WM_KEYDOWN, VK_BACK);
    kpvtest::drain();
    EXPECT_EQ(onScreen(), pictures[1]);
    // The number of slides handed out goes back with the picture, so that the next step forward
    // gives the third slide again and does not skip it.
    EXPECT_EQ(doc->m_slides.shown, 2);
    // Forward again shows the slide that was on the screen.
    view->SendMessage(WM_KEYDOWN, VK_RIGHT);
    tickAt(g_clock + 0.1);
    EXPECT_EQ(onScreen(), pictures[2]);
    EXPECT_TRUE(probe(ID_SLIDE_PREVIOUS).enabled);
}

TEST_F(SlideShow, RepeatStartsOverAndUnreadableFilesShowThePlaceholder)
{
    const std::string broken = scratchFile("broken.png");
    std::ofstream(broken) << "not a picture";
    start(FALSE, 1, TRUE, {pictures[0], broken});
    tickAt(1000.0);
    EXPECT_EQ(onScreen(), pictures[0]);
    tickAt(1001.1);
    EXPECT_EQ(onScreen(), broken) << "placeholder 1002 for its time";
    EXPECT_EQ(State().pictureKind, 1);
    // With a delay of 1 the broken file came at 1001.1 and its time is up at 1002.1. This tick
    // finds the end of the list and starts over; the first picture follows with the tick after it.
    tickAt(1002.2); // the end: starts over
    EXPECT_TRUE(doc->m_slides.running);
    tickAt(1002.3);
    EXPECT_EQ(onScreen(), pictures[0]);
    EXPECT_TRUE(frame->IsWindowVisible());
}

TEST_F(SlideShow, AFilmShowsItsPlaceholderAndPlaysAtTheTopLeftAndGoesOnAfterTheNextSlide)
{
    // The first member is the size of the table, followed by the five functions in the order of
    // the structure.
    const MediaServices media{sizeof(MediaServices), &FakeMedia::format, &FakeMedia::create,
                              &FakeMedia::play,      &FakeMedia::stop,   &FakeMedia::close};
    SetMediaServices(&media);
    const std::string film = scratchFile("film.avi");
    std::ofstream(film) << "RIFF";
    start(FALSE, 5, FALSE, {film, pictures[0]});
    g_clock = 1000.0;
    // Called directly and not through tickAt, which would drain the queue: the window's place is
    // read straight after the tick that made it.
    doc->SlideShowTick();
    RECT r{};
    ASSERT_TRUE(FakeMedia::window);
    ::GetWindowRect(FakeMedia::window, &r);
    kpvtest::drain();
    EXPECT_EQ(onScreen(), film);
    EXPECT_EQ(FakeMedia::played, std::vector<std::string>{film});
    // Where the window layer puts a window of that kind moved to the screen's corner.
    HWND corner =
        ::CreateWindowExA(0, "STATIC", "corner", WS_POPUP, 300, 200, 160, 120, nullptr, nullptr, nullptr, nullptr);
    ::MoveWindow(corner, 0, 0, 160, 120, TRUE);
    ::ShowWindow(corner, SW_SHOW);
    RECT expected{};
    ::GetWindowRect(corner, &expected);
    ::DestroyWindow(corner);
    // Compared with a second window that was moved to 0, 0 in the same way, because the window
    // system may put it elsewhere than asked. The check against 300 makes sure that it did move.
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_LT(r.left, 300);
    EXPECT_EQ(r.right - r.left, 160) << "its size is kept";
    tickAt(1005.1);
    EXPECT_EQ(onScreen(), pictures[0]);
    // The slide after the film must not close its window.
    EXPECT_TRUE(::IsWindow(FakeMedia::window)) << "the film plays on";
}

// The services the viewer installs when it starts are the multimedia
// library's: a clip is known as a film and plays in a playback window, a
// picture is no film.
TEST_F(SlideShow, TheLibrarysMediaServicesPlayAFilm)
{
    const std::string film = scratchFile("clip.avi");
    // A test pattern of 2 seconds at 10 frames a second, made on the spot, so no film has to be
    // supplied.
    kpvtest::runOutput({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t",
                        "2", "-c:v", "mjpeg", film});
    ASSERT_TRUE(fs::exists(film));
    ASSERT_TRUE(InstallLibraryMediaServices());
    EXPECT_NE(Media().GetFormatFile(film.c_str()), 0);
    // A still picture must answer 0, or the slide show would try to play it and not draw it.
    for (const char* still : {"still.png", "still.jpg", "still.gif", "still.bmp"}) {
        const std::string path = scratchFile(still);
        kpvtest::runOutput({"convert", "rose:", path});
        EXPECT_EQ(Media().GetFormatFile(path.c_str()), 0) << still;
    }
    start(FALSE, 5, FALSE, {film, pictures[0]});
    g_clock = 1000.0;
    doc->SlideShowTick();
    kpvtest::drain();
    const HWND window = doc->m_mediaWindow;
    ASSERT_TRUE(window && ::IsWindow(window)) << "a playback window, not the unreadable picture";
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(::SendMessageA(window, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY);
    Media().Stop(window);
    Media().Close(window);
    EXPECT_FALSE(::IsWindow(window)) << "closed with its file";
    // The test has closed the window itself, so the document's handle is cleared and will not be
    // used for a second close.
    doc->m_mediaWindow = nullptr;
}

// The multimedia library, with the video decoders behind it, opens with the
// first question about a film, not when the viewer installs its services. In
// a process of its own, where nothing has opened it yet.
TEST(MediaLibrary, OpensWithTheFirstFilmQuestion)
{
    // In this style googletest runs the program anew for the child process. A plain fork would
    // inherit libraries that earlier tests have already loaded, and the first check would fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string library = kpvtest::binFolder() + "kml32c.dll";
    ASSERT_TRUE(fs::exists(library));
    EXPECT_EXIT(
        {
            auto loaded = [&] {
                // With RTLD_NOLOAD the call finds the library only if it is already in memory and
                // does not load it. A handle found this way still counts as a use, so it is closed
                // again.
                void* h = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
                if (h) ::dlclose(h);
                return h != nullptr;
            };
            const bool atStart = loaded();
            const BOOL installed = InstallLibraryMediaServices();
            const bool installedOpens = loaded();
            const int still = Media().GetFormatFile("/no/such/picture.png");
            const bool asked = loaded();
            std::fprintf(stderr, "at start %d, installed %d, then %d, asked %d (%d)\n", atStart, installed,
                         installedOpens, asked, still);
            std::exit(!atStart && installed && !installedOpens && asked && still == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SlideShow, WithoutTheVideoLibraryAFilmWarnsAndItsPlaceholderStays)
{
    const MediaServices knowsFilms{sizeof(MediaServices), &FakeMedia::format, nullptr, nullptr, nullptr, nullptr};
    MediaServices partial = knowsFilms;
    // The default window maker: the video library is missing.
    partial.CreatePlaybackWindow = Media().CreatePlaybackWindow;
    // Read from the services in force at this moment, before the partial table replaces them. What
    // results knows films through the fake but has the default functions for playing them.
    partial.Play = Media().Play;
    partial.Stop = Media().Stop;
    partial.Close = Media().Close;
    SetMediaServices(&partial);
    const std::string film = scratchFile("film.avi");
    std::ofstream(film) << "RIFF";
    kpvtest::Answerer ok(IDOK);
    start(FALSE, 5, FALSE, {film});
    tickAt(1000.0);
    EXPECT_EQ(onScreen(), film);
    // One warning for the film. The slide itself stays up, so a missing library does not end the
    // show.
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], std::string(LoadText(IDS_NO_PLAYBACK_LIBRARY)));
}

TEST_F(SlideShow, FolderShowsHandOutFoldersAndACycleWithoutPicturesIsNotRepeated)
{
    start(FALSE, 1, TRUE, {"/pictures/a", "/pictures/b"}, TRUE);
    EXPECT_FALSE(doc->m_slides.running) << "the client is asked for a folder first";
    // Hands out the folders one at a time for the client to search. The returned string is the
    // caller's to free.
    BSTR answer = doc->GetSlideShowActualPath();
    EXPECT_EQ(kvBstrToUtf8(answer), "/pictures/a");
    SysFreeString(answer);
    kpvtest::drain();
    kpvtest::screenshot(frame->m_hWnd, "slide_show_folder_caption");

    // The pictures of the folder go on with the show's settings.
    VARIANT list = nameList({pictures[0]});
    EXPECT_EQ(doc->DoSlideShowActualPath(list), 0);
    VariantClear(&list);
    kpvtest::drain();
    EXPECT_TRUE(doc->m_slides.running);
    tickAt(1000.0);
    EXPECT_EQ(onScreen(), pictures[0]);
    tickAt(1001.1);
    // The show was started with repeat on, yet a folder's pictures run through once: repeating
    // applies to the list of folders, which is still held.
    EXPECT_FALSE(doc->m_slides.running);
    EXPECT_TRUE(doc->m_slides.hasFolderList) << "the folder list goes on";

    answer = doc->GetSlideShowActualPath();
    // The second folder, for which the client delivers no pictures. The empty answer after it
    // closes the first cycle, and since that cycle showed one picture, the list begins again.
    EXPECT_EQ(kvBstrToUtf8(answer), "/pictures/b");
    SysFreeString(answer);
    // The end of a cycle that showed a picture starts the list over ...
    answer = doc->GetSlideShowActualPath();
    EXPECT_EQ(kvBstrToUtf8(answer), "");
    SysFreeString(answer);
    answer = doc->GetSlideShowActualPath();
    EXPECT_EQ(kvBstrToUtf8(answer), "/pictures/a");
    SysFreeString(answer);
    answer = doc->GetSlideShowActualPath();
    SysFreeString(answer);
    // ... a cycle without pictures ends the show.
    answer = doc->GetSlideShowActualPath();
    EXPECT_EQ(kvBstrToUtf8(answer), "");
    SysFreeString(answer);
    EXPECT_FALSE(doc->m_slides.hasFolderList);
    kpvtest::drain();
    EXPECT_FALSE(frame->IsWindowVisible());
}

TEST_F(SlideShow, AnEmptyListEndsAtTheFirstTick)
{
    start(FALSE, 5, FALSE, {});
    ASSERT_TRUE(doc->m_slides.running);
    // Nothing could be shown, so the end is found by the first tick without waiting for the delay
    // of 5 seconds.
    tickAt(1000.0);
    EXPECT_FALSE(doc->m_slides.running);
}

// The viewer was started for the show it plays: a second show ends the
// first, and without a connected client the viewer with it.
TEST_F(SlideShow, AShowStartedWhileOneRunsEndsTheFirstAndWithoutAClientTheViewer)
{
    start(FALSE, 5, FALSE, pictures);
    tickAt(1000.0);
    ASSERT_EQ(onScreen(), pictures[0]);
    State().clientConnected = FALSE;
    // Kept apart, because the frame object goes away with its window and cannot be asked
    // afterwards.
    HWND window = frame->m_hWnd;
    VARIANT list = nameList({pictures[2]});
    EXPECT_EQ(doc->DoSlideShow(FALSE, 5, FALSE, TRUE, list, FALSE), 1);
    VariantClear(&list);
    EXPECT_FALSE(doc->m_slides.running) << "the first show ended";
    kpvtest::drain();
    EXPECT_FALSE(::IsWindow(window)) << "the viewer ends";
    // The document was destroyed with the viewer; null keeps TearDown from touching it.
    doc = nullptr;
}

// ---- the automation object in this process ----

class Automation : public Program {
protected:
    // Calls a method by name, as a script would: the name is turned into an id and the id invoked.
    // The arguments are taken over, and strings or arrays in them are freed at the end, so a
    // caller who needs a value later has to pass a copy.
    HRESULT invoke(const char* name, std::vector<VARIANT> args, VARIANT* result, EXCEPINFO* info)
    {
        // In MFC FALSE means that no reference is added, so there is nothing to release here.
        IDispatch* object = doc->GetIDispatch(FALSE);
        BSTR text = kvBstrFromUtf8(name);
        // If the name is not known the id keeps this value, and Invoke then has no method to call.
        DISPID id = DISPID_UNKNOWN;
        object->GetIDsOfNames(IID{}, &text, 1, 0, &id);
        SysFreeString(text);
        // DISPPARAMS holds its arguments from last to first, while the tests write them in the
        // order of the method.
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
        const HRESULT hr = object->Invoke(id, IID{}, 0, DISPATCH_METHOD, &params, result, info, nullptr);
        for (VARIANT& v : args) VariantClear(&v);
        return hr;
    }
    static VARIANT flag(bool on)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BOOL;
        // The automation TRUE is -1 in 16 bits, not 1, so a plain bool must not be copied in.
        v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
};

TEST_F(Automation, FileOpenAnswersOneBeforeThePictureOpens)
{
    const std::string path = scratchFile("open.wmf");
    std::ofstream(path) << "WMF 2000 1000";
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = kvBstrFromUtf8(path.c_str());
    VARIANT result;
    EXCEPINFO info{};
    ASSERT_EQ(invoke("FileOpen", {arg}, &result, &info), S_OK);
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 1);
    // The call has only noted the request. A client thus gets its answer at once, and the picture
    // is opened when the queue is worked off.
    EXPECT_EQ(doc->m_picture, 0) << "opened after the call returned";
    kpvtest::drain();
    EXPECT_NE(doc->m_picture, 0);
}

TEST_F(Automation, ListsThatAreNoOneDimensionalStringArraysRaiseTheirErrors)
{
    VARIANT notArray;
    VariantInit(&notArray);
    notArray.vt = VT_I4;
    // Two dimensions of one element each: an array of strings, but not a plain list of them.
    const SAFEARRAYBOUND bounds[] = {{1, 0}, {1, 0}};
    VARIANT grid;
    VariantInit(&grid);
    grid.vt = VT_ARRAY | VT_BSTR;
    grid.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    const struct {
        VARIANT list;
        WORD code;
    } cases[] = {{notArray, 1001}, {grid, 1002}};
    for (const auto& c : cases) {
        VARIANT result;
        EXCEPINFO info{};
        VARIANT delay;
        VariantInit(&delay);
        delay.vt = VT_I4;
        delay.lVal = 5;
        VARIANT list;
        VariantInit(&list);
        // A full copy, array included, because invoke frees the arguments it is given while the
        // table's value is still needed.
        VariantCopy(&list, &c.list);
        EXPECT_EQ(
            invoke("DoSlideShow", {flag(false), delay, flag(false), flag(true), list, flag(false)}, &result, &info),
            DISP_E_EXCEPTION);
        // 1001 stands for a value that is no array at all and 1002 for an array of the wrong
        // shape; the description is the same for both.
        EXPECT_EQ(info.wCode, c.code);
        EXPECT_EQ(kvBstrToUtf8(info.bstrDescription), std::string(LoadText(IDS_NOT_A_NAME_LIST)));
        SysFreeString(info.bstrDescription);
        EXPECT_FALSE(doc->m_slides.running);
    }
    VariantClear(&grid);
}

TEST_F(Automation, ConnectingResetsTheDocumentAndDisconnectingEndsTheViewer)
{
    VARIANT result;
    EXCEPINFO info{};
    ASSERT_EQ(invoke("OLEConnect", {flag(true), flag(true)}, &result, &info), S_OK);
    EXPECT_TRUE(State().clientConnected);
    // Closing while connected hides and keeps the viewer ready.
    frame->SendMessage(WM_CLOSE);
    kpvtest::drain();
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    EXPECT_FALSE(frame->IsWindowVisible());
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I2;
    show.iVal = SW_SHOW;
    ASSERT_EQ(invoke("ShowWindowApp", {show}, &result, &info), S_OK);
    kpvtest::drain();
    EXPECT_TRUE(frame->IsWindowVisible());
    // The command is remembered as well as carried out.
    EXPECT_EQ(State().lastShowCommand, SW_SHOW);
}

} // namespace

namespace {

TEST_F(Automation, ReleasedByItsClientAfterConnectingTheViewerEnds)
{
    VARIANT result;
    EXCEPINFO info{};
    ASSERT_EQ(invoke("OLEConnect", {flag(true), flag(true)}, &result, &info), S_OK);
    // Asked without any folder list, so the answer ends the folder show and hides the viewer. The
    // release that follows therefore meets a hidden window, which the user could not close.
    BSTR answer = doc->GetSlideShowActualPath();
    SysFreeString(answer);
    kpvtest::drain();
    EXPECT_FALSE(frame->IsWindowVisible()) << "hidden for its client";
    HWND window = frame->m_hWnd;
    // Called directly, as the framework would when the last outside reference is gone.
    doc->OnFinalRelease();
    kpvtest::drain();
    EXPECT_FALSE(::IsWindow(window)) << "the main window is gone";
    doc = nullptr;
}

} // namespace

// ---- the view's input ----

namespace {

// Mouse, wheel and key tests on a picture of 800 x 600 in one light grey. Messages go straight to
// the view, and what it posts is read from the frame's queue before it is carried out.
class ViewInput : public Program {
protected:
    void SetUp() override
    {
        Program::SetUp();
        // A light picture, so the inverted outlines show on it.
        const short picture = KBLCreateImage(800, 600, 24);
        // 0xC8 in each byte is the grey 200, 200, 200. The size is the padded line length times
        // the 600 rows.
        std::memset(KBLGetBits(picture), 0xC8, size_t(KBLCalcScanBytes(800, 24)) * 600);
        doc->PastePicture(picture);
        kpvtest::drain();
        doc->SetModifiedFlag(FALSE);
    }
    void mouse(UINT message, int x, int y, WPARAM keys = 0) { view->SendMessage(message, keys, MAKELPARAM(x, y)); }
    void zoomTo(int zoom)
    {
        view->SetZoom(zoom);
        // With the view scrolled to its origin, window coordinates are picture coordinates times
        // the zoom, so the numbers in the tests can be worked out by hand.
        view->ScrollToPosition(0, 0);
        kpvtest::drain();
    }
    // Takes the command posted to the frame, 0 when none is waiting.
    UINT postedCommand()
    {
        MSG m;
        UINT found = 0;
        // Takes out all waiting commands but reports the first. The low word is the command id,
        // without the source that the high word may carry.
        while (::PeekMessageA(&m, frame->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            if (!found) found = LOWORD(m.wParam);
        return found;
    }
    void holdKeys(std::initializer_list<int> keys)
    {
        // Starts from zeros, so keys not named count as released and an empty list lets go of them
        // all. 0x80 is the bit that marks a key as held.
        BYTE state[256] = {};
        for (int k : keys) state[k] = 0x80;
        ::SetKeyboardState(state);
    }
    CRect client()
    {
        CRect r;
        view->GetClientRect(&r);
        return r;
    }
};

TEST_F(ViewInput, HitCodesAndTheirCursorsAroundTheSelection)
{
    // An edge can be gripped from 5 pixels before it to 4 past it. For the left edge at 20 that is
    // 15 to 24: 14 misses, and 25 already counts as the inside, which moves the selection. For the
    // bottom edge at 50, 54 still grips and 55 misses. Corners have their own codes.
    const CRect s(20, 20, 60, 50);
    const struct {
        POINT at;
        int hit;
        LPCSTR cursor;
    } cases[] = {
        {{20, 20}, 6, IDC_SIZENWSE}, {{64, 16}, 7, IDC_SIZENESW}, {{15, 54}, 8, IDC_SIZENESW},
        {{60, 50}, 9, IDC_SIZENWSE}, {{15, 35}, 1, IDC_SIZEWE},   {{64, 35}, 2, IDC_SIZEWE},
        {{40, 16}, 3, IDC_SIZENS},   {{40, 54}, 4, IDC_SIZENS},   {{25, 35}, 5, IDC_SIZEALL},
        {{14, 35}, 0, nullptr},      {{40, 55}, 0, nullptr},      {{100, 100}, 0, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKPVView::HitTestSelection(s, c.at), c.hit) << c.at.x << "," << c.at.y;
        EXPECT_EQ(CKPVView::HitCursor(c.hit), c.cursor) << c.hit;
    }
}

TEST_F(ViewInput, AtFourHundredASelectionDragMovesInStepsOfFourAndADoubleClickStartsUnsnapped)
{
    doc->m_zoomTool = FALSE;
    zoomTo(400);
    mouse(WM_LBUTTONDOWN, 13, 9, MK_LBUTTON);
    // At 400 a picture pixel covers 4 window pixels, and points go to the nearest multiple: 13
    // becomes 12 and 9 becomes 8.
    EXPECT_EQ(view->DragRect(), CRect(12, 8, 12, 8)) << "snapped to the picture's pixels";
    mouse(WM_MOUSEMOVE, 23, 17, MK_LBUTTON);
    // 23 goes up to 24 and 17 down to 16, so the drag ends on whole picture pixels.
    EXPECT_EQ(view->DragRect(), CRect(12, 8, 24, 16));
    kpvtest::screenshot(frame->m_hWnd, "view_selection_drag");
    mouse(WM_LBUTTONUP, 23, 17);
    // The window rectangle divided by 4: 12, 8, 24, 16 becomes 3, 2, 6, 4 in the picture.
    EXPECT_EQ(CRect(doc->m_selection), CRect(3, 2, 6, 4));
    kpvtest::screenshot(frame->m_hWnd, "view_selection");

    mouse(WM_LBUTTONDBLCLK, 33, 9, MK_LBUTTON);
    EXPECT_EQ(view->DragRect(), CRect(33, 9, 33, 9)) << "the second press of a double-click";
    mouse(WM_LBUTTONUP, 33, 9);
}

TEST_F(ViewInput, ZoomRectanglesAboveTenPixelsZoomToThemSmallerOnesAreClicks)
{
    doc->m_zoomTool = TRUE;
    zoomTo(100);
    mouse(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, 31, 31, MK_LBUTTON);
    kpvtest::screenshot(frame->m_hWnd, "view_zoom_rectangle");
    mouse(WM_LBUTTONUP, 31, 31);
    const CRect c = client();
    // The rectangle is 31 - 20 = 11 pixels on both sides, just above the limit of 10. The zoom is
    // the longer side of the window divided by 11: for a window 660 wide the factor is 60, or 6000
    // percent, which is then brought into the permitted range.
    const float f = float(c.Width() > c.Height() ? c.Width() : c.Height()) / 11.0f;
    EXPECT_EQ(State().zoom, NormaliseZoom(int(f * 100)));

    zoomTo(100);
    mouse(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, 30, 60, MK_LBUTTON);
    mouse(WM_LBUTTONUP, 30, 60);
    // The height of 40 does not help: one side of 10 is enough for the drag to count as a click.
    EXPECT_EQ(State().zoom, 200) << "10 pixels wide: a click doubles the zoom";
}

TEST_F(ViewInput, TheZoomToolInFitModeZoomsInAboutTheClickAndOutToTheTopLeft)
{
    doc->m_zoomTool = TRUE;
    zoomTo(0);
    const CRect c = client();
    // Away from the middle of the window, so that centring on the click and keeping the old centre
    // lead to different results.
    POINT clicked{c.Width() / 2 + 40, c.Height() / 2 + 30};
    POINT picture = clicked;
    // Converts the point in place. It has to happen before the click, while the mapping is still
    // that of the fitted view.
    ASSERT_TRUE(view->ClientToPicture(picture));
    mouse(WM_LBUTTONDOWN, clicked.x, clicked.y, MK_LBUTTON);
    mouse(WM_LBUTTONUP, clicked.x, clicked.y);
    EXPECT_EQ(State().zoom, 200);
    const POINT centre = CentrePicturePoint(view->Mapping());
    // The point clicked must now be in the middle of the window; one pixel is allowed for
    // rounding.
    EXPECT_LE(std::abs(centre.x - picture.x), 1);
    EXPECT_LE(std::abs(centre.y - picture.y), 1);

    zoomTo(0);
    mouse(WM_RBUTTONDOWN, clicked.x, clicked.y, MK_RBUTTON);
    mouse(WM_RBUTTONUP, clicked.x, clicked.y);
    // The fitted view has no zoom of its own and counts as 100 here, so the left button gives 200
    // and the right one 50.
    EXPECT_EQ(State().zoom, 50);
    EXPECT_EQ(view->HPos(), 0);
    EXPECT_EQ(view->VPos(), 0);
}

TEST_F(ViewInput, ShiftArrowsResizeAndARightEdgePastTheLeftBecomesLeftPlusThree)
{
    doc->m_zoomTool = FALSE;
    zoomTo(100);
    // One column wide. Shift with the left arrow and Ctrl would put the right edge at 11 - 5 = 6,
    // to the left of the left edge at 10, so it is set to 10 + 3 = 13.
    doc->m_selection = RECT{10, 10, 11, 12};
    // Ctrl steps by 5: the right edge would pass the left one.
    holdKeys({VK_SHIFT, VK_CONTROL});
    view->SendMessage(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(CRect(doc->m_selection), CRect(10, 10, 13, 12));
    holdKeys({});
    view->SendMessage(WM_KEYDOWN, VK_RIGHT);
    // A step of one pixel without Ctrl, applied to both edges: 10 to 13 becomes 11 to 14.
    EXPECT_EQ(CRect(doc->m_selection), CRect(11, 10, 14, 12)) << "without Shift the selection moves";
}

TEST_F(ViewInput, AShortMiddleClickTogglesFullScreen)
{
    // The middle button toggles when it is let go within 5 pixels and half a second. 4 pixels and
    // 498 ms still pass, while 5 pixels or 500 ms do not.
    const struct {
        int dx;
        DWORD ms;
        bool toggles;
    } cases[] = {{4, 498, true}, {5, 10, false}, {0, 500, false}, {0, 0, true}};
    for (const auto& c : cases) {
        // Drops commands left by the round before, which would be taken for the result of this
        // one.
        postedCommand();
        kvSetTickCountBias(0);
        mouse(WM_MBUTTONDOWN, 50, 50, MK_MBUTTON);
        EXPECT_TRUE(view->PanMode());
        // Moves the tick count ahead without waiting. The real clock runs on as well, so the case
        // below the limit uses 498 and leaves a little time for the test itself.
        kvSetTickCountBias(c.ms);
        mouse(WM_MBUTTONUP, 50 + c.dx, 50);
        kvSetTickCountBias(0);
        EXPECT_FALSE(view->PanMode());
        EXPECT_EQ(postedCommand() == ID_FULL_SCREEN, c.toggles) << c.dx << " px, " << c.ms << " ms";
    }
}

TEST_F(ViewInput, TheWheelStepsThroughTheFolderInFitModeAndZoomsWithCtrl)
{
    ASSERT_TRUE(open(photo("png")));
    zoomTo(0);
    CRect window;
    view->GetWindowRect(&window);
    // A wheel message carries screen coordinates, unlike the mouse button messages, so the point
    // is built from the window's place on the screen.
    const LPARAM inside = MAKELPARAM(window.left + 10, window.top + 10);
    postedCommand();
    // Turned towards the user, which is negative, the wheel goes on to the next picture. The
    // command is read from the queue and not carried out, so the picture stays for the next check.
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), inside);
    EXPECT_EQ(postedCommand(), UINT(ID_FOLDER_NEXT));
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), inside);
    EXPECT_EQ(postedCommand(), UINT(ID_FOLDER_PREVIOUS));
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), MAKELPARAM(window.right + 5, window.top + 10));
    EXPECT_EQ(postedCommand(), 0u) << "outside the view";
    view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-120)), inside);
    kpvtest::drain();
    EXPECT_EQ(State().zoom, 50) << "fit becomes 100, then halves";
}

TEST_F(ViewInput, EscapeWithAConnectedClientAndNoSelectionHidesTheViewer)
{
    State().clientConnected = TRUE;
    doc->EmptySelection();
    // With a selection Escape would have something else to clear first, which is why the test
    // empties it.
    frame->SendMessage(WM_COMMAND, ID_ESCAPE);
    kpvtest::drain();
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    EXPECT_FALSE(frame->IsWindowVisible()) << "a hidden server for its client";
    State().clientConnected = FALSE;
}

} // namespace

// ---- folder navigation ----

namespace {

// A folder with a.jpg, C.PNG and b.txt, so the order has to ignore case (by plain bytes "C" would
// come before "a") and the text file has to be passed over.
class FolderSteps : public Program {
protected:
    void SetUp() override
    {
        Program::SetUp();
        // A new folder for each test, by a counter that lives as long as the program: files
        // deleted or renamed by one test do not disturb the next.
        folder = kpvtest::scratch() + "/steps-" + std::to_string(++round) + "/";
        fs::create_directories(folder);
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "a.jpg"), "JPEG"));
        image.fill(QColor(40, 200, 40));
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "C.PNG"), "PNG"));
        std::ofstream(folder + "b.txt") << "not a picture";
    }
    void TearDown() override
    {
        ::SetKeyboardState(std::array<BYTE, 256>{}.data());
        Program::TearDown();
    }
    std::string shown() const { return doc->GetPathName().str(); }
    void step(UINT id)
    {
        frame->SendMessage(WM_COMMAND, id);
        kpvtest::drain();
    }
    // The frame's list rebuilt on the next step: the watch reported a change.
    bool listDropped(int ms)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            // The pattern is cleared when the folder's list is given up, so an empty one means
            // that the next step reads the folder again.
            if (frame->m_folderPattern.empty()) return true;
            kpvtest::pumpFor(20);
        }
        return frame->m_folderPattern.empty();
    }
    std::string folder;
    static inline int round = 0;
};

TEST_F(FolderSteps, NextSkipsWhatIsNoPictureKeepsTheNamesCaseAndBeepsAtTheEnd)
{
    ASSERT_TRUE(open(folder + "a.jpg"));
    step(ID_FOLDER_NEXT);
    // a.jpg is followed by C.PNG with the case of the name kept, since on a file system that tells
    // upper from lower case another spelling would be another file.
    EXPECT_EQ(shown(), folder + "C.PNG") << "b.txt skipped, the name as it is on the disk";
    const int beeps = kvBeepCountForTesting();
    step(ID_FOLDER_NEXT);
    // At the end of the folder a step beeps and stays; it does not wrap around to the first
    // picture, as deleting does.
    EXPECT_EQ(kvBeepCountForTesting(), beeps + 1);
    EXPECT_EQ(shown(), folder + "C.PNG");
    step(ID_FOLDER_FIRST);
    EXPECT_EQ(shown(), folder + "a.jpg");
    step(ID_FOLDER_FIRST);
    EXPECT_EQ(shown(), folder + "a.jpg") << "Home on the first picture reopens it";
    step(ID_FOLDER_LAST);
    EXPECT_EQ(shown(), folder + "C.PNG");
    step(ID_FOLDER_PREVIOUS);
    EXPECT_EQ(shown(), folder + "a.jpg");
    EXPECT_TRUE(probe(ID_FOLDER_DELETE).enabled);
}

TEST_F(FolderSteps, DeletingTheLastPictureOpensTheFirstTheTrashHoldsItAndShiftDeletesForGood)
{
    kpvtest::Answerer yes(IDYES);
    ASSERT_TRUE(open(folder + "C.PNG"));
    step(ID_FOLDER_DELETE);
    // The deleted picture was the last in the folder, so there is no next one and the viewer goes
    // to the first.
    EXPECT_FALSE(fs::exists(folder + "C.PNG"));
    EXPECT_EQ(shown(), folder + "a.jpg") << "one wrap-around";
    ASSERT_EQ(yes.texts.size(), 1u) << "the shell asked";
    const std::string trash = kvShellTrashFolderFor(folder.c_str());
    // Without Shift the file is moved to the trash, under its own name, and can be brought back.
    EXPECT_TRUE(fs::exists(trash + "/files/C.PNG"));

    // The only picture left: deleted for good with Shift, an empty document and a beep.
    BYTE keys[256] = {};
    // Set as the keyboard's state, since the command looks at whether Shift is held. TearDown
    // releases it.
    keys[VK_SHIFT] = 0x80;
    ::SetKeyboardState(keys);
    const int beeps = kvBeepCountForTesting();
    step(ID_FOLDER_DELETE);
    EXPECT_FALSE(fs::exists(folder + "a.jpg"));
    EXPECT_FALSE(fs::exists(trash + "/files/a.jpg"));
    EXPECT_EQ(doc->m_picture, 0);
    EXPECT_EQ(kvBeepCountForTesting(), beeps + 1);
}

TEST_F(FolderSteps, AnsweringNoKeepsThePicture)
{
    kpvtest::Answerer no(IDNO);
    ASSERT_TRUE(open(folder + "a.jpg"));
    step(ID_FOLDER_DELETE);
    EXPECT_TRUE(fs::exists(folder + "a.jpg"));
    EXPECT_EQ(shown(), folder + "a.jpg");
}

// Another program deletes the picture shown: the steps go on from where it
// stood, whether or not the list has been read again without it.
TEST_F(FolderSteps, AfterTheShownPictureIsDeletedElsewhereTheStepsGoOnFromItsPlace)
{
    struct Case {
        UINT step;
        bool listReadAgain;
        const char* shown;
    };
    for (const Case& c : {Case{ID_FOLDER_NEXT, true, "C.PNG"}, Case{ID_FOLDER_PREVIOUS, true, "a.jpg"},
                          Case{ID_FOLDER_NEXT, false, "C.PNG"}, Case{ID_FOLDER_PREVIOUS, false, "a.jpg"}}) {
        SCOPED_TRACE(std::to_string(c.step) + (c.listReadAgain ? " read again" : " stale list"));
        // The file is deleted in each round and is put back for the next.
        fs::copy_file(folder + "a.jpg", folder + "b.jpg", fs::copy_options::overwrite_existing);
        // Reached by a step, so that the list holds it.
        ASSERT_TRUE(open(folder + "a.jpg"));
        // Drops the list by hand, so that the step below is sure to know b.jpg, whether or not the
        // folder watch has already reported the copy.
        frame->OnFolderChanged();
        step(ID_FOLDER_NEXT);
        ASSERT_EQ(shown(), folder + "b.jpg");
        ASSERT_FALSE(frame->m_folderPattern.empty());
        // An empty folder name ends the watch. Nothing then tells the frame about the deletion,
        // and it steps with a list that still names the missing file.
        if (!c.listReadAgain) frame->StartFolderWatch(std::string()); // the list stays as it was
        // Deleted by a separate process, so the viewer's own delete command has no part in it.
        kpvtest::runOutput({"rm", folder + "b.jpg"});
        if (c.listReadAgain) ASSERT_TRUE(listDropped(3000)) << "the watch saw the name go";
        const int beeps = kvBeepCountForTesting();
        step(c.step);
        // Forward from the gap left by b.jpg is C.PNG and back is a.jpg. Without a remembered
        // place the step would start from one end of the folder.
        EXPECT_EQ(shown(), folder + c.shown);
        EXPECT_EQ(kvBeepCountForTesting(), beeps);
    }
}

TEST_F(FolderSteps, NamesChangedByAnotherProcessRebuildTheListAContentChangeDoesNot)
{
    ASSERT_TRUE(open(folder + "a.jpg"));
    step(ID_FOLDER_NEXT);
    ASSERT_FALSE(frame->m_folderPattern.empty());
    kpvtest::runOutput({"sh", "-c", "printf more >> '" + folder + "b.txt'"});
    // Here the whole 600 ms have to pass without a report. The limit of 3000 ms further down is
    // just an upper bound, as the wait ends with the report.
    EXPECT_FALSE(listDropped(600)) << "contents only";
    kpvtest::runOutput({"cp", folder + "a.jpg", folder + "d.jpg"});
    EXPECT_TRUE(listDropped(3000)) << "a new name";
    step(ID_FOLDER_NEXT);
    // The picture shown is still C.PNG, and the new name sorts directly after it.
    EXPECT_EQ(shown(), folder + "d.jpg") << "the rebuilt list has it";
    kpvtest::runOutput({"mv", folder + "d.jpg", folder + "e.jpg"});
    EXPECT_TRUE(listDropped(3000)) << "a new name given";
}

} // namespace

// ---- effects ----

namespace {

// Each effect command runs the library's effect its id names, with its
// dialog owned by the main window (OK at the defaults), and is one undo away.
TEST_F(Program, EachEffectCommandRunsTheCodeItsIdNamesWithItsDialog)
{
    const struct {
        UINT command;
        int code;
        const char* caption;
    } cases[] = {
        {ID_EFFECT_GRAYSCALE, KBL_EFFECT_GRAYSCALE, "Grayscale"},
        {ID_EFFECT_BLACK_WHITE, KBL_EFFECT_BLACK_WHITE, "Black and White"},
        {ID_EFFECT_INVERT, KBL_EFFECT_INVERT, "Invert Colors"},
        {ID_EFFECT_BRIGHTNESS, KBL_EFFECT_BRIGHTNESS_CONTRAST, "Brightness and Contrast"},
        {ID_EFFECT_RGB, KBL_EFFECT_ADJUST_RGB, "Adjust RGB"},
        {ID_EFFECT_HSV, KBL_EFFECT_ADJUST_HSV, "Adjust HSV"},
        {ID_EFFECT_FOCUS, KBL_EFFECT_FOCUS, "Focus"},
        {ID_EFFECT_SOFTEN, KBL_EFFECT_SOFTEN, "Soften"},
        {ID_EFFECT_EMBOSS, KBL_EFFECT_EMBOSS, "Emboss"},
        {ID_EFFECT_CONTOURS, KBL_EFFECT_CONTOURS, "Contours"},
        {ID_EFFECT_POSTERIZE, KBL_EFFECT_POSTERIZE, "Posterize"},
    };
    const int w = 12, h = 8, scan = KBLCalcScanBytes(w, 24);
    for (const auto& c : cases) {
        EXPECT_EQ(EffectCodeOf(c.command), c.code) << c.caption;
        const short source = KBLCreateImage(w, h, 24);
        BYTE* bits = KBLGetBits(source);
        // Spreads the values 0 to 250 over the lines, so that effects which leave a plain area
        // unchanged still have something to alter.
        for (int i = 0; i < scan * h; ++i) bits[i] = BYTE((i * 37) % 251);
        // The reference: the effect called in the library with no owner window and no parameters
        // of ours, which must match the dialog accepted at its defaults.
        const short expected = KBLBitmapEffectEx(source, c.code, nullptr, nullptr);
        ASSERT_GT(expected, 0) << c.caption;
        // The document gets a copy, because it owns and later deletes what it is given, while the
        // source is still needed.
        doc->PastePicture(KBLCreateImageFrom(source, 0));
        kpvtest::drain();
        const short before = doc->m_picture;
        HWND owner = nullptr;
        bool shown = false;
        // Set up before the command, which does not return until the dialog has closed. Once the
        // dialog's loop is running, the timer looks for the caption for up to 500 times 10 ms,
        // then notes the owner and presses OK.
        QTimer::singleShot(0, [&] {
            HWND dialog = nullptr;
            for (int i = 0; i < 500 && !(dialog = ::FindWindowA(nullptr, c.caption)); ++i) kpvtest::pumpFor(10);
            if (!dialog) return;
            shown = true;
            owner = ::GetWindow(dialog, GW_OWNER);
            ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        });
        frame->SendMessage(WM_COMMAND, c.command);
        kpvtest::drain();
        EXPECT_TRUE(shown) << c.caption;
        // A dialog owned by the main window stays in front of it and blocks it while it is open.
        EXPECT_EQ(owner, frame->m_hWnd) << c.caption;
        ASSERT_NE(doc->m_picture, before) << c.caption;
        EXPECT_EQ(doc->m_undoPicture, before) << c.caption;
        // All lines are compared, so the right effect with other default values would be found out
        // as well.
        EXPECT_EQ(std::memcmp(KBLGetBits(doc->m_picture), KBLGetBits(expected), size_t(scan) * h), 0) << c.caption;
        KBLDeleteImage(expected);
        KBLDeleteImage(source);
        doc->SetModifiedFlag(FALSE);
    }
}

} // namespace

// ---- plug-in filters ----

namespace {

// The command of the menu item with that text, in the menu or its submenus.
UINT commandNamed(HMENU menu, const char* text)
{
    // Goes through the items from top to bottom and into submenus as they come; a submenu's own
    // caption is not compared. The text must match exactly. 0 means not found, which is why the
    // tests first check that the id lies in the range for filters.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            if (UINT id = commandNamed(sub, text)) return id;
            continue;
        }
        char item[128] = {};
        ::GetMenuStringA(menu, UINT(i), item, sizeof item, MF_BYPOSITION);
        if (std::strcmp(item, text) == 0) return ::GetMenuItemID(menu, i);
    }
    return 0;
}

std::string menuText(HMENU menu, int position)
{
    char item[128] = {};
    ::GetMenuStringA(menu, UINT(position), item, sizeof item, MF_BYPOSITION);
    return item;
}

} // namespace

// A viewer whose filter menu is already built with the shipped filters. The menu is found by the
// vector command it holds, and the message sent at the end of SetUp is what fills it.
class PlugInFilters : public Program {
protected:
    void SetUp() override
    {
        Program::SetUp();
        // A user data folder without a plug-in list: the shipped filters.
        State().userDataFolder = scratchFile("user_shipped/");
        fs::remove_all(State().userDataFolder);
        fs::create_directories(State().userDataFolder);
        for (int i = 0; i < ::GetMenuItemCount(frame->GetMenu()); ++i) {
            HMENU p = ::GetSubMenu(frame->GetMenu(), i);
            // GetMenuState answers -1 when the id is not in the menu, which tells this popup from
            // the others.
            if (p && ::GetMenuState(p, ID_CONVERT_VECTOR, MF_BYCOMMAND) != UINT(-1)) filterMenu = p;
        }
        ASSERT_TRUE(filterMenu);
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(filterMenu), 0);
    }
    HMENU filterMenu = nullptr;
};

TEST_F(PlugInFilters, TheFilterMenuListsTheShippedFiltersByCategoryFromTheFirstId)
{
    ASSERT_TRUE(frame->PlugInHost());
    const int n = ::GetMenuItemCount(filterMenu);
    std::vector<std::string> categories;
    // Entries with a submenu are the categories; plain commands in between are passed over.
    for (int i = 0; i < n; ++i)
        if (::GetSubMenu(filterMenu, i)) categories.push_back(menuText(filterMenu, i));
    const std::vector<std::string> expected{"Blur", "Sharpen", "Noise", "Edges", "Artistic", "Colour"};
    EXPECT_EQ(categories, expected);
    EXPECT_EQ(commandNamed(filterMenu, "Gaussian Blur"), UINT(ID_PLUGIN_FIRST)) << "the first filter of the list";
    EXPECT_EQ(::GetMenuState(filterMenu, ID_PLUGINS_SETUP, MF_BYCOMMAND), UINT(-1)) << "no set-up entry";
    EXPECT_FALSE(probe(ID_PLUGIN_FIRST).enabled) << "no picture";
    doc->PastePicture(KBLCreateImage(8, 8, 24));
    EXPECT_TRUE(probe(ID_PLUGIN_FIRST).enabled);
}

TEST_F(PlugInFilters, AFourBitPictureIsFilteredAsATwentyFourBitCopyWithTheDepthMessageAndUndo)
{
    const UINT invert = commandNamed(filterMenu, "Invert");
    ASSERT_GE(invert, UINT(ID_PLUGIN_FIRST));
    const short four = KBLCreateImage(16, 8, 4);
    ASSERT_GT(four, 0);
    std::memset(KBLGetBits(four), 0x21, size_t(KBLGetScanBytes(four)) * 8); // palette entries 2 and 1
    doc->PastePicture(four);
    kpvtest::drain();
    const short before = doc->m_picture;
    // The picture converted to 24 bits by the library: the filter is expected to have worked on
    // just such a copy, because it does not handle 4-bit pixels.
    const short expected = KBLColorConvert(before, 24, 0, 0, 0, 0, nullptr);
    kpvtest::Answerer answers(IDOK);
    command(invert);
    ASSERT_NE(doc->m_picture, before);
    EXPECT_EQ(KBLbpp(doc->m_picture), 24);
    EXPECT_EQ(doc->m_info.bitsPerPixel, 24);
    const int scan = KBLGetScanBytes(expected);
    // The first two pixels, made from palette entries 2 and 1, and the last pixel of the eighth
    // line: 16 pixels take 48 bytes, so the sixteenth begins at byte 45.
    for (int i : {0, 1, 2, 3, 4, 5, scan * 7 + 45})
        EXPECT_EQ(KBLGetBits(doc->m_picture)[i], 255 - KBLGetBits(expected)[i]) << i;
    EXPECT_EQ(answers.texts, std::vector<std::string>{"The picture's colour depth has changed."});
    EXPECT_FALSE(frame->ProgressShown()) << "the progress display ended";
    command(ID_EDIT_UNDO_PICTURE);
    // Undo brings back the 4-bit original itself, not a version converted back.
    EXPECT_EQ(doc->m_picture, before);
    KBLDeleteImage(expected);
    doc->SetModifiedFlag(FALSE);
}

// Escape while a filter runs stops it: the picture stays as it was, with
// no undo step; without Escape the same filter changes it.
TEST_F(PlugInFilters, EscapeWhileAFilterRunsStopsItAndKeepsThePicture)
{
    const UINT oil = commandNamed(filterMenu, "Oil Painting");
    ASSERT_GE(oil, UINT(ID_PLUGIN_FIRST));
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "no key");
        // Large enough to take a while.
        const short picture = KBLCreateImage(1600, 1200, 24);
        // Filled with scattered values and not left plain, so that the filter changes the picture
        // when it is allowed to finish.
        BYTE* bits = KBLGetBits(picture);
        for (size_t i = 0, n = size_t(KBLGetScanBytes(picture)) * 1200; i < n; ++i) bits[i] = BYTE((i * 7919) >> 3);
        doc->PastePicture(picture);
        doc->SetModifiedFlag(FALSE);
        kpvtest::drain();
        const short before = doc->m_picture, undo = doc->m_undoPicture;
        // Confirms the filter's dialog. It must be in place before the command, which blocks until
        // the filter has ended.
        QTimer::singleShot(0, [&] {
            HWND dialog = nullptr;
            for (int i = 0; i < 500 && !(dialog = ::FindWindowA(nullptr, "Oil Painting")); ++i) kpvtest::pumpFor(10);
            if (dialog) ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        });
        // The key comes once the filter runs, its host keeping the messages flowing.
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            // The key is posted once the document says that a filter is running; earlier it would
            // go to the dialog. Without the Escape case the timer just keeps looking.
            if (!escape || !doc->m_filterRunning) return;
            ::PostMessageA(view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
            press.stop();
        });
        press.start(1);
        command(oil);
        EXPECT_FALSE(doc->m_filterRunning);
        if (escape) {
            EXPECT_EQ(doc->m_picture, before);
            // The undo step from before must survive as well: a filter that was stopped may not
            // use it up.
            EXPECT_EQ(doc->m_undoPicture, undo);
            EXPECT_FALSE(doc->IsModified());
        } else {
            EXPECT_NE(doc->m_picture, before);
            EXPECT_EQ(doc->m_undoPicture, before);
        }
    }
    doc->SetModifiedFlag(FALSE);
}

TEST_F(PlugInFilters, TheParameterDialogOverTheMainWindowSetsTheFilterAndCancelKeepsThePicture)
{
    const UINT brightness = commandNamed(filterMenu, "Brightness");
    ASSERT_GE(brightness, UINT(ID_PLUGIN_FIRST));
    const short source = KBLCreateImage(12, 6, 24);
    std::memset(KBLGetBits(source), 100, size_t(KBLGetScanBytes(source)) * 6);
    doc->PastePicture(source);
    kpvtest::drain();
    // The cases build on each other: 100 + 50 gives 150, Cancel leaves that, and the default then
    // takes 150 to 170. Changing the order means new numbers.
    struct Case {
        const char* what;
        const char* amount; // null: Cancel
        int expected;
    } cases[] = {
        {"OK with 50", "50", 150},
        {"Cancel", nullptr, 150},
        {"OK with the default", "", 170},
    };
    for (const Case& c : cases) {
        const short before = doc->m_picture, undo = doc->m_undoPicture;
        HWND owner = nullptr;
        QTimer::singleShot(0, [&] {
            HWND dialog = nullptr;
            for (int i = 0; i < 500 && !(dialog = ::FindWindowA(nullptr, "Brightness")); ++i) kpvtest::pumpFor(10);
            if (!dialog) return;
            owner = ::GetWindow(dialog, GW_OWNER);
            // An empty amount leaves the field alone, so the filter's own default is used, while
            // null means that the dialog is cancelled.
            if (c.amount && *c.amount) ::SetDlgItemTextA(dialog, KPI_PARAMETER_VALUE(0), c.amount);
            if (c.what == std::string("OK with the default")) ::kpvtest::screenshot(dialog, "viewer_plugin_dialog");
            ::SendMessageA(::GetDlgItem(dialog, c.amount ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
        });
        command(brightness);
        EXPECT_EQ(owner, frame->m_hWnd) << c.what;
        if (!c.amount) {
            EXPECT_EQ(doc->m_picture, before) << c.what;
            EXPECT_EQ(doc->m_undoPicture, undo) << c.what;
        } else {
            EXPECT_NE(doc->m_picture, before) << c.what;
            EXPECT_EQ(doc->m_undoPicture, before) << c.what;
        }
        EXPECT_EQ(KBLGetBits(doc->m_picture)[0], c.expected) << c.what;
    }
    doc->SetModifiedFlag(FALSE);
}

// ---- the image commands' dialogs ----

namespace {

// Runs drive inside the next viewer dialog once it is up; drive ends it.
struct DialogDriver {
    // Keeps the address of this object in the hook, so the driver must live until the dialog has
    // closed, usually as a local around DoModal or a command. It replaces an answer set by
    // answerDialogsWith, and its destructor leaves no hook behind.
    explicit DialogDriver(std::function<void(HWND)> drive) : m_drive(std::move(drive))
    {
        SetDialogHook(&DialogDriver::hook, this);
    }
    ~DialogDriver() { SetDialogHook(nullptr, nullptr); }
    static void hook(CDialog& dlg, void* context)
    {
        auto* self = static_cast<DialogDriver*>(context);
        HWND h = dlg.m_hWnd;
        // Runs once the dialog's loop has started. It happens for each dialog that comes up while
        // the driver lives, so a drive function that meets several has to tell them apart.
        QTimer::singleShot(0, [self, h] {
            if (::IsWindow(h)) self->m_drive(h);
        });
    }
    std::function<void(HWND)> m_drive;
};

int itemInt(HWND dialog, int id)
{
    // Reads an unsigned number and gives 0 for an empty field or one without a number, so 0 does
    // not tell those apart.
    return int(::GetDlgItemInt(dialog, id, nullptr, FALSE));
}

std::string itemText(HWND dialog, int id)
{
    char text[128] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

TEST(ImageDialogs, ProportionalSidesRoundTheFloatRatio)
{
    // The ratio 800 / 400 is 2, and 600 / 2 is 300. The first argument is the side to follow, the
    // other two are the old and the new length of the side that was changed.
    EXPECT_EQ(ProportionalSide(600, 800, 400), 300);
    EXPECT_EQ(ProportionalSide(600, 800, 333), 250) << "600 / (800 / 333) + 0.5 = 250.25";
    EXPECT_EQ(ResampleModeOf(0), KBL_RESAMPLE_NEAREST);
    EXPECT_EQ(ResampleModeOf(1), KBL_RESAMPLE_BILINEAR);
    EXPECT_EQ(ResampleModeOf(2), KBL_RESAMPLE_AREA);
}

TEST_F(Program, TheResizeDialogKeepsTheProportionWhenAskedAndShowsTheDataSize)
{
    int width = 800, height = 600, depth = 24, method = 2, proportion = 1;
    std::vector<std::pair<int, int>> seen;
    std::string size;
    DialogDriver driver([&](HWND d) {
        ::SetDlgItemTextA(d, IDC_RESIZE_WIDTH, "400");
        // Read straight after the width was set: the height has to follow while typing and not
        // just at OK.
        seen.push_back({itemInt(d, IDC_RESIZE_WIDTH), itemInt(d, IDC_RESIZE_HEIGHT)});
        ::SetDlgItemTextA(d, IDC_RESIZE_WIDTH, "333");
        seen.push_back({itemInt(d, IDC_RESIZE_WIDTH), itemInt(d, IDC_RESIZE_HEIGHT)});
        size = itemText(d, IDC_RESIZE_NEW_SIZE);
        kpvtest::screenshot(d, "dialog_resize");
        ::SendMessageA(::GetDlgItem(d, IDC_RESIZE_PROPORTION), BM_CLICK, 0, 0);
        ::SetDlgItemTextA(d, IDC_RESIZE_HEIGHT, "100");
        // The proportion was switched off before, so the width must stay at 333 when the height
        // changes.
        seen.push_back({itemInt(d, IDC_RESIZE_WIDTH), itemInt(d, IDC_RESIZE_HEIGHT)});
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    CResizeDlg dlg(frame, &width, &height, &depth, &method, &proportion);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(400, 300));
    EXPECT_EQ(seen[1], std::make_pair(333, 250));
    EXPECT_EQ(seen[2], std::make_pair(333, 100)) << "without the proportion the sides are free";
    EXPECT_EQ(size, "250 000 bytes") << "the 1000-byte lines of 333 pixels, 250 of them";
    EXPECT_EQ(width, 333);
    EXPECT_EQ(height, 100);
    // The switch is handed back along with the sizes, so that the viewer can keep it for the next
    // time.
    EXPECT_EQ(proportion, 0);
    EXPECT_EQ(method, 2);
}

// A side of 0 (or none, or past the spin's range) is refused with the
// field's range message and the dialog stays; a side in range then goes.
TEST_F(Program, TheResizeDialogRefusesASideOutsideItsRange)
{
    struct Case {
        const char *width, *height, *message;
    } cases[] = {
        {"0", "600", "Please enter an integer between 1 and 9999."},
        {"800", "0", "Please enter an integer between 1 and 9999."},
        {"", "600", "Please enter an integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        int width = 800, height = 600, depth = 24, method = 0, proportion = 0;
        bool stayed = false;
        kpvtest::Answerer ok(IDOK);
        DialogDriver driver([&](HWND d) {
            ::SetDlgItemTextA(d, IDC_RESIZE_WIDTH, c.width);
            ::SetDlgItemTextA(d, IDC_RESIZE_HEIGHT, c.height);
            ::SendMessageA(d, WM_COMMAND, IDOK, 0);
            // The first OK has been refused and its message answered by now, as SendMessage
            // returns after all that. The dialog must still be open so that the input can be
            // corrected.
            stayed = ::IsWindow(d) && ::IsWindowVisible(d);
            ::SetDlgItemTextA(d, IDC_RESIZE_WIDTH, "40");
            ::SetDlgItemTextA(d, IDC_RESIZE_HEIGHT, "30");
            ::SendMessageA(d, WM_COMMAND, IDOK, 0);
        });
        CResizeDlg dlg(frame, &width, &height, &depth, &method, &proportion);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(stayed);
        // One message although both fields are checked: the valid pair entered afterwards must
        // raise none.
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], c.message);
        EXPECT_EQ(width, 40);
        EXPECT_EQ(height, 30);
    }
}

TEST_F(Program, ResizingAnEightBitPictureGivesTwentyFourBitsAndMethodTwoIsModeThree)
{
    const short grey = KBLCreateImage(40, 30, 8);
    // A palette with a different colour for each index. Mixing the indexes and not the colours
    // would therefore give a clearly different picture.
    for (int i = 0; i < 256; ++i) KBLSetColorToPalette(grey, i, RGB(i, 255 - i, (i * 7) & 255));
    BYTE* bits = KBLGetBits(grey);
    const int scan = KBLCalcScanBytes(40, 8);
    for (int i = 0; i < scan * 30; ++i) bits[i] = BYTE((i * 13) % 256);
    // The reference takes the two steps apart: first to 24 bits, where colours can be averaged,
    // then to 25 x 17 by area.
    const short expected24 = KBLColorConvert(grey, 24, 0, 1, 0, 0, nullptr);
    const short expected = KBLNewSizeImageEx(expected24, 25, 17, KBL_RESAMPLE_AREA, nullptr);
    doc->PastePicture(KBLCreateImageFrom(grey, 0));
    kpvtest::drain();
    SaveAppRegInt("Dlgs\\Resize", "Method", 2);
    // Switched off, because 25 x 17 is not the proportion of 40 x 30 and the second entry would
    // otherwise change the first.
    SaveAppRegInt("Dlgs\\Resize", "Proportion", 0);
    DialogDriver driver([&](HWND d) {
        ::SetDlgItemTextA(d, IDC_RESIZE_WIDTH, "25");
        ::SetDlgItemTextA(d, IDC_RESIZE_HEIGHT, "17");
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    command(ID_RESIZE);
    EXPECT_EQ(doc->m_info.width, 25);
    EXPECT_EQ(doc->m_info.height, 17);
    EXPECT_EQ(doc->m_info.bitsPerPixel, 24);
    EXPECT_EQ(KBLbpp(doc->m_picture), 24);
    EXPECT_EQ(std::memcmp(KBLGetBits(doc->m_picture), KBLGetBits(expected), size_t(KBLCalcScanBytes(25, 24)) * 17), 0)
        << "the area mode";
    EXPECT_NE(doc->m_undoPicture, 0);
    KBLDeleteImage(expected);
    KBLDeleteImage(expected24);
    KBLDeleteImage(grey);
    doc->SetModifiedFlag(FALSE);
}

TEST_F(Program, TheRotationDialogReducesTheAngleAndKeepsItsDirection)
{
    const short picture = KBLCreateImage(300, 200, 24);
    std::memset(KBLGetBits(picture), 0x80, size_t(KBLCalcScanBytes(300, 24)) * 200);
    // -450 is one full turn to the left and 90 degrees more. The dialog shows that as direction
    // left with 90, and gives back -90.
    int angle = -450;
    struct {
        bool left, ninety;
        int spin;
    } opened{};
    DialogDriver driver([&](HWND d) {
        opened.left = ::IsDlgButtonChecked(d, IDC_ROTATE_LEFT) == BST_CHECKED;
        opened.ninety = ::IsDlgButtonChecked(d, IDC_ROTATE_90) == BST_CHECKED;
        opened.spin = itemInt(d, IDC_ROTATE_ANGLE);
        kpvtest::screenshot(d, "dialog_rotate");
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    CRotateDlg dlg(frame, &angle, picture);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(opened.left);
    EXPECT_TRUE(opened.ninety);
    EXPECT_EQ(opened.spin, 90);
    EXPECT_EQ(angle, -90);
    KBLDeleteImage(picture);
}

TEST_F(Program, TheSlideIntervalTakesTwoDigitsAndItsSpinStopsAtFiftyNine)
{
    int interval = 5;
    int top = 0;
    DialogDriver driver([&](HWND d) {
        // Reads the limits of the arrows, which are narrower than what may be typed: they stop at
        // 59, while 75 is accepted as two digits.
        int lo = 0, hi = 0;
        ::SendDlgItemMessageA(d, IDC_SLIDE_DELAY_SPIN, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo),
                              reinterpret_cast<LPARAM>(&hi));
        top = hi;
        kpvtest::screenshot(d, "dialog_slide_delay");
        ::SetDlgItemTextA(d, IDC_SLIDE_DELAY, "75");
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    CSlideDelayDlg dlg(&interval, frame);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(top, 59);
    EXPECT_EQ(interval, 75);
}

} // namespace

// ---- photo enhancement ----

namespace {

// A gentle slope in all three colours that changes along both axes, so flipped or shifted lines
// show up. The bytes of a pixel are blue, green, red. The caller deletes the picture.
short testPhoto(int w, int h)
{
    const short picture = KBLCreateImage(w, h, 24);
    BYTE* bits = KBLGetBits(picture);
    const int scan = KBLCalcScanBytes(w, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = bits + size_t(y) * scan + size_t(x) * 3;
            p[0] = BYTE(40 + x / 3);
            p[1] = BYTE(60 + y / 2);
            p[2] = BYTE(120 + (x + y) / 5);
        }
    return picture;
}

// The bridge's automatic function called directly, for comparison.
BOOL bridgeAuto(short image)
{
    // Loaded for this one call and freed again. It returns FALSE if the library or its entry is
    // missing, so the caller can tell that from a picture that was not changed.
    HMODULE bridge = ::LoadLibraryA((std::string(kvModuleFolder()) + "/VtiBridge.dll").c_str());
    if (!bridge) return FALSE;
    auto get = reinterpret_cast<VtiGetInterfaceProc>(::GetProcAddress(bridge, "VtiGetInterface"));
    VtiInterface block{};
    // The size tells the bridge which layout of the structure it is given and has to be set before
    // the call.
    block.size = sizeof block;
    // Points at the picture's own pixels, so the function alters the image in place and no copy
    // has to be carried back.
    VtiImage desc{KBLWidth(image), KBLHeight(image), KBLGetBits(image)};
    const BOOL ok = get && get(&block) && block.autoEnhance(&desc);
    ::FreeLibrary(bridge);
    return ok;
}

TEST_F(Program, ThePreviewButtonShowsTheWholePictureCentred)
{
    const short picture = testPhoto(20, 10);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP canvas = ::CreateCompatibleBitmap(screen, 100, 60);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, canvas);
    CImageButton button;
    button.SetImage(picture);
    DRAWITEMSTRUCT item{};
    item.hDC = dc;
    // The control is larger than the picture: (100 - 20) / 2 = 40 and (60 - 10) / 2 = 25 are the
    // margins, and the picture is neither enlarged nor moved to a corner.
    item.rcItem = RECT{0, 0, 100, 60};
    button.DrawItem(item);
    // The picture lies at (40, 25)-(60, 35): its corners show it, just outside is white.
    const BYTE* top = KBLGetBits(picture) + size_t(9) * KBLCalcScanBytes(20, 24); // bottom-up rows
    const COLORREF first = RGB(top[2], top[1], top[0]);
    // The upper left pixel of the picture is in the last stored line. The checks next to it, at
    // columns 39 and 60, make sure that the size was kept.
    EXPECT_EQ(::GetPixel(dc, 40, 25), first);
    EXPECT_NE(::GetPixel(dc, 59, 34), RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(dc, 39, 25), RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(dc, 60, 34), RGB(255, 255, 255));
    ::SelectObject(dc, old);
    ::DeleteObject(canvas);
    ::DeleteDC(dc);
    KBLDeleteImage(picture);
}

TEST_F(Program, TheEnhancementDialogsSettingsRoundTripAndManualWithoutOptionsCannotBeTaken)
{
    const short picture = testPhoto(200, 150);
    bool okWhenNothing = true;
    {
        DialogDriver driver([&](HWND d) {
            ::SendMessageA(::GetDlgItem(d, IDC_ENHANCE_MANUAL), BM_CLICK, 0, 0);
            // Read between the clicks: manual is chosen but no option is on, so there is nothing
            // OK could do. The following click on sharpening gives it something.
            okWhenNothing = ::IsWindowEnabled(::GetDlgItem(d, IDOK));
            ::SendMessageA(::GetDlgItem(d, IDC_ENHANCE_SHARP), BM_CLICK, 0, 0);
            ::SendMessageA(::GetDlgItem(d, IDC_ENHANCE_FILTER2), BM_CLICK, 0, 0);
            kpvtest::screenshot(d, "dialog_enhance");
            ::SendMessageA(d, WM_COMMAND, IDOK, 0);
        });
        // Stored before the dialog object is made, as it takes its starting state from these
        // settings.
        SaveAppRegInt("Dialogs\\VTI", "AutoEnhance", 0);
        SaveAppRegInt("Dialogs\\VTI", "Filter", 0);
        SaveAppRegBOOL("Dialogs\\VTI", "Sharp", FALSE);
        CImageEnhanceDlg dlg(frame, picture);
        EXPECT_TRUE(dlg.BridgeLoaded());
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(::ImageList_GetImageCount(dlg.m_list.m_images), 2) << "22-pixel pictures of bitmap 3003";
        EXPECT_EQ(std::string(dlg.m_link.GetURL()), std::string(LoadText(IDS_ENHANCE_ADDRESS)));
        // The resulting picture belongs to the caller, who has to delete it; 0 means that there is
        // none.
        if (dlg.Result()) KBLDeleteImage(dlg.Result());
    }
    EXPECT_FALSE(okWhenNothing) << "manual with every option off";
    // Read back with a default of -1, so a setting that was not written cannot pass for a valid
    // one.
    EXPECT_EQ(LoadAppRegInt("Dialogs\\VTI", "AutoEnhance", -1, 0, 0), 1);
    EXPECT_EQ(LoadAppRegInt("Dialogs\\VTI", "Filter", -1, 0, 0), 2);
    EXPECT_TRUE(LoadAppRegBOOL("Dialogs\\VTI", "Sharp", FALSE));
    bool manual = false, sharp = false, filter2 = false;
    std::string description;
    {
        DialogDriver driver([&](HWND d) {
            manual = ::IsDlgButtonChecked(d, IDC_ENHANCE_MANUAL) == BST_CHECKED;
            sharp = ::IsDlgButtonChecked(d, IDC_ENHANCE_SHARP) == BST_CHECKED;
            filter2 = ::IsDlgButtonChecked(d, IDC_ENHANCE_FILTER2) == BST_CHECKED;
            description = itemText(d, IDC_ENHANCE_DESCRIPTION);
            ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        // A second dialog starts from the stored settings, and cancelling it gives no picture even
        // though options are on.
        CImageEnhanceDlg dlg(frame, picture);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.Result(), 0);
    }
    EXPECT_TRUE(manual && sharp && filter2);
    EXPECT_EQ(description, std::string(LoadText(IDS_ENHANCE_FILTER0 + 2)));
    KBLDeleteImage(picture);
}

TEST_F(Program, EnhancementWithTheBridgeChangesTheBitsAsItsOwnCallDoesWithoutItKeepsThePicture)
{
    SaveAppRegInt("Dialogs\\VTI", "AutoEnhance", 0);
    const short source = testPhoto(120, 90);
    const short expected = KBLCreateImageFrom(source, 0);
    ASSERT_TRUE(bridgeAuto(expected));
    const size_t bytes = size_t(KBLCalcScanBytes(120, 24)) * 90;
    // Makes sure that the reference differs from the source; otherwise a command that did nothing
    // would pass the comparison.
    ASSERT_NE(std::memcmp(KBLGetBits(expected), KBLGetBits(source), bytes), 0) << "the enhancement changes something";
    doc->PastePicture(KBLCreateImageFrom(source, 0));
    kpvtest::drain();
    const short before = doc->m_picture;
    {
        DialogDriver driver([](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); });
        command(ID_ENHANCE);
    }
    ASSERT_NE(doc->m_picture, before);
    EXPECT_EQ(doc->m_undoPicture, before);
    EXPECT_EQ(std::memcmp(KBLGetBits(doc->m_picture), KBLGetBits(expected), bytes), 0);

    // A module folder without the bridge: OK gives no picture, and both stay.
    const short shown = doc->m_picture, undo = doc->m_undoPicture;
    const std::string empty = kpvtest::scratch() + "/no-bridge";
    fs::create_directories(empty);
    // Copied into a string, because the folder is about to be changed and has to be put back
    // afterwards, or later tests would miss their libraries.
    const std::string modules = kvModuleFolder();
    kvSetModuleFolderForTesting(empty.c_str());
    {
        DialogDriver driver([](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); });
        command(ID_ENHANCE);
    }
    kvSetModuleFolderForTesting(modules.c_str());
    // OK without a bridge must not replace the picture, and must not use up the undo step from the
    // enhancement before.
    EXPECT_EQ(doc->m_picture, shown);
    EXPECT_EQ(doc->m_undoPicture, undo);
    KBLDeleteImage(expected);
    KBLDeleteImage(source);
    doc->SetModifiedFlag(FALSE);
}

} // namespace

// ---- the slide show's context menu ----

namespace {

TEST_F(SlideShow, TheContextMenuComesOnlyDuringASlideShow)
{
    bool seen = false;
    // Sets up a look at the screen 100 ms later, because a menu holds the call that opens it until
    // it is closed. The timer notes the popup, takes its picture if asked and closes it.
    const auto watch = [&](const char* shot) {
        seen = false;
        QTimer::singleShot(100, [&seen, shot] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                seen = true;
                if (shot) popup->grab().save(QString::fromStdString(kpvtest::screenshotDir() + "/" + shot + ".png"));
                ::EndMenu();
            }
        });
    };
    watch(nullptr);
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(100, 100));
    // Longer than the 100 ms, so the look has taken place before the result is read.
    kpvtest::pumpFor(300);
    EXPECT_FALSE(seen) << "no menu outside a slide show";

    start(FALSE, 5, FALSE, pictures);
    tickAt(1000.0);
    watch("slide_show_menu");
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(100, 100));
    kpvtest::pumpFor(100);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(probe(ID_SLIDE_END).enabled);
    EXPECT_EQ(probe(ID_SLIDE_NAMES).checked, 1) << "the names are shown";
}

} // namespace

// ---- printing ----

namespace {

// A preview control of the layout dialog's size on a page of paper with
// margins, in printer pixels at the given resolutions.
struct Preview {
    // Creates the control as the layout dialog would and gives it an A4 sheet: 2480 x 3508 pixels
    // at 300 dots per inch, scaled to the given resolutions. The margin of 50 pixels is a sixth of
    // an inch.
    Preview(int resolutionX = 300, int resolutionY = 300)
    {
        EXPECT_TRUE(RegisterPrintPreviewClass());
        window = ::CreateWindowExA(0, kPrintPreviewClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                                   AfxGetInstanceHandle(), nullptr);
        // The window class keeps the address of its control object in the window's user data,
        // which is how the tests reach it.
        control = reinterpret_cast<CPrintPreviewSituation*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        // A4 at 300 dpi with 1/6 inch margins; vertical values in the printer's own units.
        const int f = resolutionY, w = 2480 * resolutionX / 300, h = 3508 * f / 300;
        control->SetDevice(resolutionX, resolutionY, RECT{0, 0, w, h},
                           RECT{50 * resolutionX / 300, 50 * f / 300, w - 50 * resolutionX / 300, h - 50 * f / 300});
    }
    // The window goes first, since its control still refers to the picture.
    ~Preview()
    {
        ::DestroyWindow(window);
        if (image) KBLDeleteImage(image);
    }
    // The printable area in the preview's own pixels. The tests compute their expected rectangles
    // from it and do not rely on fixed numbers.
    RECT printable() const
    {
        RECT page, b;
        float sx, sy;
        control->PageGeometry(page, b, sx, sy);
        return b;
    }
    // Presses and moves but does not let go, so a test can look at the drag while it is going on.
    // release ends it.
    void drag(POINT from, POINT to)
    {
        ::SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        ::SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    }
    void release(POINT at) { ::SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y)); }
    HWND window = nullptr;
    CPrintPreviewSituation* control = nullptr;
    short image = 0;
};

std::array<LONG, 4> box(const RECT& r)
{
    // An array of four numbers can be compared and is printed by googletest when it differs, which
    // a RECT would need operators for.
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

TEST_F(Program, ThePrintLayoutPlacesThePictureAsFirstUseAndStoredRectanglesSay)
{
    struct Case {
        const char* what;
        int proportion, description, position;
        RECT stored;
        std::function<RECT(const RECT& b)> expected;
    } cases[] = {
        {"first use, proportion on: two thirds of the area, reduced to 2:1, centred", 1, 0, 1, RECT{},
         [](const RECT& b) {
             // The picture is 200 x 100, so with the proportion kept the height is half the width;
             // two thirds of the area's width decide the size.
             const int w = (b.right - b.left) * 2 / 3, h = w / 2;
             const int left = b.left + (b.right - b.left - w) / 2, top = b.top + (b.bottom - b.top - h) / 2;
             return RECT{left, top, left + w, top + h};
         }},
        {"first use, proportion off: two thirds of both sides", 0, 0, 1, RECT{},
         [](const RECT& b) {
             const int w = (b.right - b.left) * 2 / 3, h = (b.bottom - b.top) * 2 / 3;
             const int left = b.left + (b.right - b.left - w) / 2, top = b.top + (b.bottom - b.top - h) / 2;
             return RECT{left, top, left + w, top + h};
         }},
        {"a stored rectangle past the area is cut back to its edges", 0, 0, 1, RECT{1, 1, 900, 900},
         [](const RECT& b) { return b; }},
        {"a description below keeps 12 pixels at the bottom", 0, 1, 1, RECT{1, 1, 900, 900},
         [](const RECT& b) {
             return RECT{b.left, b.top, b.right, b.bottom - 12};
         }},
        {"a description above keeps 12 pixels at the top", 0, 1, 0, RECT{1, 1, 900, 900},
         [](const RECT& b) {
             return RECT{b.left, b.top + 12, b.right, b.bottom};
         }},
    };
    for (const Case& c : cases) {
        Preview p;
        p.image = KBLCreateImage(200, 100, 24);
        // An empty rectangle means that no layout has been stored yet and the first placement is
        // to be worked out. The layout is set before the picture, whose size that placement needs.
        p.control->SetLayout(c.proportion, c.description, c.position, 1, c.stored.left, c.stored.top, c.stored.right,
                             c.stored.bottom);
        p.control->SetImage(p.image);
        EXPECT_EQ(box(p.control->PictureRect()), box(c.expected(p.printable()))) << c.what;
    }
}

TEST_F(Program, DragsInThePrintLayoutKeepThePictureWhole)
{
    Preview p;
    p.image = KBLCreateImage(200, 100, 24);
    p.control->SetLayout(0, 0, 1, 1, 100, 100, 160, 140);
    p.control->SetImage(p.image);
    const RECT start = p.control->PictureRect();
    // A click outside the picture holds the mouse and changes nothing.
    p.drag({20, 280}, {200, 200});
    // -1 marks a press outside the picture: the mouse is held so that the release arrives here,
    // but nothing moves. After the release the mode is 0 again.
    EXPECT_EQ(p.control->DragMode(), -1);
    EXPECT_EQ(box(p.control->PictureRect()), box(start));
    p.release({200, 200});
    EXPECT_EQ(p.control->DragMode(), 0);
    // The bottom-right handle dragged far up and left stops one pixel from the top-left.
    p.drag({start.right + 2, start.bottom + 2}, {0, 0});
    EXPECT_EQ(p.control->DragMode(), 4);
    EXPECT_EQ(box(p.control->PictureRect()), box((RECT{start.left, start.top, start.left + 1, start.top + 1})));
    p.release({0, 0});
    // The alignment only redraws.
    p.control->SetAlignment(2);
    EXPECT_EQ(box(p.control->PictureRect()), box((RECT{start.left, start.top, start.left + 1, start.top + 1})));
    // Moved by its inside, it stays within the area.
    p.control->SetLayout(0, 0, 1, 1, 100, 100, 160, 140);
    p.control->SetImage(p.image);
    p.drag({130, 120}, {-500, 120});
    const RECT b = p.printable();
    // Pulled far to the left, the picture stops at the edge of the printable area. It keeps its
    // width of 60, from 100 to 160, and its height on the page, as the mouse did not move up or
    // down.
    EXPECT_EQ(box(p.control->PictureRect()), box((RECT{b.left, 100, b.left + 60, 140})));
    p.release({0, 120});
}

TEST_F(Program, ANonSquarePrinterDoublesVerticalValuesInTheModelAndHalvesThemInTheOutput)
{
    // The same sheet for two printers, the second with half as many dots downwards as across.
    Preview square(600, 600), wide(600, 300);
    for (Preview* p : {&square, &wide}) {
        p->image = KBLCreateImage(200, 100, 24);
        p->control->SetLayout(0, 0, 1, 1, 0, 0, 0, 0);
        p->control->SetImage(p->image);
    }
    EXPECT_EQ(box(square.control->PictureRect()), box(wide.control->PictureRect())) << "the same page in square units";
    int a[4], b[4];
    square.control->GetOutputRect(&a[0], &a[1], &a[2], &a[3]);
    wide.control->GetOutputRect(&b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(b[0], a[0]);
    EXPECT_EQ(b[2], a[2]);
    // Half the vertical resolution needs half the number of dots for the same length on paper. The
    // columns are equal, and one dot is allowed for rounding.
    EXPECT_NEAR(b[1], a[1] / 2, 1);
    EXPECT_NEAR(b[3], a[3] / 2, 1);
}

TEST_F(Program, APictureIsPrintedIntoAPdfInTheChosenRectangleAndAFailedJobIsSaid)
{
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils missing";
    // A black picture of 2:1 on white paper.
    const short black = KBLCreateImage(200, 100, 24);
    std::memset(KBLGetBits(black), 0, size_t(KBLGetScanBytes(black)) * 100);
    doc->PastePicture(black);
    kpvtest::drain();
    EXPECT_TRUE(probe(ID_FILE_PRINT_PICTURE).enabled);
    const std::string pdf = scratchFile("printed.pdf");
    fs::remove(pdf);
    State().printToDriver = "PDF";
    State().printToDevice = pdf;
    State().printToPort = "FILE:";
    RECT layout{}, output{};
    bool shot = false;
    DialogDriver driver([&](HWND d) {
        CPrintSituationDlg* dlg = static_cast<CPrintSituationDlg*>(CWnd::FromHandle(d));
        (void)dlg;
        auto* preview = reinterpret_cast<CPrintPreviewSituation*>(
            ::GetWindowLongPtrA(::GetDlgItem(d, IDC_PRINT_PREVIEW), GWLP_USERDATA));
        if (preview) {
            layout = preview->PictureRect();
            int x1, y1, x2, y2;
            preview->GetOutputRect(&x1, &y1, &x2, &y2);
            output = RECT{x1, y1, x2, y2};
        }
        // The driver also serves the second, failing job. The description is clicked off the first
        // time only; another click would switch it on again and shift the layout.
        if (!shot) {
            shot = kpvtest::screenshot(d, "print_layout_description");
            ::SendMessageA(::GetDlgItem(d, IDC_PRINT_DESCRIPTION), BM_CLICK, 0, 0);
            kpvtest::screenshot(d, "print_layout");
        }
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    kpvtest::Answerer answers(IDOK);
    command(ID_FILE_PRINT_DIRECT);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(LoadAppRegInt("Dlgs\\PrintSituation", "x1", -1, 0, 1000000), layout.left) << "the layout is kept";
    EXPECT_EQ(LoadAppRegInt("Dlgs\\PrintSituation", "description", -1, 0, 1), 0);
    const std::string info = kpvtest::runOutput({"pdfinfo", pdf});
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // At 100 dpi: the PDF printer's 600 dpi page has no margins, so the
    // output rectangle is in page pixels.
    const std::string ppm = scratchFile("printed");
    ASSERT_EQ(std::system(("pdftoppm -r 100 -gray -singlefile '" + pdf + "' '" + ppm + "'").c_str()), 0);
    QImage page(QString::fromStdString(ppm + ".pgm"));
    ASSERT_FALSE(page.isNull());
    // The page was drawn at 100 dots per inch and the rectangle is in units of 600, so a position
    // of 1200 is at pixel 200.
    const double k = 100.0 / 600.0;
    auto grey = [&](double x, double y) { return qGray(page.pixel(int(x * k), int(y * k))); };
    const double cx = (output.left + output.right) / 2.0, cy = (output.top + output.bottom) / 2.0;
    EXPECT_LT(grey(cx, cy), 40) << "the picture's middle";
    // Eight units are 8 / 6 or about 1.3 pixels of the drawn page, enough to step past a pixel
    // that mixes the edge with the paper.
    EXPECT_LT(grey(output.left + 8, output.top + 8), 40) << "inside the top-left corner";
    EXPECT_LT(grey(output.right - 8, output.bottom - 8), 40) << "inside the bottom-right corner";
    EXPECT_GT(grey(output.left - 8, cy), 215) << "left of it";
    EXPECT_GT(grey(output.right + 8, cy), 215) << "right of it";
    EXPECT_GT(grey(cx, output.top - 8), 215) << "above it";
    EXPECT_GT(grey(cx, output.bottom + 8), 215) << "below it";

    // A file that cannot be made: the job is said to have failed, no file.
    const std::string locked = scratchFile("locked_print");
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // The printer accepts the name, and the failure comes when the file is to be made in the
    // locked folder.
    State().printToDevice = locked + "/job.pdf";
    answers.texts.clear();
    {
        KvWithoutPermissionOverride asAUser;
        command(ID_FILE_PRINT_DIRECT);
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(locked + "/job.pdf"));
    EXPECT_EQ(answers.texts, std::vector<std::string>{"Failed to start print job."});
    State().printToDevice.clear();
    doc->SetModifiedFlag(FALSE);
}

// ---- scanning ----

TEST(Scanning, TheNextScanFileIsTheFirstFreeNumberFromTheStoredOne)
{
    const std::string folder = kpvtest::scratch() + "/scans_numbers/";
    struct Case {
        const char* what;
        int number;
        std::vector<int> existing;
        const char* expected; // null: none free
        int next;
    } cases[] = {
        {"an empty folder", 0, {}, "scan000.tif", 1},
        {"taken numbers are passed over", 5, {5, 6}, "scan007.tif", 8},
        {"999 taken wraps to the first free one, not over 000", 999, {999, 0}, "scan001.tif", 2},
        {"999 free is used and the next is 0", 999, {}, "scan999.tif", 0},
        {"a stored number out of range starts at 0", 4000, {}, "scan000.tif", 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Names are padded to three digits, as in scan007.tif, and the content does not matter: a
        // name counts as taken when the file exists.
        for (int n : c.existing) {
            char name[16];
            std::snprintf(name, sizeof name, "scan%.3d.tif", n);
            std::ofstream(folder + name) << "x";
        }
        int number = c.number;
        // The number is passed in as the place to start and comes back as the one after the number
        // used, so 999 comes back as 0.
        EXPECT_EQ(NextFreeScanFile(folder, number), folder + c.expected) << c.what;
        EXPECT_EQ(number, c.next) << c.what;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int n = 0; n < 1000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "scan%.3d.tif", n);
        std::ofstream(folder + name) << "x";
    }
    int number = 17;
    // The search goes round once and stops. The empty answer tells the caller that there is no
    // name left, so that an old scan is not overwritten.
    EXPECT_EQ(NextFreeScanFile(folder, number), "") << "all thousand taken";
    fs::remove_all(folder);
}

#ifdef KV_SCANIMAGE
namespace {

// The scanner library's test device in a private configuration.
void useTestScanner()
{
    const std::string dir = kpvtest::scratch() + "/sane";
    fs::create_directories(dir);
    // This file lists the drivers the SANE library loads. With "test" alone, scanners connected to
    // the machine play no part.
    std::ofstream(dir + "/dll.conf") << "test\n";
    std::ofstream(dir + "/test.conf") << "test-picture \"Color pattern\"\n";
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
}

// Once the session's options dialog is up: colour at 75 dpi, then Scan. The
// dialog is looked for by a timer, not by a nested pump: it comes only after
// the scan dialog's own loop has ended.
void scanInColourWhenAsked()
{
    // Both objects are made on the heap, because this function returns long before the timer
    // fires. The timer's own function removes them when it is done.
    auto* poll = new QTimer;
    auto* tries = new int(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries] {
        HWND options = ::FindWindowA(nullptr, "Noname frontend-tester");
        // Returns to wait for the next call, up to 1000 of them 20 ms apart, about 20 seconds.
        if (!options && ++*tries < 1000) return;
        poll->stop();
        poll->deleteLater();
        delete tries;
        if (!options) return;
        // The lists as a person sees them: the one offering "Color" is the
        // mode, the one offering "75" the resolution.
        for (HWND c = ::GetWindow(options, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            char kind[32] = {};
            ::GetClassNameA(c, kind, sizeof kind);
            if (strcasecmp(kind, "ComboBox") != 0) continue;
            for (const char* text : {"Color", "75"}) {
                // -1 searches from the start, and the text has to match completely, so "75" does
                // not find "750". A list without the text answers with a negative number and is
                // left as it is.
                const LRESULT at = ::SendMessageA(c, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
                if (at >= 0) ::SendMessageA(c, CB_SETCURSEL, WPARAM(at), 0);
            }
        }
        ::SendMessageA(::GetDlgItem(options, IDOK), BM_CLICK, 0, 0);
    });
    poll->start(20);
}

} // namespace

TEST_F(Program, AColourScanBecomesThePictureAndTheFirstAfterTheSwitchIsSavedUnderTheNextFreeNumber)
{
    useTestScanner();
    const std::string expected = scratchFile("scanimage.ppm");
    // Scanimage fetches the same test picture with the same settings, so the viewer's result can
    // be compared pixel by pixel with that of an independent program.
    ASSERT_EQ(kvtest::ScanimageTo("--mode Color --resolution 75", expected, KV_SCANIMAGE), 0);
    QImage oracle(QString::fromStdString(expected));
    ASSERT_FALSE(oracle.isNull());

    const std::string folder = scratchFile("scans");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Takes number 0, so the scan has to go to the next one and leave this file alone.
    std::ofstream(folder + "/scan000.tif") << "an earlier scan";
    State().scanFolder = folder;
    State().scanNumber = 0;
    const short before = KBLCreateImage(10, 10, 24);
    doc->PastePicture(before);
    kpvtest::drain();
    struct Step {
        const char* what;
        bool ok;
    } steps[] = {{"Cancel keeps the picture", false}, {"Scan", true}};
    kpvtest::Answerer answers(IDNO); // the pasted picture is not saved when the scan empties the document
    for (const Step& step : steps) {
        std::string source;
        DialogDriver driver([&](HWND d) {
            char text[64] = {};
            ::GetWindowTextA(d, text, sizeof text);
            // Two kinds of dialog can come up here, and the caption tells them apart: the scan
            // dialog first, and later the options for the file the scan is saved in.
            if (std::string(text) == "Scan Image") {
                source = itemText(d, IDC_SCAN_SOURCE_NAME);
                if (step.ok) {
                    kpvtest::screenshot(d, "dialog_scan");
                    // Started before OK is sent, since the scanner's own options appear only after
                    // this dialog has closed.
                    scanInColourWhenAsked();
                }
                ::SendMessageA(d, WM_COMMAND, step.ok ? IDOK : IDCANCEL, 0);
            } else {
                ::SendMessageA(d, WM_COMMAND, IDOK, 0); // the save options of the scan's file
            }
        });
        command(ID_SCAN);
        EXPECT_EQ(source, "test:0") << step.what;
        EXPECT_FALSE(frame->ScanSession()) << step.what << ": the session ends with the command";
        if (!step.ok) EXPECT_EQ(doc->m_picture, before) << step.what;
    }
    ASSERT_TRUE(doc->m_picture);
    ASSERT_EQ(KBLWidth(doc->m_picture), oracle.width());
    ASSERT_EQ(KBLHeight(doc->m_picture), oracle.height());
    EXPECT_EQ(KBLbpp(doc->m_picture), 24);
    int differ = 0;
    const BYTE* bits = KBLGetBits(doc->m_picture);
    const int scan = KBLGetScanBytes(doc->m_picture), h = oracle.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < oracle.width(); ++x) {
            // The bitmap stores its lines from the bottom up, so line y of the picture is at h - 1
            // - y, with the bytes of a pixel in the order blue, green, red.
            const BYTE* p = bits + size_t(h - 1 - y) * scan + x * 3;
            if (qRgb(p[2], p[1], p[0]) != (oracle.pixel(x, y) | 0xFF000000u)) ++differ;
        }
    EXPECT_EQ(differ, 0) << "the scan equals scanimage's";
    // Saved as the first free number, then the switch's folder is done.
    EXPECT_TRUE(fs::exists(folder + "/scan001.tif"));
    // Number 1 was used, so 2 is the next to try. The folder from the command line applies to one
    // scan and is cleared after it.
    EXPECT_EQ(State().scanNumber, 2);
    EXPECT_TRUE(State().scanFolder.empty());
    EXPECT_EQ(doc->GetTitle().str(), "scan001.tif");
    const std::string info = kpvtest::runOutput({"identify", "-format", "%m %w %h", folder + "/scan001.tif"});
    EXPECT_EQ(info, "TIFF " + std::to_string(oracle.width()) + " " + std::to_string(oracle.height()));
    doc->SetModifiedFlag(FALSE);
}

// With no scanner, Scan tells so and the picture shown stays, unsaved
// changes and all: the device is looked for before the picture is closed.
TEST_F(Program, ScanWithNoScannerKeepsThePictureShown)
{
    const std::string dir = kpvtest::scratch() + "/sane-none";
    fs::create_directories(dir);
    // An empty list of drivers: the library works but finds no device at all.
    std::ofstream(dir + "/dll.conf") << "";
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    const short before = KBLCreateImage(10, 10, 24);
    doc->PastePicture(before);
    kpvtest::drain();
    ASSERT_TRUE(doc->IsModified());
    // If the picture were closed first, the question about saving would come up, No would let it
    // go, and the checks below would find it missing.
    kpvtest::Answerer answers(IDNO); // a question to save the picture would not keep it
    int scanDialogs = 0;
    DialogDriver driver([&](HWND d) {
        char text[64] = {};
        ::GetWindowTextA(d, text, sizeof text);
        // Adds 1 for the scan dialog and 0 for others, so that the test knows the failure came
        // after Scan was chosen and not before.
        scanDialogs += std::string(text) == "Scan Image";
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    command(ID_SCAN);
    EXPECT_EQ(scanDialogs, 1) << "Scan was chosen in the scan dialog";
    EXPECT_EQ(doc->m_picture, before);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(answers.texts.size(), 1u) << "only the scanner's failure is told";
    EXPECT_EQ(answers.texts[0], LoadText(IDS_SCAN_FAILED).str());
    EXPECT_FALSE(frame->ScanSession());
    doc->SetModifiedFlag(FALSE);
}
#endif

TEST_F(Program, AnImageMessageNoSessionPostedChangesNothing)
{
    const short before = KBLCreateImage(10, 10, 24);
    doc->PastePicture(before);
    kpvtest::drain();
    // A whole 1 x 1 bitmap block, as a session would post it.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 4);
    auto* header = static_cast<BITMAPINFOHEADER*>(::GlobalLock(block));
    *header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 4, 0, 0, 0, 0};
    ::GlobalUnlock(block);
    // The message could reach the frame from outside a scan. Without a session it is answered but
    // the block is not used, and it remains the sender's to free.
    EXPECT_EQ(frame->SendMessage(KV_SCAN_VIEWER_IMAGE_MESSAGE, 0, reinterpret_cast<LPARAM>(block)), 1);
    kpvtest::drain();
    EXPECT_EQ(doc->m_picture, before);
    EXPECT_NE(::GlobalSize(block), 0u) << "a block not ours is not freed";
    ::GlobalFree(block);
}

// ---- the plug-in page ----

TEST_F(Program, ThePlugInPageAddsFoldersTellsTheHostsAnswersAndWritesTheListOnOk)
{
    const std::string good = scratchFile("page_filters"), damaged = scratchFile("page_damaged");
    fs::remove_all(good);
    fs::remove_all(damaged);
    fs::create_directories(good);
    fs::create_directories(damaged);
    // Two complete filter entries, which is the 2 that the page's count must show.
    std::ofstream(good + "/a.gmic") << "#@gui One : t_one\nt_one :\n  - 1\n#@gui Two : t_two\nt_two :\n  + 1\n";
    std::ofstream(damaged + "/b.gmic") << "#@gui not an entry nor a category\n";
    State().userDataFolder = scratchFile("page_user/");
    fs::remove_all(State().userDataFolder);
    fs::create_directories(State().userDataFolder);
    const std::string list = State().userDataFolder + "KMEPlugIns.ini";
    std::ofstream(list) << "[Folders]\n"; // no folders yet

    std::vector<std::string> folders; // the browser's answers, in turn
    // Answers the folder dialog with the next entry of the list and cancels it when there is none,
    // so a step that opens it unexpectedly cannot hang the test.
    kvShellSetFileDialogAnswerer([&](QFileDialog& dlg) {
        if (folders.empty()) return dlg.reject();
        const QString pick = QString::fromStdString(folders.front());
        folders.erase(folders.begin());
        dlg.setDirectory(pick);
        dlg.selectFile(pick);
        // QFileDialog keeps its own accept protected, so it is called through the base class; the
        // call still goes to the file dialog's version.
        static_cast<QDialog&>(dlg).accept();
    });
    struct Step {
        const char* what;
        int button;
        std::vector<std::string> browse;
        const char* said; // the message, or null
        const char* count;
    } steps[] = {
        {"a folder with two filters", IDC_PLUGIN_ADD, {good}, nullptr, "2"},
        {"the same folder again: already listed", IDC_PLUGIN_ADD, {good}, "already in the list", "2"},
        {"a damaged file: the scan failed", IDC_PLUGIN_ADD, {damaged}, "error occurred while scanning", "2"},
        {"remove all answered No", IDC_PLUGIN_REMOVE_ALL, {}, "remove all folders", "2"},
        {"update keeps them", IDC_PLUGIN_UPDATE, {}, nullptr, "2"},
    };
    BOOL sheetChanged = FALSE;
    std::vector<std::string> counts, said;
    std::string path;
    // No is the answer that matters for removing all folders, where it must keep them. The other
    // messages are there to be read.
    kpvtest::Answerer answers(IDNO);
    DialogDriver driver([&](HWND page) {
        path = itemText(page, IDC_PLUGIN_PATH);
        for (const Step& s : steps) {
            folders = s.browse;
            // Cleared for each step, so the message noted below belongs to that step's click.
            answers.texts.clear();
            ::SendMessageA(::GetDlgItem(page, s.button), BM_CLICK, 0, 0);
            counts.push_back(itemText(page, IDC_PLUGIN_COUNT));
            said.push_back(answers.texts.empty() ? "" : answers.texts.front());
        }
        kpvtest::screenshot(page, "preferences_plugins");
        ::PostMessageA(::GetParent(page), WM_COMMAND, IDOK, 0);
    });
    CPlugInPP pageObject(&sheetChanged);
    CPropertySheet sheet("Preferences", frame);
    sheet.AddPage(&pageObject);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    kvShellSetFileDialogAnswerer({});
    EXPECT_EQ(path, list);
    ASSERT_EQ(counts.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(counts[i], steps[i].count) << steps[i].what;
        if (steps[i].said)
            EXPECT_NE(said[i].find(steps[i].said), std::string::npos) << steps[i].what << ": " << said[i];
        else
            EXPECT_EQ(said[i], "") << steps[i].what;
    }
    EXPECT_TRUE(sheetChanged);
    std::ifstream in(list);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(fs::weakly_canonical(good).string()), std::string::npos) << text;
    // The damaged folder is written to the list as well: the failed scan is told to the user, but
    // the folder stays listed for when its files are repaired.
    EXPECT_NE(text.find(fs::weakly_canonical(damaged).string()), std::string::npos) << text;
}

TEST_F(Program, TheUserDataFolderButtonKeepsAnUnusableFolderOutAndTakesAWritableOne)
{
    State().userDataFolder = scratchFile("udf_old/");
    fs::create_directories(State().userDataFolder);
    const std::string locked = scratchFile("udf_locked"), fresh = scratchFile("udf_new");
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // The first choice cannot be written to and the second can. The two clicks in the driver take
    // them in this order.
    std::vector<std::string> folders = {locked, fresh};
    kvShellSetFileDialogAnswerer([&](QFileDialog& dlg) {
        if (folders.empty()) return dlg.reject();
        const QString pick = QString::fromStdString(folders.front());
        folders.erase(folders.begin());
        dlg.setDirectory(pick);
        dlg.selectFile(pick);
        static_cast<QDialog&>(dlg).accept();
    });
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> said;
    kpvtest::Answerer answers(IDNO);
    BOOL changed = FALSE;
    {
        KvWithoutPermissionOverride asUser;
        DialogDriver driver([&](HWND page) {
            for (int i = 0; i < 2; ++i) {
                answers.texts.clear();
                ::SendMessageA(::GetDlgItem(page, IDC_PLUGIN_USER_FOLDER), BM_CLICK, 0, 0);
                paths.push_back(itemText(page, IDC_PLUGIN_PATH));
                said.push_back(answers.texts);
            }
            ::PostMessageA(::GetParent(page), WM_COMMAND, IDOK, 0);
        });
        CPlugInPP pageObject(&changed);
        CPropertySheet sheet("Preferences", frame);
        sheet.AddPage(&pageObject);
        sheet.DoModal();
    }
    kvShellSetFileDialogAnswerer({});
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], scratchFile("udf_old/KMEPlugIns.ini")) << "the previous folder kept";
    ASSERT_EQ(said[0].size(), 1u) << "told once";
    EXPECT_NE(said[0][0].find("can be written"), std::string::npos) << said[0][0];
    // Both paths are brought into their plain form first, because the dialog may give back the
    // same folder written differently.
    EXPECT_EQ(fs::weakly_canonical(fs::path(paths[1]).parent_path()), fs::weakly_canonical(fresh));
    EXPECT_TRUE(changed);
}

TEST_F(Program, WithoutAListPathThePlugInPageKeepsItsButtonsOff)
{
    State().userDataFolder = std::string(5000, 'u') + "/"; // too long for the list path's buffer
    std::vector<BOOL> enabled;
    // Only reads the three buttons. With no path for the list there would be nowhere to store what
    // they change.
    DialogDriver driver([&](HWND page) {
        for (int id : {IDC_PLUGIN_ADD, IDC_PLUGIN_REMOVE_ALL, IDC_PLUGIN_UPDATE})
            enabled.push_back(::IsWindowEnabled(::GetDlgItem(page, id)));
        ::PostMessageA(::GetParent(page), WM_COMMAND, IDCANCEL, 0);
    });
    BOOL changed = FALSE;
    CPlugInPP pageObject(&changed);
    CPropertySheet sheet("Preferences", frame);
    sheet.AddPage(&pageObject);
    sheet.DoModal();
    EXPECT_EQ(enabled, (std::vector<BOOL>{FALSE, FALSE, FALSE}));
    EXPECT_FALSE(changed);
}

TEST(FileTypes, MimeAppsEditsChangeOnlyTheOneDefault)
{
    // The same type appears in two sections with the same value, so an edit that looks for the
    // line without minding its section would change both or the wrong one.
    const std::string text = "# mine\n[Default Applications]\nimage/png=other.desktop;\ntext/plain=ed.desktop\n"
                             "[Added Associations]\nimage/png=other.desktop;\n";
    struct Case {
        const char* what;
        const char* text;
        const char* mime;
        const char* entry;
        const char* expected;
    } cases[] = {
        {"replaced, the other lines kept", text.c_str(), "image/png", kViewerDesktopEntry,
         "# mine\n[Default Applications]\nkviewer.desktop-row\ntext/plain=ed.desktop\n"
         "[Added Associations]\nimage/png=other.desktop;\n"},
        {"removed", text.c_str(), "image/png", "",
         "# mine\n[Default Applications]\ntext/plain=ed.desktop\n[Added Associations]\nimage/png=other.desktop;\n"},
        {"added to the section", text.c_str(), "image/gif", kViewerDesktopEntry,
         "# mine\n[Default Applications]\nimage/gif=kviewer.desktop;\nimage/png=other.desktop;\n"
         "text/plain=ed.desktop\n[Added Associations]\nimage/png=other.desktop;\n"},
        {"a section made", "[Added Associations]\nimage/png=a.desktop;", "image/png", kViewerDesktopEntry,
         "[Added Associations]\nimage/png=a.desktop;\n\n[Default Applications]\nimage/png=kviewer.desktop;\n"},
        {"an empty file", "", "image/png", kViewerDesktopEntry, "[Default Applications]\nimage/png=kviewer.desktop;\n"},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected;
        const size_t row = expected.find("kviewer.desktop-row");
        // The first case carries a marker in its expected text, 19 characters long, which is put
        // in place here as the line for image/png.
        if (row != std::string::npos) expected.replace(row, 19, "image/png=kviewer.desktop;");
        EXPECT_EQ(SetMimeAppsDefault(c.text, c.mime, c.entry), expected) << c.what;
    }
    // The closing semicolon of an entry is not part of the answer, and the added associations do
    // not count as a default.
    EXPECT_EQ(MimeAppsDefault(text, "image/png"), "other.desktop");
    EXPECT_EQ(MimeAppsDefault(text, "text/plain"), "ed.desktop");
    EXPECT_EQ(MimeAppsDefault(text, "image/gif"), "");
    EXPECT_EQ(MimeAppsDefault("[Added Associations]\nimage/gif=a.desktop\n", "image/gif"), "");

    for (const char* good : {"image/png", "image/vnd.microsoft.icon", "application/x-kavren+xml"})
        EXPECT_TRUE(IsValidMimeType(good)) << good;
    // The type becomes part of a line "type=entry", so a line break, a bracketed section or an
    // equals sign in it would change the structure of the file.
    for (const char* bad : {"", "image", "image/", "/png", "image/png\n[x]", "a/b/c", "image/p ng", "image/=x"})
        EXPECT_FALSE(IsValidMimeType(bad)) << bad;
    EXPECT_EQ(MimeTypeOfExtension(".png"), "image/png");
    EXPECT_EQ(MimeTypeOfExtension(".nosuchext"), "");
}

namespace {

std::string machineDefault(HKEY root, const std::string& key, const char* name = nullptr)
{
    HKEY h = nullptr;
    if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<none>";
    char buffer[512] = {};
    // One byte less than the buffer, so the zeros it was filled with still close a text that fills
    // it.
    DWORD type = 0, size = sizeof buffer - 1;
    const LSTATUS st = ::RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(h);
    return st == ERROR_SUCCESS ? std::string(buffer) : "<none>";
}

// Writes the unnamed value of the key, which is where an extension keeps the name of its document
// type. The length includes the closing zero.
void setClassDefault(const std::string& key, const std::string& value)
{
    HKEY h = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    ::RegCloseKey(h);
}

std::string xdgDefault(const std::string& mime)
{
    std::string out;
    // Asks the desktop's own tool, so the result shows what other programs will see and not just
    // what the viewer wrote.
    if (FILE* p = ::popen(("xdg-mime query default " + mime + " 2>/dev/null").c_str(), "r")) {
        char line[256] = {};
        while (std::fgets(line, sizeof line, p)) out += line;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

} // namespace

TEST_F(Program, TheFileTypePageListsEachExtensionOnceAndMakesTheViewerTheDefaultOfCheckedOnes)
{
    if (std::system("command -v xdg-mime >/dev/null") != 0) GTEST_SKIP() << "xdg-utils missing";
    const std::string config = scratchFile("ft_config"), data = std::getenv("XDG_DATA_HOME");
    fs::remove_all(config);
    fs::create_directories(config);
    fs::create_directories(data + "/applications");
    for (const char* entry : {"other.desktop", "kviewer.desktop"})
        std::ofstream(data + "/applications/" + entry)
            << "[Desktop Entry]\nType=Application\nName=" << entry << "\nExec=true %f\nMimeType=image/png;image/gif;\n";
    const std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string list = config + "/mimeapps.list";
    // Two defaults that are there beforehand: one that the viewer takes and gives back, and one it
    // must not touch.
    std::ofstream(list) << "[Default Applications]\nimage/png=other.desktop;\ntext/plain=ed.desktop;\n";
    vectors.importFormats = {{".png", "Vector PNG"}, {".wmf", "Windows Metafile"}, {".jpeg", "JPEG by vector"}};
    setClassDefault(".gif", "Other.Document");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".bmp");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "KPV.Document");

    // Runs the page: check (1) or uncheck (0) the named items, then OK.
    // shell: the shell extension box set (0, 1) or left (-1); shellBefore
    // is what the page showed.
    int shellBefore = -1;
    // Shows the page once, changes the named boxes and accepts. It returns every line with its
    // state from before the changes, so the next run tells what the last one stored.
    auto run = [&](std::vector<std::pair<std::string, int>> checks, const char* shot, int shell = -1) {
        std::map<std::string, int> before;
        DialogDriver driver([&](HWND page) {
            shellBefore = int(::IsDlgButtonChecked(page, IDC_FT_SHELLEXT));
            if (shell >= 0) ::CheckDlgButton(page, IDC_FT_SHELLEXT, UINT(shell));
            HWND box = ::GetDlgItem(page, IDC_FT_LIST);
            // Looked up among the permanent windows, since the page has already attached its own
            // list object, and that class knows the check marks.
            auto* lb = static_cast<CCheckListBox*>(CWnd::FromHandlePermanent(box));
            for (int i = 0, n = lb->GetCount(); i < n; ++i) {
                CString t;
                lb->GetText(i, t);
                // Noted before the box is changed, as the map is to show how the page came up.
                before[std::string(t)] = lb->GetCheck(i);
                for (const auto& [prefix, check] : checks)
                    if (std::string(t).rfind(prefix + "\t", 0) == 0) lb->SetCheck(i, check);
            }
            if (shot) kpvtest::screenshot(page, shot);
            ::PostMessageA(::GetParent(page), WM_COMMAND, IDOK, 0);
        });
        CFTRegPP page;
        CPropertySheet sheet("Preferences", frame);
        sheet.AddPage(&page);
        EXPECT_EQ(sheet.DoModal(), IDOK);
        return before;
    };

    // .png is known to both libraries, so it must be listed once; .jpg and .jpeg stand for the
    // same type, image/jpeg, and only one of the two is checked here.
    auto items = run({{" PNG", 1}, {" JPG", 1}}, "preferences_filetypes");
    EXPECT_EQ(items.count(" PNG\tVector PNG"), 1u) << "the vector library's description wins";
    int pngs = 0;
    for (const auto& [text, check] : items) pngs += text.rfind(" PNG\t", 0) == 0;
    EXPECT_EQ(pngs, 1);
    EXPECT_EQ(items.count(" WMF\tWindows Metafile"), 1u);
    EXPECT_EQ(items[" GIF\tGIF - Graphics Interchange Format"], BST_UNCHECKED);
    EXPECT_EQ(xdgDefault("image/png"), "kviewer.desktop");
    EXPECT_EQ(xdgDefault("image/jpeg"), "kviewer.desktop") << "the unchecked .jpeg gives up no type .jpg takes";
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, ".png"), "KPV.Document");
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, ".gif"), "Other.Document") << "left alone";
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, ".bmp"), "") << "no association: empty";
    const std::string print = machineDefault(HKEY_CLASSES_ROOT, "KPV.Document\\shell\\print\\command");
    const std::string printTo = machineDefault(HKEY_CLASSES_ROOT, "KPV.Document\\shell\\printto\\command");
    EXPECT_NE(print.find(" /P \"%1\""), std::string::npos) << print;
    EXPECT_NE(printTo.find(" /PT \"%1\" \"%2\" \"%3\" \"%4\""), std::string::npos) << printTo;
    const std::string docClass = "CLSID\\{4B628653-9E1B-11D1-B53A-00A02479EE49}";
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, docClass + "\\ProgID"), "KPV.Document");
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, docClass + "\\LocalServer32"), kpvtest::binFolder() + "kviewer");
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, docClass + "\\InprocServer32"), "<none>") << "served by the program";

    // The document type already there: its rows are not written again.
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "KPV.Document");
    // A document type made by someone else. The page must not write over it, nor add the print
    // commands that were checked above.
    setClassDefault("KPV.Document", "Someone's Document");
    // Gives PNG back and takes GIF, so both directions are checked in one pass through the page.
    items = run({{" PNG", 0}, {" GIF", 1}}, nullptr, 1);
    EXPECT_EQ(shellBefore, 0);
    const std::string shellClass = "CLSID\\{7B793D34-DB64-11D0-8720-0020AF158EA5}";
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, shellClass), "Kavren Explorer Extensions 4");
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\KAVRENMenu"),
              "{7B793D34-DB64-11D0-8720-0020AF158EA5}");
    EXPECT_EQ(items[" PNG\tVector PNG"], BST_CHECKED) << "shown as the viewer's";
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, "KPV.Document"), "Someone's Document");
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, "KPV.Document\\shell\\print\\command"), "<none>");
    // The viewer has to remember whose default it replaced; simply removing its own line would
    // leave the type without a program.
    EXPECT_EQ(xdgDefault("image/png"), "other.desktop") << "the previous default back";
    EXPECT_EQ(xdgDefault("image/gif"), "kviewer.desktop");
    // The class that .gif had before is stored in the settings, from where the next run restores
    // it.
    EXPECT_EQ(LoadAppRegString("Preferences", ".gif", ""), "Other.Document");

    run({{" GIF", 0}, {" JPG", 0}}, nullptr, 0);
    EXPECT_EQ(shellBefore, 1) << "the registered extension shows checked";
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, shellClass), "<none>");
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, "directory\\shellex\\CopyHookHandlers\\KAVRENCopyHook"), "<none>");
    EXPECT_EQ(machineDefault(HKEY_CLASSES_ROOT, ".gif"), "Other.Document") << "restored";
    std::ifstream in(list);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // After all was taken and given back, the file must be the same to the byte as at the start.
    EXPECT_EQ(text, "[Default Applications]\nimage/png=other.desktop;\ntext/plain=ed.desktop;\n")
        << "the viewer's lines gone, the others as they were";
    ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    // An unset variable and an empty one are not the same for the desktop's tools, so it is
    // removed if there was none.
    if (oldConfig.empty()) ::unsetenv("XDG_CONFIG_HOME");
}

// Run from a build, where the desktop knows no kviewer.desktop, the page
// leaves the desktop's defaults alone and says why; installed, it takes them.
TEST_F(Program, TheFileTypePageMakesNoDesktopDefaultForAViewerTheDesktopDoesNotKnow)
{
    const std::string root = scratchFile("ft_uninstalled");
    fs::remove_all(root);
    const std::string config = root + "/config", home = root + "/data", dirs = root + "/system";
    for (const std::string& f : {config, home + "/applications", dirs + "/applications"}) fs::create_directories(f);
    const std::string list = config + "/mimeapps.list", before = "[Default Applications]\nimage/png=other.desktop;\n";
    // Keeps the value together with whether it was set at all, since getenv gives null for a
    // missing variable and the loop at the end has to remove such a one again.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return std::pair<std::string, bool>(v ? v : "", v != nullptr);
    };
    const auto oldConfig = keep("XDG_CONFIG_HOME"), oldHome = keep("XDG_DATA_HOME"), oldDirs = keep("XDG_DATA_DIRS");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    // Three places for the desktop entry: none, the system's folder and the user's own. The last
    // two must work equally.
    struct Case {
        std::string entryFolder; // where kviewer.desktop is installed; empty: nowhere
        bool told;
        std::string pngDefault;
    } cases[] = {
        {"", true, "other.desktop"},
        {dirs + "/applications", false, "kviewer.desktop"},
        {home + "/applications", false, "kviewer.desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entryFolder);
        // Both places are cleared, so the entry of the round before cannot serve this one.
        fs::remove(home + "/applications/kviewer.desktop");
        fs::remove(dirs + "/applications/kviewer.desktop");
        if (!c.entryFolder.empty())
            std::ofstream(c.entryFolder + "/kviewer.desktop")
                << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=image/png;\n";
        EXPECT_EQ(ViewerDesktopEntryInstalled(), !c.entryFolder.empty());
        std::ofstream(list, std::ios::trunc) << before;
        kpvtest::Answerer ok(IDOK);
        DialogDriver driver([&](HWND page) {
            auto* lb = static_cast<CCheckListBox*>(CWnd::FromHandlePermanent(::GetDlgItem(page, IDC_FT_LIST)));
            for (int i = 0, n = lb->GetCount(); i < n; ++i) {
                CString t;
                lb->GetText(i, t);
                if (std::string(t).rfind(" PNG\t", 0) == 0) lb->SetCheck(i, BST_CHECKED);
            }
            ::PostMessageA(::GetParent(page), WM_COMMAND, IDOK, 0);
        });
        CFTRegPP page;
        CPropertySheet sheet("Preferences", frame);
        sheet.AddPage(&page);
        EXPECT_EQ(sheet.DoModal(), IDOK);
        // Told once when the entry is missing and not at all when it is installed.
        EXPECT_EQ(ok.texts.size(), c.told ? 1u : 0u);
        if (c.told && !ok.texts.empty()) EXPECT_EQ(ok.texts[0], LoadText(IDS_NO_DESKTOP_ENTRY).str());
        std::ifstream in(list);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (c.told)
            EXPECT_EQ(text, before) << "the desktop's defaults untouched";
        else
            EXPECT_NE(text.find("image/png=" + c.pngDefault), std::string::npos) << text;
    }
    for (const auto& [name, old] : {std::pair{"XDG_CONFIG_HOME", oldConfig}, std::pair{"XDG_DATA_HOME", oldHome},
                                    std::pair{"XDG_DATA_DIRS", oldDirs}}) {
        if (old.second)
            ::setenv(name, old.first.c_str(), 1);
        else
            ::unsetenv(name);
    }
}

TEST_F(Program, PreferencesOpensTheSheetOnThePlugInPageWithoutApply)
{
    std::string caption;
    std::vector<std::string> pages; // in the order they came up
    bool applyShown = true;
    int tabs = 0;
    // Runs for the first page and again for the second, which comes up because the first run
    // switches to it. The order of the names in pages therefore shows which page the sheet opens
    // with.
    DialogDriver driver([&](HWND page) {
        HWND sheet = ::GetParent(page);
        pages.push_back(::GetDlgItem(page, IDC_PLUGIN_LIST) ? "plug-ins"
                        : ::GetDlgItem(page, IDC_FT_LIST)   ? "types"
                                                            : "?");
        if (pages.size() == 1) {
            char text[64] = {};
            ::GetWindowTextA(sheet, text, sizeof text);
            caption = text;
            // 12321 is the id that property sheets give their Apply button. It may be missing or
            // merely hidden; both count as not shown.
            HWND apply = ::GetDlgItem(sheet, 12321);
            applyShown = apply && ::IsWindowVisible(apply);
            HWND tab = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
            tabs = int(::SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
            ::SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        } else {
            ::PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        }
    });
    frame->SendMessage(WM_COMMAND, ID_PREFERENCES);
    EXPECT_EQ(caption, "Preferences");
    EXPECT_EQ(tabs, 2);
    EXPECT_EQ(pages, (std::vector<std::string>{"plug-ins", "types"}));
    EXPECT_FALSE(applyShown);
}

TEST_F(Program, PrintingToAFileThroughThePrintDialogPrintsIntoTheFileItNames)
{
    if (std::system("command -v pdfinfo >/dev/null") != 0) GTEST_SKIP() << "poppler-utils missing";
    doc->PastePicture(KBLCreateImage(40, 20, 24));
    kpvtest::drain();
    // Two different names, so the file that exists afterwards tells which dialog the job followed.
    const std::string named = scratchFile("print_dialog_named.pdf"), chosen = scratchFile("print_file_chosen.pdf");
    fs::remove(named);
    fs::remove(chosen);
    int printDialogs = 0, fileDialogs = 0;
    kvSetCommonDialogAnswerer([&](QDialog& d) {
        ++printDialogs;
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) {
            // Sets the printer to a file as a user would who picks that in the dialog, with the
            // name already given.
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(QString::fromStdString(named));
        }
        // Accepted as it stands: the dialog's own accept would set the
        // printer again from its widgets.
        d.QDialog::accept();
    });
    // If the viewer asked for a file after all, this would choose the other name, and both the
    // count and the files would show it.
    kvSetFileDialogAnswerer([&](QFileDialog& f) {
        ++fileDialogs;
        f.selectFile(QString::fromStdString(chosen));
        static_cast<QDialog&>(f).accept();
    });
    DialogDriver driver([](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); });
    command(ID_FILE_PRINT_PICTURE);
    kvSetCommonDialogAnswerer({});
    kvSetFileDialogAnswerer({});
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(fileDialogs, 0) << "the file named in the print dialog is not asked for again";
    ASSERT_TRUE(fs::exists(named));
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_NE(kpvtest::runOutput({"pdfinfo", named}).find("Pages:           1"), std::string::npos);
    doc->SetModifiedFlag(FALSE);
}

TEST_F(Program, ThePrinterChosenInPrintSetupIsTheOneTheNextJobPrintsOn)
{
    // The print system's default is a test printer; the set-up chooses a PDF file.
    const std::string spool = scratchFile("spool_default.pdf"), chosen = scratchFile("setup_chosen.pdf");
    fs::remove(spool);
    fs::remove(chosen);
    // The name of the spool file is held by pointer, so the string has to live until the test
    // printers are taken away again.
    const KVTESTPRINTER printer{"Kv Default", "PDF", "here", "one", 1, spool.c_str()};
    kvGdiSetTestPrinters(&printer, 1);
    doc->PastePicture(KBLCreateImage(40, 20, 24));
    kpvtest::drain();
    EXPECT_TRUE(probe(ID_FILE_PRINT_SETUP_CMD).enabled);
    // Chooses a PDF file instead of the default printer. The choice has to be kept by the viewer,
    // because the answerer is removed before the job is printed.
    kvSetCommonDialogAnswerer([&](QDialog& d) {
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) {
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(QString::fromStdString(chosen));
        }
        d.QDialog::accept();
    });
    command(ID_FILE_PRINT_SETUP_CMD);
    kvSetCommonDialogAnswerer({});
    DialogDriver driver([](HWND d) { ::SendMessageA(d, WM_COMMAND, IDOK, 0); });
    // With no device named in the state, the direct print has to use the printer chosen in the
    // set-up. A device left there would take precedence and hide a lost choice.
    State().printToDevice.clear();
    command(ID_FILE_PRINT_DIRECT);
    // Taken away before the checks, so that a failed one does not leave the test printer to later
    // tests.
    kvGdiSetTestPrinters(nullptr, 0);
    EXPECT_TRUE(fs::exists(chosen)) << "the job went to the printer of the set-up";
    EXPECT_FALSE(fs::exists(spool));
    doc->SetModifiedFlag(FALSE);
}
