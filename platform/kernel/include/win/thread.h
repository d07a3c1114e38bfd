// Threads, thread and process identities, thread-local storage slots.
#pragma once

#include "win/types.h"

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID lpThreadParameter);
// The C runtime's thread start routine (_beginthreadex).
using _beginthreadex_proc_type = unsigned(WINAPI*)(void* argument);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define TLS_MINIMUM_AVAILABLE 64
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

KV_EXTERN_C
{
    // The handle is waitable (signalled when the thread ends) and must be closed
    // with CloseHandle; closing it does not stop the thread. Thread ids are the
    // system's thread ids, so they match GetCurrentThreadId of any thread.
    KV_EXPORT HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                         LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                         DWORD dwCreationFlags, LPDWORD lpThreadId);
    // Resumes a thread created with CREATE_SUSPENDED; returns the previous
    // suspend count (0 or 1), (DWORD)-1 on error.
    KV_EXPORT DWORD WINAPI ResumeThread(HANDLE hThread);
    // Ends the calling thread (unwinding its stack); its exit code is dwExitCode.
    [[noreturn]] KV_EXPORT void WINAPI ExitThread(DWORD dwExitCode);
    KV_EXPORT BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
    KV_EXPORT DWORD WINAPI GetCurrentThreadId();
    KV_EXPORT DWORD WINAPI GetThreadId(HANDLE Thread);
    // Pseudo handles: (HANDLE)-2 for the current thread, (HANDLE)-1 for the
    // current process. They need no CloseHandle.
    KV_EXPORT HANDLE WINAPI GetCurrentThread();
    KV_EXPORT HANDLE WINAPI GetCurrentProcess();
    KV_EXPORT DWORD WINAPI GetCurrentProcessId();
    // Priorities are remembered and reported back. Below normal they raise
    // the thread's nice value over the process's (LOWEST and BELOW_NORMAL a
    // few steps, IDLE to the end); above normal they lower it where the
    // system lets an unprivileged process, and are only remembered where not.
    KV_EXPORT BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
    KV_EXPORT int WINAPI GetThreadPriority(HANDLE hThread);

    // Slots start at zero in every thread; TlsGetValue sets the last error to
    // ERROR_SUCCESS on success so that a stored 0 can be told from a failure.
    KV_EXPORT DWORD WINAPI TlsAlloc();
    KV_EXPORT BOOL WINAPI TlsFree(DWORD dwTlsIndex);
    KV_EXPORT LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
    KV_EXPORT BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);

    // The C runtime's threads: a thread handle as CreateThread gives it (0 on
    // failure, errno set), the start routine's result as exit code.
    KV_EXPORT uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start,
                                       void* argument, unsigned initFlags, unsigned* threadId);
    [[noreturn]] KV_EXPORT void _endthreadex(unsigned exitCode);
}
