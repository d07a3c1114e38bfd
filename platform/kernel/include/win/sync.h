// Critical sections, events, mutexes, semaphores, waits, interlocked
// operations and Sleep.
#pragma once

#include "win/interlocked.h"
#include "win/types.h"

// A recursive lock owned by one thread at a time. The Win32 fields are kept
// up to date for callers that look at the owner or recursion count; the lock
// itself lives in kvLock.
struct CRITICAL_SECTION {
    void* DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread; // the owner's thread id, 0 when free
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
    alignas(16) unsigned char kvLock[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

KV_EXTERN_C
{
    KV_EXPORT void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
    KV_EXPORT BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                                DWORD dwSpinCount);
    KV_EXPORT void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
    KV_EXPORT BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
    KV_EXPORT void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
    KV_EXPORT void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

    // Named objects are shared within the process only: a second create of the
    // same name returns a new handle to the existing object and sets
    // ERROR_ALREADY_EXISTS.
    KV_EXPORT HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                         LPCSTR lpName);
    KV_EXPORT HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
    KV_EXPORT BOOL WINAPI SetEvent(HANDLE hEvent);
    KV_EXPORT BOOL WINAPI ResetEvent(HANDLE hEvent);
    // Releases the waiters present now (all, or one for auto-reset) and leaves
    // the event reset.
    KV_EXPORT BOOL WINAPI PulseEvent(HANDLE hEvent);

    KV_EXPORT HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
    KV_EXPORT HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
    // ERROR_NOT_OWNER when the caller does not own the mutex.
    KV_EXPORT BOOL WINAPI ReleaseMutex(HANDLE hMutex);

    KV_EXPORT HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                             LONG lMaximumCount, LPCSTR lpName);
    // ERROR_TOO_MANY_POSTS when the count would pass the maximum.
    KV_EXPORT BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

    // Waits on events, mutexes, semaphores, threads and processes. A mutex whose
    // owner thread ended without releasing it is acquired with WAIT_ABANDONED.
    KV_EXPORT DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
    KV_EXPORT DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                  DWORD dwMilliseconds);

    KV_EXPORT void WINAPI Sleep(DWORD dwMilliseconds);
}
