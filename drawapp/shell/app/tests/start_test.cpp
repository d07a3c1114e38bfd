// The start-up's switches, its redraw quality, the registration rows and the
// desktop association, and the user data paths of the application object.
#include "app_env.h"

#include "registration.h"
#include "start_options.h"

#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "shell/app_lists.h"
#include "shell/preferences.h"
#include "win/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace kdraw;
using namespace kdrawtest;

namespace {

TEST(StartSwitches, RegistrationSwitchesInAnyCaseAfterEitherCharacter)
{
    // Both long arguments are exactly 1000 characters: 1 + 999 here, 10 + 990 in the padded one.
    // The padded one shows that trailing blanks are not trimmed into a match, and the mixed case
    // further down that an overlong argument is passed over while the search goes on behind it.
    const std::string longArg = "-" + std::string(999, 'r');
    const std::string padded = "/regserver" + std::string(990, ' ');
    struct Case {
        std::vector<std::string> args;
        RegistrationSwitch expected;
    } cases[] = {
        {{"/RegServer"}, RegistrationSwitch::registerServer},
        {{"-REGSERVER"}, RegistrationSwitch::registerServer},
        {{"/regserver"}, RegistrationSwitch::registerServer},
        {{"/unregserver"}, RegistrationSwitch::unregisterServer},
        {{"-UnRegServer"}, RegistrationSwitch::unregisterServer},
        {{"regserver"}, RegistrationSwitch::none},
        {{"/regserverx"}, RegistrationSwitch::none},
        {{"/"}, RegistrationSwitch::none},
        {{longArg}, RegistrationSwitch::none},
        {{padded}, RegistrationSwitch::none},
        {{longArg, "drawing.kmf", "-regserver"}, RegistrationSwitch::registerServer},
        {{}, RegistrationSwitch::none},
    };
    // The failure text shows the first argument, cut to 20 characters because of the long ones,
    // and guards the case without arguments.
    for (const Case& c : cases)
        EXPECT_EQ(FindRegistrationSwitch(c.args), c.expected) << (c.args.empty() ? "" : c.args[0].substr(0, 20));
}

TEST(StartSwitches, ClientStartsAreEmbeddingAndAutomation)
{
    EXPECT_TRUE(IsClientStart({"/Embedding"}));
    EXPECT_TRUE(IsClientStart({"-AUTOMATION"}));
    // The switch counts at any position, not just as the first argument.
    EXPECT_TRUE(IsClientStart({"a.kmf", "/embedding"}));
    // The whole word must match after the switch character: a beginning such as "Embed" is not
    // enough, and neither is the word without the character.
    EXPECT_FALSE(IsClientStart({"/Embed"}));
    EXPECT_FALSE(IsClientStart({"embedding"}));
    EXPECT_FALSE(IsClientStart({"/" + std::string(1000, 'e')}));
}

TEST(StartRedrawQuality, LowerOrMissingValuesStartAtTransparency)
{
    app();
    // The stored value is held between 5 and 6: 1 to 4 are raised to 5, 9 is lowered to 6, and a
    // missing value starts at 5.
    struct Case {
        int stored; // -1: no value
        int expected;
    } cases[] = {{-1, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 6}, {9, 6}};
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KAVREN\\Kavren Draw 4\\Settings", 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Creating the key opens it when it exists, so a value left from before must be deleted to
        // get the case without one.
        if (c.stored < 0) {
            ::RegDeleteValueA(key, "RedrawQuality");
        } else {
            const DWORD v = DWORD(c.stored);
            ::RegSetValueExA(key, "RedrawQuality", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        }
        ::RegCloseKey(key);
        // 1 is not an expected result in the table, so the second check below passes just when
        // StartRedrawQuality itself has set the library's quality, besides returning it.
        KmfSetRedrawQuality(1);
        EXPECT_EQ(StartRedrawQuality(), c.expected) << c.stored;
        EXPECT_EQ(KmfGetRedrawQuality(), c.expected) << c.stored;
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KAVREN\\Kavren Draw 4\\Settings");
    // The quality is global to the library; tests that follow get 5 again, as after a start
    // without a stored value.
    KmfSetRedrawQuality(5);
}

TEST(Registration, DocumentTypeFromTheResourceString)
{
    app();
    CString text;
    ASSERT_TRUE(text.LoadString(1861));
    // The program's own resource string is parsed, so a change to its fields shows up here before
    // it reaches the registry.
    const DocumentType type = ParseDocumentType(text.str());
    EXPECT_EQ(type.extension, ".kmf");
    EXPECT_EQ(type.progId, "Kavren.Draw.Document.4");
    EXPECT_EQ(type.typeName, "Kavren Draw 4 document");
    // Too few fields leave progId empty instead of failing, so a caller has to look at it before
    // using the result.
    EXPECT_TRUE(ParseDocumentType("\nDocument").progId.empty());
}

TEST(Registration, RemovingTakesOnlyTheRowsWritten)
{
    app();
    const DocumentType type{".kmf", "Kavren.Draw.Document.4", "Kavren Draw 4 document"};
    ASSERT_TRUE(WriteRegistrationRows(type, "/opt/kavren/bin/kdraw"));
    // The rows form a circle: the extension leads to the program id, that to the class id, and the
    // class id back to the program id. A change to one of them has to keep the other two in step.
    EXPECT_EQ(classRow(".kmf"), type.progId);
    EXPECT_EQ(classRow(type.progId + "\\CLSID"), kDrawingClassId);
    EXPECT_EQ(classRow(std::string("CLSID\\") + kDrawingClassId + "\\ProgID"), type.progId);
    // The program's path and the file name are quoted separately, so blanks in either do not split
    // the command.
    EXPECT_EQ(classRow(type.progId + "\\shell\\open\\command"), "\"/opt/kavren/bin/kdraw\" \"%1\"");
    // A neighbour's row under the class registry stays.
    ASSERT_EQ(::RegSetValueA(HKEY_CLASSES_ROOT, ".kbl", REG_SZ, "Other.Type", 10), ERROR_SUCCESS);
    ASSERT_TRUE(RemoveRegistrationRows(type));
    EXPECT_EQ(classRow(".kmf"), "");
    EXPECT_EQ(classRow(type.progId), "");
    EXPECT_EQ(classRow(std::string("CLSID\\") + kDrawingClassId), "");
    EXPECT_EQ(classRow(".kbl"), "Other.Type");

    // The file type taken by another program since is left to it.
    ASSERT_TRUE(WriteRegistrationRows(type, "/opt/kavren/bin/kdraw"));
    // The 10 is the length of "Other.Type" without its end. This plays a second program claiming
    // the extension between writing and removing.
    ASSERT_EQ(::RegSetValueA(HKEY_CLASSES_ROOT, ".kmf", REG_SZ, "Other.Type", 10), ERROR_SUCCESS);
    ASSERT_TRUE(RemoveRegistrationRows(type));
    // Removal has to compare the extension's present owner with the type's own program id before
    // deleting, while the program id's rows go in either case.
    EXPECT_EQ(classRow(".kmf"), "Other.Type");
    EXPECT_EQ(classRow(type.progId), "");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".kmf");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".kbl");
}

TEST(Registration, MimeAppsDefaultsSetAndRemovedAmongOtherLines)
{
    const std::string mime = kDrawingMimeType;
    // Setting an entry drops the type's old line and puts the new one first in [Default
    // Applications]; a missing section is added at the end after a blank line. Lines of other
    // types and the [Added Associations] section stay as they are, even where that section names
    // the same type.
    struct Case {
        const char* before;
        const char* entry;
        const char* after;
    } cases[] = {
        {"", "kdraw.desktop", "[Default Applications]\napplication/x-kavren-drawing=kdraw.desktop\n"},
        {"[Added Associations]\nimage/png=kviewer.desktop;\n", "kdraw.desktop",
         "[Added Associations]\nimage/png=kviewer.desktop;\n\n[Default Applications]\n"
         "application/x-kavren-drawing=kdraw.desktop\n"},
        {"[Default Applications]\nimage/png=kviewer.desktop\napplication/x-kavren-drawing=other.desktop\n",
         "kdraw.desktop",
         "[Default Applications]\napplication/x-kavren-drawing=kdraw.desktop\nimage/png=kviewer.desktop\n"},
        {"[Default Applications]\nimage/png=kviewer.desktop\napplication/x-kavren-drawing=kdraw.desktop\n", "",
         "[Default Applications]\nimage/png=kviewer.desktop\n"},
        {"[Default Applications]\napplication/x-kavren-drawing=other.desktop\n", "",
         "[Default Applications]\napplication/x-kavren-drawing=other.desktop\n"},
        {"[Added Associations]\napplication/x-kavren-drawing=kdraw.desktop;\n", "",
         "[Added Associations]\napplication/x-kavren-drawing=kdraw.desktop;\n"},
    };
    // An entry of length 0 asks for removal, and kDesktopEntry then goes along as the one value
    // that may be removed. That is why the line with other.desktop survives in the fifth case
    // while the program's own line goes in the fourth.
    for (const Case& c : cases)
        EXPECT_EQ(EditMimeApps(c.before, mime, c.entry, std::strlen(c.entry) ? "" : kDesktopEntry), c.after)
            << c.before;
}

TEST(UserDataPath, BufferMustHoldThePathAndItsEnd)
{
    CExeApp& a = app();
    char folder[1024] = {};
    ASSERT_TRUE(a.GetUserDataPath(USERDATA_FOLDER, folder, sizeof folder));
    EXPECT_EQ(std::string(folder), scratch() + "/data/kavren/kdrawUserData/");
    char path[1024] = {};
    ASSERT_TRUE(a.GetUserDataPath(USERDATA_NEWDOC, path, sizeof path));
    // The folder comes back with its slash at the end, so the file name is appended directly.
    const std::string expected = std::string(folder) + "NewDoc.prm";
    EXPECT_EQ(std::string(path), expected);
    // One byte more than the text, for the terminating zero: the smallest buffer that must
    // succeed.
    std::vector<char> exact(expected.size() + 1, 'x');
    EXPECT_TRUE(a.GetUserDataPath(USERDATA_NEWDOC, exact.data(), UINT(exact.size())));
    // One byte less: the text would fit but not its end. The call must fail before it writes,
    // which the untouched 'x' shows.
    std::vector<char> shortBuffer(expected.size(), 'x');
    EXPECT_FALSE(a.GetUserDataPath(USERDATA_NEWDOC, shortBuffer.data(), UINT(shortBuffer.size())));
    EXPECT_EQ(shortBuffer[0], 'x');
    // The buffer is large enough here, so it is the unknown folder number that makes the call
    // fail.
    EXPECT_FALSE(a.GetUserDataPath(6, path, sizeof path));
}

} // namespace

namespace {

// The program reads and writes the user's arrows as pen style files of its
// user data folder: one saved is offered again when the list is read anew.
TEST(UserArrows, AnArrowSavedIsOfferedAgainAtTheNextReading)
{
    app();
    char folder[4096] = {};
    ASSERT_TRUE(app().GetUserDataPath(USERDATA_ARROWS, folder, sizeof folder));
    const int builtIn = g_nBuiltInArrows;
    // The test needs a list without user arrows: the file name arrow0.kms and the index checked
    // below both assume that the new arrow is the first one.
    ASSERT_EQ(g_nArrows, builtIn);
    int n = 3;
    float inset = 0;
    tagFMEGAPPLINE* curve = CreateDefaultArrows(n, &inset);
    ASSERT_NE(curve, nullptr);
    CenterArrow(curve);
    // The list entry takes the curve itself, and the list is emptied before the lookup. A separate
    // copy is needed to search with afterwards.
    tagFMEGAPPLINE* copy = DuplicateFMEGAPPLINE(curve);
    LinkListAppend(g_Arrows, ArrowEntry{curve, 6.0f});
    // The count is kept apart from the list, so it has to be raised by hand with each append.
    ++g_nArrows;
    ASSERT_TRUE(SaveArrows());
    const std::string file = std::string(folder) + (folder[std::strlen(folder) - 1] == '/' ? "" : "/") + "arrow0.kms";
    EXPECT_EQ(::access(file.c_str(), R_OK), 0) << file;
    // Emptying the list first makes sure that what is found afterwards was read from the file and
    // is not left over in memory.
    FreeArrows();
    LoadArrows();
    ASSERT_EQ(g_nArrows, builtIn + 1);
    // Built-in arrows take the indexes 0 to builtIn - 1, so the first user arrow is found at
    // builtIn. The copy is a different object, so the match is made by content and not by address.
    EXPECT_EQ(FindArrow(copy, 6.0f), builtIn);
    Delete(copy);
    std::remove(file.c_str());
    // With the file gone a new reading gives the built-in number again: loading replaces the user
    // arrows and does not add to them. It also leaves the list as the other tests expect it.
    LoadArrows();
    EXPECT_EQ(g_nArrows, builtIn);
}

} // namespace
