// The shell: dropped files, the folder browser, opening files and addresses
// with the desktop's programs, and the item lists that name folders.
//
// Files dropped from the desktop (Qt drops of text/uri-list with local files)
// onto a window that accepts them (DragAcceptFiles) arrive as a posted
// WM_DROPFILES whose wParam is an HDROP: a global memory block of the classic
// layout (DROPFILES, then the NUL-separated names ending in an empty one),
// read by DragQueryFileA and DragQueryPoint and freed by DragFinish.
#pragma once

#include "win/types.h"
#include "win/unknwn.h"
#include "win/user.h"

#define KV_SHELL_API KV_EXPORT

using HDROP = HANDLE;

struct DROPFILES {
    DWORD pFiles; // offset of the name list from the start of the block
    POINT pt;     // the drop point in the client coordinates of the window
    BOOL fNC;     // the point lies outside the client area
    BOOL fWide;   // names in UTF-16 (never made here; read too)
};

// Item lists: a sequence of items (cb, then cb - 2 bytes), ended by cb 0.
#pragma pack(push, 1)
struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// The folder browser.
using BFFCALLBACK = int(CALLBACK*)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
struct BROWSEINFOA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot; // null: the desktop (the user's home folder)
    LPSTR pszDisplayName;       // MAX_PATH characters: the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using LPBROWSEINFOA = BROWSEINFOA*;

#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_DONTGOBELOWDOMAIN 0x0002u
#define BIF_STATUSTEXT 0x0004u
#define BIF_RETURNFSANCESTORS 0x0008u
#define BIF_EDITBOX 0x0010u
#define BIF_VALIDATE 0x0020u
#define BIF_NEWDIALOGSTYLE 0x0040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x0200u

// Callback messages (uMsg) and the messages the callback sends to the browser.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2 // lParam: the item list of the current folder
#define BFFM_VALIDATEFAILEDA 3
#define BFFM_SETSTATUSTEXTA (WM_USER + 100) // lParam: the text
#define BFFM_ENABLEOK (WM_USER + 101)       // lParam: TRUE enables the OK button
#define BFFM_SETSELECTIONA (WM_USER + 102)  // wParam TRUE: lParam a path; FALSE: an item list
#define BFFM_SETSELECTION BFFM_SETSELECTIONA
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTA

// ShellExecuteA results at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

KV_EXTERN_C
{
    // ---- dropped files --------------------------------------------------------------
    // Sets or clears WS_EX_ACCEPTFILES; the window's widget then takes file drops.
    KV_SHELL_API void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept);
    // iFile 0xFFFFFFFF: the number of files. lpszFile null: the length of name
    // iFile without its NUL. Otherwise copies up to cch - 1 characters and a NUL
    // and returns the characters copied. 0 for a bad handle or index.
    KV_SHELL_API UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
    // The drop point; TRUE when it lies in the client area.
    KV_SHELL_API BOOL WINAPI DragQueryPoint(HDROP hDrop, LPPOINT ppt);
    KV_SHELL_API void WINAPI DragFinish(HDROP hDrop);
    // A new block of the classic layout naming count files (UTF-8 paths) at
    // pt, the CF_HDROP of a drag-and-drop data object; null without memory.
    KV_SHELL_API HDROP WINAPI KvMakeDropFiles(const char* const* files, UINT count, POINT pt, BOOL nonClient);

    // ---- item lists ------------------------------------------------------------------
    // The file-system path of an item list made here (MAX_PATH characters); FALSE
    // for an item list that names no folder of the file system or a path too long.
    KV_SHELL_API BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath);
    // An item list of an absolute path in the task allocator, or null.
    KV_SHELL_API PIDLIST_ABSOLUTE WINAPI ILCreateFromPathA(LPCSTR pszPath);
    KV_SHELL_API void WINAPI ILFree(LPITEMIDLIST pidl);
    // The shell's allocator: the task allocator.
    KV_SHELL_API HRESULT WINAPI SHGetMalloc(LPMALLOC * ppMalloc);

    // ---- folder browser ----------------------------------------------------------------
    // The chosen folder's item list (the caller frees it with the shell's
    // allocator), or null when cancelled.
    KV_SHELL_API PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi);

    // ---- opening ---------------------------------------------------------------------------
    // Verb "open" (or none) of a file, folder or address: xdg-open with it as its
    // one argument, no shell. Returns a value above 32 when the desktop opened
    // it; SE_ERR_FNF for a missing file, SE_ERR_PNF for a missing working
    // folder, SE_ERR_NOASSOC for another verb, parameters, or when nothing could
    // open it.
    KV_SHELL_API HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                                LPCSTR lpDirectory, INT nShowCmd);
    // The full path of the desktop's default program for the file's content
    // type into lpResult (MAX_PATH characters; emptied first). Above 32 when
    // found; SE_ERR_FNF for a missing file, SE_ERR_NOASSOC without a program.
    KV_SHELL_API HINSTANCE WINAPI FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult);
}
