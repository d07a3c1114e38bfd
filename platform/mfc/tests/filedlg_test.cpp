// The file dialog: filters, default extension, initial folder, absolute
// names back, the current folder left alone; driven by a test answerer.
#include "mfc/commdlg.h"
#include "mfc/filedlg.h"
#include "mfc/printdlg.h"
#include "win/gdi.h"
#include "mfc/testing.h"
#include "mfc_test_util.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using mfctest::app;

namespace {

// Gives the tests a folder with two files and checks after each one that the process's current
// folder is unchanged. The answerer that a test installs is called with the toolkit's dialog
// during DoModal and plays the user.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        dir = mfctest::scratch() + "/files";
        // The folder is not emptied first, so a test that compares a listing needs patterns that
        // no other test's files match.
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/a.pic") << "a";
        std::ofstream(dir + "/b.txt") << "b";
        char buf[4096];
        // A failed getcwd gives an empty string here and in TearDown alike, so the comparison has
        // a defined value either way.
        cwd = ::getcwd(buf, sizeof buf) ? buf : "";
    }
    void TearDown() override
    {
        // Answerers capture the test's locals by reference, so none may stay installed after the
        // test.
        kvSetFileDialogAnswerer({});
        char buf[4096];
        EXPECT_EQ(std::string(::getcwd(buf, sizeof buf) ? buf : ""), cwd); // never changed
    }
    std::string dir, cwd;
};

// The first label already shows its pattern and the second does not, which covers both ways of
// building the toolkit's filter text.
const char kFilter[] = "Pictures (*.pic)|*.pic|Texts|*.txt;*.text||";

} // namespace

TEST_F(FileDialogs, OpenShowsTheFiltersAndFolderAndReturnsAnAbsoluteName)
{
    CFileDialog dlg(TRUE, "pic", nullptr, OFN_FILEMUSTEXIST, kFilter);
    dlg.m_ofn.lpstrInitialDir = dir.c_str();
    // Counted from 1, so this picks "Texts" and not the first filter.
    dlg.m_ofn.nFilterIndex = 2;
    ASSERT_EQ(dlg.GetFilters().size(), 2u);
    QStringList seenFilters;
    QString seenDir, seenSelected;
    bool open = false;
    // Runs while the dialog is open; its settings are copied out here and compared after DoModal.
    kvSetFileDialogAnswerer([&](QFileDialog& d) {
        seenFilters = d.nameFilters();
        seenDir = d.directory().absolutePath();
        seenSelected = d.selectedNameFilter();
        open = d.acceptMode() == QFileDialog::AcceptOpen;
        d.selectFile(QStringLiteral("a.pic"));
        // QFileDialog declares accept as protected, while QDialog has it public. The call is
        // virtual, so the file dialog's own checks still run.
        static_cast<QDialog&>(d).accept(); // as the dialog's own button does
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(open);
    // A label that contains its patterns is kept as it is. The other gets them appended in
    // brackets, with the semicolon turned into the space Qt expects.
    EXPECT_EQ(seenFilters, QStringList({QStringLiteral("Pictures (*.pic)"), QStringLiteral("Texts (*.txt *.text)")}));
    EXPECT_EQ(seenDir.toStdString(), dir);
    EXPECT_EQ(seenSelected, QStringLiteral("Texts (*.txt *.text)"));
    EXPECT_EQ(dlg.GetPathName(), (dir + "/a.pic").c_str());
    EXPECT_EQ(dlg.GetFileName(), "a.pic");
    EXPECT_EQ(dlg.GetFileExt(), "pic");
    EXPECT_EQ(dlg.GetFileTitle(), "a");
    EXPECT_EQ(dlg.GetFolderPath(), dir.c_str());
}

// A filter whose name has brackets of its own still gets its patterns, and
// the files it lists match them in either case.
TEST_F(FileDialogs, FiltersGiveTheirPatternsAndListFilesOfEitherCase)
{
    // Three spellings of the same extension, and one file the pattern must leave out.
    for (const char* name : {"lower.bmp", "UPPER.BMP", "Mixed.Bmp", "other.txt"})
        std::ofstream(dir + "/" + name) << "x";
    CFileDialog dlg(FALSE, nullptr, nullptr, 0, "Bitmap (BMP)|*.BMP|Drawings (*.kmf)|*.kmf|Texts|*.txt||");
    dlg.m_ofn.lpstrInitialDir = dir.c_str();
    QStringList seenFilters, listed;
    kvSetFileDialogAnswerer([&](QFileDialog& d) {
        seenFilters = d.nameFilters();
        // What the dialog lists: its current patterns under its own filter flags.
        const QStringList patterns = {QStringLiteral("*.BMP")};
        // QDir matches name patterns in either case unless its CaseSensitive flag is set. Taking
        // the flags from the dialog makes this fail if that flag is on: only UPPER.BMP would then
        // be listed.
        listed = QDir(QString::fromStdString(dir)).entryList(patterns, (d.filter() & ~QDir::Dirs) | QDir::Files);
        static_cast<QDialog&>(d).reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The brackets in "Bitmap (BMP)" hold no pattern, so the real one is appended. "Drawings
    // (*.kmf)" already has its own and is not doubled.
    EXPECT_EQ(seenFilters, QStringList({QStringLiteral("Bitmap (BMP) (*.BMP)"), QStringLiteral("Drawings (*.kmf)"),
                                        QStringLiteral("Texts (*.txt)")}));
    // The default sort compares case, so capitals come first: Mixed, UPPER, lower.
    listed.sort();
    EXPECT_EQ(listed,
              QStringList({QStringLiteral("Mixed.Bmp"), QStringLiteral("UPPER.BMP"), QStringLiteral("lower.bmp")}));
}

TEST_F(FileDialogs, SaveAddsTheDefaultExtensionAndStartsInTheInitialFilesFolder)
{
    std::string initial = dir + "/old.pic";
    // No initial folder is set here, so the starting folder has to come from the path of the
    // proposed file.
    CFileDialog dlg(FALSE, "pic", initial.c_str(), OFN_OVERWRITEPROMPT, kFilter);
    QString seenDir;
    kvSetFileDialogAnswerer([&](QFileDialog& d) {
        seenDir = d.directory().absolutePath();
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d.defaultSuffix(), QStringLiteral("pic"));
        // OFN_OVERWRITEPROMPT has to leave the toolkit's own overwrite question switched on.
        EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite));
        // Given without an extension, so the "pic" in the final path can come only from the
        // default suffix.
        d.selectFile(QStringLiteral("new"));
        static_cast<QDialog&>(d).accept(); // as the dialog's own button does
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seenDir.toStdString(), dir);
    EXPECT_EQ(dlg.GetPathName(), (dir + "/new.pic").c_str());
}

// A folder's name typed into the name box and confirmed opens the folder
// (relative, with a slash, absolute, from home), the proposed name and the
// type staying; the name confirmed next is saved there.
TEST_F(FileDialogs, AFolderNameTypedOpensTheFolderKeepingTheProposedNameAndType)
{
    std::filesystem::create_directories(dir + "/sheets/2026");
    const std::string home = mfctest::scratch() + "/home";
    std::filesystem::create_directories(home + "/prints");
    const QByteArray oldHome = qgetenv("HOME");
    // Points the home folder into the scratch area, so that "~/prints" leads to a folder made by
    // this test.
    qputenv("HOME", QByteArray::fromStdString(home));
    struct Case {
        const char* typed;
        // The full path the dialog must show after the name is confirmed.
        std::string folder; // entered
    };
    const Case cases[] = {
        {"sheets", dir + "/sheets"},    {"sheets/2026/", dir + "/sheets/2026"},
        {"  sheets ", dir + "/sheets"}, {nullptr, dir + "/sheets/2026"}, // absolute: typed as the folder itself
        {"~/prints", home + "/prints"},
    };
    // Each name is confirmed once through accept and once with the Enter key, since the two can
    // take different routes through the dialog.
    for (const bool byKey : {false, true})
        for (const Case& c : cases) {
            // An entry without typed text uses the folder's own full path, which is known only at
            // run time.
            const std::string typed = c.typed ? c.typed : c.folder;
            SCOPED_TRACE(typed + (byKey ? " by Enter" : " by the button"));
            // The proposal lies in dir itself, so every case starts from there and has to move to
            // another folder.
            const std::string proposal = dir + "/contact sheets.pdf";
            CFileDialog dlg(FALSE, "pdf", proposal.c_str(), OFN_OVERWRITEPROMPT, "PDF files (*.pdf)|*.pdf||");
            QString seenDir, seenName, seenType;
            bool stayed = false;
            kvSetFileDialogAnswerer([&](QFileDialog& d) {
                // The name box is found by the object name Qt gives it in its own, non-native file
                // dialog.
                auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // Returns from the lambda only; the test itself goes on with DoModal's result.
                ASSERT_NE(name, nullptr);
                // The toolkit may empty the type box while a path is typed.
                if (auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) types->clear();
                name->setText(QString::fromStdString(typed));
                if (byKey) {
                    // Enter in the name box, even where the toolkit's button is disabled.
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QApplication::sendEvent(name, &enter);
                } else {
                    static_cast<QDialog&>(d).accept();
                }
                // Confirming a folder must not finish the dialog, so the result is read before the
                // second accept.
                stayed = d.result() != QDialog::Accepted;
                seenDir = d.directory().absolutePath();
                seenName = name->text();
                seenType = d.selectedNameFilter();
                // The name box should hold the proposed name again by now, so this accept picks a
                // file and ends the dialog.
                static_cast<QDialog&>(d).accept(); // Enter again: the proposed name
            });
            ASSERT_EQ(dlg.DoModal(), IDOK);
            EXPECT_TRUE(stayed) << "no file answered for a folder's name";
            EXPECT_EQ(seenDir.toStdString(), c.folder);
            EXPECT_EQ(seenName, QStringLiteral("contact sheets.pdf"));
            // The type box was cleared before the name was typed, so the type must have been put
            // back when the folder was opened.
            EXPECT_EQ(seenType, QStringLiteral("PDF files (*.pdf)"));
            // The proposed name is joined to the folder just entered, not to the one the proposal
            // came from.
            EXPECT_EQ(dlg.GetPathName(), (c.folder + "/contact sheets.pdf").c_str());
        }
    // Later tests in the same process must see the real home folder again.
    qputenv("HOME", oldHome);
}

TEST_F(FileDialogs, CancelAndTooSmallBuffersGiveNoName)
{
    CFileDialog cancelled(TRUE, nullptr, nullptr, 0, kFilter);
    kvSetFileDialogAnswerer([](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);

    // The full path ends in "/files/a.pic", which is 12 characters on its own, so it cannot fit
    // into 8 bytes.
    char small[8] = {};
    CFileDialog tight(TRUE, nullptr, nullptr, 0, kFilter);
    tight.m_ofn.lpstrInitialDir = dir.c_str();
    tight.m_ofn.lpstrFile = small;
    tight.m_ofn.nMaxFile = sizeof small;
    kvSetFileDialogAnswerer([](QFileDialog& d) {
        d.selectFile(QStringLiteral("a.pic"));
        static_cast<QDialog&>(d).accept(); // as the dialog's own button does
    });
    // The user accepted a file, but a path that does not fit is reported as a cancel.
    EXPECT_EQ(tight.DoModal(), IDCANCEL);
    EXPECT_STREQ(small, ""); // nothing half-written
}

// Runs each dialog with an answerer that first notes the starting value and then picks another, so
// both directions of the conversion are checked.
TEST(CommonDialogs, ColourAndFontDialogsStartFromAndReturnTheRecords)
{
    app();
    CColorDialog colour(RGB(10, 20, 30));
    QColor shown;
    kvSetCommonDialogAnswerer([&](QDialog& d) {
        // The cast relies on the answerer being called only for the colour dialog that DoModal
        // opens here.
        auto& c = static_cast<QColorDialog&>(d);
        shown = c.currentColor();
        c.setCurrentColor(QColor(200, 100, 50));
        d.accept();
    });
    ASSERT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(shown, QColor(10, 20, 30));
    EXPECT_EQ(colour.GetColor(), RGB(200, 100, 50));
    // The same object is run a second time, to show that a cancel keeps the colour chosen before.
    kvSetCommonDialogAnswerer([](QDialog& d) { d.reject(); });
    EXPECT_EQ(colour.DoModal(), IDCANCEL);
    EXPECT_EQ(colour.GetColor(), RGB(200, 100, 50));

    LOGFONTA lf{};
    // A negative height is the character height in pixels. At 96 pixels per inch, 20 pixels are 20
    // * 72 / 96 = 15 points.
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
    CFontDialog font(&lf);
    QFont initial;
    kvSetCommonDialogAnswerer([&](QDialog& d) {
        auto& f = static_cast<QFontDialog&>(d);
        initial = f.currentFont();
        // Starts from the font shown and changes only its size, so the bold weight checked later
        // must have come through from the record.
        QFont chosen = initial;
        chosen.setPointSize(12);
        f.setCurrentFont(chosen);
        d.accept();
    });
    ASSERT_EQ(font.DoModal(), IDOK);
    // These tests have no fixture to remove the answerer, so it is cleared by hand.
    kvSetCommonDialogAnswerer({});
    EXPECT_EQ(initial.pointSize(), 15); // 20 pixels at 96 per inch
    EXPECT_EQ(initial.weight(), QFont::Bold);
    // The size is given in tenths of a point, so 12 points read as 120.
    EXPECT_EQ(font.GetSize(), 120);
    LOGFONTA back{};
    font.GetCurrentFont(&back);
    EXPECT_EQ(back.lfHeight, -16); // 12 points at 96 pixels per inch
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_FALSE(font.IsItalic());
    EXPECT_TRUE(font.IsBold());
    EXPECT_FALSE(font.GetFaceName().IsEmpty());
}

// Prints one page into a PDF through the returned device context, then checks the file with
// outside tools: first the page count, then the pixels of a rendered image.
TEST(CommonDialogs, PrintingToAFileGivesAPdfPrinterDc)
{
    app();
    // The shell command succeeds only if both tools are found; otherwise the test is skipped
    // rather than failed.
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils missing";
    std::string out = mfctest::scratch() + "/printed.pdf";
    // Removes an earlier run's output, so the checks below cannot pass on an old file.
    std::filesystem::remove(out);
    // PD_RETURNDC asks for the device context that GetPrinterDC hands out after the dialog.
    CPrintDialog dlg(FALSE, PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION);
    kvSetCommonDialogAnswerer([&](QDialog& d) {
        QPrinter* p = static_cast<QPrintDialog&>(d).printer();
        // Sets up the printer as if the user had chosen to print to a PDF file.
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(QString::fromStdString(out));
        // Closed as accepted without the dialog's widgets overwriting the choice.
        d.done(QDialog::Accepted);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    kvSetCommonDialogAnswerer({});
    EXPECT_TRUE(dlg.PrintToFile());
    // When printing to a file, the output path stands in for the device name.
    EXPECT_EQ(dlg.GetDeviceName(), out.c_str());
    HDC dc = dlg.GetPrinterDC();
    ASSERT_TRUE(dc);
    DOCINFOA di{sizeof di, "framework print", nullptr, nullptr, 0};
    ASSERT_GT(::StartDocA(dc, &di), 0);
    ASSERT_GT(::StartPage(dc), 0);
    HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
    // Full width and half the height, in the device's own pixels, so the edge between black and
    // white lies at mid-page whatever the resolution.
    RECT r{0, 0, ::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES) / 2};
    ::FillRect(dc, &r, black);
    ::DeleteObject(black);
    ASSERT_GT(::EndPage(dc), 0);
    // The file is complete only once the document has ended, so the tools must not run before
    // this.
    ASSERT_GT(::EndDoc(dc), 0);
    ::DeleteDC(dc);
    std::string info = mfctest::scratch() + "/printed.txt";
    ASSERT_EQ(std::system(("pdfinfo '" + out + "' > '" + info + "'").c_str()), 0);
    std::ifstream in(info);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t at = text.find("Pages:");
    ASSERT_NE(at, std::string::npos) << text;
    // "Pages:" is 6 characters long, and atoi skips the spaces between it and the number.
    EXPECT_EQ(std::atoi(text.c_str() + at + 6), 1) << text;
    // The upper half is black, the lower white, as pdftoppm renders it.
    std::string ppm = mfctest::scratch() + "/printed";
    // Ten dots per inch is enough to tell black from white and keeps the image small. With -gray
    // the output is a PGM file, and the page number is appended to the name.
    ASSERT_EQ(std::system(("pdftoppm -r 10 -gray '" + out + "' '" + ppm + "'").c_str()), 0);
    QImage page(QString::fromStdString(ppm + "-1.pgm"));
    ASSERT_FALSE(page.isNull());
    // Samples the middle of each half, at a quarter and three quarters of the height and well away
    // from the edge. The limits 50 and 200 leave room for rendering differences.
    EXPECT_LT(qGray(page.pixel(page.width() / 2, page.height() / 4)), 50);
    EXPECT_GT(qGray(page.pixel(page.width() / 2, page.height() * 3 / 4)), 200);
}

// Even though PD_RETURNDC asks for a device context, a cancelled dialog must give none.
TEST(CommonDialogs, ACancelledPrintDialogGivesNoDc)
{
    app();
    CPrintDialog dlg(FALSE, PD_RETURNDC);
    kvSetCommonDialogAnswerer([](QDialog& d) { d.reject(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    kvSetCommonDialogAnswerer({});
    EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
}
