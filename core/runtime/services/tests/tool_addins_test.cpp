/*
 * Tests the loader that gathers built-in and plug-in tool add-ins and presents their shapes and
 * menu entries under one running numbering. The loader reaches the outside through an environment
 * of function pointers, which here lead to a fake class table, a fake registration map and real
 * library loading. Loading goes through a table of built-in rows and then the plug-in folder,
 * where a plug-in's classes are registered with their path and created from that library. The
 * fakes record their work in globals, which the fixture resets in part before each test. The
 * environment must be set before loading, and the add-ins unloaded before their libraries are
 * freed.
 */
#include "kmf/runtime/tool_addins.h"
#include "kv_test_scratch.h"
#include "kmf/interfaces/tool_addin.h"
#include "kmf/interfaces/notification.h"
#include "kmf/guids.h"

#include "test_plugin.h"
#include "tool_addins.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

KV_GUID(CLSID_FakeBuiltIn, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
KV_GUID(CLSID_FakeAppOnly, 0x11111112, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
KV_GUID(CLSID_FakeShape, 0x11111113, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

// A built-in add-in with three shapes and two Tools-menu entries.
class BuiltInAddIn final : public IMorToolAddIn {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    // Nothing is deleted at zero, because the one instance is a global; TearDown checks that the
    // loader gave back its references.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP Init(IMorNotificationService*, int*, int* decline) override
    {
        *decline = 0;
        return S_OK;
    }
    STDMETHODIMP Done(IMorNotificationService*) override
    {
        ++done;
        return S_OK;
    }
    STDMETHODIMP SetShortcutTable(IUnknown*) override { return S_OK; }
    // Adds to the caller's count before returning the result, so the add-in is counted even when
    // createResult is a failure.
    STDMETHODIMP CreateTools(IUnknown*, int* out) override
    {
        *out += 1;
        return createResult;
    }
    STDMETHODIMP_(int) GetStdShapeToolCount() override { return 3; }
    // The index is the add-in's own, 0 to 2; the loader has to turn its running number into this
    // before calling.
    STDMETHODIMP GetStdShapeToolInfo(int index, HBITMAP*, const char** name) override
    {
        static const char* names[] = {"b0", "b1", "b2"};
        *name = names[index];
        return S_OK;
    }
    // S_FALSE means the shape belongs to someone else, and the index is then left untouched.
    STDMETHODIMP GetStdShapeIndex(int* index, REFCLSID shape) override
    {
        if (shape != CLSID_FakeShape) return S_FALSE;
        *index = 2;
        return S_OK;
    }
    STDMETHODIMP StartStdShapeCreateTool(IUnknown*, int index, LONG_PTR, LONG_PTR, int* out) override
    {
        *out = index;
        return S_OK;
    }
    STDMETHODIMP_(int) GetToolsMenuCount() override { return 2; }
    STDMETHODIMP GetToolsMenuInfo(int, const char** text, int*) override
    {
        *text = "built-in entry";
        return S_OK;
    }
    STDMETHODIMP StartToolsMenu(int index) override
    {
        lastMenu = index;
        return S_OK;
    }
    int refs = 0;
    int done = 0;
    int lastMenu = -1;
    HRESULT createResult = S_OK;
};

BuiltInAddIn g_builtIn;
bool g_app = false;
HRESULT g_builtInFailure = S_OK;
std::map<std::string, std::string> g_registered; // clsid text -> path
std::vector<HMODULE> g_classLibraries;           // loads kept by the "class loader"
std::vector<std::string> g_created;

// The key is the raw bytes of the class id, not printable text. The length is passed explicitly
// because the bytes may include zeros, which would otherwise end the string early.
std::string Key(REFCLSID c)
{
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

// The class table's part for the test: built-ins, and plug-in classes
// created from the registered library, which then stays loaded.
HRESULT Create(REFCLSID clsid, IMorToolAddIn** out)
{
    *out = nullptr;
    if (clsid == CLSID_FakeBuiltIn) {
        if (FAILED(g_builtInFailure)) return g_builtInFailure;
        g_created.push_back("built-in");
        g_builtIn.AddRef();
        *out = &g_builtIn;
        return S_OK;
    }
    if (clsid == CLSID_FakeAppOnly) {
        // The attempt is recorded although it fails, so a test can tell a row that was tried from
        // one that was skipped.
        g_created.push_back("app-only");
        return REGDB_E_CLASSNOTREG;
    }
    auto it = g_registered.find(Key(clsid));
    if (it == g_registered.end()) return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadLibraryA(it->second.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    // Kept before the factory is asked for, so TeardDown frees the library even if a later step
    // fails.
    g_classLibraries.push_back(module);
    auto get = kvGetProc<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, IID_IMorToolAddIn, reinterpret_cast<void**>(out));
    factory->Release();
    g_created.push_back(fs::path(it->second).filename().string());
    return hr;
}
// A class registered again under another path replaces the earlier entry, so the map counts
// distinct classes, not plug-ins.
HRESULT Register(const CLSID* clsids, DWORD count, const char* path)
{
    for (DWORD i = 0; i < count; ++i) g_registered[Key(clsids[i])] = path;
    return S_OK;
}
BOOL AppRunning()
{
    return g_app;
}
IMorNotificationService* NoService()
{
    return nullptr;
}
IUnknown* NoShortcuts()
{
    return nullptr;
}
HMODULE Load(const char* path)
{
    return LoadLibraryA(path);
}
BOOL Free(HMODULE module)
{
    return FreeLibrary(module);
}

// The order matters: the app-only row comes first, so inside the application its failure is met
// before the built-in is reached. The null row ends the table.
const kmf::AddInRow kRows[] = {
    {&CLSID_FakeAppOnly, 1, 1},
    {&CLSID_FakeBuiltIn, 1, 0},
    {&CLSID_FakeAppOnly, 0, 0}, // disabled
    {nullptr, 0, 0},
};

std::string PluginFolder()
{
    return KMF_TEST_PLUGIN_DIR;
}

bool IsLoaded(const std::string& path)
{
    // RTLD_NOLOAD gives a handle just when the library is already in memory, so asking does not
    // load it. The handle adds a reference, which must be closed again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class ToolAddInsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_app = false;
        g_builtInFailure = S_OK;
        g_registered.clear();
        g_created.clear();
        g_builtIn.createResult = S_OK;
        folder = PluginFolder();
        Use(folder);
    }
    void TearDown() override
    {
        // Unloading comes first, while the plug-in code is still mapped, since releasing an add-in
        // runs code in its library. The environment is dropped next because it is a member of this
        // fixture and is about to go away.
        UnloadToolAddIns();
        kmf::SetAddInEnvironment(nullptr);
        EXPECT_EQ(g_builtIn.refs, 0);
        for (HMODULE m : g_classLibraries) FreeLibrary(m);
        g_classLibraries.clear();
    }
    void Use(const std::string& dir)
    {
        // The environment holds a bare pointer to the folder's characters, so the string is kept
        // in a member that lives as long as the environment.
        pluginDir = dir;
        env = kmf::AddInEnv{&Create, &Register, &AppRunning, &NoService,       &NoShortcuts,
                            kRows,   &Load,     &Free,       pluginDir.c_str()};
        kmf::SetAddInEnvironment(&env);
    }
    std::string folder;
    std::string pluginDir;
    kmf::AddInEnv env{};
};

TEST_F(ToolAddInsTest, PluginsAreVerifiedRegisteredAndNumbered)
{
    ASSERT_EQ(LoadToolAddIns(), S_OK);
    // Outside the application the app-only row is skipped; the refusing and
    // the declining plug-ins add nothing.
    ASSERT_FALSE(g_created.empty());
    EXPECT_EQ(g_created.front(), "built-in");
    EXPECT_EQ(std::count(g_created.begin(), g_created.end(), "app-only"), 0);
    EXPECT_EQ(std::count(g_created.begin(), g_created.end(), "TestGood.ktp"), 1);
    EXPECT_EQ(std::count(g_created.begin(), g_created.end(), "TestDecline.ktp"), 1); // made, then let go
    // Two plug-ins were created, yet one entry remains: both register the same class, and the
    // later path replaces the earlier one.
    EXPECT_EQ(g_registered.size(), 1u); // the refusing plug-in's class stays unknown
    EXPECT_FALSE(IsLoaded(folder + "TestRefuse.ktp"));
    EXPECT_TRUE(IsLoaded(folder + "TestGood.ktp"));

    // Takes the test's own reference to the library, so the state can still be read after the
    // add-ins are unloaded below.
    HMODULE good = LoadLibraryA((folder + "TestGood.ktp").c_str());
    ASSERT_NE(good, nullptr);
    KtpTestState* state = kvGetProc<KtpTestGetStateProc>(good, "KtpTestGetState")();
    EXPECT_EQ(state->lastNoApplication, 1);
    EXPECT_EQ(state->initCalls, 1);
    EXPECT_EQ(state->liveObjects, 1);

    // 3 built-in shapes, then 2 of the plug-in.
    EXPECT_EQ(KmfADNGetStdShapeToolCount(), 5);
    const char* name = nullptr;
    // Number 4 minus the 3 built-in shapes is the plug-in's own shape 1, while 2 still falls to
    // the built-in.
    ASSERT_EQ(KmfADNGetStdShapeToolInfo(4, nullptr, &name), S_OK);
    EXPECT_STREQ(name, "plug-in shape 1");
    ASSERT_EQ(KmfADNGetStdShapeToolInfo(2, nullptr, &name), S_OK);
    EXPECT_STREQ(name, "b2");
    EXPECT_EQ(KmfADNGetStdShapeToolInfo(5, nullptr, &name), E_INVALIDARG);
    EXPECT_EQ(KmfADNGetStdShapeToolInfo(-1, nullptr, &name), E_INVALIDARG);
    int value = 0;
    ASSERT_EQ(KmfADNStartStdShapeCreateTool(nullptr, 3, 0, 0, &value), S_OK);
    // The built-in would hand back its plain index, so 1000 shows that the plug-in took the call.
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(KmfADNStartStdShapeCreateTool(nullptr, 9, 0, 0, &value), E_INVALIDARG);

    int index = 0;
    EXPECT_EQ(KmfADNGetStdShapeIndex(&index, CLSID_KtpTestShape0), S_OK);
    // The plug-in finds the shape at its own index 0, and the 3 built-in shapes before it make
    // that 3.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(KmfADNGetStdShapeIndex(&index, CLSID_FakeShape), S_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(KmfADNGetStdShapeIndex(&index, CLSID_KtpTestAddIn), S_FALSE);
    // For a shape nobody knows, the loader writes -1 over the index left from the call before.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(KmfADNGetStdShapeIndex(nullptr, CLSID_FakeShape), E_INVALIDARG);

    // 2 built-in entries, then 1 of the plug-in.
    EXPECT_EQ(KmfADNGetToolsMenuCount(), 3);
    const char* text = nullptr;
    int menuState = -1;
    ASSERT_EQ(KmfADNGetToolsMenuInfo(2, &text, &menuState), S_OK);
    EXPECT_STREQ(text, "plug-in entry");
    EXPECT_EQ(KmfADNStartToolsMenu(2), S_OK);
    // Entry 2 comes after the 2 built-in entries, so the plug-in sees its own entry 0.
    EXPECT_EQ(state->lastMenu, 0);
    EXPECT_EQ(KmfADNStartToolsMenu(1), S_OK);
    EXPECT_EQ(g_builtIn.lastMenu, 1);
    EXPECT_EQ(KmfADNStartToolsMenu(3), E_INVALIDARG);

    int tools = 0;
    EXPECT_EQ(kmf::CreateAddInTools(nullptr, &tools), S_OK);
    // Both add-ins add to the same counter: 1 from the built-in and 100 from the plug-in.
    EXPECT_EQ(tools, 101);

    UnloadToolAddIns();
    EXPECT_EQ(g_builtIn.done, 1);
    EXPECT_EQ(state->doneCalls, 1);
    EXPECT_EQ(state->liveObjects, 0);
    EXPECT_EQ(KmfADNGetStdShapeToolCount(), 0);
    EXPECT_EQ(KmfADNStartToolsMenu(0), E_INVALIDARG);
    FreeLibrary(good);
}

TEST_F(ToolAddInsTest, InsideTheApplication)
{
    g_app = true;
    // The app-only row is tried first and its failure ends the loader.
    EXPECT_EQ(LoadToolAddIns(), REGDB_E_CLASSNOTREG);
    // The built-in row was never reached, or it would be listed here as well.
    EXPECT_EQ(g_created, std::vector<std::string>{"app-only"});
}

TEST_F(ToolAddInsTest, FailingBuiltInEndsTheLoader)
{
    g_builtInFailure = CO_E_DLLNOTFOUND;
    EXPECT_EQ(LoadToolAddIns(), CO_E_DLLNOTFOUND);
    EXPECT_TRUE(g_registered.empty()); // no plug-in was looked at
    g_builtInFailure = S_OK;
    UnloadToolAddIns();
    // The tool host's loading stops at the first failing add-in.
    ASSERT_EQ(LoadToolAddIns(), S_OK);
    g_builtIn.createResult = E_ABORT;
    int tools = 0;
    EXPECT_EQ(kmf::CreateAddInTools(nullptr, &tools), E_ABORT);
    // The built-in counted its tool before failing; the plug-in's 100 are missing because it was
    // not asked.
    EXPECT_EQ(tools, 1);
}

TEST_F(ToolAddInsTest, WritablePluginsAreSkipped)
{
    std::string pattern = (KvTestScratch() / "kmf-ktp-XXXXXX").string();
    // mkdtemp writes the chosen name into the string itself, so the pattern is the real folder
    // path from here on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = std::string(pattern) + "/";
    fs::copy_file(folder + "TestGood.ktp", dir + "Writable.ktp");
    // The mode is set by chmod after copying, because chmod is not narrowed by the process's
    // umask.
    chmod((dir + "Writable.ktp").c_str(), 0666);
    fs::create_symlink(folder + "TestGood.ktp", dir + "Linked.ktp");
    fs::create_directory(dir + "Folder.ktp");
    Use(dir);
    ASSERT_EQ(LoadToolAddIns(), S_OK);
    EXPECT_EQ(g_registered.size(), 0u);
    EXPECT_FALSE(IsLoaded(dir + "Writable.ktp"));
    EXPECT_EQ(KmfADNGetStdShapeToolCount(), 3); // the built-in only
    UnloadToolAddIns();

    // The same file with owner-only write permission is taken.
    chmod((dir + "Writable.ktp").c_str(), 0644);
    ASSERT_EQ(LoadToolAddIns(), S_OK);
    EXPECT_EQ(g_registered.size(), 1u);
    // The link points to the same class, so the map above would hold one entry either way. It is
    // this count that shows the link is still skipped: taking it too would give 3 + 2 + 2 = 7.
    EXPECT_EQ(KmfADNGetStdShapeToolCount(), 5);
    UnloadToolAddIns();
    // The libraries are let go before their folder is removed, and the list is emptied so that
    // TearDown does not free them twice.
    for (HMODULE m : g_classLibraries) FreeLibrary(m);
    g_classLibraries.clear();
    fs::remove_all(pattern);
}

TEST_F(ToolAddInsTest, RelativeFolderIsNotSearched)
{
    // A path without a leading slash would depend on the working directory. The loader still
    // reports success and simply registers no plug-in.
    Use("testlib/plugins/");
    ASSERT_EQ(LoadToolAddIns(), S_OK);
    EXPECT_TRUE(g_registered.empty());
}

} // namespace
