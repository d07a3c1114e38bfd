/*
 * Exercises the smaller calls of the kernel layer, from debug output and floating-point control to
 * system queries, arithmetic, error codes, string helpers and file times. Several of them work on
 * state that outlives a test, such as environment variables, the exception filter and the thread's
 * floating-point control word, so the tests that change it also reset it. Where a call reports
 * sizes, the checks pin down whether the terminator is counted, because that differs from call to
 * call.
 */
#include "test_util.h"

#include <cerrno>
#include <cfenv>

namespace {

TEST(Debug, OutputOnlyWithKavrenDebug)
{
    // The variable may be set in the environment the tests are started from.
    unsetenv("KAVREN_DEBUG");
    testing::internal::CaptureStderr();
    OutputDebugStringA("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Output has already been asked for once, so this also shows that the variable's absence is
    // not remembered from the first call.
    setenv("KAVREN_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("loud");
    OutputDebugStringA("line\n");
    OutputDebugStringW(u"wide");
    // A newline is added only where the text does not end in one: "loud" gains one, "line\n" does
    // not get a second.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\nline\nwide\n");
    unsetenv("KAVREN_DEBUG");
    EXPECT_FALSE(IsDebuggerPresent());
}

// The two filters are only compared by address here; neither is called.
LONG WINAPI filterA(EXCEPTION_POINTERS*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}
LONG WINAPI filterB(EXCEPTION_POINTERS*)
{
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(Debug, UnhandledExceptionFilterIsKept)
{
    // Each call hands back the filter set before it, so the chain of three calls reads back both
    // filters and leaves the original in place.
    LPTOP_LEVEL_EXCEPTION_FILTER original = SetUnhandledExceptionFilter(filterA);
    EXPECT_EQ(SetUnhandledExceptionFilter(filterB), filterA);
    EXPECT_EQ(SetUnhandledExceptionFilter(original), filterB);
}

TEST(FloatingPoint, AllMaskedByDefaultAndChangeable)
{
    // With a mask of 0 nothing is changed and the current word is returned.
    unsigned word = _controlfp(0, 0);
    EXPECT_EQ(word & _MCW_EM, _MCW_EM);
    EXPECT_EQ(word & _MCW_RC, _RC_NEAR);
    EXPECT_EQ(word, _CW_DEFAULT);
    // Unmask division by zero: reported as a cleared mask bit.
    word = _controlfp(word & ~_EM_ZERODIVIDE, _EM_ZERODIVIDE);
    EXPECT_EQ(word & _MCW_EM, _MCW_EM & ~_EM_ZERODIVIDE);
    // The two views are opposite: a set bit in the control word means the exception is masked,
    // while a set bit from fegetexcept means that it traps.
    EXPECT_TRUE(fegetexcept() & FE_DIVBYZERO);
    // Masked again before the division by zero further down, which would otherwise kill the test
    // with a signal.
    word = _controlfp(_EM_ZERODIVIDE, _EM_ZERODIVIDE);
    EXPECT_EQ(word & _MCW_EM, _MCW_EM);
    EXPECT_EQ(fegetexcept(), 0);
    // Rounding.
    EXPECT_EQ(_controlfp(_RC_CHOP, _MCW_RC) & _MCW_RC, _RC_CHOP);
    // The C library must see the same rounding mode, since both work on the same processor state.
    EXPECT_EQ(fegetround(), FE_TOWARDZERO);
    EXPECT_EQ(_control87(_RC_NEAR, _MCW_RC) & _MCW_RC, _RC_NEAR);
    // Status flags.
    _clearfp();
    // volatile keeps the compiler from working out the division itself, in which case no status
    // flag would be raised at run time.
    volatile double zero = 0.0;
    volatile double r = 1.0 / zero;
    (void)r;
    EXPECT_TRUE(_statusfp() & _SW_ZERODIVIDE);
    // Clearing returns the flags as they were before, so the division still shows here and is gone
    // in the next reading.
    EXPECT_TRUE(_clearfp() & _SW_ZERODIVIDE);
    EXPECT_EQ(_statusfp() & _SW_ZERODIVIDE, 0u);
}

DWORD WINAPI reportControlWord(LPVOID)
{
    // The word travels back to the test as the thread's exit code.
    return _controlfp(0, 0);
}

TEST(FloatingPoint, ThreadsStartWithTheDefault)
{
    // On Linux a new thread inherits its creator's floating-point settings. The changed rounding
    // would show up in the new thread if its start did not set the default.
    _controlfp(_RC_UP, _MCW_RC);
    HANDLE t = CreateThread(nullptr, 0, reportControlWord, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD word = 0;
    GetExitCodeThread(t, &word);
    CloseHandle(t);
    // Undoes the rounding change before the checks, so that a failure cannot leave it to later
    // tests.
    _fpreset();
    EXPECT_EQ(word, _CW_DEFAULT);
    EXPECT_EQ(_controlfp(0, 0), _CW_DEFAULT);
}

TEST(System, VersionIsTheNtFamily)
{
    OSVERSIONINFOA v{};
    // The size field tells the call which structure it was given. The plain and the extended form
    // are accepted; 12 matches neither and is refused.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(v.dwMajorVersion, 6u);
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    OSVERSIONINFOA bad{};
    bad.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&bad));
    EXPECT_EQ(GetVersion() & 0xFF, 6u);
    // The low byte holds the major version, and a clear top bit marks the NT family.
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
}

TEST(System, InfoAndNames)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    EXPECT_GT(si.dwNumberOfProcessors, 0u);
    EXPECT_GE(si.dwPageSize, 4096u);
    MEMORYSTATUSEX ms{};
    ms.dwLength = sizeof ms;
    EXPECT_TRUE(GlobalMemoryStatusEx(&ms));
    EXPECT_GT(ms.ullTotalPhys, 0u);

    char name[256];
    // The count is the buffer's size on the way in and the name's length on the way out.
    DWORD n = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &n));
    EXPECT_EQ(n, std::strlen(name));
    DWORD tiny = 1;
    EXPECT_FALSE(GetComputerNameA(name, &tiny));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    // On failure the count becomes the size needed, one more than the length for the terminator.
    EXPECT_EQ(tiny, n + 1);
    n = sizeof name;
    ASSERT_TRUE(GetUserNameA(name, &n));
    // Unlike the computer name's, this count includes the terminator.
    EXPECT_EQ(n, std::strlen(name) + 1);
    tiny = 1;
    EXPECT_FALSE(GetUserNameA(name, &tiny));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(System, EnvironmentVariables)
{
    EXPECT_TRUE(SetEnvironmentVariableA("KV_TEST_VAR", "value"));
    char buf[16];
    EXPECT_EQ(GetEnvironmentVariableA("KV_TEST_VAR", buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "value");
    // A buffer that is too small gets the needed size, 5 characters and the terminator, where
    // success returned 5 without it. A caller detects truncation by a result larger than its
    // buffer.
    EXPECT_EQ(GetEnvironmentVariableA("KV_TEST_VAR", buf, 3), 6u);
    char expanded[64];
    // An unset variable stays in the text as written. That makes 22 characters, and the terminator
    // is counted here: 23.
    EXPECT_EQ(ExpandEnvironmentStringsA("[%KV_TEST_VAR%|%KV_UNSET_VAR%]", expanded, sizeof expanded), 23u);
    EXPECT_STREQ(expanded, "[value|%KV_UNSET_VAR%]");
    // A null value removes the variable.
    EXPECT_TRUE(SetEnvironmentVariableA("KV_TEST_VAR", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("KV_TEST_VAR", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    // The equals sign separates name and value, so it cannot be part of a name.
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

TEST(Arithmetic, MulDiv)
{
    // The result is rounded to the nearest number, halves away from zero: 10*3/4 is 7.5 and gives
    // 8, 7*-1/2 is -3.5 and gives -4. The product needs 64 bits, as 100000*100000 shows. A result
    // that does not fit 32 bits and a divisor of 0 both give -1.
    struct Case {
        int n, num, den, expected;
    } cases[] = {
        {10, 3, 4, 8},
        {10, 1, 4, 3},
        {-10, 1, 4, -3},
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {7, -1, 2, -4},
        {100000, 100000, 100000, 100000},
        {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {0x7FFFFFFF, 2, 1, -1},
        {1, 1, 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;
}

TEST(Errors, FromErrno)
{
    EXPECT_EQ(kvErrorFromErrno(ENOENT), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(kvErrorFromErrno(EACCES), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(kvErrorFromErrno(EEXIST), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(kvErrorFromErrno(ENOSPC), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(kvErrorFromErrno(0), static_cast<DWORD>(ERROR_SUCCESS));
}

} // namespace

namespace {

TEST(Rest, SmallerKernelFunctions)
{
    // Named mutexes within the process.
    HANDLE m = CreateMutexA(nullptr, FALSE, "kv-test-mutex");
    HANDLE o = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "kv-test-mutex");
    ASSERT_NE(o, nullptr);
    // Waiting with no timeout takes the mutex through one handle, and it is then released through
    // the other: ownership belongs to the thread and the mutex, not to a handle.
    EXPECT_EQ(WaitForSingleObject(o, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m)); // the same mutex
    CloseHandle(o);
    CloseHandle(m);
    // The name goes away with the last handle, so both have to be closed before this check.
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "kv-test-mutex"), nullptr);
    // A pulse without waiters leaves the event reset.
    HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // The event was created signalled, so the timeout below shows that the pulse itself reset it.
    EXPECT_TRUE(PulseEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
    CRITICAL_SECTION cs;
    EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    // Standard handles.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), err);
    EXPECT_NE(GetFileType(err), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
    EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
    // String helpers.
    char buf[16];
    // Both calls return their destination, which lets them be nested.
    EXPECT_STREQ(lstrcatA(lstrcpyA(buf, "ab"), "cd"), "abcd");
    EXPECT_TRUE(IsCharAlphaA('x'));
    EXPECT_FALSE(IsCharAlphaA('1'));
    EXPECT_TRUE(IsCharAlphaNumericA('1'));
    EXPECT_TRUE(IsCharUpperA('Q'));
    EXPECT_TRUE(IsCharLowerA('q'));
    char oem[8];
    // The text passes through unchanged, so it still takes 5 bytes in UTF-8 with its terminator.
    EXPECT_TRUE(CharToOemA("żó", oem));
    EXPECT_STREQ(oem, "żó");
    // Source and destination may be the same buffer.
    EXPECT_TRUE(OemToCharA(oem, oem));
    EXPECT_STREQ(oem, "żó");
}

TEST(Rest, FileTimesAndLongNames)
{
    kvtest::TempDir dir;
    std::string path = dir / "t.txt";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // A time in whole seconds, so that no fraction can get lost when it is stored with the file.
    SYSTEMTIME st{2001, 9, 0, 9, 1, 46, 40, 0};
    FILETIME ft, back;
    SystemTimeToFileTime(&st, &ft);
    // Null leaves the creation and access times alone; only the last write time is set.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &back));
    EXPECT_EQ(CompareFileTime(&ft, &back), 0);
    CloseHandle(h);
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA(path.c_str(), &fd);
    // A folder search must report the same time as the open file did.
    EXPECT_EQ(CompareFileTime(&fd.ftLastWriteTime, &ft), 0);
    FindClose(f);
    char longName[MAX_PATH];
    EXPECT_EQ(GetLongPathNameA(path.c_str(), longName, sizeof longName), path.size());
    EXPECT_EQ(std::string(longName), path);
    // The path has to exist: for a missing file the result is 0 and the last error says why.
    EXPECT_EQ(GetShortPathNameA((dir / "none").c_str(), longName, sizeof longName), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
