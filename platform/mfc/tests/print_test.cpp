// The print dialog on a caller's template: the standard controls filled from
// the print destinations (two of them installed by the test, making 1 and 99
// copies of a job), the caller's own control left to it, the choice in
// PD_* flags, pages, copies and settings; a page printed into a PDF file,
// read back by pdfinfo and pdftoppm; a view's print preparation.
#include "mfc/printinfo.h"
#include "mfc/testing.h"
#include "mfc_test_util.h"
#include "win/gdi.h"
#include "win/gdi_testing.h"
#include "win/memory.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using mfctest::app;

namespace {

// The tests pass these names to choosePrinter and compare them with what the dialog reports. The
// lookup there goes by prefix, so neither may be the beginning of another entry's name.
constexpr const char* kSingle = "Kv Single Copy";
constexpr const char* kMany = "Kv Many Copies";

// The caller of the template: its own check box through data exchange, and
// what a test does once the dialog is up.
class TemplatePrintDlg : public CPrintDialog {
public:
    // setup: the framework's Print Setup dialog instead of the template.
    explicit TemplatePrintDlg(DWORD flags, bool setup = false)
        : CPrintDialog(setup, setup ? flags | PD_KVSETUPDIALOG : flags)
    {
        // Setup mode returns before the template is set, so the mirror box does not exist in that
        // dialog; DoDataExchange allows for it.
        if (setup) return;
        m_pd.Flags |= PD_ENABLEPRINTTEMPLATE;
        m_pd.hInstance = mfctest::resources();
        m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(IDD_PRINT_TEMPLATE);
    }
    // Starts at 1 so that the box comes up checked. One click must bring back 0, which shows that
    // the exchange ran in both directions.
    int mirror = 1;
    // Runs inside OnInitDialog, before the dialog can be ended by a posted command. May be left
    // empty.
    std::function<void(TemplatePrintDlg&)> onInit;

    // Also used on the printer combo box cmb4, where it gives the text of the current selection.
    // At most 255 characters come back.
    std::string text(int id) const
    {
        // Zeroed, so that a control without text, or one that is missing, reads as an empty
        // string.
        char buf[256] = {};
        ::GetDlgItemTextA(m_hWnd, id, buf, sizeof buf);
        return buf;
    }
    void setText(int id, const char* t) { ::SetDlgItemTextA(m_hWnd, id, t); }
    bool enabled(int id) const { return ::IsWindowEnabled(::GetDlgItem(m_hWnd, id)); }
    bool isChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
    // As a click on a radio button or check box does it.
    void click(int id) { ::SendMessageA(::GetDlgItem(m_hWnd, id), BM_CLICK, 0, 0); }
    // Keeps the order of the list itself, so a comparison with a sorted vector checks the sorting
    // as well as the names.
    std::vector<std::string> printers() const
    {
        HWND list = ::GetDlgItem(m_hWnd, cmb4);
        std::vector<std::string> names;
        // A count of 0 or CB_ERR (-1) leaves the result empty.
        for (LRESULT i = 0, n = ::SendMessageA(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
            // CB_GETLBTEXT takes no buffer size, so every name listed has to fit into 255
            // characters and its terminator.
            char buf[256] = {};
            ::SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
            names.emplace_back(buf);
        }
        return names;
    }
    // Does what a user's choice does, in two steps: select the entry, then tell the dialog.
    // Selecting by message raises no CBN_SELCHANGE of its own, and without it the dialog would not
    // follow the new printer. Both messages are sent, not posted, so callers may read the
    // dependent controls right after the return.
    void choosePrinter(const char* name)
    {
        HWND list = ::GetDlgItem(m_hWnd, cmb4);
        ::SendMessageA(list, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(name));
        SendMessage(WM_COMMAND, MAKEWPARAM(cmb4, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }

protected:
    BOOL OnInitDialog() override
    {
        // The base class goes first, so that what onInit sets comes after its initialization and
        // is not overwritten by it.
        CPrintDialog::OnInitDialog();
        if (onInit) onInit(*this);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The Print Setup dialog has no such control, and an exchange with a missing control would
        // fail.
        if (::GetDlgItem(m_hWnd, IDC_PRINT_MIRROR)) DDX_Check(pDX, IDC_PRINT_MIRROR, mirror);
    }
};

// The application's printer as before any choice.
void forgetAppPrinter()
{
    CWinApp& a = app();
    // Loops over the addresses of the handles, so that each is set to null after it is freed.
    // SetUp and TearDown both come here, and a handle left standing would be freed twice.
    for (HGLOBAL* h : {&a.m_hDevMode, &a.m_hDevNames}) {
        if (*h) ::GlobalFree(*h);
        *h = nullptr;
    }
}

// The printer choice, the list of test printers and the dialog answerers belong to the process,
// not to a test. The fixture therefore clears them around each test, so that none starts from the
// choice of the one before.
class PrintTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetAppPrinter();
        // A member and not a local of SetUp: the entries below hold its c_str(), which has to stay
        // valid while the printers are installed.
        spool = mfctest::scratch() + "/print_spool.pdf";
        // The number in each entry is the most copies the printer makes of one job, and it decides
        // whether copies end up in dmCopies or in nCopies. Both printers write to the same spool
        // file.
        const KVTESTPRINTER entries[] = {
            {kSingle, "Test Laser 1", "Room 1", "one copy at a time", 1, spool.c_str()},
            {kMany, "Test Laser 99", "Room 2", "up to 99 copies", 99, spool.c_str()},
        };
        kvGdiSetTestPrinters(entries, 2);
    }
    void TearDown() override
    {
        forgetAppPrinter();
        kvGdiSetTestPrinters(nullptr, 0);
        // The tests' answerers capture locals by reference, so none may stay installed once its
        // test is over, also when an ASSERT ended the test early.
        kvSetFileDialogAnswerer({});
        kvSetCommonDialogAnswerer({});
    }
    std::string spool;
};

// A file that cannot be opened gives an empty string, which the caller notices when its search
// finds nothing.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

TEST_F(PrintTemplate, TheStandardControlsAreFilledAndTheOwnOneIsLeftToItsCaller)
{
    TemplatePrintDlg dlg(PD_USEDEVMODECOPIES | PD_NOSELECTION);
    dlg.m_pd.nMinPage = 1;
    dlg.m_pd.nMaxPage = 20;
    dlg.m_pd.nFromPage = 3;
    dlg.m_pd.nToPage = 9;
    std::vector<std::string> names;
    std::string status, type, location, comment, from, to, copies;
    // Each flag starts as the opposite of what is expected below, so the test fails if the look
    // into the dialog never happens.
    bool allChecked = false, selectionEnabled = true, pagesEnabled = false, mirrorShown = false;
    bool shot = false;
    // Declared ahead of onInit, which captures it by reference, and filled in before DoModal. The
    // timer fires only when the dialog's loop runs, by which time there is something to call.
    std::function<void(TemplatePrintDlg&)> look;
    // Once the dialog is up, in its loop.
    dlg.onInit = [&](TemplatePrintDlg& d) { QTimer::singleShot(0, [&look, p = &d] { look(*p); }); };
    look = [&](TemplatePrintDlg& d) {
        names = d.printers();
        // The four texts read next describe the selected printer, so the choice has to come first.
        d.choosePrinter(kMany);
        status = d.text(stc12);
        type = d.text(stc11);
        location = d.text(stc14);
        comment = d.text(stc13);
        from = d.text(edt1);
        to = d.text(edt2);
        copies = d.text(edt3);
        allChecked = d.isChecked(rad1);
        selectionEnabled = d.enabled(rad2);
        pagesEnabled = d.enabled(rad3);
        mirrorShown = d.isChecked(IDC_PRINT_MIRROR);
        shot = mfctest::screenshot(d.m_hWnd, "print_template_dialog");
        // Typing a page chooses the range; the own box is the caller's.
        d.setText(edt1, "4");
        d.setText(edt2, "6");
        d.setText(edt3, "3");
        d.click(IDC_PRINT_MIRROR);
        // Posted, so that this function returns before the dialog ends.
        d.PostMessage(WM_COMMAND, IDOK);
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(shot);

    // The print system's queues (none on a machine without a print
    // server), the test's two and the PDF file, sorted as the template asks.
    std::vector<std::string> expected{kSingle, kMany, "PDF file"};
    // The first call, without a buffer, only counts; the second fills the vector sized by it.
    std::vector<KVPRINTERINFO> queues(static_cast<size_t>(kvGdiEnumPrinters(nullptr, 0)));
    kvGdiEnumPrinters(queues.data(), static_cast<INT>(queues.size()));
    // The last two queues are the test's own and already in the list. With 5 queues this adds
    // numbers 0, 1 and 2, with 2 it adds none. Writing i + 2 on the left avoids size() - 2, which
    // would wrap around for fewer than two queues.
    for (size_t i = 0; i + 2 < queues.size(); ++i) expected.emplace_back(queues[i].name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(status, "Ready");
    EXPECT_EQ(type, "Test Laser 99");
    EXPECT_EQ(location, "Room 2");
    EXPECT_EQ(comment, "up to 99 copies");
    EXPECT_EQ(from, "3");
    EXPECT_EQ(to, "9");
    EXPECT_EQ(copies, "1");
    EXPECT_TRUE(allChecked);
    EXPECT_FALSE(selectionEnabled);
    EXPECT_TRUE(pagesEnabled);
    EXPECT_TRUE(mirrorShown);

    EXPECT_EQ(dlg.mirror, 0);
    EXPECT_TRUE(dlg.PrintRange());
    EXPECT_FALSE(dlg.PrintToFile());
    EXPECT_EQ(dlg.GetFromPage(), 4);
    EXPECT_EQ(dlg.GetToPage(), 6);
    EXPECT_EQ(std::string(dlg.GetDeviceName()), kMany);
    EXPECT_EQ(std::string(dlg.GetDriverName()), "CUPS");
    // The printer makes the three copies itself.
    const DEVMODEA* dm = dlg.GetDevMode();
    ASSERT_NE(dm, nullptr);
    EXPECT_TRUE(dm->dmFields & DM_COPIES);
    EXPECT_EQ(dm->dmCopies, 3);
    EXPECT_EQ(dlg.m_pd.nCopies, 1);
    // GetCopies gives the number the user asked for, here from dmCopies. nCopies is how often the
    // caller has to print the job, and stays at 1 because the printer does the repeating.
    EXPECT_EQ(dlg.GetCopies(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(dm->dmDeviceName), kMany);
    // A full print dialog hands out a DC of the printer.
    ASSERT_NE(dlg.GetPrinterDC(), nullptr);
    // The technology tells a printer's DC from one of the screen. After DoModal the DC belongs to
    // the caller, who deletes it.
    EXPECT_EQ(::GetDeviceCaps(dlg.GetPrinterDC(), TECHNOLOGY), DT_RASPRINTER);
    ::DeleteDC(dlg.m_pd.hDC);
}

TEST_F(PrintTemplate, TheChoiceComesBackInFlagsPagesAndCopies)
{
    // One row for each way the choice can be split between the caller and the printer. The dialog
    // is run anew for every row, with pages 1 to 5 allowed.
    struct Case {
        const char* name;
        DWORD flags;
        const char* printer;
        int range; // the radio button clicked
        const char* copies;
        bool collate;
        DWORD expectFlags; // of PD_PAGENUMS, PD_SELECTION, PD_COLLATE
        // In each row expectCopies times expectDmCopies is the number typed: 3 x 1 when the caller
        // repeats, 1 x 3 when the printer does, 120 x 1 when 120 exceeds the printer's 99. The two
        // shares are never mixed.
        WORD expectCopies; // nCopies
        SHORT expectDmCopies;
        // The settings carry collation only where the printer makes the copies. In the "pages" row
        // PD_COLLATE is set, yet the settings have none, because repeating is up to the caller.
        int expectDmCollate; // -1: not in the settings
    } cases[] = {
        {"one copy at a time: the caller repeats", PD_USEDEVMODECOPIES, kSingle, rad1, "3", false, 0, 3, 1, -1},
        {"the printer makes the copies", PD_USEDEVMODECOPIES, kMany, rad1, "3", true, PD_COLLATE, 1, 3, 1},
        {"uncollated by the printer", PD_USEDEVMODECOPIES, kMany, rad1, "3", false, 0, 1, 3, 0},
        {"more than the printer makes", PD_USEDEVMODECOPIES, kMany, rad1, "120", false, 0, 120, 1, -1},
        {"the caller makes them", 0, kMany, rad1, "3", false, 0, 3, 1, -1},
        {"selection", 0, kSingle, rad2, "1", false, PD_SELECTION, 1, 1, -1},
        {"selection not offered", PD_NOSELECTION, kSingle, rad2, "1", false, 0, 1, 1, -1},
        {"pages", 0, kSingle, rad3, "2", true, PD_PAGENUMS | PD_COLLATE, 2, 1, -1},
        {"pages not offered", PD_NOPAGENUMS, kSingle, rad3, "1", false, 0, 1, 1, -1},
    };
    for (const Case& c : cases) {
        TemplatePrintDlg dlg(c.flags);
        dlg.m_pd.nMinPage = 1;
        dlg.m_pd.nMaxPage = 5;
        dlg.onInit = [&](TemplatePrintDlg& d) {
            d.choosePrinter(c.printer);
            // Where a range is not offered its button is disabled and nothing is clicked. "All"
            // then stays chosen, and the flags expected are 0.
            if (d.enabled(c.range)) d.click(c.range);
            d.setText(edt3, c.copies);
            if (c.collate) d.click(chx2);
            d.PostMessage(WM_COMMAND, IDOK);
        };
        ASSERT_EQ(dlg.DoModal(), IDOK) << c.name;
        EXPECT_EQ(dlg.m_pd.Flags & (PD_PAGENUMS | PD_SELECTION | PD_COLLATE), c.expectFlags) << c.name;
        EXPECT_EQ(dlg.m_pd.nCopies, c.expectCopies) << c.name;
        ASSERT_NE(dlg.GetDevMode(), nullptr) << c.name;
        EXPECT_EQ(dlg.GetDevMode()->dmCopies, c.expectDmCopies) << c.name;
        const DEVMODEA& dm = *dlg.GetDevMode();
        // dmCollate means something only with its bit in dmFields. -1 stands for a missing bit,
        // since the field itself holds 0 or 1 here.
        EXPECT_EQ((dm.dmFields & DM_COLLATE) ? dm.dmCollate : -1, c.expectDmCollate) << c.name;
        // The total is the same whoever makes the copies.
        EXPECT_EQ(dlg.GetCopies(), std::atoi(c.copies)) << c.name;
        EXPECT_EQ(std::string(dlg.GetDeviceName()), c.printer) << c.name;
        if (dlg.m_pd.hDC) ::DeleteDC(dlg.m_pd.hDC);
    }
}

TEST_F(PrintTemplate, PagesAndCopiesOutOfBoundsKeepTheDialogOpen)
{
    // Pages run from 1 to 5, so the rows are: below the first, past the last, backwards, not a
    // number, and then two valid ranges with 0 and 10000 copies.
    struct Case {
        const char* from;
        const char* to;
        const char* copies;
    } cases[] = {
        {"0", "2", "1"}, {"2", "6", "1"}, {"4", "2", "1"}, {"x", "2", "1"}, {"1", "2", "0"}, {"1", "2", "10000"},
    };
    for (const Case& c : cases) {
        TemplatePrintDlg dlg(PD_USEDEVMODECOPIES);
        dlg.m_pd.nMinPage = 1;
        dlg.m_pd.nMaxPage = 5;
        dlg.onInit = [&](TemplatePrintDlg& d) {
            d.click(rad3);
            d.setText(edt1, c.from);
            d.setText(edt2, c.to);
            d.setText(edt3, c.copies);
            d.PostMessage(WM_COMMAND, IDOK);
            d.PostMessage(WM_COMMAND, IDCANCEL); // reached only when OK did not end it
        };
        // Answers the message box that a refused OK brings up and records its text and caption. It
        // has to exist before DoModal, or the box would wait for a user.
        mfctest::Answerer answers(IDOK);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.from << "-" << c.to << " x" << c.copies;
        // Exactly one message: OK complains once, and the Cancel after it checks nothing.
        ASSERT_EQ(answers.texts.size(), 1u) << c.from << "-" << c.to << " x" << c.copies;
        EXPECT_EQ(answers.captions[0], "Print");
        // A cancelled dialog hands out neither a DC nor a printer name, even though OK was tried
        // before.
        EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
        EXPECT_EQ(dlg.m_pd.hDevNames, nullptr);
    }
}

TEST_F(PrintTemplate, TheFileQuestionProposesTheCallersNameInItsFolder)
{
    const std::string folder = mfctest::scratch() + "/sheets";
    // The folder has to exist for the file dialog to open in it.
    std::filesystem::create_directories(folder);
    struct {
        std::string proposal, name, directory;
    } cases[] = {
        {folder + "/contact sheets.pdf", "contact sheets.pdf", folder}, {"", "", ""}, // nothing proposed: an empty name
    };
    for (const auto& c : cases) {
        TemplatePrintDlg dlg(PD_USEDEVMODECOPIES | PD_NOPAGENUMS);
        dlg.m_printFileProposal = CString(c.proposal.c_str());
        dlg.onInit = [&](TemplatePrintDlg& d) {
            d.choosePrinter("PDF file");
            d.PostMessage(WM_COMMAND, IDOK);
            d.PostMessage(WM_COMMAND, IDCANCEL); // reached as the question is refused
        };
        // The question mark would remain if the question were never asked. An empty start would
        // pass for the second case, which expects an empty name.
        std::string shownName = "?", shownFolder;
        kvSetFileDialogAnswerer([&](QFileDialog& f) {
            const QStringList names = f.selectedFiles();
            shownName = names.isEmpty() ? std::string() : QFileInfo(names.front()).fileName().toStdString();
            // With no file selected, Qt may report the folder as the selection. That counts as no
            // name.
            if (!names.isEmpty() && QFileInfo(names.front()).isDir()) shownName.clear();
            shownFolder = f.directory().absolutePath().toStdString();
            f.reject();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "a question refused leaves the dialog open";
        kvSetFileDialogAnswerer({});
        EXPECT_EQ(shownName, c.name) << c.proposal;
        // Without a proposal the starting folder is not laid down, so it is not compared.
        if (!c.directory.empty()) EXPECT_EQ(shownFolder, c.directory);
    }
}

TEST_F(PrintTemplate, APageIntoAPdfFile)
{
    // The result is judged by outside tools; where either is missing, the test is skipped and not
    // failed.
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils missing";
    const std::string out = mfctest::scratch() + "/template_page.pdf";
    // A file from an earlier run could otherwise pass for this one's output.
    std::filesystem::remove(out);
    TemplatePrintDlg dlg(PD_USEDEVMODECOPIES | PD_NOPAGENUMS);
    bool fileLocked = false, fileLeft = true;
    dlg.onInit = [&](TemplatePrintDlg& d) {
        // Leaving the PDF file for a printer leaves the file too.
        d.choosePrinter("PDF file");
        d.choosePrinter(kMany);
        fileLeft = !d.isChecked(chx1) && d.enabled(chx1);
        d.choosePrinter("PDF file");
        // For the PDF entry the print-to-file box is checked and cannot be changed; for a printer
        // it is free and unchecked again.
        fileLocked = d.isChecked(chx1) && !d.enabled(chx1);
        d.setText(edt3, "2");
        d.PostMessage(WM_COMMAND, IDOK);
    };
    int asked = 0;
    kvSetFileDialogAnswerer([&](QFileDialog& f) {
        ++asked;
        f.selectFile(QString::fromStdString(out.substr(0, out.size() - 4))); // ".pdf" comes by itself
        // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs, with its checks and its suffix.
        static_cast<QDialog&>(f).accept();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fileLocked);
    EXPECT_TRUE(fileLeft);
    EXPECT_TRUE(dlg.PrintToFile());
    // For a job into a file the path takes the place of the device name, and the port "FILE:"
    // marks it as such.
    EXPECT_EQ(std::string(dlg.GetDeviceName()), out);
    EXPECT_EQ(std::string(dlg.GetPortName()), "FILE:");
    // A file is written once: the caller repeats the copies.
    EXPECT_EQ(::DeviceCapabilitiesA(dlg.GetDeviceName(), dlg.GetPortName(), DC_COPIES, nullptr, nullptr), 1);
    EXPECT_EQ(dlg.m_pd.nCopies, 2);

    HDC dc = dlg.GetPrinterDC();
    ASSERT_NE(dc, nullptr);
    // No output name is given here: the DC already knows its file from the dialog.
    DOCINFOA di{sizeof di, "template page", nullptr, nullptr, 0};
    // The calls have to come in this order, StartDoc, StartPage, EndPage, EndDoc, and each returns
    // a value above zero on success. The file is read only after the job has ended and the DC is
    // gone.
    ASSERT_GT(::StartDocA(dc, &di), 0);
    ASSERT_GT(::StartPage(dc), 0);
    HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
    // Only the upper half is filled, so that the check below can tell a drawn page from a blank
    // one, a black one or one upside down.
    RECT top{0, 0, ::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES) / 2};
    ::FillRect(dc, &top, black);
    ::DeleteObject(black);
    ASSERT_GT(::EndPage(dc), 0);
    ASSERT_GT(::EndDoc(dc), 0);
    ::DeleteDC(dc);

    const std::string info = mfctest::scratch() + "/template_page.txt";
    ASSERT_EQ(std::system(("pdfinfo '" + out + "' > '" + info + "'").c_str()), 0);
    const std::string text = readAll(info);
    const size_t at = text.find("Pages:");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the 6 characters of "Pages:"; atoi passes over the blanks after them. One page is
    // right although 2 copies were asked for, since the test, as the caller, draws it only once.
    EXPECT_EQ(std::atoi(text.c_str() + at + 6), 1) << text;
    const std::string ppm = mfctest::scratch() + "/template_page";
    // 10 dots per inch are enough for two samples. With -singlefile the output name gets no page
    // number, just ".pgm".
    ASSERT_EQ(std::system(("pdftoppm -r 10 -gray -singlefile '" + out + "' '" + ppm + "'").c_str()), 0);
    QImage page(QString::fromStdString(ppm + ".pgm"));
    ASSERT_FALSE(page.isNull());
    // Samples the middle of each half, far from margins and from the edge between them. On a page
    // of 83 by 117 pixels they lie at (41, 29) and (41, 87). The limits 50 and 200 leave room for
    // rounding in the greys.
    EXPECT_LT(qGray(page.pixel(page.width() / 2, page.height() / 4)), 50);
    EXPECT_GT(qGray(page.pixel(page.width() / 2, page.height() * 3 / 4)), 200);
}

TEST_F(PrintTemplate, ACancelledFileNameKeepsTheDialogOpen)
{
    TemplatePrintDlg dlg(0);
    dlg.onInit = [](TemplatePrintDlg& d) {
        d.choosePrinter(kSingle);
        d.click(chx1); // print to file
        d.PostMessage(WM_COMMAND, IDOK);
        // Takes effect only because the refused file name left the dialog open; had OK ended it,
        // DoModal would return IDOK.
        d.PostMessage(WM_COMMAND, IDCANCEL);
    };
    int asked = 0;
    kvSetFileDialogAnswerer([&](QFileDialog& f) {
        ++asked;
        f.reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
}

TEST_F(PrintTemplate, PropertiesChangeTheSettingsAndTheDcFollowsThem)
{
    TemplatePrintDlg dlg(PD_USEDEVMODECOPIES);
    dlg.onInit = [](TemplatePrintDlg& d) {
        d.choosePrinter(kMany);
        // Sent and not posted: the properties dialog runs and closes within this call, so its
        // settings are in place before OK is queued.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(psh2, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(d.m_hWnd, psh2)));
        d.PostMessage(WM_COMMAND, IDOK);
    };
    int asked = 0;
    kvSetCommonDialogAnswerer([&](QDialog& q) {
        ++asked;
        // Found by object name, which ties this test to the names the properties dialog gives its
        // widgets.
        auto* paper = q.findChild<QComboBox*>(QStringLiteral("paper"));
        auto* landscape = q.findChild<QRadioButton*>(QStringLiteral("landscape"));
        ASSERT_TRUE(paper && landscape);
        paper->setCurrentIndex(paper->findText(QStringLiteral("A5")));
        landscape->setChecked(true);
        q.accept();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(asked, 1);
    LPDEVMODEA dm = dlg.GetDevMode();
    ASSERT_NE(dm, nullptr);
    EXPECT_TRUE(dm->dmFields & DM_ORIENTATION);
    EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_TRUE(dm->dmFields & DM_PAPERSIZE);
    EXPECT_EQ(dm->dmPaperSize, DMPAPER_A5);
    HDC first = dlg.GetPrinterDC();
    ASSERT_NE(first, nullptr);
    EXPECT_GT(::GetDeviceCaps(first, PHYSICALWIDTH), ::GetDeviceCaps(first, PHYSICALHEIGHT));

    // The caller turns the paper back in place; the new DC takes the old one's place.
    dm->dmOrientation = DMORIENT_PORTRAIT;
    // GetDevMode points at the dialog's own settings, not a copy, so the orientation written
    // through dm is what the new DC is made from.
    HDC second = dlg.CreatePrinterDC();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dlg.GetPrinterDC(), second);
    EXPECT_LT(::GetDeviceCaps(second, PHYSICALWIDTH), ::GetDeviceCaps(second, PHYSICALHEIGHT));
    // Deleting a handle that no longer exists fails, which shows that the old DC was released. If
    // the new DC got the same handle value, the call would destroy the new one, hence the
    // condition.
    if (first != second) EXPECT_FALSE(::DeleteDC(first)) << "the replaced DC is gone";
    ::DeleteDC(second);
}

namespace {

// A view whose print preparation puts a template dialog of its own into the
// print information, as the programs' views do.
class PreparingView : public CView {
public:
    bool ownDialog = true;
    std::function<void(TemplatePrintDlg&)> onInit;
    void OnDraw(HDC) override {}
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        if (ownDialog) {
            // The print information owns its dialog and deletes it at the end. The one it came
            // with therefore has to be deleted here before its pointer is replaced, and the new
            // one has to come from the heap.
            delete pInfo->m_pPD;
            auto* dlg = new TemplatePrintDlg(PD_USEDEVMODECOPIES);
            dlg->onInit = onInit;
            pInfo->m_pPD = dlg;
            // Page bounds are stored in the dialog that m_pPD points to, so they are set after the
            // exchange; before it they would be lost with the old dialog.
            pInfo->SetMinPage(1);
            pInfo->SetMaxPage(0xFFFF);
        }
        // Shows the dialog and makes the DC, or for a direct job takes the printer without asking.
        // FALSE means there is nothing to print.
        return DoPreparePrinting(pInfo);
    }
    BOOL prepare(CPrintInfo& info) { return OnPreparePrinting(&info); }
};

} // namespace

TEST_F(PrintTemplate, AViewsPreparationGivesADcOrStops)
{
    for (bool ok : {true, false}) {
        PreparingView view;
        view.onInit = [ok](TemplatePrintDlg& d) {
            d.choosePrinter(kSingle);
            d.PostMessage(WM_COMMAND, ok ? IDOK : IDCANCEL);
        };
        // Made anew in each pass, so that its dialog and DC go away before the next one.
        CPrintInfo info;
        EXPECT_EQ(view.prepare(info), ok ? TRUE : FALSE);
        if (ok) {
            ASSERT_NE(info.m_pPD->m_pd.hDC, nullptr);
            EXPECT_EQ(std::string(info.m_pPD->GetDeviceName()), kSingle);
            // The dialog offered the whole document.
            EXPECT_EQ(info.GetFromPage(), 1u);
            EXPECT_EQ(info.GetToPage(), 0xFFFFu);
        } else {
            EXPECT_EQ(info.m_pPD->m_pd.hDC, nullptr);
        }
    } // the information deletes its dialog and the DC
}

TEST_F(PrintTemplate, ADirectJobTakesTheDefaultPrinterWithoutADialog)
{
    PreparingView view;
    // Keeps the dialog the print information brings along. No onInit is set, so a dialog coming up
    // by mistake would have nobody to close it.
    view.ownDialog = false;
    CPrintInfo info;
    info.m_bDirect = TRUE;
    ASSERT_TRUE(view.prepare(info));
    ASSERT_NE(info.m_pPD->m_pd.hDC, nullptr);
    // Which printer is the default depends on the machine, so only the presence of a name is
    // checked.
    EXPECT_FALSE(info.m_pPD->GetDeviceName().IsEmpty());
    EXPECT_FALSE(info.m_pPD->PrintToFile());

    // With no printer at all there is nothing to print on.
    kvGdiSetTestPrinters(nullptr, 0);
    // A machine with real queues still has printers once the test's two are gone, so this part
    // counts only where the list is empty.
    if (kvGdiEnumPrinters(nullptr, 0) == 0) {
        CPrintInfo none;
        none.m_bDirect = TRUE;
        EXPECT_FALSE(view.prepare(none));
        EXPECT_EQ(none.m_pPD->m_pd.hDC, nullptr);
    }
}

namespace {

// A DEVNAMES block as a caller hands it in: the header, then the bytes given.
HGLOBAL devNames(WORD driver, WORD device, WORD port, const std::string& bytes)
{
    // The header is four WORDs, 8 bytes, so offset 8 is the first of the given bytes. The block is
    // exactly as long as asked for, with no terminator added, which is what the cut-off name below
    // needs.
    HGLOBAL h = ::GlobalAlloc(GHND, sizeof(DEVNAMES) + bytes.size());
    auto* dn = static_cast<DEVNAMES*>(::GlobalLock(h));
    *dn = DEVNAMES{driver, device, port, 0};
    std::memcpy(reinterpret_cast<char*>(dn) + sizeof(DEVNAMES), bytes.data(), bytes.size());
    ::GlobalUnlock(h);
    return h;
}

} // namespace

TEST_F(PrintTemplate, APrinterHandedInIsOfferedAgainAndADamagedBlockIsNone)
{
    // Driver at 8, device at 13, port at 28: "CUPS", "Kv Many Copies", "".
    const std::string names = std::string("CUPS") + '\0' + kMany + '\0' + '\0';
    TemplatePrintDlg dlg(0);
    // "CUPS" and its end take offsets 8 to 12, the 14 characters of the printer's name and their
    // end 13 to 27, and the lone zero at 28 is the empty port.
    dlg.m_pd.hDevNames = devNames(8, 13, 28, names);
    EXPECT_EQ(std::string(dlg.GetDeviceName()), kMany);
    std::string offered;
    dlg.onInit = [&](TemplatePrintDlg& d) {
        char buf[256] = {};
        ::GetDlgItemTextA(d.m_hWnd, cmb4, buf, sizeof buf);
        offered = buf;
        d.PostMessage(WM_COMMAND, IDCANCEL);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(offered, kMany);

    // Offsets past the block, into the header, and a name without its end.
    struct Case {
        WORD driver, device, port;
        std::string bytes;
        // In the last row 11 bytes fill offsets 8 to 18. Reading from 10 skips "CU" and has to
        // stop after "PSKv Many", where the block ends. The first two rows point outside the names
        // and read as empty.
        const char* device_read;
    } damaged[] = {
        {8, 5000, 8, "CUPS", ""},
        {8, 2, 8, "CUPS", ""},
        {8, 10, 8, "CUPSKv Many", "PSKv Many"}, // cut at the block's end
    };
    for (const Case& c : damaged) {
        CPrintDialog other(FALSE);
        other.m_pd.hDevNames = devNames(c.driver, c.device, c.port, c.bytes);
        EXPECT_EQ(std::string(other.GetDeviceName()), c.device_read);
        // None of these names is a printer's, so no DC comes of them.
        EXPECT_EQ(other.CreatePrinterDC(), nullptr);
    }
}

TEST_F(PrintTemplate, PrintSetupKeepsThePrinterAndOrientationForTheJobsAfterIt)
{
    // The parts below build on one another through the application's m_hDevMode and m_hDevNames,
    // so their order matters: setup, a cancelled setup, a print dialog, a direct job, then the PDF
    // entry.
    CWinApp& application = app();
    // OK keeps the choice; Cancel changes nothing of it.
    std::string title;
    std::vector<std::string> offered;
    bool portraitAtFirst = false;
    TemplatePrintDlg setup(0, true);
    setup.onInit = [&](TemplatePrintDlg& d) {
        char caption[64] = {};
        ::GetWindowTextA(d.m_hWnd, caption, sizeof caption);
        title = caption;
        offered = d.printers();
        portraitAtFirst = d.isChecked(rad4) && !d.isChecked(rad5);
        d.choosePrinter(kMany);
        d.click(rad5);
        d.PostMessage(WM_COMMAND, IDOK);
    };
    // Goes through the application and not through DoModal, since it is the application that keeps
    // the choice.
    ASSERT_EQ(application.DoPrintDialog(&setup), IDOK);
    EXPECT_EQ(title, "Print Setup");
    EXPECT_EQ(offered, (std::vector<std::string>{kSingle, kMany, "PDF file"}));
    EXPECT_TRUE(portraitAtFirst);
    ASSERT_NE(application.m_hDevNames, nullptr);

    std::string shownAgain;
    bool landscapeAgain = false;
    TemplatePrintDlg cancelled(0, true);
    cancelled.onInit = [&](TemplatePrintDlg& d) {
        shownAgain = d.text(cmb4);
        landscapeAgain = d.isChecked(rad5);
        // Changes printer and orientation before cancelling. The print dialog after it must still
        // show the earlier choice, which proves that these were dropped.
        d.choosePrinter(kSingle);
        d.click(rad4);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    };
    EXPECT_EQ(application.DoPrintDialog(&cancelled), IDCANCEL);
    EXPECT_EQ(shownAgain, kMany);
    EXPECT_TRUE(landscapeAgain);

    // The print dialog starts from it, and its settings print.
    PreparingView view;
    std::string printDialogShows;
    view.onInit = [&](TemplatePrintDlg& d) {
        printDialogShows = d.text(cmb4);
        d.PostMessage(WM_COMMAND, IDOK);
    };
    CPrintInfo info;
    ASSERT_TRUE(view.prepare(info));
    EXPECT_EQ(printDialogShows, kMany);
    ASSERT_NE(info.m_pPD->GetDevMode(), nullptr);
    // The orientation is checked twice, in the settings and, below, in the DC that was made from
    // them.
    EXPECT_EQ(info.m_pPD->GetDevMode()->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_GT(::GetDeviceCaps(info.m_pPD->m_pd.hDC, HORZRES), ::GetDeviceCaps(info.m_pPD->m_pd.hDC, VERTRES))
        << "a landscape page is wider than high";

    // A direct job takes it without a dialog.
    PreparingView direct;
    direct.ownDialog = false;
    CPrintInfo job;
    job.m_bDirect = TRUE;
    ASSERT_TRUE(direct.prepare(job));
    EXPECT_EQ(std::string(job.m_pPD->GetDeviceName()), kMany);

    // The PDF entry is kept as itself: the print dialog offers it again and
    // asks for the file then; without a file a direct job has nowhere to go.
    TemplatePrintDlg pdf(0, true);
    // No file dialog answerer is installed: setup takes the PDF entry without asking for a file.
    pdf.onInit = [](TemplatePrintDlg& d) {
        d.choosePrinter("PDF file");
        d.PostMessage(WM_COMMAND, IDOK);
    };
    ASSERT_EQ(application.DoPrintDialog(&pdf), IDOK);
    PreparingView again;
    std::string pdfShown;
    again.onInit = [&](TemplatePrintDlg& d) {
        pdfShown = d.text(cmb4);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    };
    CPrintInfo second;
    EXPECT_FALSE(again.prepare(second));
    EXPECT_EQ(pdfShown, "PDF file");
    CPrintInfo toNowhere;
    toNowhere.m_bDirect = TRUE;
    // A direct job may not ask, and the kept entry names no file, so the preparation fails instead
    // of choosing another printer.
    EXPECT_FALSE(direct.prepare(toNowhere));
}
