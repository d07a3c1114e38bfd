/*
 * Runs the COM runtime calls end to end, from initialising a thread through finding, loading and
 * using a server to unloading it. The global environment first points the registry at a scratch
 * file; the fixture then sets the module folder, initialises COM on the test thread and registers
 * the test server. A creation call looks at class objects registered in the process, then at the
 * server path in the registry, and loads that path only if it resolves inside the module folder.
 * Whether a server is really loaded is read from the dynamic linker's list, which does not disturb
 * the state being tested.
 */
#include "win/com.h"
#include "kv_test_scratch.h"
#include "win/guid.h"
#include "win/kernel_testing.h"
#include "win/module.h"
#include "win/registry.h"

#include "test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <link.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

// A registry file and a scratch folder of this process's own.
class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string templ = (KvTestScratch() / "kv-com-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer; templ holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        g_dir = templ;
        // Has to be set before the first registry call of a test, so that keys are written to the
        // scratch file.
        setenv("KAVREN_REGISTRY", (g_dir / "registry.db").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(g_dir); }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. The variable
// exists to make the registration run during static initialisation, before the tests start.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// The test server lies in testlib/, which the tests of servers make the
// module folder that servers must lie in.
std::string serverPath()
{
    // Reads the module folder at the time of the call, so the result changes with
    // kvSetModuleFolderForTesting; set the folder first.
    return std::string(kvModuleFolder()) + "/KvTestServer.dll";
}

// Whether a file of that name is mapped into the process (asked without
// loading or pinning anything).
bool isMapped(const std::string& fileName)
{
    struct Search {
        std::string name;
        bool found = false;
    } search{fileName};
    // The callback is a plain C function pointer, so the lambda captures nothing and gets its
    // state through data. Returning 0 continues the walk over the loaded modules.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // Only the file name is compared, not the folder. A copy of a server therefore needs a
            // name of its own to be told apart from the original.
            if (info->dlpi_name && fs::path(info->dlpi_name).filename() == s->name) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

// Replaces the whole registration of a class, so nothing from an earlier path survives. A failed
// ASSERT in here leaves only this helper, not the calling test.
void registerServer(REFCLSID clsid, const std::string& path)
{
    const std::string key = "CLSID\\" + kvGuidToString(clsid) + "\\InprocServer32";
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + kvGuidToString(clsid)).c_str());
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &h), ERROR_SUCCESS);
    // A null value name writes the key's default value, where the server path is looked up. The
    // size includes the terminating zero, so an empty path is still stored as one byte.
    ASSERT_EQ(
        RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1)),
        ERROR_SUCCESS);
    RegCloseKey(h);
}

class Com : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before serverPath() is called below, which builds the path from this folder.
        kvSetModuleFolderForTesting(KV_TEST_LIB_DIR);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        registerServer(CLSID_KvTestObject, serverPath());
    }
    void TearDown() override
    {
        // Unloads idle servers while COM is still initialised on this thread and the test folder
        // is still in force, so the next test does not inherit them.
        CoFreeUnusedLibraries();
        CoUninitialize();
        kvSetModuleFolderForTesting(nullptr);
    }
};

// Works on a fresh thread, whose count is known to be 0, whatever the main thread has done. No
// fixture is used, so the class need not be registered: the missing initialisation must be
// reported first.
TEST(ComApartment, CountsPerThread)
{
    std::thread([] {
        void* p = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoGetClassObject(CLSID_KvTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p),
                  CO_E_NOTINITIALIZED);
        // The count on this thread goes 1, 2, stays at 2 for the refused mode, and reaches 3 with
        // OleInitialize, which shares it.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE); // not counted
        EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
        // Another thread has its own count.
        std::thread([] {
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            CoUninitialize();
        }).join();
        // Undoes the three successful calls, from 3 down to 0. The fourth call must not push the
        // count below 0, or the initialisation further down would not report S_OK.
        OleUninitialize();
        CoUninitialize();
        CoUninitialize();
        CoUninitialize(); // one too many: ignored
        EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
                  CO_E_NOTINITIALIZED);
        // Once fully uninitialised, the thread may choose again.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // OLE needs a single-threaded apartment, so it is refused in a multithreaded one. The
        // refusal is not counted: one CoUninitialize is enough to let the next OleInitialize
        // succeed.
        EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
        CoUninitialize();
        EXPECT_EQ(OleInitialize(nullptr), S_OK);
        OleUninitialize();
    }).join();
}

TEST_F(Com, CreatesThroughTheRegistry)
{
    IKvTestValue* value = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IKvTestValue,
                               reinterpret_cast<void**>(&value)),
              S_OK);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Value(), kKvTestValue);
    value->Release();

    // CLSCTX_ALL includes the in-process server.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
        S_OK);
    unknown->Release();

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_KvTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The same path as CoCreateInstance, done in two steps: the factory is fetched first and then
    // asked for the object. Both references have to be released separately.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKvTestValue, reinterpret_cast<void**>(&value)), S_OK);
    EXPECT_EQ(value->Value(), kKvTestValue);
    value->Release();
    factory->Release();
}

TEST_F(Com, ServerResultsPassThrough)
{
    // Points a second class at the same server, which loads but does not know the class. The error
    // then comes from the server and not from the registry lookup.
    registerServer(CLSID_KvTestUnserved, serverPath());
    struct Case {
        const CLSID* clsid;
        const IID* iid;
        bool outer;
        HRESULT expected;
    } cases[] = {
        {&CLSID_KvTestObject, &IID_IMalloc, false, E_NOINTERFACE},
        {&CLSID_KvTestObject, &IID_IUnknown, true, CLASS_E_NOAGGREGATION},
        {&CLSID_KvTestUnserved, &IID_IUnknown, false, CLASS_E_CLASSNOTAVAILABLE},
    };
    // Only serves as a non-null outer object for the aggregation case.
    IMalloc* someUnknown = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &someUnknown), S_OK);
    for (const auto& c : cases) {
        // A non-null start value makes the later check show that a failing call cleared the
        // output.
        void* p = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer ? someUnknown : nullptr, CLSCTX_INPROC_SERVER, *c.iid, &p),
                  c.expected);
        EXPECT_EQ(p, nullptr);
    }
    void* p = nullptr;
    // Only an in-process server is registered, so asking solely for a local server finds nothing,
    // although the class key exists.
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Com, OnlyServersInsideTheModuleFolderAreLoaded)
{
    const std::string folder = kvModuleFolder();
    // A real server outside the folder, and a link inside the folder to it.
    const fs::path outside = g_dir / "KvOutside.dll";
    // A working copy, so that a refusal can only be due to its place. Its different file name lets
    // isMapped distinguish it from the real server.
    fs::copy_file(serverPath(), outside, fs::copy_options::overwrite_existing);
    // The process id keeps test runs that share the module folder from colliding on the link name.
    const fs::path link = fs::path(folder) / ("KvLinkOut-" + std::to_string(getpid()) + ".dll");
    fs::create_symlink(outside, link);
    // Removes the link even when an ASSERT leaves the test early. The error_code overload of
    // remove reports failure without throwing, which matters inside a destructor.
    struct RemoveLink {
        fs::path path;
        ~RemoveLink()
        {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } removeLink{link};
    std::string dotdots; // from the module folder up to the file system's root
    // Adds one step up for each folder in the path. For a module folder /a/b this gives "../../",
    // so /a/b/../../tmp/x.dll leads to /tmp/x.dll.
    for (const auto& part : fs::path(folder).relative_path()) {
        (void)part;
        dotdots += "../";
    }
    const std::string escape = folder + "/" + dotdots + outside.relative_path().string();
    // Proves that the path with ".." reaches a real file; otherwise its refusal below could simply
    // mean that the file is missing.
    ASSERT_TRUE(fs::exists(escape));

    const std::string refused[] = {
        "KvTestServer.dll",                                         // bare name
        fs::path(folder).filename().string() + "/KvTestServer.dll", // relative
        outside.string(),                                           // absolute, outside
        escape,                                                     // ".." out of the folder
        link.string(),                                              // a link inside pointing out
        folder + "/KvNoSuchServer.dll",                             // missing
        folder,                                                     // the folder itself
        "C:\\Kavren\\KvTestServer.dll",                             // a drive path
        "",
    };
    // Each path is tried through both entry points, since creation and fetching the class object
    // must apply the same rule.
    for (const auto& path : refused) {
        registerServer(CLSID_KvTestObject, path);
        void* p = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
                  REGDB_E_CLASSNOTREG)
            << path;
        EXPECT_EQ(CoGetClassObject(CLSID_KvTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p),
                  REGDB_E_CLASSNOTREG)
            << path;
        EXPECT_EQ(p, nullptr);
    }
    // An error code alone would not show whether the outside library had been left loaded.
    EXPECT_FALSE(isMapped("KvOutside.dll"));

    // No registration at all, or a class key without a server key.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + kvGuidToString(CLSID_KvTestObject)).c_str());
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
    HKEY h = nullptr;
    // Creates the class key without InprocServer32 below it, a half-finished registration that
    // must count as none.
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + kvGuidToString(CLSID_KvTestObject)).c_str(), &h),
              ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);

    // Paths that resolve inside the folder are fine, whatever their spelling.
    const std::string inside[] = {
        folder + "/../" + fs::path(folder).filename().string() + "/KvTestServer.dll",
        folder + "/./KvTestServer.dll",
    };
    for (const auto& path : inside) {
        registerServer(CLSID_KvTestObject, path);
        IUnknown* unknown = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)),
                  S_OK)
            << path;
        // The check above is an EXPECT, so the loop goes on after a failure and the pointer may
        // still be null.
        if (unknown) unknown->Release();
    }
}

TEST_F(Com, AModuleThatIsNoServerIsAnError)
{
    kvSetModuleFolderForTesting(nullptr); // the product's folder, with the registry's library
    // This library lies in the permitted folder but serves no classes. The result must differ from
    // the one for refused paths: CO_E_ERRORINDLL blames the module, REGDB_E_CLASSNOTREG the
    // registration.
    registerServer(CLSID_KvTestObject, std::string(kvModuleFolder()) + "/libkvregistry.so");
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_ERRORINDLL);
    EXPECT_EQ(p, nullptr);
}

TEST_F(Com, UnusedServersAreFreedOnlyWhenTheyAgree)
{
    // Starts from an unloaded server, so that the later checks of the mapping show the effect of
    // this test's own calls.
    CoFreeUnusedLibraries();
    ASSERT_FALSE(isMapped("KvTestServer.dll"));
    IKvTestValue* value = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IKvTestValue,
                               reinterpret_cast<void**>(&value)),
              S_OK);
    IKvTestValue* second = nullptr; // a second creation reuses the loaded server
    ASSERT_EQ(CoCreateInstance(CLSID_KvTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IKvTestValue,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    second->Release();
    EXPECT_TRUE(isMapped("KvTestServer.dll"));

    CoFreeUnusedLibraries(); // an object lives: the server says no
    EXPECT_TRUE(isMapped("KvTestServer.dll"));
    EXPECT_EQ(value->Value(), kKvTestValue);
    // Drops the last object of the server, after which the next request to free it has to succeed.
    value->Release();

    CoFreeUnusedLibraries();
    EXPECT_FALSE(isMapped("KvTestServer.dll"));

    // A locked factory keeps it too; and it loads again after being freed.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_KvTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(TRUE);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(isMapped("KvTestServer.dll"));
    // Both the lock and the factory reference are given back before the server is asked again.
    factory->LockServer(FALSE);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(isMapped("KvTestServer.dll"));
}

// A class factory of the test itself, for in-process registration.
class LocalFactory final : public IClassFactory {
public:
    // Starts at 1 for the variable on the test's stack. It is atomic because a second thread also
    // registers and revokes this factory.
    std::atomic<ULONG> refs{1};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Never deletes, as the factory is a local variable; the count exists only to be inspected.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        // Returning the factory itself lets the test recognise by address that its own class
        // object was used.
        return QueryInterface(riid, ppv); // the factory stands in for its objects
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

KV_GUID(CLSID_KvLocal, 0x3F2A8C20, 0x5B7E, 0x4D21, 0x8A, 0x4C, 0x1E, 0x9B, 0x70, 0x2D, 0x55, 0xC1);

TEST_F(Com, RegisteredClassObjectsComeFirst)
{
    LocalFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_KvLocal, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // Registration takes a reference of its own, which keeps the factory reachable until it is
    // revoked.
    EXPECT_EQ(factory.refs.load(), 2u);
    IUnknown* made = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_KvLocal, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&made)),
        S_OK);
    EXPECT_EQ(made, static_cast<IUnknown*>(&factory));
    made->Release();
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs.load(), 1u);
    // A cookie is good for one revocation; the second attempt is reported and must not release the
    // factory again.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    void* p = nullptr;
    // The class has no registry entry either, so nothing remains to be found after the revocation.
    EXPECT_EQ(CoCreateInstance(CLSID_KvLocal, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);

    // The last CoUninitialize of the registering thread revokes what it registered.
    std::thread([&] {
        CoInitialize(nullptr);
        DWORD c = 0;
        EXPECT_EQ(CoRegisterClassObject(CLSID_KvLocal, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c), S_OK);
        // The cookie is deliberately not revoked by hand, so the count can return to 1 only
        // through this call. It is read after the join, once the thread has finished.
        CoUninitialize();
    }).join();
    EXPECT_EQ(factory.refs.load(), 1u);
}

} // namespace
