// Kernel object handles: events, mutexes, semaphores, threads, processes and
// files share one table. A closed or unknown handle is ERROR_INVALID_HANDLE,
// never a crash; handle values are never reused within a process.
#pragma once

#include "win/types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

KV_EXTERN_C
{
    KV_EXPORT BOOL WINAPI CloseHandle(HANDLE hObject);
    // Only within the current process (both process handles GetCurrentProcess()).
    KV_EXPORT BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                          HANDLE hTargetProcessHandle, HANDLE * lpTargetHandle, DWORD dwDesiredAccess,
                                          BOOL bInheritHandle, DWORD dwOptions);
}
