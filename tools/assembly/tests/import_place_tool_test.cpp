// The toolbox's import item on a real view: a file chosen in the open dialog
// (the stand-in dialog library answers) is imported into the document as
// one "Import" step and placed by a click or a proportional frame; Escape
// and an undo while the objects wait take the import back.
#include "edit_tool_fixture.h"
#include "fake_filedlg.h"
#include "kmf/interfaces/data_transfer.h"
#include "ktools/import_place_tool.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace kttest;

// GoogleTest takes ownership of an environment handed to AddGlobalTestEnvironment, so nothing here
// deletes it. The pointer exists only to make the registration run during static initialisation,
// ahead of the tests.
kmftest::SettingsValues g_settings;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_settings));

// Each test gets its own temporary module folder, a cleared dialog state and an empty message
// list. Pick stores the dialog's reply before it invokes the toolbox item; the test then reads
// what the dialog saw from state->seen and any message box text from messages.
class ImportPlace : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked here before its objects are used.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(folder.isValid());
        // The module folder with the stand-in dialog library as the file dialogs library.
        const QDir bin(QStringLiteral(KT_BIN_DIR));
        for (const QString& name : bin.entryList(QDir::Files)) {
            const QString target =
                name == QLatin1String("FileDlg.dll") ? QStringLiteral(KMF_FAKE_FILEDLG_PATH) : bin.filePath(name);
            ASSERT_TRUE(QFile::link(target, folder.filePath(name))) << name.toStdString();
        }
        dialogs = LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
        ASSERT_NE(dialogs, nullptr);
        // The state block lives inside the library, so the pointer is good only while dialogs
        // stays loaded. Clearing it makes seen.calls count from 0 for this test.
        state = kvGetProc<FAKEFILEDLGSTATE>(dialogs, "FakeFileDlgState")();
        *state = FakeFileDlgStateBlock{};
        kvSetMessageBoxAnswerer([this](HWND, const char* text, const char*, UINT) {
            messages.emplace_back(text ? text : "");
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The answerer captures this, so it is removed before the fixture goes away. The library
        // is freed last, after the base has torn down.
        kvSetMessageBoxAnswerer({});
        EditToolTest::TearDown();
        if (dialogs) FreeLibrary(dialogs);
    }
    // The toolbox's import item, the dialog answering with path (or cancelled).
    CImportPlaceTool* Pick(const std::string& path, int result = 1)
    {
        state->reply.result = result;
        std::snprintf(state->reply.fileName, sizeof state->reply.fileName, "%s", path.c_str());
        // The folder override covers just the item's call and is taken back before Settle runs. A
        // null return means that the host holds no import tool afterwards, which the tests use for
        // a cancelled, failed or finished import.
        kvSetModuleFolderForTesting(folder.path().toUtf8().constData());
        ui->InvokeItem(bar, 7);
        kvSetModuleFolderForTesting(nullptr);
        Settle();
        return ToolOfClass<CImportPlaceTool>(host);
    }
    // A drawing of three rectangles saved as a file of the program's own
    // format, the page left empty again.
    std::string ThreeObjects()
    {
        // Together the three rectangles span 0,0 to 40000,30000, which is kDrawing; change them
        // together.
        Add({Rect(RECT{0, 0, 20000, 10000}), Rect(RECT{30000, 0, 40000, 10000}), Rect(RECT{0, 20000, 40000, 30000})});
        const std::string path = folder.filePath(QStringLiteral("three.kmf")).toStdString();
        IMorDataTransfer* transfer = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // method returns a string.
        EXPECT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
        EXPECT_EQ(transfer->Save(path.c_str(), FALSE, nullptr, nullptr, 0), S_OK);
        transfer->Release();
        selection->SelectAll(1);
        selection->DeleteObjects();
        // Drops the steps left by adding and deleting, so that a later undo name can come only
        // from the import.
        undo->Flush(0);
        Settle();
        return path;
    }
    // Bounds of the current selection, or an empty rectangle when no information is available.
    RECT Bounds()
    {
        tagMORSELECTIONINFO* info = nullptr;
        if (selection->GetInfo(&info) != S_OK || !info) return RECT{};
        return info->rcBounds;
    }
    static double Ratio(RECT r) { return double(r.right - r.left) / double(r.bottom - r.top); }

    // The saved drawing's bounds.
    static constexpr RECT kDrawing{0, 0, 40000, 30000};
    QTemporaryDir folder;
    HMODULE dialogs = nullptr;
    FakeFileDlgStateBlock* state = nullptr;
    std::vector<std::string> messages;
};

TEST_F(ImportPlace, ACancelledDialogChangesNothingAndADamagedFileIsReported)
{
    EXPECT_EQ(Pick("", 2), nullptr);
    EXPECT_EQ(state->seen.calls, 1);
    EXPECT_STREQ(state->seen.title, "Paste Image from File");
    EXPECT_NE(std::string(state->seen.filter).find('|'), std::string::npos) << "the import filters";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(UndoName(), "<none>");

    const std::string damaged = folder.filePath(QStringLiteral("damaged.kmf")).toStdString();
    // The file must be closed before Pick, so that the bytes are on disk when the import reads
    // them.
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a drawing at all, only some bytes");
    file.close();
    EXPECT_EQ(Pick(damaged), nullptr) << "the host keeps no tool";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Error while loading document from file."), std::string::npos);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ImportPlace, AClickPlacesTheObjectsUnscaledWithTheirLeftTopAtTheClick)
{
    const std::string path = ThreeObjects();
    CImportPlaceTool* tool = Pick(path);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->Waiting());
    EXPECT_EQ(UndoName(), "Import");
    EXPECT_TRUE(Selected().empty()) << "locked while they wait";
    const RECT waiting = kDrawing;
    EXPECT_NEAR(tool->AspectRatio(), 4.0f / 3.0f, 0.01);

    // Press and release on the same point make a click, so no frame is spanned and the size must
    // stay 40000 by 30000.
    Drag(POINT{100, 100}, POINT{100, 100});
    EXPECT_EQ(Selected().size(), 3u) << "placed, unlocked and selected";
    EXPECT_EQ(ToolOfClass<CImportPlaceTool>(host), nullptr) << "used once";
    const RECT placed = Bounds();
    const POINT at = Doc(100, 100);
    // The tolerance is the width of one pixel in document units. For the top, the smaller y of the
    // clicked pixel and the next one is taken, which works whichever way the document's y axis
    // runs.
    EXPECT_NEAR(placed.left, at.x, std::abs(Doc(1, 0).x - Doc(0, 0).x));
    EXPECT_NEAR(placed.top, std::min(at.y, Doc(100, 101).y), std::abs(Doc(1, 0).x - Doc(0, 0).x) * 2);
    EXPECT_EQ(placed.right - placed.left, waiting.right - waiting.left) << "unscaled";
    EXPECT_EQ(placed.bottom - placed.top, waiting.bottom - waiting.top);
    EXPECT_EQ(UndoName(), "Import") << "the placing is no step of its own";
    Undo();
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ImportPlace, ADraggedFrameKeepsTheProportionsAndEscapeTakesTheImportBack)
{
    const std::string path = ThreeObjects();
    ASSERT_NE(Pick(path), nullptr);
    const RECT waiting = kDrawing;
    Press(POINT{50, 50});
    MoveTo(POINT{150, 90});
    MoveTo(POINT{250, 160});
    Screen().save(ScreenshotDir() + QStringLiteral("/tools_import_frame.png"));
    Release(POINT{250, 160});
    const RECT placed = Bounds();
    EXPECT_GT(placed.right - placed.left, (waiting.right - waiting.left) * 2) << "scaled into the frame";
    // Rounded edges shift the ratio by a few units over the height: at a height of 60000 the
    // allowance is 4/60000 + 0.001, about 0.00107.
    EXPECT_NEAR(Ratio(placed), Ratio(waiting), 4.0 / (placed.bottom - placed.top) + 0.001);

    ASSERT_NE(Pick(path), nullptr);
    Press(POINT{50, 50});
    MoveTo(POINT{150, 120});
    // Escape comes while the button is still down, so the release that follows must place nothing.
    Type(VK_ESCAPE);
    Release(POINT{150, 120});
    Settle();
    EXPECT_EQ(ToolOfClass<CImportPlaceTool>(host), nullptr);
    EXPECT_EQ(Selected().size(), 0u);
    EXPECT_EQ(UndoName(), "Import") << "the first import's step only";
    // A single undo must reach the empty history, which proves that the cancelled second import
    // left no step behind.
    Undo();
    EXPECT_EQ(UndoName(), "<none>");
}

TEST_F(ImportPlace, AnUndoWhileTheObjectsWaitUnlocksThemClearsRedoAndEndsTheTool)
{
    const std::string path = ThreeObjects();
    ASSERT_NE(Pick(path), nullptr);
    Undo();
    EXPECT_EQ(ToolOfClass<CImportPlaceTool>(host), nullptr);
    EXPECT_TRUE(Selected().empty());
    // Starts as null so that the string is freed only if the call handed one out.
    char* name = nullptr;
    EXPECT_NE(undo->GetRedoName(&name), S_OK) << "nothing to redo";
    if (name) CoTaskMemFree(name);
}

TEST_F(ImportPlace, APictureFileIsPlacedAsOneObjectOnItsProportions)
{
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    const QString path = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(path));
    CImportPlaceTool* tool = Pick(path.toStdString());
    ASSERT_NE(tool, nullptr) << (messages.empty() ? std::string() : messages[0]);
    EXPECT_NEAR(tool->AspectRatio(), 2.0f, 0.01);
    // The dragged frame is 200 by 160 pixels, a ratio of 1.25, while the picture is 60 by 30. The
    // result must keep 2.0 and not take the frame's shape.
    Drag(POINT{40, 40}, POINT{240, 200});
    EXPECT_EQ(Selected().size(), 1u);
    const RECT placed = Bounds();
    EXPECT_NEAR(Ratio(placed), 2.0, 0.01);
    EXPECT_EQ(UndoName(), "Import");
}

TEST_F(ImportPlace, ADrawingWithoutHeightIsMovedNeverScaled)
{
    // With a height of 0 there is no width to height ratio; the tool reports 0 for it. The sides
    // are therefore compared directly below instead of through Ratio, which would divide by zero.
    Add({Rect(RECT{0, 0, 40000, 0})});
    const std::string path = folder.filePath(QStringLiteral("line.kmf")).toStdString();
    IMorDataTransfer* transfer = nullptr;
    ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
    ASSERT_EQ(transfer->Save(path.c_str(), FALSE, nullptr, nullptr, 0), S_OK);
    transfer->Release();
    selection->SelectAll(1);
    selection->DeleteObjects();
    undo->Flush(0);
    Settle();
    CImportPlaceTool* tool = Pick(path);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->AspectRatio(), 0.0f);
    Drag(POINT{60, 60}, POINT{300, 250});
    const RECT placed = Bounds();
    EXPECT_EQ(placed.right - placed.left, 40000) << "moved, not scaled";
    EXPECT_EQ(placed.bottom - placed.top, 0);
    // The left edge follows the point where the drag began, even though the drag ends far from it.
    EXPECT_NEAR(placed.left, Doc(60, 60).x, std::abs(Doc(1, 0).x - Doc(0, 0).x));
}

} // namespace
