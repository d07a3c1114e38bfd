// The shell's context menu of file-system items (IShellFolder::GetUIObjectOf
// with IID_IContextMenu): Open (the desktop's opener), Open With (the
// applications the MIME database lists for the type), Cut, Copy, Paste,
// Delete (to the trash), Rename and Properties (a dialog of the shell).
// The commands sit at fixed offsets from the first command id, so a caller
// may invoke one without showing the menu.
#pragma once

#include "win/shell_namespace.h"

#define CMF_NORMAL 0x00000000u
#define CMF_DEFAULTONLY 0x00000001u
#define CMF_VERBSONLY 0x00000002u
#define CMF_EXPLORE 0x00000004u
#define CMF_NODEFAULT 0x00000020u
#define CMF_CANRENAME 0x00000010u

#define CMIC_MASK_FLAG_NO_UI 0x00000400u

#define GCS_VERBA 0x00000000u
#define GCS_HELPTEXTA 0x00000001u
#define GCS_VALIDATEA 0x00000002u

// The offsets of the commands.
#define KV_CMD_OPEN 0u
#define KV_CMD_DELETE 17u
#define KV_CMD_RENAME 18u
#define KV_CMD_PROPERTIES 19u
#define KV_CMD_CUT 24u
#define KV_CMD_COPY 25u
#define KV_CMD_PASTE 26u
#define KV_CMD_OPENWITH_FIRST 32u // the n-th application of Open With
#define KV_CMD_OPENWITH_COUNT 32u

struct CMINVOKECOMMANDINFO {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCSTR lpVerb; // MAKEINTRESOURCEA(offset) or a verb ("open", "delete", ...)
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    DWORD dwHotKey;
    HANDLE hIcon;
};
using LPCMINVOKECOMMANDINFO = CMINVOKECOMMANDINFO*;

KV_GUID(IID_IContextMenu, 0x000214E4, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IContextMenu : IUnknown {
    // Inserts the commands at position indexMenu as idCmdFirst + offset (those
    // above idCmdLast are left out); the result's code is the largest offset
    // used + 1.
    STDMETHOD(QueryContextMenu)(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) = 0;
    // S_OK when the command ran (a dialog cancelled is S_FALSE, a delete
    // refused ERROR_CANCELLED); E_INVALIDARG for an unknown one.
    STDMETHOD(InvokeCommand)(LPCMINVOKECOMMANDINFO pici) = 0;
    // The verb (GCS_VERBA) or help text of an offset.
    STDMETHOD(GetCommandString)(UINT_PTR idCmd, UINT uType, UINT* pReserved, LPSTR pszName, UINT cchMax) = 0;
};
using LPCONTEXTMENU = IContextMenu*;
