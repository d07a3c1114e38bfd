// The main tool's bitmap commands on a real view: the selected bitmap's
// picture changed by the bitmap library's effects, the application's
// transparency editor and the photo-enhancement bridge (a stand-in that
// inverts, put into a module folder of the test's own), each one undo step.
#include "edit_tool_fixture.h"
#include "fake_filedlg.h"
#include "kbl32c.h"
#include "kmf/interfaces/styles.h"
#include "ktools/import_place_tool.h"
#include "ktools/main_tool.h"
#include "win/kernel_testing.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a program with its arguments and answers its exit code, -1 when it
// could not run. A plain fork: the thread checker's build does not follow
// the toolkit's own way of starting processes.
int RunProgram(const QString& program, const QStringList& arguments)
{
    // The byte arrays own the text that argv points into, so the list must be complete before the
    // pointers are taken and must not change afterwards.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : arguments) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers and
        // flushing the buffers copied from the test process; the parent then returns 127.
        _exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit code and is answered with -1 as well.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

using namespace kttest;

// The application's transparency editor (58 in, 57 runs, 59 out) and
// enhancement dialog (65 in, 64 runs, 66 out): an accepted run answers with
// an inverted copy of the picture it was given.
class ImageDialogs final : public kmftest::SettingsValues {
public:
    bool accept = true;
    short given = 0;
    int givenDepth = 0;
    short made = 0;
    int runs = 0;
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override
    {
        ItemValues::OnItemExecute(row, item, argument);
        if (item != 57 && item != 64) return S_OK;
        ++runs;
        // The run item picks its own slots: 57 reads the picture from 58 and writes to 59, 64
        // reads 65 and writes 66. A refused run writes 0 as both answer and picture.
        given = static_cast<short>(values[item == 57 ? 58 : 65]);
        // Noted during the run, because the bridge test finds the given copy deleted afterwards,
        // when its depth can no longer be asked.
        givenDepth = KBLbpp(given);
        values[item] = accept ? 1 : 0;
        made = accept ? KBLBitmapEffectEx(given, KBL_EFFECT_INVERT, nullptr, nullptr) : 0;
        values[item == 57 ? 59 : 66] = made;
        return S_OK;
    }
    void Reset()
    {
        values.clear();
        accept = true;
        given = made = 0;
        givenDepth = 0;
        runs = 0;
    }
};

// One object serves the whole test program, so SetUp resets it before each test; otherwise the run
// count and a refusal would carry over.
ImageDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

// The images the bitmap library holds, probed handle by handle.
int LiveImages()
{
    // Handles are shorts, so the probe covers each positive value from 1 to 32767. Tests take the
    // count before and after a command, and a higher second number means an image was left behind.
    int live = 0;
    for (int h = 1; h <= 0x7FFF; ++h) live += KBLWidth(static_cast<short>(h)) > 0;
    return live;
}

// A 24-bit picture of a colour ramp, no two neighbours alike.
short Ramp(int width, int height)
{
    const short image = KBLCreateImage(width, height, 24);
    if (!image) return 0;
    BYTE* bits = KBLGetBits(image);
    // Rows are padded to a multiple of 4 bytes: a width of 10 gives 30 bytes of pixels and a
    // stride of 32.
    const int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* p = bits + y * stride + x * 3;
            // The bytes lie in the order blue, green, red. Blue climbs by 9 a column and wraps in
            // the cast: column 30 gives 290, stored as 34.
            p[0] = static_cast<BYTE>(20 + 9 * x);
            p[1] = static_cast<BYTE>(200 - 11 * y);
            p[2] = static_cast<BYTE>((x * 37 + y * 53) & 0xFF);
        }
    return image;
}

// The picture's pixels row by row, the padding left out.
std::vector<BYTE> Pixels(short image)
{
    const int w = KBLWidth(image), h = KBLHeight(image);
    const BYTE* bits = image ? KBLGetBits(image) : nullptr;
    if (w <= 0 || h <= 0 || !bits || KBLbpp(image) != 24) return {};
    const int stride = (w * 3 + 3) & ~3;
    std::vector<BYTE> out;
    for (int y = 0; y < h; ++y) out.insert(out.end(), bits + y * stride, bits + y * stride + w * 3);
    return out;
}

// Gives each test a module folder of its own, made of links to the suite's modules, and starts the
// host while that folder is in force. Tests then place a picture with Place, run an item with
// Command, and read the result back from the document through SelectedImage and Pixels. The
// dialogs' answers are set in g_dialogs and fileDialog.
class BitmapOps : public EditToolTest {
protected:
    explicit BitmapOps(bool bridge = false) : withBridge(bridge) {}
    void SetUp() override
    {
        g_dialogs.Reset();
        ASSERT_TRUE(folder.isValid());
        // The module folder: the suite's modules, the stand-in dialog library
        // as the file dialogs library, and the inverting bridge or none.
        const QDir bin(QStringLiteral(KT_BIN_DIR));
        // The bridge is skipped here even if the suite's folder has one, so withBridge alone
        // decides whether the host finds a bridge.
        for (const QString& name : bin.entryList(QDir::Files)) {
            QString target = bin.filePath(name);
            if (name == QLatin1String("FileDlg.dll")) target = QStringLiteral(KMF_FAKE_FILEDLG_PATH);
            if (name == QLatin1String("VtiBridge.dll")) continue;
            ASSERT_TRUE(QFile::link(target, folder.filePath(name))) << name.toStdString();
        }
        if (withBridge)
            ASSERT_TRUE(QFile::link(QStringLiteral(KT_INVERT_BRIDGE_PATH), folder.filePath("VtiBridge.dll")));
        dialogs = LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
        ASSERT_NE(dialogs, nullptr);
        fileDialog = kvGetProc<FAKEFILEDLGSTATE>(dialogs, "FakeFileDlgState")();
        *fileDialog = FakeFileDlgStateBlock{};
        // The main tool binds the bridge as the host starts it.
        kvSetModuleFolderForTesting(folder.path().toUtf8().constData());
        EditToolTest::SetUp();
        // The folder is in force only while the host starts; the import test sets it again around
        // its own command.
        kvSetModuleFolderForTesting(nullptr);
    }
    void TearDown() override
    {
        EditToolTest::TearDown();
        if (dialogs) FreeLibrary(dialogs);
    }
    // A bitmap of the picture placed by the toolbox's bitmap item, selected.
    void Place(short picture, POINT from = {60, 60}, POINT to = {260, 210})
    {
        // The item gets a second image made from the picture, so the test keeps its own handle for
        // comparing and deletes it itself.
        values.values[134] = KBLCreateImageFrom(picture, 0);
        ui->InvokeItem(bar, 134);
        Settle();
        Drag(from, to);
        undo->Flush(0);
    }
    // The picture of the one selected bitmap.
    short SelectedImage()
    {
        const Record r = Only();
        if (r.bytes.size() < sizeof(tagMORTRANSPORTHEADER)) return 0;
        const auto& head = r.head();
        // Reads a 32-bit value at a byte offset into the record. The copy avoids a misaligned
        // read, and an offset too near the end gives 0.
        const auto word = [&](DWORD offset) {
            DWORD v = 0;
            if (offset + 4 <= r.bytes.size()) std::memcpy(&v, r.bytes.data() + offset, 4);
            return v;
        };
        LONG id = -1;
        // Slots and ids are parallel arrays of 4-byte entries: the entry whose slot holds the
        // bitmap style kind gives the position of the style's id.
        for (DWORD i = 0; i < head.nRefs; ++i)
            if (word(head.dwRefSlots + 4 * i) == STYLEKIND_BITMAP) id = static_cast<LONG>(word(head.dwRefIds + 4 * i));
        IMorStyleTable* styles = nullptr;
        if (id == -1 || document->GetStyleTable(&styles) != S_OK) return 0;
        IMorBitmapStyle* style = nullptr;
        short image = 0;
        if (styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorBitmapStyle) == S_OK && style) {
            // The handle is returned after the style is released and still belongs to the
            // document: the tests read it but never delete it.
            image = static_cast<short>(style->GetImage());
            style->Release();
        }
        styles->Release();
        return image;
    }
    void Command(int item)
    {
        ui->InvokeItem(bar, item);
        Settle();
    }
    CMainTool* Main() { return ToolOfClass<CMainTool>(host); }

    bool withBridge;
    QTemporaryDir folder;
    HMODULE dialogs = nullptr;
    FakeFileDlgStateBlock* fileDialog = nullptr;
};

// Runs the same fixture with the bridge linked into the module folder before the host starts.
class BitmapOpsWithBridge : public BitmapOps {
protected:
    BitmapOpsWithBridge() : BitmapOps(true) {}
};

// Each command is run on the same placed bitmap and undone again, so that every round starts from
// the original picture. The wanted result is computed separately, from the test's own image and
// the effect code paired with the item, for example code 2 for item 107.
TEST_F(BitmapOps, EachEffectCommandGivesTheLibrarysEffectAsOneStepUndoneByteForByte)
{
    const short picture = Ramp(24, 16);
    ASSERT_NE(picture, 0);
    Place(picture);
    const short original = SelectedImage();
    ASSERT_NE(original, 0);
    const std::vector<BYTE> before = Pixels(original);
    ASSERT_EQ(before, Pixels(picture));
    const struct {
        int item;
        int code;
    } commands[] = {{97, 10},  {98, 12},  {99, 13}, {100, 20}, {101, 21}, {102, 22},
                    {103, 23}, {104, 24}, {105, 1}, {106, 0},  {107, 2}};
    const int live = LiveImages();
    for (const auto& c : commands) {
        SCOPED_TRACE(c.item);
        EXPECT_TRUE(State(c.item) & ITEMSTATE_ENABLED) << "one bitmap selected";
        Command(c.item);
        EXPECT_EQ(UndoName(), "Bitmap Effect");
        const short expected = KBLBitmapEffectEx(picture, c.code, nullptr, nullptr);
        ASSERT_NE(expected, 0);
        EXPECT_EQ(Pixels(SelectedImage()), Pixels(expected)) << "the library's effect " << c.code;
        KBLDeleteImage(expected);
        Undo();
        EXPECT_EQ(UndoName(), "<none>") << "the style change is the step's only record";
        EXPECT_EQ(SelectedImage(), original);
        EXPECT_EQ(Pixels(SelectedImage()), before);
        // The history is emptied before counting, so that a picture it may still hold for the
        // undone step is not taken for a leak.
        undo->Flush(0);
        EXPECT_EQ(LiveImages(), live) << "no picture left behind";
    }
    KBLDeleteImage(picture);
}

// Checks the invert command against an outside program: the picture is exported before the
// command, negated by convert, and compared pixel by pixel with what the command made.
TEST_F(BitmapOps, InvertColorsEqualsMagicksNegateOfTheExportedPicture)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const short picture = Ramp(31, 13);
    Place(picture);
    const QString exported = folder.filePath(QStringLiteral("exported.png"));
    const QString negated = folder.filePath(QStringLiteral("negated.png"));
    ASSERT_TRUE(KBLSaveImage(SelectedImage(), exported.toUtf8().constData(), KBL_FORMAT_PNG, 0, 0, nullptr));
    ASSERT_EQ(RunProgram(convert, {exported, QStringLiteral("-negate"), negated}), 0);
    Command(107);
    const short inverted = SelectedImage();
    // In this format pixel() gives full alpha, as qRgb does, so the two values can be compared
    // whole.
    const QImage magick = QImage(negated).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(magick.width(), KBLWidth(inverted));
    ASSERT_EQ(magick.height(), KBLHeight(inverted));
    const std::vector<BYTE> ours = Pixels(inverted);
    const int w = magick.width(), h = magick.height();
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels has already dropped the padding, so a row is exactly w * 3 bytes. With 13
            // rows of 31 pixels, the top row y = 0 is row 12 in memory and starts at byte 1116.
            const BYTE* p = ours.data() + ((h - 1 - y) * w + x) * 3; // bottom-up rows
            differing += magick.pixel(x, y) != qRgb(p[2], p[1], p[0]);
        }
    EXPECT_EQ(differing, 0);
    KBLDeleteImage(picture);
}

TEST_F(BitmapOps, NothingChangesWithoutOneBitmapOrWhenTheEffectGivesNoPicture)
{
    const short picture = Ramp(8, 8);
    // A rectangle alone, then a rectangle and a bitmap.
    Add({Rect(RECT{0, 0, 20000, 10000})});
    // Without this the step that added the rectangle could be the name found below.
    undo->Flush(0);
    Command(107);
    Command(129);
    EXPECT_EQ(UndoName(), "<none>");
    EXPECT_FALSE(State(107) & ITEMSTATE_ENABLED);
    Place(picture);
    selection->SelectAll(1);
    Settle();
    ASSERT_EQ(Selected().size(), 2u);
    for (int item : {97, 105, 107, 129}) Command(item);
    EXPECT_EQ(UndoName(), "<none>");
    EXPECT_EQ(g_dialogs.runs, 0) << "the transparency editor never ran";

    // An effect whose dialog is cancelled gives no picture.
    selection->ClearAll();
    Place(picture, POINT{300, 60}, POINT{380, 140});
    const short original = SelectedImage();
    const int live = LiveImages();
    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    // Gives the effect's dialog its owner window. It is cleared again before the frame is
    // destroyed, so no dead handle stays behind.
    KmfSetMainframeHwnd(frame);
    bool shown = false;
    // Queued before the command, because the command does not come back until its dialog is
    // closed. The callback pumps messages for up to 2000 rounds until the dialog exists, then
    // clicks Cancel. If it finds none, shown stays false and the test fails.
    QTimer::singleShot(0, [&] {
        HWND dialog = nullptr;
        for (int round = 0; round < 2000 && !(dialog = FindWindowA(nullptr, "Invert Colors")); ++round) Pump();
        if (!dialog) return;
        shown = GetWindow(dialog, GW_OWNER) == frame;
        SendMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    Command(107);
    KmfSetMainframeHwnd(nullptr);
    DestroyWindow(frame);
    EXPECT_TRUE(shown) << "the effect's dialog, owned by the main frame";
    EXPECT_EQ(SelectedImage(), original);
    EXPECT_EQ(UndoName(), "<none>");
    EXPECT_EQ(LiveImages(), live);
    KBLDeleteImage(picture);
}

// Runs the command twice on one bitmap, first refused and then accepted, so the only difference
// between the runs is the editor's answer.
TEST_F(BitmapOps, TheTransparencyEditorsPictureIsTakenOnlyWhenItIsAccepted)
{
    const short picture = Ramp(12, 10);
    Place(picture);
    const short original = SelectedImage();
    const int live = LiveImages();
    g_dialogs.accept = false;
    Command(129);
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_EQ(g_dialogs.given, original) << "the editor is given the bitmap's picture";
    EXPECT_EQ(UndoName(), "<none>");
    EXPECT_EQ(SelectedImage(), original);

    g_dialogs.accept = true;
    Command(129);
    EXPECT_EQ(UndoName(), "Bitmap Transparency");
    const std::vector<BYTE> inverted = Pixels(SelectedImage());
    // Pixels gives an empty list for a missing picture, which would also differ from the original,
    // so the next check means something only after this one.
    EXPECT_FALSE(inverted.empty());
    EXPECT_NE(inverted, Pixels(original));
    EXPECT_EQ(KBLWidth(g_dialogs.made), 0) << "the editor's picture is deleted once the document holds it";
    Undo();
    EXPECT_EQ(Pixels(SelectedImage()), Pixels(original));
    undo->Flush(0);
    EXPECT_EQ(LiveImages(), live);
    KBLDeleteImage(picture);
}

TEST_F(BitmapOps, WithoutTheBridgeItsGroupIsNotOfferedAndItsOperationsDoNothing)
{
    int row = -1;
    EXPECT_NE(ui->FindGroup(GUID_BridgeCommandGroup, &row), S_OK);
    const short picture = Ramp(10, 10);
    Place(picture);
    CMainTool* main = Main();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->IsBridgeLoaded());
    // Called on the tool directly, since without the group there is no row through which to invoke
    // them.
    main->AutoEnhanceBitmap();
    main->EnhanceBitmapInDialog();
    Settle();
    EXPECT_EQ(UndoName(), "<none>");
    EXPECT_EQ(g_dialogs.runs, 0);
    KBLDeleteImage(picture);
}

TEST_F(BitmapOpsWithBridge, TheBridgeInvertsThePictureAsOneStepAndItsDialogIsAnswered)
{
    int row = -1;
    ASSERT_EQ(ui->FindGroup(GUID_BridgeCommandGroup, &row), S_OK);
    DWORD state = 0;
    for (int item : {0, 1}) {
        ui->GetItemState(row, item, &state);
        // Compared as a whole value, so any further state bit would fail the test too.
        EXPECT_EQ(state, ITEMSTATE_ENABLED) << item;
    }
    const short picture = Ramp(20, 9);
    Place(picture);
    const short original = SelectedImage();
    const int live = LiveImages();
    ui->InvokeItem(row, 0);
    Settle();
    EXPECT_EQ(UndoName(), "Vistrel Image");
    std::vector<BYTE> expected = Pixels(original);
    for (BYTE& b : expected) b = static_cast<BYTE>(255 - b);
    EXPECT_EQ(Pixels(SelectedImage()), expected);
    Undo();
    EXPECT_EQ(UndoName(), "<none>");
    EXPECT_EQ(SelectedImage(), original);

    // The application's dialog: cancelled changes nothing, accepted gives its picture.
    g_dialogs.accept = false;
    ui->InvokeItem(row, 1);
    Settle();
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_EQ(g_dialogs.givenDepth, 24) << "the dialog is given a 24-bit copy";
    EXPECT_EQ(KBLWidth(g_dialogs.given), 0) << "and the copy is deleted";
    EXPECT_EQ(UndoName(), "<none>");
    g_dialogs.accept = true;
    ui->InvokeItem(row, 1);
    // The accepted run gets a fresh copy, which is checked for deletion like the refused run's.
    Settle();
    EXPECT_EQ(UndoName(), "Vistrel Image");
    EXPECT_EQ(Pixels(SelectedImage()), expected) << "the dialog's inverted copy";
    EXPECT_EQ(KBLWidth(g_dialogs.given), 0) << "the copy is deleted";
    Undo();
    undo->Flush(0);
    EXPECT_EQ(LiveImages(), live) << "every copy deleted";
    KBLDeleteImage(picture);
}

// A person's round: a picture imported from the toolbox and framed, its
// colours inverted, then undone step by step.
TEST_F(BitmapOps, ImportInvertAndTwoUndosGiveTheImportedPictureThenTheEmptyPage)
{
    // One flat colour lets a single screen pixel stand for the whole picture, whatever the scaling
    // from 60 by 30 to the dragged frame.
    QImage file(60, 30, QImage::Format_RGB32);
    file.fill(QColor(200, 40, 40));
    const QString path = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(file.save(path));
    fileDialog->reply.result = 1;
    std::snprintf(fileDialog->reply.fileName, sizeof fileDialog->reply.fileName, "%s", path.toUtf8().constData());
    kvSetModuleFolderForTesting(folder.path().toUtf8().constData());
    ui->InvokeItem(bar, 7);
    kvSetModuleFolderForTesting(nullptr);
    Settle();
    ASSERT_NE(ToolOfClass<CImportPlaceTool>(host), nullptr);
    Drag(POINT{60, 60}, POINT{260, 160});
    Settle();
    ASSERT_EQ(Selected().size(), 1u);
    // The middle of the dragged frame from (60, 60) to (260, 160). The mask removes the alpha
    // byte, leaving red, green and blue.
    const auto centre = [this] { return Screen().pixel(160, 110) & 0xFFFFFF; };
    EXPECT_EQ(centre(), 0xC82828u) << "the imported picture, on the page the view shows";
    int page = -1;
    tagMORSELECTIONINFO* info = nullptr;
    ASSERT_EQ(selection->GetInfo(&info), S_OK);
    view->GetCurrentPage(&page);
    EXPECT_EQ(info->nPage, page);

    Command(107);
    EXPECT_EQ(UndoName(), "Bitmap Effect");
    Screen().save(ScreenshotDir() + QStringLiteral("/tools_bitmap_invert.png"));
    // Each channel is taken from 255: 200 becomes 55, hex 37, and 40 becomes 215, hex D7.
    EXPECT_EQ(centre(), 0x37D7D7u) << "its colours inverted";
    Undo();
    EXPECT_EQ(centre(), 0xC82828u) << "the picture as imported";
    EXPECT_EQ(UndoName(), "Import");
    Undo();
    EXPECT_EQ(centre(), 0xFFFFFFu) << "the empty page";
    // A white pixel alone would not show that the object is gone; selecting everything and finding
    // nothing does.
    selection->SelectAll(1);
    Settle();
    EXPECT_TRUE(Selected().empty());
}

} // namespace
