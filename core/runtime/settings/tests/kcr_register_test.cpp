/*
 * Checks the helpers that register COM classes, shell handlers, quick viewers and components, by
 * calling them and then reading the registry directly. Exists and Value do that reading, so a test
 * does not depend on the helpers to judge their own output. The tests share one class id and fixed
 * key names, so those that register the class first remove whatever an earlier run or row left
 * behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kmf/runtime/kcr_register.h"

namespace {

// The bytes all differ, so a swapped or misplaced field would show in the text form below.
KV_GUID(kClass, 0x12345678, 0x9ABC, 0xDEF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88);
const char kClassText[] = "{12345678-9ABC-DEF0-1122-334455667788}";

bool Exists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The text of a REG_SZ value, or "<none>".
std::string Value(HKEY root, const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
    char data[512];
    DWORD size = sizeof data;
    DWORD type = 0;
    const bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    // The size includes the terminator: "Thing" is 6 bytes and data[5] must be 0. Checking it
    // before returning matters because the buffer is then read as a C string.
    if (!ok || type != REG_SZ || size == 0 || data[size - 1] != 0) return "<none>";
    return data;
}

const std::string kEntry = std::string("CLSID\\") + kClassText;

TEST(KcrRegister, Converters)
{
    // The text form is 38 characters with its braces and dashes, plus one for the terminator.
    char buffer[39];
    EXPECT_EQ(KCRCLSIDToString(&kClass, buffer), S_OK);
    EXPECT_STREQ(buffer, kClassText);
    EXPECT_EQ(KCRCLSIDToString(&kClass, nullptr), E_OUTOFMEMORY);
    const WCHAR wide[] = u"Grüße";
    char* ansi = UniToTChar(wide);
    ASSERT_NE(ansi, nullptr);
    EXPECT_STREQ(ansi, "Grüße");
    WCHAR* back = TCharToUni(ansi);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), std::u16string(wide));
    // Both converters hand over arrays made with new[], which the caller has to release with
    // delete[].
    delete[] ansi;
    delete[] back;
    EXPECT_EQ(UniToTChar(nullptr), nullptr);
}

TEST(KcrRegister, RegisterFlags)
{
    KCRUnregisterCOMObject(&kClass);
    // The flags are read by hex digit. The lowest picks the threading model (1 none, 2 Apartment,
    // 3 Free, 4 Both), the next the server key (1 InprocServer32, 2 InprocHandler32, 3
    // LocalServer32), and 0x100 allows overwriting. So 0x133 writes LocalServer32 with Free.
    struct Case {
        unsigned flags;
        HRESULT hr;
        const char* server;
        const char* model;
    } cases[] = {
        {0x112, S_OK, "InprocServer32", "Apartment"},  {0x111, S_OK, "InprocServer32", "<none>"},
        {0x114, S_OK, "InprocServer32", "Both"},       {0x133, S_OK, "LocalServer32", "Free"},
        {0x122, S_OK, "InprocHandler32", "Apartment"},
    };
    for (const Case& c : cases) {
        // Without this, a ThreadingModel left by the 0x112 row could still be there when the 0x111
        // row expects none. The result is ignored because removing an absent class fails.
        KCRUnregisterCOMObject(&kClass);
        EXPECT_EQ(KCRRegisterCOMObject(c.flags, &kClass, "/lib/kavren/KvThing.dll", "Thing"), c.hr) << c.flags;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry, nullptr), "Thing");
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry + "\\" + c.server, nullptr), "/lib/kavren/KvThing.dll");
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry + "\\" + c.server, "ThreadingModel"), c.model) << c.flags;
    }
    // Refused flag values write nothing.
    const unsigned refused[] = {0x10, 0x40, 0x15, 0x1F, 0x02, 0x100};
    for (unsigned flags : refused) {
        KCRUnregisterCOMObject(&kClass);
        EXPECT_EQ(KCRRegisterCOMObject(flags, &kClass, "x", "y"), E_FAIL) << flags;
        EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kEntry)) << flags;
    }
}

TEST(KcrRegister, ExistingRegistrationNeedsTheOverwriteBit)
{
    KCRUnregisterCOMObject(&kClass);
    ASSERT_EQ(KCRRegisterCOMObject(0x112, &kClass, "old.dll", "Old"), S_OK);
    // Without 0x100 the existing entry is kept, yet the call still reports S_OK. Success therefore
    // does not tell a caller that its own server is the one registered.
    EXPECT_EQ(KCRRegisterCOMObject(0x14, &kClass, "new.dll", "New"), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry, nullptr), "Old");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(KCRRegisterCOMObject(0x114, &kClass, "new.dll", "New"), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry, nullptr), "New");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry + "\\InprocServer32", nullptr), "new.dll");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kEntry + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(KCRUnregisterCOMObject(&kClass), S_OK);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kEntry));
    EXPECT_EQ(KCRUnregisterCOMObject(&kClass), E_FAIL);
}

TEST(KcrRegister, RecursiveDelete)
{
    ASSERT_EQ(KCRSetKeyValue(HKEY_CURRENT_USER, "KcrTree\\a\\b\\c", "deep"), S_OK);
    ASSERT_EQ(KCRSetKeyValue(HKEY_CURRENT_USER, "KcrTree\\a\\b2", "x"), S_OK);
    ASSERT_EQ(KCRSetKeyValue(HKEY_CURRENT_USER, "KcrTree\\z", "y"), S_OK);
    // The name begins with the name of the deleted tree, so it would be lost if the delete matched
    // by prefix instead of by whole key.
    ASSERT_EQ(KCRSetKeyValue(HKEY_CURRENT_USER, "KcrTreeSibling", "stays"), S_OK);
    EXPECT_EQ(KCRUnregisterKey(HKEY_CURRENT_USER, "KcrTree"), S_OK);
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "KcrTree"));
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "KcrTreeSibling", nullptr), "stays");
    EXPECT_EQ(KCRUnregisterKey(HKEY_CURRENT_USER, "KcrTree"), E_FAIL);
    // An empty path would name the root key itself, so it must be refused rather than clear
    // everything below it.
    EXPECT_EQ(KCRUnregisterKey(HKEY_CURRENT_USER, ""), E_FAIL);
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "KcrTreeSibling"));
}

// A chain of keys "d\d\..." n deep below name.
void MakeChain(const std::string& name, int n)
{
    std::string path = name;
    // Counting starts at 1 because name is itself the first level: n = 3 gives name\d\d. Creating
    // the last key also creates its missing parents.
    for (int i = 1; i < n; ++i) path += "\\d";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The recursive delete walks at most 512 levels: a deeper tree (or a damaged
// file whose keys loop) is refused whole instead of overflowing the stack.
TEST(KcrRegister, RecursiveDeleteStopsAtItsDepthLimit)
{
    // The limit includes the top key, so 512 levels are still deleted and 513 are not.
    MakeChain("KcrDeepest", 512);
    EXPECT_EQ(KCRUnregisterKey(HKEY_CURRENT_USER, "KcrDeepest"), S_OK);
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "KcrDeepest"));

    MakeChain("KcrTooDeep", 513);
    EXPECT_EQ(KCRUnregisterKey(HKEY_CURRENT_USER, "KcrTooDeep"), E_FAIL);
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "KcrTooDeep\\d\\d")); // nothing deleted

    MakeChain("KcrFarTooDeep", 100000);
    EXPECT_EQ(KCRUnregisterKey(HKEY_CURRENT_USER, "KcrFarTooDeep"), E_FAIL);
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "KcrFarTooDeep"));
    // KCRUnregisterKey refuses these two trees, so the cleanup has to go through RegDeleteTreeA.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "KcrFarTooDeep"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "KcrTooDeep"), ERROR_SUCCESS);
}

TEST(KcrRegister, ShellHandlersQuickViewAndComponents)
{
    EXPECT_EQ(KCRUnregisterContextMenuHandler("KvMenu"), S_OK); // nothing there: still 0
    ASSERT_EQ(KCRRegisterContextMenuHandler("KvMenu", &kClass), S_OK);
    // One registration call writes the handler under four separate roots, and one unregister call
    // must clear it from each of them.
    const char* roots[] = {"*", "drive", "directory", "folder"};
    for (const char* root : roots)
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string(root) + "\\shellex\\ContextMenuHandlers\\KvMenu", nullptr),
                  kClassText)
            << root;
    EXPECT_EQ(KCRUnregisterContextMenuHandler("KvMenu"), S_OK);
    for (const char* root : roots)
        EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::string(root) + "\\shellex\\ContextMenuHandlers\\KvMenu"));

    ASSERT_EQ(KCRRegisterCopyHookHandler("KvHook", &kClass), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "directory\\shellex\\CopyHookHandlers\\KvHook", nullptr), kClassText);
    EXPECT_EQ(KCRUnregisterCopyHookHandler("KvHook"), S_OK);
    ASSERT_EQ(KCRRegisterPropertySheetHandler("KvSheet", &kClass), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "*\\shellex\\PropertySheetHandlers\\KvSheet", nullptr), kClassText);
    EXPECT_EQ(KCRUnregisterPropertySheetHandler("KvSheet"), S_OK);

    // The extension is given without its dot, which the function adds.
    ASSERT_EQ(KCRRegisterQuickView("kvx", "Kv picture", "Kv viewer", &kClass), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "QuickView\\.kvx", nullptr), "Kv picture");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string("QuickView\\.kvx\\") + kClassText, nullptr), "Kv viewer");
    EXPECT_EQ(KCRUnregisterQuickView("kvx", &kClass), S_OK);
    // Unregistering removes just the subkey of this class. The extension key stays, since it can
    // hold subkeys for other viewers.
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "QuickView\\.kvx"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::string("QuickView\\.kvx\\") + kClassText));

    ASSERT_EQ(KCRRegisterComponent("KvPart", "/opt/kv/part"), S_OK);
    // The path is stored twice, as the default value of the key and as Path.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\KAVREN\\KvPart", nullptr), "/opt/kv/part");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\KAVREN\\KvPart", "Path"), "/opt/kv/part");
    EXPECT_EQ(KCRUnregisterComponent("KvPart"), S_OK);
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\KAVREN\\KvPart"));
}

TEST(KcrRegister, NamesThatDoNotFitAPathAreRefused)
{
    const std::string longName(300, 'n');
    EXPECT_EQ(KCRRegisterContextMenuHandler(longName.c_str(), &kClass), E_INVALIDARG);
    EXPECT_EQ(KCRRegisterComponent(longName.c_str(), "p"), E_INVALIDARG);
    EXPECT_EQ(KCRRegisterQuickView(longName.c_str(), "d", "v", &kClass), E_INVALIDARG);
    // Registering reports a name that is too long, but unregistering the same name gives S_OK,
    // just as it does for a handler that is not there.
    EXPECT_EQ(KCRUnregisterContextMenuHandler(longName.c_str()), S_OK);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\" + longName.substr(0, 200)));
}

} // namespace
