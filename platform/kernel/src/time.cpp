// Tick count, performance counter, system time and FILETIME conversions.
#include "file_times.h"
#include "win/kernel_testing.h"

#include <atomic>
#include <ctime>

namespace {

// Milliseconds added to the tick counts, zero until kvSetTickCountBias stores another value. It is
// atomic, so one thread may set it while others read the count. The performance counter and the
// wall clock do not use it.
std::atomic<DWORD> gTickBias{0};

constexpr long long kEpochDiff = 116444736000000000LL; // 1601 -> 1970 in 100 ns units
constexpr long long kTicksPerSecond = 10000000LL;

// Days since 1970-01-01 for a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February are counted as months 10 and 11 of the year before. The leap day then
    // falls at the end of the shifted year, and the day of the year needs no leap test.
    y -= m <= 2;
    // Division rounded down to whole 400-year eras: the plain quotient would put year -1 in era 0
    // and make yoe negative.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days before the month in a year that starts in March: April is month 1, and (153 + 2) / 5
    // gives the 31 days of March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the year is 1969, era 4, doe 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and eras, so the constants of the
// two must stay in step.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days, so the last day of a leap cycle does not spill into
    // the next year. For doe 146096 this is (146096 - 100 + 4 - 1) / 365, which is 399 and not
    // 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

long long ticksOf(const FILETIME& ft)
{
    // The high half is widened before the shift, which would otherwise overflow 32 bits. Values
    // from 2^63 up come out negative: FileTimeToSystemTime refuses them first, and CompareFileTime
    // casts back to unsigned.
    return static_cast<long long>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME fromTicks(long long t)
{
    auto u = static_cast<ULONGLONG>(t);
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

void toSystemTime(long long ticks, SYSTEMTIME* st)
{
    long long unixTicks = ticks - kEpochDiff;
    // Rounded down, so that times before 1970 keep a remainder of zero or more. One tick before
    // 1970 gives secs -1 and rem 9999999, then day -1 and second 86399: 23:59:59.999 on
    // 1969-12-31.
    long long secs =
        unixTicks >= 0 ? unixTicks / kTicksPerSecond : -((-unixTicks + kTicksPerSecond - 1) / kTicksPerSecond);
    long long rem = unixTicks - secs * kTicksPerSecond;
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long sod = secs - days * 86400;
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // days % 7 can be as low as -6, and adding 11 keeps the sum positive. Day 0 gives 4, and day
    // -1 gives 10 % 7 = 3, a Wednesday.
    st->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    st->wHour = static_cast<WORD>(sod / 3600);
    st->wMinute = static_cast<WORD>(sod / 60 % 60);
    st->wSecond = static_cast<WORD>(sod % 60);
    st->wMilliseconds = static_cast<WORD>(rem / 10000);
}

// The offset from UTC in force now, positive to the east, not the one in force at the time being
// converted. A July time converted in January therefore gets the winter offset.
long long localBiasTicks()
{
    time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    return static_cast<long long>(lt.tm_gmtoff) * kTicksPerSecond;
}

} // namespace

namespace kv {

FILETIME fileTimeFromUnix(long long seconds, long nanoseconds)
{
    // A FILETIME counts steps of 100 ns, so the last two digits of the nanoseconds are dropped.
    return fromTicks(seconds * kTicksPerSecond + nanoseconds / 100 + kEpochDiff);
}

void unixFromFileTime(const FILETIME& ft, long long& seconds, long& nanoseconds)
{
    long long t = ticksOf(ft) - kEpochDiff;
    // Rounded down as in toSystemTime, so nanoseconds stays within 0 to 999999900 before 1970 too.
    seconds = t >= 0 ? t / kTicksPerSecond : -((-t + kTicksPerSecond - 1) / kTicksPerSecond);
    nanoseconds = static_cast<long>((t - seconds * kTicksPerSecond) * 100);
}

} // namespace kv

DWORD WINAPI GetTickCount()
{
    // Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days. A large bias
    // brings the wrap close.
    return static_cast<DWORD>(GetTickCount64());
}

ULONGLONG WINAPI GetTickCount64()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits, so a bias near 2^32 carries into the high half instead of
    // wrapping.
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u + gTickBias.load();
}

void kvSetTickCountBias(DWORD bias)
{
    gTickBias = bias;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Counts nanoseconds, which must agree with the frequency that QueryPerformanceFrequency
    // reports, since callers divide one by the other.
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFrequency->QuadPart = 1000000000LL;
    return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(FILETIME* ft)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *ft = kv::fileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

void WINAPI GetSystemTime(SYSTEMTIME* st)
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    toSystemTime(ticksOf(ft), st);
}

void WINAPI GetLocalTime(SYSTEMTIME* st)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt;
    // Splits the same clock reading that gives the milliseconds, so the two cannot fall in
    // different seconds.
    localtime_r(&ts.tv_sec, &lt);
    st->wYear = static_cast<WORD>(lt.tm_year + 1900);
    st->wMonth = static_cast<WORD>(lt.tm_mon + 1);
    st->wDay = static_cast<WORD>(lt.tm_mday);
    st->wDayOfWeek = static_cast<WORD>(lt.tm_wday);
    st->wHour = static_cast<WORD>(lt.tm_hour);
    st->wMinute = static_cast<WORD>(lt.tm_min);
    // A leap second may come as 60, which SystemTimeToFileTime would refuse.
    st->wSecond = static_cast<WORD>(lt.tm_sec > 59 ? 59 : lt.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st)
{
    if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    toSystemTime(ticksOf(*ft), st);
    return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft)
{
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // wDayOfWeek is not looked at. The year limits keep the tick count from going below zero or
    // past 63 bits.
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    unsigned y = st->wYear;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    unsigned dim = kDays[st->wMonth - 1] + (st->wMonth == 2 && leap ? 1 : 0);
    if (st->wDay < 1 || st->wDay > dim) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long long days = daysFromCivil(y, st->wMonth, st->wDay);
    long long secs = days * 86400 + st->wHour * 3600LL + st->wMinute * 60LL + st->wSecond;
    *ft = fromTicks(secs * kTicksPerSecond + st->wMilliseconds * 10000LL + kEpochDiff);
    return TRUE;
}

// Adds the offset that LocalFileTimeToFileTime takes off, so a round trip gives the first value
// back as long as the offset does not change between the calls.
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local)
{
    if (!ft || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = fromTicks(ticksOf(*ft) + localBiasTicks());
    return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, FILETIME* ft)
{
    if (!ft || !local) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ft = fromTicks(ticksOf(*local) - localBiasTicks());
    return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    auto ta = static_cast<ULONGLONG>(ticksOf(*a));
    auto tb = static_cast<ULONGLONG>(ticksOf(*b));
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
}
