/*
 * Exercises how modules are found, counted, searched for functions and unloaded, with small shared
 * objects built for the purpose. A bare name is looked up in the module folder without regard to
 * case, and a full path is used as given. Repeated loads of a module share one handle and a count,
 * so each load needs its own free, and the module's data lives until the last one. The module
 * folder is state of the whole process, so tests that need the test modules by bare name redirect
 * it with a TestModuleFolder for their scope.
 */
#include "test_util.h"
#include "win/kernel_testing.h"

#include <unistd.h>

namespace {

using IntFn = int (*)();
using SetFn = void (*)(int);

// The tests' modules lie in testlib/: for the scope, it is the module folder
// that bare names are looked up in.
struct TestModuleFolder {
    TestModuleFolder() { kvSetModuleFolderForTesting(KV_TEST_LIB_DIR); }
    // A failing ASSERT leaves the test early, but the destructor still runs, so later tests do not
    // go on looking in the test folder.
    ~TestModuleFolder() { kvSetModuleFolderForTesting(nullptr); }
    // A copy would reset the folder when it is destroyed, while the first object is still in use.
    TestModuleFolder(const TestModuleFolder&) = delete;
    TestModuleFolder& operator=(const TestModuleFolder&) = delete;
};

std::string programPath()
{
    // The link in /proc leads to the running program, and resolving it gives a path that can be
    // compared with the one the loader reports.
    return std::filesystem::canonical("/proc/self/exe").string();
}

TEST(Modules, LoadsByBareNameFromTheModuleFolderIgnoringCase)
{
    TestModuleFolder testModules;
    for (const char* name : {"KvTestMod.dll", "kvtestmod.DLL", "KvTestMod"}) {
        SCOPED_TRACE(name);
        HMODULE h = LoadLibraryA(name);
        ASSERT_NE(h, nullptr);
        auto value = kvGetProc<IntFn>(h, "KvTestModValue");
        ASSERT_NE(value, nullptr);
        char path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameA(h, path, sizeof path), 0u);
        // The path carries the file's own spelling, whatever case or missing extension the load
        // was asked for with.
        EXPECT_EQ(std::string(path), std::string(kvModuleFolder()) + "/KvTestMod.dll");
        // Freed in each round, so that the next spelling has to be found anew.
        EXPECT_TRUE(FreeLibrary(h));
    }
}

TEST(Modules, LoadsAreCounted)
{
    TestModuleFolder testModules;
    HMODULE a = LoadLibraryA("KvTestMod.dll");
    HMODULE b = LoadLibraryA("KVTESTMOD.DLL");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Marks this loaded copy: the module starts with 42, so a 5 read later proves that it was
    // never unloaded in between.
    kvGetProc<SetFn>(a, "KvTestModSet")(5);
    EXPECT_TRUE(FreeLibrary(a));
    // One load remains: the module and its state stay.
    EXPECT_EQ(GetModuleHandleA("kvtestmod.dll"), a);
    EXPECT_EQ(kvGetProc<IntFn>(a, "KvTestModValue")(), 5);
    EXPECT_TRUE(FreeLibrary(b));
    // The last free unloads it: the handle is stale, a new load starts afresh.
    EXPECT_EQ(GetProcAddress(a, "KvTestModValue"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A stale handle has no load left to give back.
    EXPECT_FALSE(FreeLibrary(a));
    EXPECT_EQ(GetModuleHandleA("KvTestMod.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    HMODULE c = LoadLibraryA("KvTestMod.dll");
    ASSERT_NE(c, nullptr);
    // The starting value 42 instead of 5: the data was set up again, so the module had really been
    // unloaded.
    EXPECT_EQ(kvGetProc<IntFn>(c, "KvTestModValue")(), 42);
    FreeLibrary(c);
}

TEST(Modules, GetProcAddressErrors)
{
    TestModuleFolder testModules;
    HMODULE h = LoadLibraryA("KvTestMod.dll");
    ASSERT_NE(h, nullptr);
    // A plain dlsym on a module also searches its dependencies and would find GetLastError in the
    // kernel library. The lookup therefore has to check that the symbol belongs to the module
    // itself.
    struct Case {
        const char* name;
    } cases[] = {{"KvTestModHidden"}, {"NoSuchFunction"}, {"GetLastError"} /* a dependency's export */, {""}};
    for (auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, c.name), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << c.name;
    }
    // Win32 callers may pass a small number in place of the name. It must be refused before it is
    // read as the address of a string.
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(1))), nullptr); // ordinal
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // The handle is checked too, and gives a different error than an unknown function does.
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x1234)), "x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    FreeLibrary(h);
}

TEST(Modules, MissingAndMalformedModules)
{
    kvtest::TempDir dir;
    EXPECT_EQ(LoadLibraryA("NoSuchModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryA((dir / "missing.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A file that exists but cannot be loaded is told apart from a missing one by its error code.
    kvtest::writeFile(dir / "Bogus.dll", "this is not a shared object");
    EXPECT_EQ(LoadLibraryA((dir / "Bogus.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST(Modules, BareNamesNeverComeFromTheCurrentFolder)
{
    TestModuleFolder testModules;
    kvtest::TempDir dir;
    // The other module gets a name that the module folder does not have, so finding it by bare
    // name would mean that the current folder or the library path was searched.
    std::filesystem::copy_file(std::string(kvModuleFolder()) + "/KvTestOther.dll", dir / "KvTestElsewhere.dll");
    // Also a same-named copy of a module-folder module: the module folder's one wins.
    std::filesystem::copy_file(std::string(kvModuleFolder()) + "/KvTestOther.dll", dir / "KvTestMod.dll");
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    setenv("LD_LIBRARY_PATH", dir.path().c_str(), 1);
    HMODULE here = LoadLibraryA("KvTestElsewhere.dll");
    // Kept at once, because the loads that follow may change the last error.
    DWORD err = GetLastError();
    HMODULE mod = LoadLibraryA("KvTestMod.dll");
    HMODULE full = LoadLibraryA((dir / "KvTestElsewhere.dll").c_str());
    HMODULE backslashed = LoadLibraryA((dir.path() + "\\KvTestElsewhere.dll").c_str());
    // The process-wide changes are undone before the checks, since a failing ASSERT would
    // otherwise leave later tests in a folder that has been removed.
    std::filesystem::current_path(old);
    unsetenv("LD_LIBRARY_PATH");
    EXPECT_EQ(here, nullptr);
    EXPECT_EQ(err, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    ASSERT_NE(mod, nullptr);
    // The exported names tell which file was loaded: the copy in the current folder has only
    // KvTestOtherValue.
    EXPECT_NE(GetProcAddress(mod, "KvTestModValue"), nullptr);
    EXPECT_EQ(GetProcAddress(mod, "KvTestOtherValue"), nullptr);
    ASSERT_NE(full, nullptr); // a full path is used as given
    // Backslashes lead to the same file and so to the same handle. It is still a second load,
    // which is why both are freed below.
    EXPECT_EQ(backslashed, full);
    EXPECT_EQ(kvGetProc<IntFn>(full, "KvTestOtherValue")(), 99);
    FreeLibrary(mod);
    FreeLibrary(full);
    FreeLibrary(backslashed);
}

TEST(Modules, TheProgramIsItsNameWithExe)
{
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    std::string exe = std::filesystem::path(programPath()).filename().string() + ".exe";
    EXPECT_EQ(GetModuleHandleA(exe.c_str()), self);
    std::string upper = exe;
    CharUpperA(upper.data());
    EXPECT_EQ(GetModuleHandleA(upper.c_str()), self);
    // Another program's name must not be taken for this one just because it ends in ".exe".
    EXPECT_EQ(GetModuleHandleA("kdraw.exe"), nullptr);
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(std::string(path), programPath());
    EXPECT_EQ(n, programPath().size());
    char small[8];
    // A path that does not fit is cut: the result equals the buffer's size, 8, while the buffer
    // holds 7 characters and the terminator.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), programPath().substr(0, 7));
    // An address inside the program's own code leads back to the program's handle.
    EXPECT_EQ(kvModuleFromAddress(reinterpret_cast<const void*>(&programPath)), self);
}

TEST(Modules, TheKernelItselfAndTheModuleFolder)
{
    std::string folder = kvModuleFolder();
    EXPECT_TRUE(kvtest::fileExists(folder + "/libkvkernel.so"));
    // The folder comes without a closing slash, so callers put one in front of the file name.
    EXPECT_NE(folder.back(), '/');
    HMODULE kernel = GetModuleHandleA("libkvkernel.so");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kvModuleFromAddress(reinterpret_cast<const void*>(&GetLastError)), kernel);
    // Looking a function up gives the same address as linking to it, so the two can be compared.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount")), reinterpret_cast<void*>(&GetTickCount));
    HMODULE viaAddress = nullptr;
    // With the address flag the name parameter is any address inside the module. The other flag
    // leaves the count alone, so no free is due for this handle.
    EXPECT_TRUE(
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&GetTickCount), &viaAddress));
    EXPECT_EQ(viaAddress, kernel);
    char path[MAX_PATH];
    GetModuleFileNameA(kernel, path, sizeof path);
    EXPECT_EQ(std::string(path), folder + "/libkvkernel.so");
}

} // namespace

namespace {

TEST(Modules, SystemNamesAreTheLayersModules)
{
    // The run-time lookup of an optional kernel function, as Win32 callers do it.
    HMODULE k = LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(k, nullptr);
    // Case and the ".dll" ending do not matter for system names either.
    EXPECT_EQ(k, GetModuleHandleA("kernel32"));
    using DiskFree = BOOL(WINAPI*)(LPCSTR, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*);
    auto diskFree = kvGetProc<DiskFree>(k, "GetDiskFreeSpaceExA");
    ASSERT_NE(diskFree, nullptr);
    ULARGE_INTEGER a, t, f;
    EXPECT_TRUE(diskFree("/", &a, &t, &f));
    EXPECT_TRUE(FreeLibrary(k));
    // Loading as a data file still counts as a load: the module can be found by its bare name
    // afterwards, and the free at the end belongs to this call. Asking for the handle adds nothing
    // to the count.
    EXPECT_NE(LoadLibraryExA(KV_TEST_LIB_DIR "/KvTestMod.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    HMODULE m = GetModuleHandleA("KvTestMod.dll");
    EXPECT_TRUE(DisableThreadLibraryCalls(m));
    EXPECT_TRUE(FreeLibrary(m));
}

} // namespace
