// The export dialogs by keys and messages: the batch options with their
// format switch, digit filter, folder handling and limits; the resolution
// dialog's limit; the progress bar and its cancel.
#include "window_util.h"
#include "kv_test_scratch.h"

#include "barcode/designer_code/export_dialogs.h"
#include "barcode/ui/kbarcode_ids.h"
#include "win/gdi.h"

#include <QTimer>

#include <filesystem>
#include <fstream>

using bcuiwin::Res;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed with all its contents at the end of the scope. mkdtemp
// writes the final name over the X characters, so the pattern needs a buffer that can be changed.
struct DialogFolder {
    fs::path path;
    DialogFolder()
    {
        std::string tmpl = (KvTestScratch() / "kv-bcdialog-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~DialogFolder() { fs::remove_all(path); }
};

// Runs a modal dialog; act runs inside its loop and ends it or not (it is
// cancelled afterwards when still open).
INT_PTR RunModal(CDialog& dialog, std::function<void(HWND)> act)
{
    // DoModal blocks, so the action is queued before it and runs once the dialog's own loop serves
    // timers.
    QTimer::singleShot(0, [&] {
        CDialog* active = CDialog::ActiveModal();
        ASSERT_EQ(active, &dialog);
        act(dialog.m_hWnd);
        // A dialog that refused its input is still open here; without this message DoModal would
        // not return. It then gives IDCANCEL, which is how the tests recognise a refusal.
        if (::IsWindow(dialog.m_hWnd)) ::PostMessageA(dialog.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    });
    return dialog.DoModal();
}

void Ok(HWND dlg)
{
    ::SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    // Events that the OK left in the queue are served before the test looks at the outcome.
    bcuiwin::Drain();
}

} // namespace

TEST(BatchExportDialog, FormatSwitchesTheBitmapControlsAndDigitsAreFiltered)
{
    bcuiwin::Setup();
    DialogFolder tmp;
    CBatchExportDlg dlg;
    dlg.szFolder = tmp.path.string();
    dlg.szExtension = "EMF";
    dlg.iWriteMode = 2;
    RunModal(dlg, [&](HWND h) {
        // The list positions are 0 for BMP and 2 for EMF, so the dialog must start from the
        // folder's stored extension.
        EXPECT_EQ(::SendDlgItemMessageA(h, IDC_B_FORMAT, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(::SendDlgItemMessageA(h, IDC_B_WRITE_MODE, CB_GETCURSEL, 0, 0), 2);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDC_B_DPI)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDC_B_ANTIALIAS)));
        HWND format = ::GetDlgItem(h, IDC_B_FORMAT);
        ::SendMessageA(format, CB_SETCURSEL, 0, 0);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_B_FORMAT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(format));
        // Setting the selection by message sends no change notification, so the test sends it
        // itself; the dialog reacts to that and enables the bitmap controls.
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, IDC_B_DPI)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, IDC_B_ANTIALIAS)));
        HWND dpi = ::GetDlgItem(h, IDC_B_DPI);
        ::SetWindowTextA(dpi, "");
        // The letters must be dropped as they are typed, leaving "300" with the caret behind the
        // third digit.
        bcuiwin::Type(dpi, "3a0x0");
        EXPECT_EQ(bcuiwin::Text(dpi), "300");
        EXPECT_EQ(LOWORD(::SendMessageA(dpi, CB_GETEDITSEL, 0, 0)), 3);
        bcuiwin::Screenshot(h, "batch_export_dialog");
        Ok(h);
    });
    EXPECT_EQ(dlg.szExtension, "BMP");
    EXPECT_EQ(dlg.BmpExportDpi, 300);
}

TEST(BatchExportDialog, FolderIsMadeOneLevelAndNoProbeFileIsWritten)
{
    bcuiwin::Setup();
    DialogFolder tmp;
    std::ofstream(tmp.path / "KBCDesk.txt") << "user's notes";
    // One missing folder level is created, two are refused with a message. 36 is the lowest
    // resolution accepted here, 35 is refused.
    const struct {
        fs::path folder;
        const char* dpi;
        INT_PTR result;
        bool message;
    } cases[] = {
        {tmp.path, "300", IDOK, false},
        {tmp.path / "new", "300", IDOK, false},
        {tmp.path / "missing" / "deeper", "300", IDCANCEL, true},
        {tmp.path, "36", IDOK, false},
        {tmp.path, "35", IDCANCEL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string() + " " + c.dpi);
        CBatchExportDlg dlg;
        dlg.szFolder = c.folder.string();
        bcuiwin::Answerer boxes;
        const INT_PTR r = RunModal(dlg, [&](HWND h) {
            ::SetDlgItemTextA(h, IDC_B_DPI, c.dpi);
            Ok(h);
        });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(!boxes.texts.empty(), c.message);
        if (c.message && std::string(c.dpi) == "300") {
            // The message names the folder in quotation marks, so the user sees which one could
            // not be made.
            EXPECT_EQ(boxes.texts[0], Res(222) + ": \"" + c.folder.string() + "\"");
        }
        if (c.message && std::string(c.dpi) == "35") {
            EXPECT_EQ(boxes.texts[0], Res(57668));
        }
    }
    EXPECT_TRUE(fs::is_directory(tmp.path / "new"));
    // A file of this name was in the folder beforehand; testing whether the folder can be written
    // must leave its contents alone.
    std::ifstream in(tmp.path / "KBCDesk.txt");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "user's notes");
}

TEST(ResolutionDialog, RefusesThirtySixAndTakesTheCheckBox)
{
    bcuiwin::Setup();
    // The limit is one higher than in the batch dialog: 36 is refused here and 37 is the first
    // value taken.
    const struct {
        const char* dpi;
        INT_PTR result;
    } cases[] = {{"35", IDCANCEL}, {"36", IDCANCEL}, {"37", IDOK}, {"600", IDOK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        CResolutionDlg dlg;
        dlg.resolution = 150;
        bcuiwin::Answerer boxes;
        const INT_PTR r = RunModal(dlg, [&](HWND h) {
            EXPECT_EQ(bcuiwin::Text(::GetDlgItem(h, IDC_R_DPI)), "150");
            ::SetDlgItemTextA(h, IDC_R_DPI, c.dpi);
            ::CheckDlgButton(h, IDC_R_ANTIALIAS, BST_CHECKED);
            // Taken before OK, because the dialog is gone once it accepts.
            if (c.result == IDOK) bcuiwin::Screenshot(h, "resolution_dialog");
            Ok(h);
        });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(boxes.texts.size(), c.result == IDOK ? 0u : 1u);
        if (r == IDOK) {
            EXPECT_EQ(dlg.resolution, std::atoi(c.dpi));
            EXPECT_EQ(dlg.antialias, 1);
        }
    }
}

TEST(ProgressWindow, BarGrowsToTheTotalAndEscapeOnlyFlagsCancel)
{
    bcuiwin::Setup();
    CProgressDlg progress;
    ASSERT_TRUE(progress.Create(nullptr, "Exporting codes"));
    EXPECT_EQ(bcuiwin::Text(progress.m_hWnd), "Exporting codes");
    // Values are kept within the range: position 5 of 3 becomes 3, a step at the end stays there,
    // and -2 becomes 0.
    progress.SetProgress(5, 3);
    EXPECT_EQ(progress.Position(), 3);
    progress.Step();
    EXPECT_EQ(progress.Position(), 3);
    progress.SetProgress(-2, 10);
    EXPECT_EQ(progress.Position(), 0);
    EXPECT_EQ(progress.Total(), 10);
    for (int i = 0; i < 4; ++i) progress.Step();
    EXPECT_EQ(progress.Position(), 4);
    bcuiwin::Screenshot(progress.m_hWnd, "progress_window");
    // Four tenths of the bar, and it survives a repaint.
    QWidget* bar = kvWidgetOfWindow(::GetDlgItem(progress.m_hWnd, IDC_B_PROGRESS));
    ASSERT_NE(bar, nullptr);
    // At 4 of 10 the bar is filled up to 40 % of its width, so a point at 30 % is blue and one at
    // 60 % is not.
    const QImage img = bar->grab().toImage();
    const int y = img.height() / 2;
    EXPECT_EQ(img.pixelColor(img.width() * 3 / 10, y), QColor(0, 0, 255));
    EXPECT_NE(img.pixelColor(img.width() * 6 / 10, y), QColor(0, 0, 255));
    // Escape reaches the window while the run serves its messages.
    HWND stop = ::GetDlgItem(progress.m_hWnd, IDC_B_STOP);
    ::PostMessageA(stop, WM_KEYDOWN, VK_ESCAPE, 0);
    // The posted key is still waiting in the queue; the step serves it. Cancelling sets a flag and
    // leaves the window up, so the run can finish its current work and the owner destroys the
    // window.
    progress.Step();
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_TRUE(::IsWindowVisible(progress.m_hWnd));
    progress.DestroyWindow();
}
