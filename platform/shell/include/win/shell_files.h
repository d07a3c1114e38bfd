// File operations (SHFileOperationA: copy, move, rename, delete, to the
// freedesktop trash with FOF_ALLOWUNDO) and folder change notifications
// over inotify as waitable handles.
#pragma once

#include "win/shell.h"

#include <string>

#define FO_MOVE 0x0001u
#define FO_COPY 0x0002u
#define FO_DELETE 0x0003u
#define FO_RENAME 0x0004u

#define FOF_MULTIDESTFILES 0x0001u
#define FOF_SILENT 0x0004u
#define FOF_RENAMEONCOLLISION 0x0008u
#define FOF_NOCONFIRMATION 0x0010u
#define FOF_ALLOWUNDO 0x0040u
#define FOF_FILESONLY 0x0080u
#define FOF_NOCONFIRMMKDIR 0x0200u
#define FOF_NOERRORUI 0x0400u

using FILEOP_FLAGS = WORD;

struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom; // names, each NUL-terminated, ended by an empty one
    LPCSTR pTo;   // the target folder (or, with FOF_MULTIDESTFILES, one target per name)
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    void* hNameMappings;
    LPCSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTA = SHFILEOPSTRUCTA*;

#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001u
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002u
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004u
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008u
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010u

KV_EXTERN_C
{
    // 0 when every name was handled. A target that exists already is asked
    // about (owner hwnd): Yes replaces it, No keeps it (that name is skipped
    // and fAnyOperationsAborted set), Cancel stops there with
    // ERROR_CANCELLED and fAnyOperationsAborted set. FOF_NOCONFIRMATION
    // replaces without asking, FOF_SILENT keeps without asking, and
    // FOF_RENAMEONCOLLISION picks a free name ("name (2).ext"). FO_DELETE with FOF_ALLOWUNDO moves each name to
    // the trash of its file system (files/ and info/ of the freedesktop
    // trash); without it the names are removed for good. A delete asks
    // first (owner hwnd) unless FOF_NOCONFIRMATION or FOF_SILENT: No gives
    // ERROR_CANCELLED with fAnyOperationsAborted set. A move across file
    // systems copies and then removes the source. Errors are Win32 codes.
    KV_SHELL_API int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA lpFileOp);

    // A handle that WaitForSingleObject sees signalled once the folder changed
    // by the filter (sub-folders are not watched: bWatchSubtree must be FALSE);
    // INVALID_HANDLE_VALUE when the folder cannot be watched.
    KV_SHELL_API HANDLE WINAPI FindFirstChangeNotificationA(LPCSTR lpPathName, BOOL bWatchSubtree,
                                                            DWORD dwNotifyFilter);
    // Drops every change seen up to this call and waits for the next one;
    // what this thread changed before the call does not signal afterwards.
    KV_SHELL_API BOOL WINAPI FindNextChangeNotification(HANDLE hChangeHandle);
    KV_SHELL_API BOOL WINAPI FindCloseChangeNotification(HANDLE hChangeHandle);
}

// The trash folder a path goes to ($XDG_DATA_HOME/Trash on the home
// folder's file system, else "<mount point>/.Trash-<uid>"); empty when none.
KV_SHELL_API std::string kvShellTrashFolderFor(const char* path);
