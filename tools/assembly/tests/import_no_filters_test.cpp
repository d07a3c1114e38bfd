// The toolbox's import item in a program whose module folder holds no
// filter library: the import tool says so (message 2064) and asks for no
// file.
#include "edit_tool_fixture.h"
#include "fake_filedlg.h"
#include "ktools/import_place_tool.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace kttest;

// The module folder the core starts with: the suite's modules without the
// filter libraries, the stand-in dialog library as the file dialogs library.
class FolderWithoutFilters : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QDir bin(QStringLiteral(KT_BIN_DIR));
        for (const QString& name : bin.entryList(QDir::Files)) {
            if (name == QLatin1String("iekmf40.dll") || name == QLatin1String("iepack.dll")) continue;
            const QString target =
                name == QLatin1String("FileDlg.dll") ? QStringLiteral(KMF_FAKE_FILEDLG_PATH) : bin.filePath(name);
            ASSERT_TRUE(QFile::link(target, folder.filePath(name))) << name.toStdString();
        }
        kvSetModuleFolderForTesting(folder.path().toUtf8().constData());
    }
    void TearDown() override { kvSetModuleFolderForTesting(nullptr); }
    QTemporaryDir folder;
};

kmftest::SettingsValues g_settings;
[[maybe_unused]] ::testing::Environment* const g_folder = ::testing::AddGlobalTestEnvironment(new FolderWithoutFilters);
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_settings));

using ImportWithoutFilters = EditToolTest;

TEST_F(ImportWithoutFilters, TheToolSaysThereIsNoFilterAndOpensNoDialog)
{
    HMODULE dialogs = LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
    ASSERT_NE(dialogs, nullptr);
    FakeFileDlgStateBlock* state = kvGetProc<FAKEFILEDLGSTATE>(dialogs, "FakeFileDlgState")();
    *state = FakeFileDlgStateBlock{};
    std::vector<std::string> messages;
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        messages.emplace_back(text ? text : "");
        return IDOK;
    });
    ui->InvokeItem(bar, 7);
    Settle();
    kvSetMessageBoxAnswerer({});
    EXPECT_EQ(state->seen.calls, 0) << "no file asked for";
    char* expected = KmfLoadString(2064);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(expected), std::string::npos) << messages[0];
    EXPECT_FALSE(std::string(expected).empty());
    KmfFreeLoadedString(expected);
    EXPECT_EQ(ToolOfClass<CImportPlaceTool>(host), nullptr) << "the host keeps no tool";
    EXPECT_EQ(UndoName(), "<none>");
    FreeLibrary(dialogs);
}

} // namespace
