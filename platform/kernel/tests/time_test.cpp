/*
 * Checks the tick count, the performance counter and the conversions between FILETIME and
 * SYSTEMTIME. The tick test shifts the counter through a bias that is shared state and must be set
 * back to 0. The conversion tests use fixed dates in both directions and refused fields, then
 * compare the current time with the C library's clock.
 */
#include "test_util.h"
#include "win/kernel_testing.h"

#include <ctime>

namespace {

TEST(TickCount, IntervalsSurviveTheWrap)
{
    // Put the counter 16 ms before 2^32 and let it pass.
    DWORD now = GetTickCount();
    // The unsigned subtraction makes now plus the bias equal 0xFFFFFFF0.
    kvSetTickCountBias(0xFFFFFFF0u - now);
    DWORD before = GetTickCount();
    EXPECT_GE(before, 0xFFFFFF00u);
    // 40 ms is longer than the 16 left, so the counter is sure to pass zero.
    Sleep(40);
    DWORD after = GetTickCount();
    kvSetTickCountBias(0);
    EXPECT_LT(after, before); // wrapped
    // Unsigned subtraction undoes the wrap: from 0xFFFFFFF0 to 24 is 24 + 16 = 40.
    DWORD elapsed = after - before;
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 0x80000000u);
}

TEST(TickCount, PerformanceCounterIsMonotonic)
{
    LARGE_INTEGER f, a, b;
    EXPECT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1000000000LL);
    EXPECT_TRUE(QueryPerformanceCounter(&a));
    Sleep(1);
    EXPECT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GT(b.QuadPart, a.QuadPart);
    // Both clocks are compared in whole seconds; the one extra allows for rounding and for the
    // tick count being read later.
    EXPECT_LE(GetTickCount64() / 1000, static_cast<ULONGLONG>(b.QuadPart / f.QuadPart) + 1);
}

struct TimeCase {
    SYSTEMTIME st;
    ULONGLONG ticks;
};

TEST(FileTimes, KnownDatesBothWays)
{
    const TimeCase cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ull},                  // a Monday
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull}, // epoch is Thursday
        {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
        {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},
    };
    for (const auto& c : cases) {
        SYSTEMTIME in = c.st;
        in.wDayOfWeek = 0; // ignored on the way in
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&in, &ft)) << c.st.wYear;
        ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        EXPECT_EQ(t, c.ticks) << c.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        // SYSTEMTIME is eight 16-bit fields without padding, so a byte comparison is exact and
        // also checks the computed weekday.
        EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0) << c.st.wYear << " dow " << back.wDayOfWeek;
    }
}

TEST(FileTimes, InvalidFieldsAreRefused)
{
    // In order: 29 February outside a leap year, month 13, a year before 1601, hour 24 and
    // millisecond 1000.
    SYSTEMTIME bad[] = {{2001, 2, 0, 29, 0, 0, 0, 0},
                        {2000, 13, 0, 1, 0, 0, 0, 0},
                        {1600, 12, 0, 31, 0, 0, 0, 0},
                        {2000, 1, 0, 1, 24, 0, 0, 0},
                        {2000, 1, 0, 1, 0, 0, 0, 1000}};
    for (auto& st : bad) {
        FILETIME ft;
        // Cleared for each entry, so an error left by the one before cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(FileTimes, SystemTimeMatchesTheClock)
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Ticks are 100 ns, 10000000 to the second, and the number subtracted is 1970 as in the table
    // above.
    long long unixSeconds = static_cast<long long>((t - 116444736000000000ull) / 10000000ull);
    EXPECT_LE(std::llabs(unixSeconds - static_cast<long long>(time(nullptr))), 2);
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
    FILETIME local, back;
    EXPECT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    EXPECT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(CompareFileTime(&ft, &back), 0);
    FILETIME later = ft;
    // One step in the high half is 2^32 ticks, so a comparison of the low halves alone would find
    // the two equal.
    later.dwHighDateTime += 1;
    EXPECT_EQ(CompareFileTime(&ft, &later), -1);
    EXPECT_EQ(CompareFileTime(&later, &ft), 1);
}

} // namespace
