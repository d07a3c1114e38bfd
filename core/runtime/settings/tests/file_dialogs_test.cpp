/*
 * Drives the open, save, metafile export and bitmap export calls against a fake dialog library and
 * checks three things: what reaches the dialog, what comes back to the caller, and what is left in
 * the registry. The fixture loads the fake to get at a state block it shares with the code under
 * test. A test fills in reply, makes a call and then reads seen. The fixture also redirects the
 * global library name and loader and answers message boxes, so SetUp and TearDown have to stay in
 * step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_filedlg.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/records/file_dialogs.h"
#include "kmf/internal/runtime/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

const char kProduct[] = "Software\\KAVREN\\Kavren Draw 4";

// The number of values and subkeys under a key of the product key; -1 when
// it does not exist.
int Entries(const std::string& key)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kProduct) + "\\" + key).c_str(), 0, KEY_READ, &k) !=
        ERROR_SUCCESS)
        return -1;
    // Both counts start at zero, so a failed query reads as an empty key. Zero therefore means
    // that the key is there but holds nothing, while -1 means that it could not be opened; the
    // tests rely on telling these two apart.
    DWORD values = 0, subkeys = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(k);
    return static_cast<int>(values + subkeys);
}

// A missing key and a missing value both give false. The query passes no type or data buffer, so
// it proves presence alone, whatever type the value has.
bool HasValue(const std::string& key, const char* name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kProduct) + "\\" + key).c_str(), 0, KEY_READ, &k) !=
        ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExA(k, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(k);
    return found;
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading the same path again yields the module already in the process, so the block
        // fetched below is the one the dialog calls use. Holding this reference also keeps the
        // block mapped between those calls.
        m_module = LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
        ASSERT_NE(m_module, nullptr);
        auto state = kvGetProc<FAKEFILEDLGSTATE>(m_module, "FakeFileDlgState");
        ASSERT_NE(state, nullptr);
        m_state = state();
        std::memset(m_state, 0, sizeof *m_state);
        // The default reply accepts the dialog, which is 1. The -1 entries leave a field as the
        // dialog received it, and they must be set after the memset because 0 is a real answer,
        // such as preview switched off.
        m_state->reply.result = 1;
        m_state->reply.filterIndex = -1;
        m_state->reply.password = m_state->reply.selected = m_state->reply.compressed = m_state->reply.preview = -1;
        // These two globals outlive the test, so TearDown has to put back both the name and the
        // loader.
        kmf::g_fileDialogLibrary = KMF_FAKE_FILEDLG_PATH;
        kmf::g_loadDialogLibrary = &LoadLibraryA;
        m_boxes = 0;
        // The lambda captures this, so it must be removed before the fixture is destroyed.
        // Answering IDOK at once keeps a refused call from waiting for a user, and the counter
        // lets a test check how many messages appeared.
        kvSetMessageBoxAnswerer([this](HWND, const char*, const char*, UINT type) {
            ++m_boxes;
            m_boxType = type;
            return IDOK;
        });
        // Settings stored by one accepted dialog become the starting values of the next under the
        // same key. The static counter gives each test its own key, Test1, Test2 and so on, so the
        // first-use defaults can be observed.
        static int serial = 0;
        m_key = "OpenSaveDlgs\\Test" + std::to_string(++serial);
    }
    void TearDown() override
    {
        kvSetMessageBoxAnswerer({});
        kmf::g_fileDialogLibrary = "FileDlg.dll";
        kmf::g_loadDialogLibrary = &KmfLoadLibrary;
        FreeLibrary(m_module);
    }

    HMODULE m_module = nullptr;
    // Points into the loaded library, which owns the block, so it must not be used after
    // FreeLibrary in TearDown.
    FakeFileDlgStateBlock* m_state = nullptr;
    int m_boxes = 0;
    UINT m_boxType = 0;
    std::string m_key;
};

// A library that cannot be loaded gives 2, the same answer as Cancel, so a caller can tell them
// apart only by the message box. The recognisable values put in the arguments beforehand (keep,
// 77, 42) show that the outputs are not touched.
TEST_F(FileDialogs, MissingLibraryAnswersTwoAndChangesNothing)
{
    kmf::g_fileDialogLibrary = "NoSuchFileDlg.dll";
    char name[260] = "keep";
    DWORD result = 77;
    EXPECT_EQ(FileDlgDoOpenDialog(0x48, m_key.c_str(), nullptr, "t", nullptr, name, &result), 2);
    EXPECT_EQ(FileDlgDoSaveDialog(0x47, m_key.c_str(), nullptr, "t", nullptr, nullptr, name, &result), 2);
    tagEXPORTWMF wmf = {};
    wmf.posTab = 42;
    EXPECT_EQ(FileDlgDoExportWmfDialog(nullptr, "a.wmf", &wmf), 2);
    tagEXPORTBMP bmp = {};
    bmp.sizeX = 42;
    EXPECT_EQ(FileDlgDoExportBmpDialog(nullptr, "a.jpg", 1, 2, 3, 4, &bmp), 2);
    EXPECT_EQ(m_boxes, 4); // one message each
    EXPECT_EQ(m_boxType, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_STREQ(name, "keep");
    EXPECT_EQ(result, 77u);
    EXPECT_EQ(wmf.posTab, 42);
    EXPECT_EQ(wmf.fileName, nullptr);
    EXPECT_EQ(bmp.sizeX, 42);
    EXPECT_EQ(bmp.path[0], 0);
    // Here -1 is stricter than 0: not even an empty key may be created. The two export keys have
    // fixed names, so these checks also need a registry in which no export has yet stored
    // anything.
    EXPECT_EQ(Entries(m_key), -1);
    EXPECT_EQ(Entries("Dialogs\\ExportWmf"), -1);
    EXPECT_EQ(Entries("Dialogs\\ExportBmp"), -1);
    EXPECT_EQ(m_state->seen.calls, 0);

    // A library without the entry point is refused the same way.
    kmf::g_fileDialogLibrary = "KMF40.dll";
    EXPECT_EQ(FileDlgDoOpenDialog(0, m_key.c_str(), nullptr, "t", nullptr, name, &result), 2);
    EXPECT_EQ(m_boxes, 5);
}

TEST_F(FileDialogs, DialogFlagMapping)
{
    // Without a filter the rows fit a bit by bit mapping: 0x08 to 0x02, 0x10 to 0x04, 0x20 to 0x08
    // and 0x40 to 0x8000, so 0x38 gives 0x0E. With a filter, 0x38 gives 0x06 and 0x40 alone gives
    // 0x8006, so 0x02 and 0x04 are on and 0x08 is off. The low bits 0x07 add nothing here; they
    // select the choices a save offers.
    struct Case {
        bool save;
        DWORD flags;
        const char* filter;
        DWORD dialogFlags;
    } cases[] = {
        {true, 0x59, nullptr, 0x8006},    {false, 0x48, nullptr, 0x8002}, {false, 0x38, nullptr, 0x0E},
        {false, 0x00, nullptr, 0x00},     {true, 0x20, nullptr, 0x08},    {false, 0x38, "Pictures|*.png|", 0x06},
        {true, 0x40, "All|*.*|", 0x8006}, {true, 0x07, nullptr, 0x00},
    };
    for (const Case& c : cases) {
        char name[260] = "";
        // Cancelling each row keeps it from storing a filter or folder that would change the next
        // one. The calls below also pass a null result pointer, which both functions must accept.
        m_state->reply.result = 2;
        const int answer =
            c.save ? FileDlgDoSaveDialog(c.flags, m_key.c_str(), nullptr, "T", c.filter, nullptr, name, nullptr)
                   : FileDlgDoOpenDialog(c.flags, m_key.c_str(), nullptr, "T", c.filter, name, nullptr);
        EXPECT_EQ(answer, 2);
        EXPECT_EQ(m_state->seen.flags, c.dialogFlags) << c.save << " " << std::hex << c.flags;
        EXPECT_EQ(m_state->seen.filterNull, c.filter == nullptr);
        if (c.filter) {
            EXPECT_STREQ(m_state->seen.filter, c.filter);
        }
    }
    // The expected 0, not -1, means that the key itself exists after these calls though no value
    // was written.
    EXPECT_EQ(Entries(m_key), 0); // cancelled dialogs write nothing
}

TEST_F(FileDialogs, FirstSaveDefaultsAndWrittenSettings)
{
    char name[260] = "proposed.kmf";
    DWORD result = 99;
    m_state->reply.result = 1;
    std::strcpy(m_state->reply.fileName, "/home/u/drawing.kmf");
    std::strcpy(m_state->reply.folder, "/home/u");
    m_state->reply.filterIndex = 3;
    m_state->reply.compressed = 1;
    m_state->reply.preview = 0;
    // 0x44 offers the compressed choice alone. With nothing stored, the dialog starts at filter 1
    // with preview and compression on and an empty folder, and the two choices not offered arrive
    // as 0.
    EXPECT_EQ(FileDlgDoSaveDialog(0x44, m_key.c_str(), nullptr, "Save", nullptr, nullptr, name, &result), 1);
    const FakeFileDlgCall& seen = m_state->seen;
    EXPECT_STREQ(seen.entry, "GetFileSave");
    EXPECT_EQ(seen.filterIndex, 1);
    EXPECT_EQ(seen.preview, 1);
    EXPECT_EQ(seen.password, 0);
    EXPECT_EQ(seen.selected, 0);
    EXPECT_EQ(seen.compressed, 1);
    EXPECT_STREQ(seen.folder, "");
    // The call takes no buffer length, yet the dialog is told 260, so a caller's name buffer
    // should hold at least that many bytes.
    EXPECT_EQ(seen.size, 260);
    EXPECT_EQ(seen.textSize, 1024);
    EXPECT_TRUE(seen.textNull);
    EXPECT_STREQ(seen.title, "Save");
    EXPECT_STREQ(name, "/home/u/drawing.kmf");
    EXPECT_EQ(result, static_cast<DWORD>(FILEDLG_RESULT_COMPRESSED));

    EXPECT_TRUE(HasValue(m_key, "InitPath"));
    EXPECT_TRUE(HasValue(m_key, "SaveFilter"));
    EXPECT_TRUE(HasValue(m_key, "SaveCompressed"));
    EXPECT_TRUE(HasValue(m_key, "SavePreview"));
    EXPECT_FALSE(HasValue(m_key, "SavePassword"));
    EXPECT_FALSE(HasValue(m_key, "SaveSelected"));
    // Folder, filter, compressed and preview make four. A choice that was not offered is not
    // stored, so its absence here is part of the rule.
    EXPECT_EQ(Entries(m_key), 4);
    EXPECT_STREQ(LoadRegString(m_key.c_str(), "InitPath", "", 0), "/home/u");
    EXPECT_EQ(LoadRegInt(m_key.c_str(), "SaveFilter", 0, 0, 0, 0), 3);

    // The next save starts from what was stored; all three choices offered.
    m_state->reply.selected = 1;
    // For these choices 1 is on, 2 is offered but off, and 0 is not offered. The reply therefore
    // yields the selected flag without the compressed one, and the untouched password choice is
    // stored as 2.
    m_state->reply.compressed = 2;
    EXPECT_EQ(FileDlgDoSaveDialog(0x07, m_key.c_str(), nullptr, "Save", nullptr, nullptr, name, &result), 1);
    EXPECT_EQ(seen.filterIndex, 3);
    EXPECT_EQ(seen.preview, 0);
    EXPECT_EQ(seen.password, 2);
    EXPECT_EQ(seen.selected, 2);
    EXPECT_EQ(seen.compressed, 1);
    EXPECT_STREQ(seen.folder, "/home/u");
    EXPECT_EQ(result, static_cast<DWORD>(FILEDLG_RESULT_SELECTED));
    EXPECT_EQ(LoadRegInt(m_key.c_str(), "SaveSelected", 0, 0, 0, 0), 1);
    EXPECT_EQ(LoadRegInt(m_key.c_str(), "SavePassword", 0, 0, 0, 0), 2);

    // Cancel still reports the choices, and stores nothing.
    m_state->reply.result = 2;
    m_state->reply.compressed = 1;
    // Filter 9 differs from the stored 3, so a write after Cancel would show up in the last check.
    m_state->reply.filterIndex = 9;
    EXPECT_EQ(FileDlgDoSaveDialog(0x07, m_key.c_str(), nullptr, "Save", nullptr, nullptr, name, &result), 2);
    EXPECT_EQ(result, static_cast<DWORD>(FILEDLG_RESULT_SELECTED | FILEDLG_RESULT_COMPRESSED));
    EXPECT_EQ(LoadRegInt(m_key.c_str(), "SaveFilter", 0, 0, 0, 0), 3);
}

TEST_F(FileDialogs, OpenSettingsAndTitles)
{
    char name[260] = "";
    DWORD result = 5;
    std::strcpy(m_state->reply.fileName, "/pics/a.png");
    std::strcpy(m_state->reply.folder, "/pics");
    m_state->reply.filterIndex = 2;
    m_state->reply.preview = 0;
    EXPECT_EQ(FileDlgDoOpenDialog(0x08, m_key.c_str(), nullptr, "Open picture", nullptr, name, &result), 1);
    EXPECT_EQ(result, 0u);
    EXPECT_STREQ(name, "/pics/a.png");
    EXPECT_STREQ(m_state->seen.entry, "GetFileOpen");
    EXPECT_STREQ(m_state->seen.title, "Open picture");
    EXPECT_EQ(m_state->seen.filterIndex, 1);
    EXPECT_EQ(m_state->seen.preview, 1);
    EXPECT_EQ(LoadRegInt(m_key.c_str(), "OpenFilter", 0, 0, 0, 0), 2);
    EXPECT_EQ(LoadRegBOOL(m_key.c_str(), "OpenPreview", 1, 0), 0);
    EXPECT_STREQ(LoadRegString(m_key.c_str(), "InitPath", "", 0), "/pics");
    // Folder, filter and preview: an open stores none of the save choices.
    EXPECT_EQ(Entries(m_key), 3);

    // A resource number as title: loaded from the resources (none here, so
    // no text), never passed on as a pointer.
    EXPECT_EQ(
        FileDlgDoOpenDialog(0, m_key.c_str(), nullptr, reinterpret_cast<const char*>(2135), nullptr, name, nullptr), 1);
    EXPECT_EQ(m_state->seen.filterIndex, 2);
    EXPECT_STREQ(m_state->seen.folder, "/pics");

    // A stored folder too long for the dialog's buffer is not passed.
    SaveRegString(m_key.c_str(), "InitPath", std::string(300, 'd').c_str(), 0);
    EXPECT_EQ(FileDlgDoOpenDialog(0, m_key.c_str(), nullptr, "t", nullptr, name, nullptr), 1);
    EXPECT_STREQ(m_state->seen.folder, "");
}

TEST_F(FileDialogs, ExportWmf)
{
    tagEXPORTWMF record = {};
    // The wrapper fills most of the record itself, for example nOption3 goes from 0 to 1, but
    // these two fields must come through from the caller unchanged.
    record.nExtra1 = 11;
    record.nExtra2 = 12;
    m_state->reply.result = 2;
    EXPECT_EQ(FileDlgDoExportWmfDialog(nullptr, "/tmp/out.wmf", &record), 2);
    // This pointer refers to the fake's own copy of the record, not to the local one, so the last
    // check of the test can use it again after further calls.
    const auto* sent = reinterpret_cast<const tagEXPORTWMF*>(m_state->seen.record);
    EXPECT_STREQ(sent->fileName, "/tmp/out.wmf");
    EXPECT_EQ(sent->nOption1, 0);
    EXPECT_EQ(sent->nOption2, 0);
    EXPECT_EQ(sent->nOption3, 1);
    EXPECT_EQ(sent->nOption4, 1);
    EXPECT_EQ(sent->posTab, 0);
    EXPECT_EQ(sent->nExtra1, 11);
    EXPECT_EQ(sent->nExtra2, 12);
    EXPECT_EQ(sent->isPlaceableHeader, 1);
    EXPECT_EQ(sent->isSeparateColor, 0);
    EXPECT_EQ(sent->colorSeparate, 2);
    EXPECT_LE(Entries("Dialogs\\ExportWmf"), 0); // nothing written after Cancel

    m_state->reply.result = 1;
    m_state->reply.changeRecord = true;
    EXPECT_EQ(FileDlgDoExportWmfDialog(nullptr, "/tmp/out.wmf", &record), 1);
    // The fallback given to each load differs from the value expected, so a setting that was never
    // written fails the check instead of passing by its default.
    EXPECT_EQ(LoadRegInt("Dialogs\\ExportWmf", "posTab", 0, 0, 0, 0), 3);
    EXPECT_EQ(LoadRegInt("Dialogs\\ExportWmf", "isPlaceableHeader", 1, 0, 0, 0), 0);
    EXPECT_EQ(LoadRegInt("Dialogs\\ExportWmf", "isSeparateColor", 0, 0, 0, 0), 1);
    EXPECT_EQ(LoadRegInt("Dialogs\\ExportWmf", "colorSeparate", 0, 0, 0, 0), 4);
    m_state->reply.changeRecord = false;
    EXPECT_EQ(FileDlgDoExportWmfDialog(nullptr, "/tmp/out.wmf", &record), 1);
    EXPECT_EQ(sent->posTab, 3); // the metafile dialog does open on the stored page
}

TEST_F(FileDialogs, ExportBmp)
{
    tagEXPORTBMP record = {};
    m_state->reply.result = 1;
    m_state->reply.changeRecord = true;
    // The fake records what it received before it edits the record. That is why seen shows the
    // defaults, such as width 640, while the registry afterwards holds the edited values, such as
    // 1024. The negative edge shows that coordinates are passed on without being limited.
    EXPECT_EQ(FileDlgDoExportBmpDialog(nullptr, "/tmp/out.jpg", 5, 6, -7, 8, &record), 1);
    auto sent = [this] { return reinterpret_cast<const tagEXPORTBMP*>(m_state->seen.record); };
    EXPECT_STREQ(sent()->path, "/tmp/out.jpg");
    EXPECT_EQ(sent()->format, KBLGetFormatFileExt("/tmp/out.jpg"));
    EXPECT_NE(sent()->format, 0);
    EXPECT_EQ(sent()->left, 5);
    EXPECT_EQ(sent()->top, 6);
    EXPECT_EQ(sent()->right, -7);
    EXPECT_EQ(sent()->bottom, 8);
    EXPECT_EQ(sent()->posTab, 1);
    EXPECT_EQ(sent()->sizeX, 640);
    EXPECT_EQ(sent()->sizeY, 480);
    EXPECT_EQ(sent()->bpp, 24);
    EXPECT_EQ(sent()->jpegQuality, 75);
    EXPECT_EQ(sent()->compress, 1);
    EXPECT_EQ(sent()->bkgndcolor, 0xFFFFFF);
    EXPECT_EQ(sent()->exportFlags, 1);
    EXPECT_TRUE(m_state->seen.titleNull);
    EXPECT_EQ(Entries("Dialogs\\ExportBmp"), 19);
    EXPECT_EQ(LoadRegInt("Dialogs\\ExportBmp", "posTab", 0, 0, 0, 0), 2);
    EXPECT_EQ(LoadRegInt("Dialogs\\ExportBmp", "sizeX", 0, 0, 0, 0), 1024);
    EXPECT_EQ(LoadRegInt("Dialogs\\ExportBmp", "bkgndcolor", 0, 0, 0, 0), 0x123456);

    m_state->reply.changeRecord = false;
    m_state->reply.result = 2;
    EXPECT_EQ(FileDlgDoExportBmpDialog(nullptr, "/tmp/out.png", 0, 0, 1, 1, &record), 2);
    EXPECT_EQ(sent()->posTab, 1); // the stored page is not read back
    EXPECT_EQ(sent()->sizeX, 1024);
    EXPECT_EQ(sent()->sizeY, 768);
    EXPECT_EQ(sent()->format, KBL_FORMAT_PNG);

    // A path that would not fit the record is refused before anything runs.
    const int calls = m_state->seen.calls;
    // This path has 260 characters and would need 261 bytes with its terminator. The later one has
    // 259 and exactly fills 260.
    const std::string longPath = "/" + std::string(259, 'p');
    record.sizeX = -1;
    EXPECT_EQ(FileDlgDoExportBmpDialog(nullptr, longPath.c_str(), 0, 0, 1, 1, &record), 2);
    EXPECT_EQ(m_state->seen.calls, calls);
    EXPECT_EQ(record.sizeX, -1);
    const std::string fits = "/" + std::string(258, 'p');
    // The reply is still Cancel, so this call also returns 2. The call count is what separates a
    // refused path from a dialog that ran.
    EXPECT_EQ(FileDlgDoExportBmpDialog(nullptr, fits.c_str(), 0, 0, 1, 1, &record), 2);
    EXPECT_EQ(m_state->seen.calls, calls + 1);
    EXPECT_EQ(std::strlen(sent()->path), 259u);
}

} // namespace
