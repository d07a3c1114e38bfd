// Tick count, performance counter, system and local time, FILETIME.
#pragma once

#include "win/types.h"

KV_EXTERN_C
{
    // Milliseconds of a monotonic clock, wrapping at 2^32 (about 49.7 days):
    // compute intervals as DWORD differences.
    KV_EXPORT DWORD WINAPI GetTickCount();
    KV_EXPORT ULONGLONG WINAPI GetTickCount64();
    // The counter runs at the frequency reported (nanoseconds of a monotonic clock).
    KV_EXPORT BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER * lpPerformanceCount);
    KV_EXPORT BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER * lpFrequency);

    KV_EXPORT void WINAPI GetSystemTime(SYSTEMTIME * lpSystemTime); // UTC
    KV_EXPORT void WINAPI GetLocalTime(SYSTEMTIME * lpSystemTime);
    // 100-nanosecond intervals since 1601-01-01 UTC.
    KV_EXPORT void WINAPI GetSystemTimeAsFileTime(FILETIME * lpSystemTimeAsFileTime);
    KV_EXPORT BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime);
    // ERROR_INVALID_PARAMETER for fields out of range.
    KV_EXPORT BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);
    KV_EXPORT BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);
    KV_EXPORT BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, FILETIME* lpFileTime);
    KV_EXPORT LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
}
