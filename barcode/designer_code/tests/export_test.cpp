// Export through the outputs seam with the recording outputs (the clipboard
// copy and its failure, the batch export into a temporary folder with its
// stems, write modes, sub-folders and hostile names), and every file type
// through the core itself.
#include "host_fixture.h"
#include "kv_test_scratch.h"

#include "barcode/designer_code/code_logic.h"
#include "barcode/designer_code/export_dialogs.h"
#include "barcode/ui/code_data_panel.h"
#include "fake_barcode_outputs.h"
#include "barcode/ui/kbarcode_ids.h"
#include "kbl32c.h"
#include "kv_test_full_disk.h"
#include "kv_test_permissions.h"
#include "kmf/runtime/library.h"
#include "mfc/printdlg.h"
#include "mfc/testing.h"
#include "win/ole.h"

#include <QFileDialog>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using bcdtest::TestDesigner;
using bcuiwin::Res;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and removes it with its contents at the end. It must outlive
// the designer calls that write into it.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string tmpl = (KvTestScratch() / "kv-bcexport-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// Lists files and folders alike with paths relative to the root. The set makes the result
// independent of the order in which the file system returns them, and links to folders are listed
// but not entered.
std::set<std::string> Listing(const fs::path& root)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
    return out;
}

// Clipboard copies and bitmap renderings are recorded too but carry another entry name and are
// left out. A path written twice appears once.
std::set<std::string> ExportedPaths(const FakeBarCodeOutputs& fake)
{
    std::set<std::string> out;
    for (const auto& c : fake.calls)
        if (c.entry == "export") out.insert(c.path);
    return out;
}

} // namespace

TEST(DesignerExport, ClipboardCopyReportsSuccessAndFailure)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.Code().Panel()->SetCodeData("AB", TRUE);
    d.Code().RefreshCodePreview();
    // Declaring the recorder is enough: the designer's output calls land in it for as long as it
    // lives, without its being handed over.
    FakeBarCodeOutputs fake;
    d.settings.bKMF = 0;
    d.settings.bBMP = 1;
    d.settings.BmpDpi = 600;
    bcuiwin::Answerer boxes;
    d.Code().CopyCodeToClipboard();
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].entry, "copy");
    // Flag 0 follows bKMF and flag 3 follows bBMP, so the two settings above must arrive as 0 and
    // 1.
    EXPECT_EQ(fake.calls[0].flags[0], 0);
    EXPECT_EQ(fake.calls[0].flags[3], 1);
    EXPECT_EQ(fake.calls[0].dpi, 600);
    EXPECT_EQ(d.status[0], Res(57723));
    EXPECT_TRUE(boxes.texts.empty());

    // The same copy again, now with the output reporting failure: one error box must come up, with
    // its own caption.
    fake.answer = 0;
    d.Code().CopyCodeToClipboard();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], Res(57674));
    EXPECT_EQ(boxes.captions[0], Res(57667));
    EXPECT_TRUE(boxes.types[0] & MB_ICONERROR);
}

// Without a preference changed, a copy carries a bitmap beside the drawing
// and the metafiles: a picture nearly every program can paste.
TEST(DesignerExport, ACopyWithTheFirstSettingsOffersABitmap)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.Code().Panel()->SetCodeData("AB", TRUE);
    d.Code().RefreshCodePreview();
    FakeBarCodeOutputs fake;
    // Collects message boxes, so that one coming up would not stop the test.
    bcuiwin::Answerer boxes;
    d.Code().CopyCodeToClipboard();
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].flags[0], 1); // the drawing
    EXPECT_EQ(fake.calls[0].flags[1], 1); // WMF
    EXPECT_EQ(fake.calls[0].flags[2], 1); // EMF
    EXPECT_EQ(fake.calls[0].flags[3], 1); // the bitmap
}

// Returns what the command prints, without the newlines at its end. The exit status is dropped,
// and a command that cannot run gives an empty text, so callers must compare the output when they
// need proof that it worked.
std::string RunTool(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Without a stand-in the designer's outputs go through the core: a group of
// a Code 39 and an EAN-13 written as every file type the designer offers,
// the bitmaps 8-bit and readable, and the clipboard copy done. The bitmaps
// and the metafiles are kept as PNG pictures beside the screenshots.
TEST(DesignerExport, EveryFileTypeGoesThroughTheCore)
{
    // The core is started before the block and shut down after it, so the designer and its windows
    // are gone by then.
    ASSERT_GE(KmfInit(1, nullptr, nullptr), 0);
    {
        TempDir tmp;
        TestDesigner d;
        ASSERT_TRUE(d.Open(17));
        HTREEITEM g = d.AddGroup("G");
        // These data are short on purpose of the check characters, which the readers below must
        // report as added.
        d.AddStoredCode("Crate", g, 17, "AB12");
        d.AddStoredCode("Can", g, 8, "400638133393");
        bcuiwin::Answerer boxes;
        const std::string folder = tmp.path.string();
        for (const char* ext : {"BMP", "WMF", "EMF", "KMF"})
            EXPECT_TRUE(d.Code().ExportGroupCodes(g, FALSE, folder, ext, 300, 1, 0, nullptr)) << ext;
        EXPECT_TRUE(boxes.texts.empty()) << (boxes.texts.empty() ? "" : boxes.texts[0]);
        for (const char* name : {"Crate", "Can"})
            for (const char* ext : {".bmp", ".wmf", ".emf", ".kmf"}) {
                const fs::path file = tmp.path / (std::string(name) + ext);
                // More than 100 bytes rules out a file that was created but not filled.
                EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 100) << file;
            }
        // For Code 39 the values of A, B, 1 and 2 are 10, 11, 1 and 2; their sum 24 stands for O.
        // For the EAN-13 the sum is 20 + 3 * 23 = 89, so the check digit is 1.
        const std::map<std::string, std::string> reads = {// zbarimg keeps the check character of Code 39.
                                                          {"Crate", "CODE-39:AB12O"},
                                                          {"Can", "EAN-13:4006381333931"}};
        const std::string shots = bcuiwin::ScreenshotDir().toStdString();
        for (const auto& [name, data] : reads) {
            const fs::path bmp = tmp.path / (name + ".bmp");
            // Reads back bit depth and colour class: 8 bits with a grey palette.
            EXPECT_EQ(RunTool("identify -format '%z %r' '" + bmp.string() + "'"), "8 PseudoClass Gray ") << name;
            EXPECT_EQ(RunTool("zbarimg --quiet '" + bmp.string() + "' 2>/dev/null"), data);
            RunTool("convert '" + bmp.string() + "' '" + shots + "/designer_export_" + name + "_bmp.png'");
            const fs::path svg = tmp.path / (name + ".svg");
            // The metafile goes through SVG to become a PNG. These conversions produce pictures
            // for viewing and their outcome is not checked.
            RunTool("wmf2svg -o '" + svg.string() + "' '" + (tmp.path / (name + ".wmf")).string() + "' 2>/dev/null");
            RunTool("convert -background white -flatten '" + svg.string() + "' '" + shots + "/designer_export_" + name +
                    "_wmf.png' 2>/dev/null");
        }

        d.Code().Panel()->SetCodeData("AB", TRUE);
        d.Code().RefreshCodePreview();
        d.settings.bKMF = 1;
        d.settings.bBMP = 1;
        d.Code().CopyCodeToClipboard();
        EXPECT_EQ(d.status[0], Res(57723));
        EXPECT_TRUE(boxes.texts.empty());
        // Takes the copied data off the clipboard while the core is still running, since the
        // shutdown follows right after the block.
        OleSetClipboard(nullptr);
    }
    KmfDone(0);
}

TEST(DesignerBatch, StemsAreUniquePerFolderAndSubGroupsBecomeFolders)
{
    TempDir tmp;
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    // The names are chosen to collide or to be unfit for a file system. "A/B", "A:B" and "A*B" all
    // turn into A_B and are told apart by _1 and _2.
    HTREEITEM top = d.AddGroup("Top");
    d.AddStoredCode("A/B", top);
    d.AddStoredCode("A:B", top);
    d.AddStoredCode("A*B", top);
    HTREEITEM box = d.AddGroup("Box", top);
    // The sub-group "Box" already holds that name in this folder, so the code becomes Box_1.wmf
    // although a file with an extension would not clash.
    d.AddStoredCode("Box", top);
    d.AddStoredCode("Inner", box);
    // 71 characters, of which the first 64 are kept, so the Z at the end is lost.
    d.AddStoredCode(std::string(70, 'x') + "Z", top);
    // A group without a name gives no folder, and the code in it must not turn up in the listing.
    HTREEITEM unnamed = d.AddGroup("", top);
    d.AddStoredCode("Lost", unnamed);
    HTREEITEM up = d.AddGroup("..", top);
    d.AddStoredCode("Escaped", up);
    // Spaces and dots around the name are stripped, which leaves the harmless folder name "Up".
    HTREEITEM dots = d.AddGroup(" ..Up.. ", top);
    d.AddStoredCode("Kept", dots);

    FakeBarCodeOutputs fake;
    bcuiwin::Answerer boxes;
    const std::string folder = tmp.path.string();
    EXPECT_TRUE(d.Code().ExportGroupCodes(top, TRUE, folder, "WMF", 300, 0, 0, nullptr));
    const std::string long64 = std::string(64, 'x'); // a long name keeps its first 64 characters
    const std::set<std::string> want = {"A_B.wmf",   "A_B_1.wmf",     "A_B_2.wmf", "Box",        "Box/Inner.wmf",
                                        "Box_1.wmf", long64 + ".wmf", "Up",        "Up/Kept.wmf"};
    // The recorder writes no contents, yet the files are in the listing, because the designer
    // creates each one before it calls the output.
    EXPECT_EQ(Listing(tmp.path), want);
    std::set<std::string> exported;
    for (const std::string& p : ExportedPaths(fake)) exported.insert(fs::relative(p, tmp.path).string());
    // The folders are taken out of the expected names, since just files pass through the output.
    std::set<std::string> files;
    for (const std::string& f : want)
        if (f.find(".wmf") != std::string::npos) files.insert(f);
    EXPECT_EQ(exported, files);
    // ".." is refused as a folder name: reported, nothing outside.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(Res(222)), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp.path.parent_path() / "Escaped.wmf"));
    // Every code was loaded into the editor before it was generated.
    EXPECT_EQ(d.loadedKeys.size(), files.size());
}

// A code whose name gives no file name is said with its type and data, and
// the codes after it are still written.
TEST(DesignerBatch, ANamelessCodeIsSaidAndTheRunGoesOn)
{
    TempDir tmp;
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM g = d.AddGroup("G");
    // An empty name and ".." both leave nothing usable as a file name, while the third code shows
    // that the run goes on after them.
    d.AddStoredCode("", g, 17, "NONAME");
    d.AddStoredCode("..", g, 17, "DOTS");
    d.AddStoredCode("Kept", g, 17, "AB12");
    FakeBarCodeOutputs fake;
    bcuiwin::Answerer boxes;
    // The call still reports success: a skipped code does not count as a stopped run.
    EXPECT_TRUE(d.Code().ExportGroupCodes(g, FALSE, tmp.path.string(), "WMF", 300, 0, 0, nullptr));
    EXPECT_EQ(Listing(tmp.path), (std::set<std::string>{"Kept.wmf"}));
    ASSERT_EQ(boxes.texts.size(), 2u);
    for (const char* data : {"NONAME", "DOTS"}) {
        // Looks through all the boxes, so the order of the two messages does not matter. The
        // type's name is found by adding the type number to the first name's id.
        const bool said = std::any_of(boxes.texts.begin(), boxes.texts.end(), [&](const std::string& t) {
            return t.find(Res(IDS_TYPE_NAME_FIRST + 17) + " " + data) != std::string::npos;
        });
        EXPECT_TRUE(said) << data << ": " << boxes.texts[0];
    }
    EXPECT_EQ(boxes.texts[0].find(Res(IDS_D_PROCESSING_FAILED)), std::string::npos);
}

TEST(DesignerBatch, WriteModesTreatExistingFiles)
{
    // Mode 0 overwrites without asking, mode 1 asks and follows the answer, and mode 2 keeps the
    // old file without asking.
    const struct {
        INT mode;
        int reply;
        bool written;
        size_t questions;
    } cases[] = {{0, IDYES, true, 0}, {1, IDYES, true, 1}, {1, IDNO, false, 1}, {2, IDYES, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir tmp;
        std::ofstream(tmp.path / "Crate.emf") << "old";
        TestDesigner d;
        ASSERT_TRUE(d.Open(17));
        HTREEITEM g = d.AddGroup("G");
        d.AddStoredCode("Crate", g);
        FakeBarCodeOutputs fake;
        bcuiwin::Answerer boxes(c.reply);
        d.Code().ExportGroupCodes(g, FALSE, tmp.path.string(), "EMF", 300, 0, c.mode, nullptr);
        EXPECT_EQ(ExportedPaths(fake).size(), c.written ? 1u : 0u);
        EXPECT_EQ(boxes.texts.size(), c.questions);
        if (c.questions) {
            EXPECT_NE(boxes.texts[0].find((tmp.path / "Crate.emf").string()), std::string::npos);
            EXPECT_TRUE(boxes.types[0] & MB_YESNO);
        }
        std::ifstream in(tmp.path / "Crate.emf");
        std::string content((std::istreambuf_iterator<char>(in)), {});
        // The recorder leaves the file as the designer prepared it, so an empty file stands for
        // "written" and "old" for "left alone".
        EXPECT_EQ(content.empty(), c.written); // truncated for the writer, else untouched
    }
}

TEST(DesignerBatch, LinksInTheTargetsPlaceAreNotFollowed)
{
    TempDir tmp, outside;
    std::ofstream(outside.path / "victim") << "keep";
    // One link stands where the code's file would go and another where the sub-group's folder
    // would go, both pointing out of the export folder.
    fs::create_symlink(outside.path / "victim", tmp.path / "Crate.wmf");
    fs::create_directory_symlink(outside.path, tmp.path / "Box");
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM g = d.AddGroup("G");
    d.AddStoredCode("Crate", g);
    HTREEITEM box = d.AddGroup("Box", g);
    d.AddStoredCode("Inner", box);
    FakeBarCodeOutputs fake;
    bcuiwin::Answerer boxes;
    // Mode 0 would overwrite an ordinary file without asking, so what stops the writing here is
    // the link itself.
    d.Code().ExportGroupCodes(g, TRUE, tmp.path.string(), "WMF", 300, 0, 0, nullptr);
    EXPECT_TRUE(ExportedPaths(fake).empty());
    EXPECT_EQ(boxes.texts.size(), 2u); // the file and the folder
    std::ifstream in(outside.path / "victim");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // Opening the link for writing would already have emptied this file, even with no output
    // called afterwards.
    EXPECT_EQ(content, "keep");
    EXPECT_FALSE(fs::exists(outside.path / "Inner.wmf"));
}

TEST(DesignerBatch, CancellingTheProgressStopsBeforeTheNextCode)
{
    TempDir tmp;
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM g = d.AddGroup("G");
    for (const char* n : {"A", "B", "C"}) d.AddStoredCode(n, g);
    FakeBarCodeOutputs fake;
    CProgressDlg progress;
    ASSERT_TRUE(progress.Create(&d, "Batch"));
    progress.SetProgress(1, 4);
    ::SendMessageA(progress.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    // The cancel comes before the export starts, so even the first of the three codes must not be
    // written.
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_FALSE(d.Code().ExportGroupCodes(g, FALSE, tmp.path.string(), "WMF", 300, 0, 0, &progress));
    EXPECT_TRUE(fake.calls.empty());
    // The export does not close the progress window; that stays with the caller who made it.
    EXPECT_TRUE(::IsWindow(progress.m_hWnd));
    progress.DestroyWindow();
}

namespace {

// Answers the save dialog with a file name in dir; notes the start filter.
struct SaveAnswer {
    // Both are noted before the dialog is changed, so they show what the designer had preset.
    QString selectedFilter;
    QString startDir;
    SaveAnswer(const fs::path& dir, const std::string& name)
    {
        // The callback keeps a pointer to this object, so the object must stay in place until the
        // destructor takes the callback out. Folder and name are copied into it.
        kvSetFileDialogAnswerer([this, dir, name](QFileDialog& d) {
            selectedFilter = d.selectedNameFilter();
            startDir = d.directory().absolutePath();
            d.selectFile(QString::fromStdString((dir / name).string()));
            // QFileDialog makes accept protected, while QDialog has it public; the call through
            // the base class still reaches the file dialog's own version.
            static_cast<QDialog&>(d).accept();
        });
    }
    // Without this, the next file dialog would call into an object that no longer exists.
    ~SaveAnswer() { kvSetFileDialogAnswerer({}); }
};

// Answers the resolution dialog when it runs.
struct ResolutionAnswer {
    // Destroying the timer ends the polling, so the struct has to live until the export returns.
    QTimer timer;
    ResolutionAnswer(const char* dpi, bool ok)
    {
        QObject::connect(&timer, &QTimer::timeout, [dpi, ok] {
            // The resolution dialog opens after the save dialog, so the timer keeps looking; while
            // another dialog or none is active, the cast gives null and the tick does nothing.
            auto* r = dynamic_cast<CResolutionDlg*>(CDialog::ActiveModal());
            if (!r) return;
            ::SetDlgItemTextA(r->m_hWnd, IDC_R_DPI, dpi);
            ::CheckDlgButton(r->m_hWnd, IDC_R_ANTIALIAS, BST_CHECKED);
            ::PostMessageA(r->m_hWnd, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        });
        timer.start(5);
    }
};

} // namespace

TEST(DesignerExport, SaveDialogChoosesTheFormatByTheExtension)
{
    TempDir tmp;
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.Code().Panel()->SetCodeData("AB12", TRUE);
    d.Code().RefreshCodePreview();
    FakeBarCodeOutputs fake;
    bcuiwin::Answerer boxes;
    // Differs from the extension typed below, so the test can tell the preset filter from the
    // format that is finally used.
    d.settings.szExtension = "KMF";
    d.settings.szFolder = tmp.path.string();
    {
        SaveAnswer save(tmp.path, "shelf.emf");
        d.Code().ExportCodeToFile();
        // A reverse search from position 0 can match just at the start, so this reads as "begins
        // with".
        EXPECT_EQ(save.selectedFilter.toStdString().rfind(Res(57673), 0), 0u);
        EXPECT_EQ(save.startDir.toStdString(), tmp.path.string());
    }
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].entry, "export");
    EXPECT_EQ(fake.calls[0].path, (tmp.path / "shelf.emf").string());
    EXPECT_EQ(fake.calls[0].flags[1], 1);
    // A successful export is remembered for the next one: the extension in capitals and the folder
    // with a slash at its end.
    EXPECT_EQ(d.settings.szExtension, "EMF");
    EXPECT_EQ(d.settings.szFolder, tmp.path.string() + "/");
    EXPECT_EQ(d.status[0], Res(57721));
    {
        SaveAnswer save(tmp.path, "notes.txt");
        d.Code().ExportCodeToFile();
    }
    // Still the one call from before: an unknown extension must stop the export ahead of the
    // output.
    EXPECT_EQ(fake.calls.size(), 1u);
    // Nothing is written, and the box says so with the name.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind((tmp.path / "notes.txt").string() + " was not written", 0), 0u) << boxes.texts[0];
    EXPECT_EQ(boxes.captions[0], Res(57667));
    EXPECT_FALSE(fs::exists(tmp.path / "notes.txt"));
    // Empties the list, so the count after the failing export below covers that one alone.
    boxes.texts.clear();
    fake.answer = 0;
    {
        SaveAnswer save(tmp.path, "shelf.wmf");
        d.Code().ExportCodeToFile();
    }
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The recorder fails without leaving a reason, so the general message appears rather than one
    // with the file's name.
    EXPECT_EQ(boxes.texts[0], Res(57674));
}

// A name typed without an extension takes the type chosen in "Files of
// type": its format and its extension; a typed extension still names its own.
TEST(DesignerExport, TheChosenFileTypeDecidesANameWithoutExtension)
{
    struct Case {
        int filter; // position in "Files of type"
        const char* typed;
        const char* written;
    };
    // In the last row the typed .wmf wins over the chosen EMF filter.
    const Case cases[] = {
        {2, "label", "label.wmf"},
        {3, "label", "label.emf"},
        {4, "label", "label.kmf"},
        {3, "label.wmf", "label.wmf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as filter " + std::to_string(c.filter));
        TempDir tmp;
        TestDesigner d;
        ASSERT_TRUE(d.Open(17));
        d.Code().Panel()->SetCodeData("AB12", TRUE);
        d.Code().RefreshCodePreview();
        FakeBarCodeOutputs fake;
        bcuiwin::Answerer boxes;
        d.settings.szFolder = tmp.path.string();
        kvSetFileDialogAnswerer([&](QFileDialog& dlg) {
            // Filter positions count from 1 and the list of names from 0, so filter 3 is entry 2.
            dlg.selectNameFilter(dlg.nameFilters().value(c.filter - 1));
            dlg.selectFile(QString::fromStdString((tmp.path / c.typed).string()));
            static_cast<QDialog&>(dlg).accept();
        });
        d.Code().ExportCodeToFile();
        // The callback refers to variables of this loop round, so it is taken out before they go.
        kvSetFileDialogAnswerer({});
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0].path, (tmp.path / c.written).string());
        EXPECT_TRUE(boxes.texts.empty());
    }
}

TEST(DesignerExport, BitmapsAreSavedWithEightBitsAtTheChosenResolution)
{
    TempDir tmp;
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.Code().Panel()->SetCodeData("AB12", TRUE);
    d.Code().RefreshCodePreview();
    FakeBarCodeOutputs fake;
    bcuiwin::Answerer boxes;
    d.settings.BmpExportDpi = 300;
    d.settings.szExtension = "WMF";
    {
        // Cancelled resolution: nothing written, the folder is taken all the same.
        SaveAnswer save(tmp.path, "code.bmp");
        // The file is already chosen when the resolution is cancelled, which is why the folder
        // changes while resolution and extension keep their values.
        ResolutionAnswer res("200", false);
        d.Code().ExportCodeToFile();
    }
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(d.settings.BmpExportDpi, 300);
    EXPECT_EQ(d.settings.szExtension, "WMF");
    EXPECT_EQ(d.settings.szFolder, tmp.path.string() + "/");
    EXPECT_TRUE(boxes.texts.empty());

    // Made with 24 bits per pixel, so the 8 found in the saved file shows that the designer
    // reduced it. A zero handle means that the image could not be made.
    const short image = KBLCreateImage(120, 40, 24);
    ASSERT_NE(image, 0);
    fake.bitmapAnswer = reinterpret_cast<HANDLE>(intptr_t(image));
    {
        SaveAnswer save(tmp.path, "code.bmp");
        ResolutionAnswer res("200", true);
        d.Code().ExportCodeToFile();
    }
    ASSERT_EQ(fake.calls.size(), 1u);
    // Bitmaps are rendered by the output and saved by the designer, so the entry is "render" and
    // no export call follows.
    EXPECT_EQ(fake.calls[0].entry, "render");
    EXPECT_EQ(fake.calls[0].dpi, 200);
    EXPECT_EQ(fake.calls[0].antiAlias, 1);
    EXPECT_EQ(d.settings.BmpExportDpi, 200);
    EXPECT_EQ(d.settings.bAntialiasBMP, 1);
    EXPECT_EQ(d.settings.szExtension, "BMP");
    EXPECT_TRUE(boxes.texts.empty());
    std::ifstream in(tmp.path / "code.bmp", std::ios::binary);
    // The file header takes 14 bytes and the bit count sits 14 bytes into the info header, at
    // offsets 28 and 29 with the low byte first, so 30 bytes are enough.
    std::vector<unsigned char> head(30);
    in.read(reinterpret_cast<char*>(head.data()), 30);
    ASSERT_TRUE(in);
    EXPECT_EQ(head[0], 'B');
    EXPECT_EQ(head[1], 'M');
    EXPECT_EQ(head[28] | (head[29] << 8), 8); // bits per pixel
}

// An export whose file cannot be written says which file and why, as the
// writer left the reason (here a folder that refuses writes); a failure that
// leaves no reason keeps the general message.
TEST(DesignerExport, AFailedExportNamesTheFileAndTheReason)
{
    TempDir tmp;
    const fs::path locked = tmp.path / "locked";
    fs::create_directory(locked);
    // Reading and entering stay allowed, so the folder can be chosen in the dialog and just
    // creating a file in it fails.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.Code().Panel()->SetCodeData("AB12", TRUE);
    d.Code().RefreshCodePreview();
    FakeBarCodeOutputs fake;
    bcuiwin::Answerer boxes;
    const short image = KBLCreateImage(120, 40, 24);
    ASSERT_NE(image, 0);
    fake.bitmapAnswer = reinterpret_cast<HANDLE>(intptr_t(image));
    {
        // Root may write in spite of the missing permission, and then nothing would fail; this
        // holds for the export alone and ends with the block.
        KvWithoutPermissionOverride asAUser;
        SaveAnswer save(locked, "code.bmp");
        ResolutionAnswer res("200", true);
        d.Code().ExportCodeToFile();
    }
    // Given back before the first ASSERT, because an early return would otherwise leave a folder
    // that the cleanup cannot handle.
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string path = (locked / "code.bmp").string();
    EXPECT_EQ(boxes.texts[0].rfind(path + " was not written: ", 0), 0u) << boxes.texts[0];
    EXPECT_NE(boxes.texts[0].find("denied"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(boxes.captions[0], Res(57667));
    // The failed attempt must not leave an empty or partial file behind.
    EXPECT_TRUE(fs::is_empty(locked));
}

// A metafile export through the core onto a full disk: one message, the
// core's own with the file and the cause below it, and no second one of the
// designer's; no file is left on the disk.
TEST(DesignerExport, AMetafileExportOnAFullDiskIsSaidOnceWithTheFile)
{
    ASSERT_GE(KmfInit(1, nullptr, nullptr), 0);
    {
        TestDesigner d;
        ASSERT_TRUE(d.Open(17));
        d.Code().Panel()->SetCodeData("AB12", TRUE);
        d.Code().RefreshCodePreview();
        kvtest::OnFullDisk([](const std::string&) {},
                           [&](const std::string& disk) {
                               bcuiwin::Answerer boxes;
                               {
                                   SaveAnswer save(disk, "jar.wmf");
                                   d.Code().ExportCodeToFile();
                               }
                               // Faults are printed and counted, and the count is handed back to
                               // OnFullDisk instead of using test macros inside the callback.
                               int faults = 0;
                               // The core's own text may be missing, hence the null check. It is
                               // copied into the expected message before the loaded string is
                               // given back.
                               char* own = KmfLoadString(1902);
                               const std::string want = std::string(own ? own : "") + "\n" + disk +
                                                        "/jar.wmf was not written: the disk is full.";
                               KmfFreeLoadedString(own);
                               // Comparing the whole list checks number and wording in one go, so
                               // a second message from the designer would count as a fault.
                               if (boxes.texts != std::vector<std::string>{want}) {
                                   std::fprintf(stderr, "%zu messages, the first: %s\n", boxes.texts.size(),
                                                boxes.texts.empty() ? "" : boxes.texts[0].c_str());
                                   ++faults;
                               }
                               const std::string left = kvtest::NamesBesideFiller(disk);
                               if (!left.empty()) {
                                   std::fprintf(stderr, "left on the disk: %s\n", left.c_str());
                                   ++faults;
                               }
                               return faults;
                           },
                           2048);
    }
    KmfDone(0);
}

TEST(DesignerBatch, CommandRunsUnderProgressAndRestoresTheEditor)
{
    TempDir tmp;
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM top = d.AddGroup("Top");
    // Type and data differ from what the editor holds, so the run must change the editor for each
    // code and put it back afterwards.
    d.AddStoredCode("One", top, 16, "ONE");
    HTREEITEM sub = d.AddGroup("Sub", top);
    d.AddStoredCode("Two", sub, 8, "400638133393");
    d.SelectNode(top);
    ::SetDlgItemTextA(d.m_hWnd, IDC_D_NAME, "Editing");
    d.Code().Panel()->SetCodeData("EDIT", TRUE);
    d.UpdateItemData(TRUE);
    // Notes, at every write, whether the run holds the mouse and the focus flag.
    struct Watching : FakeBarCodeOutputs {
        // Has to be set before the export starts, since each write goes through it.
        CDesignerCode* code = nullptr;
        bool sawProgress = false;
        BOOL ExportToFile(const BarCodeResult* r, BOOL curves, BOOL flag, const char* path) override
        {
            // Once seen, the state stays noted: the focus flag is off and the mouse is captured
            // during at least one write.
            sawProgress = sawProgress || (!code->FocusFlag() && ::GetCapture() != nullptr);
            return FakeBarCodeOutputs::ExportToFile(r, curves, flag, path);
        }
    } fake;
    fake.code = &d.Code();
    bcuiwin::Answerer boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The timer fires before the batch dialog is open and perhaps after it closes; then there
        // is nothing to fill in. Format position 1 is WMF.
        auto* dlg = dynamic_cast<CBatchExportDlg*>(CDialog::ActiveModal());
        if (!dlg) return;
        ::SetDlgItemTextA(dlg->m_hWnd, IDC_B_FOLDER, tmp.path.string().c_str());
        ::SendDlgItemMessageA(dlg->m_hWnd, IDC_B_FORMAT, CB_SETCURSEL, 1, 0);
        ::CheckDlgButton(dlg->m_hWnd, IDC_B_RECURSE, BST_CHECKED);
        ::PostMessageA(dlg->m_hWnd, WM_COMMAND, IDOK, 0);
    });
    answer.start(5);
    d.Code().BatchExport();
    answer.stop();
    // The selected group itself gets no folder, so "One" lies directly in the target, while the
    // sub-group becomes the folder "Sub".
    EXPECT_EQ(ExportedPaths(fake),
              (std::set<std::string>{(tmp.path / "One.wmf").string(), (tmp.path / "Sub" / "Two.wmf").string()}));
    EXPECT_TRUE(fake.sawProgress);
    EXPECT_TRUE(d.Code().FocusFlag());
    // The mouse must be released after the run, or the window would go on receiving the clicks
    // meant for others.
    EXPECT_EQ(::GetCapture(), nullptr);
    // The batch keeps the folder as it was typed, without the slash that the save dialog's path
    // leaves at the end.
    EXPECT_EQ(d.settings.szFolder, tmp.path.string());
    EXPECT_EQ(d.settings.szExtension, "WMF");
    EXPECT_EQ(d.settings.bRecurseFolders, 1);
    EXPECT_EQ(d.settings.Name, "Editing");
    // The typed name and data were never stored as a code, so they would be lost if the run did
    // not restore them.
    EXPECT_EQ(d.Code().Panel()->GetCodeData(), "EDIT");
    EXPECT_EQ(d.status[0], Res(57721));
    EXPECT_TRUE(boxes.texts.empty());
}

// Before printing, a code wider than what the printer prints across its page
// is said with both widths; No, the default, prints nothing.
TEST(DesignerPrint, ACodeWiderThanThePageIsSaidBeforePrinting)
{
    TempDir tmp;
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // Names the members that are filled in; the printer driver ignores those not listed here.
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = DMPAPER_A5;
    dm.dmOrientation = DMORIENT_PORTRAIT; // 148 mm across
    HDC page = ::CreateDCA("WINSPOOL", (tmp.path / "page.pdf").string().c_str(), nullptr, &dm);
    ASSERT_NE(page, nullptr);
    struct Case {
        double widthMm;
        int answer;
        bool asked;
        bool printed;
    };
    // On a page 148 mm across, 60 mm fits and prints without a question, so its answer No is never
    // used. 200 mm does not fit, and there the answer decides.
    const Case cases[] = {{60, IDNO, false, true}, {200, IDNO, true, false}, {200, IDYES, true, true}};
    TestDesigner d;
    ASSERT_TRUE(d.Open(16));
    d.Code().Panel()->SetCodeData("Kavren-128", TRUE);
    d.Code().RefreshCodePreview();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widthMm);
        d.settings.currentItem.Xdim = c.widthMm;
        BarCodeResult* r = d.Code().GenerateCodeForExport();
        ASSERT_NE(r, nullptr);
        // The width is in thousandths of a millimetre, hence the division. Whole printer dots
        // allow a small difference from the size asked for.
        EXPECT_NEAR(bcdesign::ResultWidth(r) / 1000.0, c.widthMm, 2.0);
        bcuiwin::Answerer boxes(c.answer);
        // The return value says whether to print: true for a code that fits or a Yes, false for a
        // No.
        EXPECT_EQ(d.Code().ConfirmCodeFitsPage(r, page), c.printed);
        ASSERT_EQ(boxes.texts.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_NE(boxes.texts[0].find("200 mm"), std::string::npos) << boxes.texts[0];
            EXPECT_TRUE(boxes.types[0] & MB_DEFBUTTON2);
        }
        // The result belongs to the caller, also when printing was declined.
        FreeBarCodeResult(r);
    }
    ::DeleteDC(page);
}
