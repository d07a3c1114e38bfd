// The preferences record in the registry, the user data folder (made,
// refused, moved, asked for paths) and the new-document parameter file.
#include "shell/preferences.h"
#include "kv_test_scratch.h"

#include "kmf/records/document.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/user_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace pfs = std::filesystem;

// Message boxes answered by a fixed reply, their texts kept.
struct Answers {
    explicit Answers(int reply)
    {
        // The answerer keeps this object's address to add to texts, so the object must stay where
        // it is until its destructor has removed the answerer.
        kvSetMessageBoxAnswerer([this, reply](HWND, const char* text, const char*, UINT) {
            texts.emplace_back(text ? text : "");
            return reply;
        });
    }
    // Takes the answerer out before texts goes away; a later message box would otherwise reach a
    // dead object.
    ~Answers() { kvSetMessageBoxAnswerer({}); }
    std::vector<std::string> texts;
};

class Preferences : public ::testing::Test {
protected:
    // A new folder for each test. It serves as the data home too, so the default user data folder
    // is made inside it and goes with it in TearDown.
    pfs::path root;
    void SetUp() override
    {
        static HINSTANCE res = LoadLibraryA("MorvaneRes.dll");
        ASSERT_TRUE(res);
        AfxSetResourceHandle(res);
        std::string pattern = (KvTestScratch() / "kdraw-prefs-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        // The program's registry (set once, before its first use) starts each test without preferences.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KAVREN\\Kavren Draw 4\\Preferences");
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    void TearDown() override { pfs::remove_all(root); }
};

// Counts the values directly under the key, not those of its subkeys. A key that cannot be opened
// gives -1, which keeps it apart from an empty one with 0.
int valuesUnder(const char* key)
{
    HKEY k = nullptr;
    std::string path = std::string("Software\\KAVREN\\Kavren Draw 4\\") + key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return -1;
    DWORD values = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(k);
    return int(values);
}

TEST_F(Preferences, DefaultsClampingAndTheTwentyFourValues)
{
    CAppPreferences fresh;
    // SetUp has deleted the key, so what this load yields are the defaults.
    fresh.Load();
    EXPECT_TRUE(fresh.m_bRulerVisible);
    EXPECT_EQ(fresh.m_nRightMouseButton, 2);
    EXPECT_EQ(fresh.m_nClipUserDPI, 300);
    EXPECT_TRUE(fresh.m_bClipEMF);
    EXPECT_EQ(fresh.m_nCurMoveCtrl, 10000);
    EXPECT_EQ(fresh.m_nFreeHandSmoothness, 10);
    EXPECT_STREQ(static_cast<const char*>(fresh.m_strTextPreview), "AaBbCcDdEeFfGgHh");

    // Each value stored here lies outside its range and is brought to the nearest limit by Load: 0
    // becomes 1, 80 becomes 50, 7 becomes 2, -5 becomes 0, and 400 characters become 255.
    SaveRegInt("Preferences", "clipUserDPI", 0, 0);
    SaveRegInt("Preferences", "FreeHandSmoothness", 80, 0);
    SaveRegInt("Preferences", "gridType", 7, 0);
    SaveRegInt("Preferences", "curMove", -5, 0);
    SaveRegString("Preferences", "TextPreview", CKString(std::string(400, 'x').c_str()), 0);
    CAppPreferences p;
    p.Load();
    EXPECT_EQ(p.m_nClipUserDPI, 1);
    EXPECT_EQ(p.m_nFreeHandSmoothness, 50);
    EXPECT_EQ(p.m_nGridType, 2);
    EXPECT_EQ(p.m_nCurMove, 0);
    EXPECT_EQ(std::strlen(p.m_strTextPreview), 255u);

    p.m_bClipBMP = TRUE;
    p.m_nDupOffsetY = 4242;
    p.m_strUserDataPath = "/somewhere/";
    p.Save();
    // The user data path is one of the 24: Save writes it although Load does not read it.
    EXPECT_EQ(valuesUnder("Preferences"), 24);
    CAppPreferences back;
    back.Load();
    EXPECT_TRUE(back.m_bClipBMP);
    EXPECT_EQ(back.m_nDupOffsetY, 4242);
    EXPECT_TRUE(back.m_strUserDataPath.IsEmpty()); // the folder is read by its own step
    EXPECT_EQ(LoadRegString("Preferences", "UserDataPath", "", 0), CKString("/somewhere/"));
}

// Nothing is stored for this test, so LoadUserDataPath takes the default branch and has to make
// the folders above its own as well.
TEST_F(Preferences, TheDefaultFolderIsMadeWithItsThreeParts)
{
    CAppPreferences p;
    // Here to show that no message box comes up: its list of texts must still be empty at the end.
    Answers none(IDOK);
    ASSERT_TRUE(LoadUserDataPath(p));
    std::string folder = static_cast<const char*>(p.m_strUserDataPath);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the folder begins with this prefix.
    ASSERT_EQ(folder.rfind((root / "data" / "kavren").string() + "/", 0), 0u) << folder;
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.find("UserData/"), std::string::npos);
    for (const char* part : {"Presets", "Templates", "Arrows"}) EXPECT_TRUE(pfs::is_directory(folder + part)) << part;
    EXPECT_TRUE(none.texts.empty());

    // The path of each kind, and the buffer's bounds.
    const std::string arrows = folder + "Arrows/";
    // One buffer has room for the path and its terminator, the other lacks the terminator's byte.
    // The '#' still in the second shows that a refusal writes nothing.
    std::vector<char> exact(arrows.size() + 1, '#'), shortBy1(arrows.size(), '#');
    EXPECT_TRUE(UserDataGetPath(p, USERDATA_ARROWS, exact.data(), UINT(exact.size())));
    EXPECT_EQ(std::string(exact.data()), arrows);
    EXPECT_FALSE(UserDataGetPath(p, USERDATA_ARROWS, shortBy1.data(), UINT(shortBy1.size())));
    EXPECT_EQ(shortBy1[0], '#');
    char buffer[1024];
    // Kinds run from 0 to 5, so 6 is the first beyond them.
    EXPECT_FALSE(UserDataGetPath(p, 6, buffer, sizeof buffer));
    EXPECT_FALSE(UserDataGetPath(p, USERDATA_FOLDER, nullptr, 10));
    ASSERT_TRUE(UserDataGetPath(p, USERDATA_PLUGINS, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), folder + "MoPlugIns.ini");

    // A stored folder that exists, read-only bits or not, is no error.
    SaveRegString("Preferences", "UserDataPath", CKString(folder.c_str()), 0);
    pfs::permissions(folder + "Presets", pfs::perms::owner_read | pfs::perms::owner_exec);
    CAppPreferences again;
    EXPECT_TRUE(LoadUserDataPath(again));
    EXPECT_TRUE(none.texts.empty());
}

TEST_F(Preferences, AFolderThatCannotBeWrittenIsSaidOnceAndTheStartGoesOn)
{
    // The kernel's own file system refuses new folders even to the superuser.
    SaveRegString("Preferences", "UserDataPath", "/sys/kavren-user-data/", 0);
    Answers seen(IDOK);
    CAppPreferences p;
    // The first folder is already refused and the loop ends there, which is why exactly one text
    // is seen although there are three more parts.
    EXPECT_FALSE(LoadUserDataPath(p));
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_NE(seen.texts[0].find("invalid or read-only"), std::string::npos);
    EXPECT_STREQ(static_cast<const char*>(p.m_strUserDataPath), "/sys/kavren-user-data/");
    // Moving there is refused the same way and keeps the old folder.
    CAppPreferences q;
    // This folder is never made. SetUserDataPath fails before it would look into the old one, so
    // only the string matters.
    q.m_strUserDataPath = (root / "old/").c_str();
    EXPECT_FALSE(SetUserDataPath(q, "/sys/kavren-user-data/"));
    // One more text than before: the refusal alone. The question about copying is not reached.
    EXPECT_EQ(seen.texts.size(), 2u);
    EXPECT_STREQ(static_cast<const char*>(q.m_strUserDataPath), (root / "old/").c_str());
}

// Global because the reloaders are plain function pointers: their lambdas can capture nothing and
// so could not count into a test's own variables.
int g_arrowReloads = 0, g_presetReloads = 0;
const UserDataReloaders kCounting{sizeof(UserDataReloaders), [] { ++g_arrowReloads; }, [] { ++g_presetReloads; }};

// Goes into subfolders and gives names relative to the folder, so a file copied too deep would
// appear, as "Presets/deep/q.kms" would.
std::set<std::string> namesIn(const pfs::path& d)
{
    std::set<std::string> out;
    for (const auto& e : pfs::recursive_directory_iterator(d)) out.insert(pfs::relative(e.path(), d).string());
    return out;
}

TEST_F(Preferences, MovingTheFolderCopiesTheUsersFilesOnYes)
{
    SetUserDataReloaders(&kCounting);
    const pfs::path old = root / "old";
    for (const char* part : {"Presets", "Templates", "Arrows"}) pfs::create_directories(old / part);
    // A subfolder with a file in it, missing from the expected names of both cases: only the files
    // directly in each part are copied.
    pfs::create_directories(old / "Presets" / "deep");
    std::ofstream(old / "Presets" / "p.kms") << "p";
    std::ofstream(old / "Presets" / "deep" / "q.kms") << "q";
    std::ofstream(old / "Arrows" / "arrow0.kms") << "a";
    std::ofstream(old / "MoPlugIns.ini") << "[x]";
    struct Case {
        // On yes the files directly in the parts and the plug-in file arrive; on no only the three
        // new folders are there. The old folder has no NewDoc.prm, and its absence is passed over
        // without an error.
        int answer;
        const char* target;
        std::set<std::string> names;
    } cases[] = {
        {IDYES, "yes", {"Presets", "Templates", "Arrows", "Presets/p.kms", "Arrows/arrow0.kms", "MoPlugIns.ini"}},
        {IDNO, "no", {"Presets", "Templates", "Arrows"}},
    };
    for (const Case& c : cases) {
        // Set back for each case, so that the count of 1 below belongs to this move alone.
        g_arrowReloads = g_presetReloads = 0;
        CAppPreferences p;
        p.m_strUserDataPath = (old.string() + "/").c_str();
        Answers a(c.answer);
        const std::string target = (root / c.target).string() + "/";
        ASSERT_TRUE(SetUserDataPath(p, target.c_str()));
        EXPECT_STREQ(static_cast<const char*>(p.m_strUserDataPath), target.c_str());
        // The question is the only box: a second text would mean that the new folder had been
        // refused.
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("copy your current user settings"), std::string::npos);
        EXPECT_EQ(namesIn(root / c.target), c.names) << c.target;
        // Each reloader runs once per move, on no as well as on yes.
        EXPECT_EQ(g_arrowReloads, 1);
        EXPECT_EQ(g_presetReloads, 1);
    }
    EXPECT_TRUE(pfs::exists(old / "Presets" / "p.kms")); // the old folder stays as it was
    // The table is global, so the functions that do nothing are put back for the tests that
    // follow.
    SetUserDataReloaders(nullptr);
}

TEST_F(Preferences, NewDocumentParametersAreThirtyEightBytesOrNothing)
{
    CAppPreferences p;
    // The closing slash matters: file names are joined to the folder as they are.
    p.m_strUserDataPath = (root.string() + "/").c_str();
    BYTE unit[16], size[8];
    // Sixteen different bytes, 0, 7, 14 and so on up to 105, so a shifted or cut field would not
    // compare equal.
    for (int i = 0; i < 16; ++i) unit[i] = BYTE(i * 7);
    const LONG page[2] = {210000, 297000};
    std::memcpy(size, page, sizeof size);
    ASSERT_TRUE(SaveNewDocParams(p, unit, size));
    // 14 bytes of magic, 16 of unit and 8 of page size.
    EXPECT_EQ(pfs::file_size(root / "NewDoc.prm"), 38u);
    BYTE u2[16] = {}, s2[8] = {};
    ASSERT_TRUE(LoadNewDocParams(p, u2, s2));
    EXPECT_EQ(std::memcmp(u2, unit, 16), 0);
    EXPECT_EQ(std::memcmp(s2, size, 8), 0);

    // The bytes of a file known to load. Each damaged version below differs from it in one
    // respect, so a refusal can be put down to that.
    std::string good;
    {
        std::ifstream in(root / "NewDoc.prm", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Damage {
        const char* name;
        std::string bytes;
    };
    // The page size's two words, replaced.
    auto withPage = [&](LONG width, LONG height) {
        std::string bytes = good;
        // The width is at byte 30, after 14 bytes of magic and 16 of unit, and the height follows
        // at 34.
        std::memcpy(bytes.data() + 30, &width, 4);
        std::memcpy(bytes.data() + 34, &height, 4);
        return bytes;
    };
    // The foreign magic keeps the length at 38, so only the comparison of the magic can refuse it.
    // The last two go one unit past the largest page allowed.
    const Damage damages[] = {{"37 bytes", good.substr(0, 37)},
                              {"foreign magic", "Mo5" + good.substr(3)},
                              {"empty", ""},
                              {"no width", withPage(0, 297000)},
                              {"a negative height", withPage(210000, -1)},
                              {"the least width there is", withPage(LONG(0x80000000u), 297000)},
                              {"wider than the large desk", withPage(10 * kDeskWidth + 1, 297000)},
                              {"taller than the large desk", withPage(210000, 10 * kDeskHeight + 1)}};
    for (const Damage& d : damages) {
        std::ofstream(root / "NewDoc.prm", std::ios::binary | std::ios::trunc) << d.bytes;
        // The first byte of each array is set to 1, to show below that a refused file leaves the
        // caller's unit alone.
        BYTE u3[16] = {1}, s3[8] = {1};
        EXPECT_FALSE(LoadNewDocParams(p, u3, s3)) << d.name;
        EXPECT_EQ(u3[0], 1) << d.name;
    }
    pfs::remove(root / "NewDoc.prm");
    // With the file gone, loading reports FALSE like any other refusal, and the caller has to
    // bring its own values.
    EXPECT_FALSE(LoadNewDocParams(p, u2, s2));
    // A folder that is not there cannot take the file.
    CAppPreferences gone;
    gone.m_strUserDataPath = (root / "missing/").c_str();
    EXPECT_FALSE(SaveNewDocParams(gone, unit, size));
}

} // namespace
