// Files and folders. Paths accept '\\' and '/' as separators and are
// returned with '/'; there are no drive letters. Failures set the Win32
// error codes (ERROR_FILE_NOT_FOUND when the folder exists but the entry does
// not, ERROR_PATH_NOT_FOUND when a folder on the way is missing, ...).
#pragma once

#include "win/types.h"

#include <string>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

// Only synchronous I/O is offered; an OVERLAPPED argument must be NULL.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
using PWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

KV_EXTERN_C
{
    // Sharing flags are accepted and not enforced. Returns INVALID_HANDLE_VALUE
    // on failure. CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with
    // the last error ERROR_ALREADY_EXISTS (else 0); CREATE_NEW on an existing file
    // fails with ERROR_FILE_EXISTS. A folder opens only with
    // FILE_FLAG_BACKUP_SEMANTICS (else ERROR_ACCESS_DENIED).
    KV_EXPORT HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                        LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                        DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
    // Reading at the end of the file succeeds with 0 bytes read.
    KV_EXPORT BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                   LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
    KV_EXPORT BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                    LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
    KV_EXPORT DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh,
                                          DWORD dwMoveMethod);
    KV_EXPORT BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                           LARGE_INTEGER * lpNewFilePointer, DWORD dwMoveMethod);
    KV_EXPORT DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
    KV_EXPORT BOOL WINAPI GetFileSizeEx(HANDLE hFile, LARGE_INTEGER * lpFileSize);
    KV_EXPORT BOOL WINAPI SetEndOfFile(HANDLE hFile);
    KV_EXPORT BOOL WINAPI FlushFileBuffers(HANDLE hFile);
    KV_EXPORT DWORD WINAPI GetFileType(HANDLE hFile);
    KV_EXPORT BOOL WINAPI GetFileTime(HANDLE hFile, FILETIME * lpCreationTime, FILETIME * lpLastAccessTime,
                                      FILETIME * lpLastWriteTime);
    KV_EXPORT BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                      const FILETIME* lpLastWriteTime);
    // Handles for the process's standard input, output and error (not closed by CloseHandle).
    KV_EXPORT HANDLE WINAPI GetStdHandle(DWORD nStdHandle);

    // Patterns: '*' any run of characters, '?' exactly one character, compared
    // case-insensitively; "*.*" matches every name. Entries come sorted by name,
    // "." and ".." included where they match (as Win32 lists them). No match:
    // ERROR_FILE_NOT_FOUND; end of the list: ERROR_NO_MORE_FILES. The handle is
    // closed with FindClose.
    KV_EXPORT HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
    KV_EXPORT BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
    KV_EXPORT BOOL WINAPI FindClose(HANDLE hFindFile);

    // DIRECTORY for folders, READONLY when the owner may not write, HIDDEN for
    // names starting with '.', NORMAL when none applies.
    KV_EXPORT DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
    KV_EXPORT BOOL WINAPI GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                               LPVOID lpFileInformation);
    // Only READONLY changes anything (the write permissions); the others are accepted.
    KV_EXPORT BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

    // Copies contents, permissions and the last-write time. bFailIfExists with an
    // existing target: ERROR_FILE_EXISTS.
    KV_EXPORT BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
    // Fails with ERROR_ALREADY_EXISTS when the target exists; files move across
    // file systems by copying.
    KV_EXPORT BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
    KV_EXPORT BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
    // A read-only file is not deleted (ERROR_ACCESS_DENIED), nor a folder.
    KV_EXPORT BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
    KV_EXPORT BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
    // ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY (not a folder).
    KV_EXPORT BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName);

    // The buffer-size rule of Win32: returns the length written without the NUL,
    // or, when nBufferLength is too small, the size needed including the NUL.
    KV_EXPORT DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer); // $TMPDIR or /tmp, with a trailing '/'
    // uUnique 0: creates a new empty file <path>/<prefix 3 chars><hex>.tmp and
    // returns its number; otherwise only forms the name. lpTempFileName holds MAX_PATH.
    KV_EXPORT UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                           LPSTR lpTempFileName);
    KV_EXPORT BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, ULARGE_INTEGER * lpFreeBytesAvailableToCaller,
                                              ULARGE_INTEGER * lpTotalNumberOfBytes,
                                              ULARGE_INTEGER * lpTotalNumberOfFreeBytes);
    KV_EXPORT DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
    KV_EXPORT BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);
    // Absolute path with '.' and '..' resolved lexically; *lpFilePart points at
    // the last component (NULL when the path ends with a separator).
    KV_EXPORT DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR * lpFilePart);
    // No short names here: the path is returned as given (separators normalised).
    KV_EXPORT DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer);
    KV_EXPORT DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
}

// A path of the layer in the system's form: '\\' becomes '/'.
KV_EXPORT std::string kvNativePath(const char* path);
// The wildcard rule of FindFirstFileA ('*', '?', case-insensitive, "*.*" = all).
KV_EXPORT BOOL kvWildcardMatch(const char* pattern, const char* name);
// Copies text with the Win32 buffer-size rule (see GetTempPathA): returns the
// length without the NUL, or the size needed with it when size is too small.
KV_EXPORT DWORD kvCopyOut(const std::string& text, LPSTR buffer, DWORD size);
