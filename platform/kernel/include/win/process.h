// Processes and the environment.
//
// Child programs are started with posix_spawn from an argument vector, never
// through a shell. A bare program name (no '/') is looked up in the suite's
// module folder first, then in PATH; never in the current folder. A name
// ending in ".exe" also finds the program without it, and the file name is
// matched case-insensitively in its folder ("KViewer.exe" finds kviewer).
#pragma once

#include "win/types.h"

#include <string>
#include <vector>

#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USESTDHANDLES 0x00000100

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess; // waitable: signalled when the process ends
    HANDLE hThread;  // a second handle to the same process object
    DWORD dwProcessId;
    DWORD dwThreadId; // the process id
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

KV_EXTERN_C
{
    // The command line is split into arguments by the Windows quoting rules
    // (kvSplitCommandLine). lpApplicationName, when given, is the program path
    // and the command line supplies the arguments (its first token is argv[0]).
    // lpEnvironment: NULL (inherit) or a block of "NAME=value\0...\0\0".
    // STARTF_USESTDHANDLES with file handles of this layer redirects the child's
    // standard streams; the other STARTUPINFOA fields and the creation flags are
    // accepted and ignored. Missing program: ERROR_FILE_NOT_FOUND.
    KV_EXPORT BOOL WINAPI CreateProcessA(
        LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
        LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
        LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
    // Starts the command line (as CreateProcessA) without waiting; uCmdShow is
    // ignored. Returns a value above 31 on success, else 2 (file not found),
    // 3 (path not found), 5 (access denied), 11 (bad format) or 0.
    KV_EXPORT UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
    // STILL_ACTIVE while running; the exit status afterwards (128 + signal
    // number for a process ended by a signal, the requested code after
    // TerminateProcess).
    KV_EXPORT BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
    KV_EXPORT BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
    [[noreturn]] KV_EXPORT void WINAPI ExitProcess(UINT uExitCode);
    KV_EXPORT DWORD WINAPI GetProcessId(HANDLE Process);
    // This program's command line, quoted by the Windows rules.
    KV_EXPORT LPSTR WINAPI GetCommandLineA();

    // Size rule of GetTempPathA; a missing variable: 0 with ERROR_ENVVAR_NOT_FOUND.
    KV_EXPORT DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
    // lpValue NULL removes the variable.
    KV_EXPORT BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
    // Replaces %NAME% by the variable's value (unknown names stay as written).
    // Returns the size needed including the NUL.
    KV_EXPORT DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
}

// Starts path with the argument vector argv (argv[0] included, NULL-ended),
// in currentDirectory (NULL: this one). Same results as CreateProcessA.
KV_EXPORT BOOL kvCreateProcessArgv(LPCSTR path, const char* const* argv, LPCSTR currentDirectory,
                                   LPPROCESS_INFORMATION lpProcessInformation);
// Splits a command line by the Windows rules: blanks separate arguments;
// "..." quotes; 2n backslashes before '"' give n backslashes and a quote
// toggle, 2n+1 give n backslashes and a literal '"'; "" inside quotes is a
// literal '"'; other backslashes are literal. The first argument (the
// program) ends at the next blank or closing quote, without escapes.
KV_EXPORT std::vector<std::string> kvSplitCommandLine(const char* commandLine);
// The inverse: quotes an argument so that kvSplitCommandLine gives it back.
KV_EXPORT std::string kvQuoteArgument(const std::string& argument);
