// The shell namespace over the file system: the desktop folder and its
// children (the home folder, Computer, the desktop folder's sub-folders),
// Computer's children ("/" and the mounted volumes), then the folders and
// files below them. Items are single-level item ids; an absolute list joins
// them from the desktop, and SHGetPathFromIDListA reads a file-system path
// from it. Also the file information of SHGetFileInfoA and the path rules
// the programs test paths by.
#pragma once

#include "win/guid.h"
#include "win/shell.h"

#include <string>

// ---- enumeration flags, attributes, display names -----------------------------------------------
#define SHCONTF_FOLDERS 0x0020u
#define SHCONTF_NONFOLDERS 0x0040u
#define SHCONTF_INCLUDEHIDDEN 0x0080u

#define SFGAO_FILESYSTEM 0x40000000u
#define SFGAO_FOLDER 0x20000000u
#define SFGAO_HASSUBFOLDER 0x80000000u
#define SFGAO_CANRENAME 0x00000010u
#define SFGAO_CANDELETE 0x00000020u

#define SHGDN_NORMAL 0x0000u
#define SHGDN_INFOLDER 0x0001u
#define SHGDN_FORPARSING 0x8000u

#define STRRET_WSTR 0x0000u
#define STRRET_OFFSET 0x0001u
#define STRRET_CSTR 0x0002u

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_STARTMENU 0x000b
#define CSIDL_NETWORK 0x0012
#define CSIDL_DRIVES 0x0011

struct STRRET {
    UINT uType;
    union {
        LPWSTR pOleStr; // task allocator
        UINT uOffset;   // into the item id
        char cStr[MAX_PATH];
    };
};

KV_GUID(IID_IEnumIDList, 0x000214F2, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IShellFolder, 0x000214E6, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IEnumIDList : IUnknown {
    // Each item id handed out is the caller's (task allocator).
    STDMETHOD(Next)(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumIDList** ppenum) = 0;
};
using LPENUMIDLIST = IEnumIDList*;

struct IShellFolder : IUnknown {
    // Only the file-system path of a name (absolute, or relative to this folder).
    STDMETHOD(ParseDisplayName)
    (HWND hwnd, void* pbc, LPSTR pszDisplayName, ULONG* pchEaten, LPITEMIDLIST* ppidl, ULONG* pdwAttributes) = 0;
    // S_FALSE with no enumerator when the folder is empty; an error when it
    // cannot be read.
    STDMETHOD(EnumObjects)(HWND hwnd, DWORD grfFlags, IEnumIDList** ppenumIDList) = 0;
    STDMETHOD(BindToObject)(LPCITEMIDLIST pidl, void* pbc, REFIID riid, void** ppv) = 0;
    // The low 16 bits, signed: below, equal to or above zero by the first
    // items' names (folders before files), then by the rest of the lists.
    STDMETHOD(CompareIDs)(LPARAM lParam, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2) = 0;
    STDMETHOD(GetAttributesOf)(UINT cidl, LPCITEMIDLIST* apidl, ULONG* rgfInOut) = 0;
    STDMETHOD(GetDisplayNameOf)(LPCITEMIDLIST pidl, DWORD uFlags, STRRET* pName) = 0;
    // IID_IContextMenu of file-system items of this folder (win/shell_menu.h);
    // E_NOINTERFACE for others and for items of no file-system path.
    STDMETHOD(GetUIObjectOf)
    (HWND hwndOwner, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid, UINT* rgfReserved, void** ppv) = 0;
    // Renames an item of this folder to a name (UTF-16, one path element);
    // *ppidlOut, when asked for, gets the renamed item's id.
    STDMETHOD(SetNameOf)(HWND hwnd, LPCITEMIDLIST pidl, LPCOLESTR pszName, DWORD uFlags, LPITEMIDLIST* ppidlOut) = 0;
};
using LPSHELLFOLDER = IShellFolder*;

// ---- file information --------------------------------------------------------------------------
struct SHFILEINFOA {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    char szDisplayName[MAX_PATH];
    char szTypeName[80];
};

#define SHGFI_ICON 0x000000100u
#define SHGFI_DISPLAYNAME 0x000000200u
#define SHGFI_TYPENAME 0x000000400u
#define SHGFI_ATTRIBUTES 0x000000800u
#define SHGFI_SYSICONINDEX 0x000004000u
#define SHGFI_SMALLICON 0x000000001u
#define SHGFI_OPENICON 0x000000002u
#define SHGFI_PIDL 0x000000008u
#define SHGFI_USEFILEATTRIBUTES 0x000000010u

KV_EXTERN_C
{
    KV_SHELL_API HRESULT WINAPI SHGetDesktopFolder(IShellFolder * *ppshf);
    // CSIDL_DESKTOP (an empty list), CSIDL_DRIVES, CSIDL_NETWORK; the file-system
    // folders CSIDL_PROGRAMS and CSIDL_STARTMENU (the applications folder).
    KV_SHELL_API HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder, LPITEMIDLIST* ppidl);
    // The path of a file or folder (or with SHGFI_PIDL an absolute item list).
    // With SHGFI_SYSICONINDEX the result is the system image list (small icons
    // with SHGFI_SMALLICON) and iIcon the item's index in it; the type name
    // comes from the MIME database, the icons from the icon theme.
    KV_SHELL_API DWORD_PTR WINAPI SHGetFileInfoA(LPCSTR pszPath, DWORD dwFileAttributes, SHFILEINFOA * psfi,
                                                 UINT cbFileInfo, UINT uFlags);
    // The text of a display name; frees a wide result. FALSE without room.
    KV_SHELL_API HRESULT WINAPI StrRetToBufA(STRRET * pstr, LPCITEMIDLIST pidl, LPSTR pszBuf, UINT cchBuf);

    // ---- item lists ----
    KV_SHELL_API LPITEMIDLIST WINAPI ILGetNext(LPCITEMIDLIST pidl);
    // Bytes of the list with its 2-byte terminator (0 for none).
    KV_SHELL_API UINT WINAPI ILGetSize(LPCITEMIDLIST pidl);
    KV_SHELL_API LPITEMIDLIST WINAPI ILClone(LPCITEMIDLIST pidl);
    KV_SHELL_API LPITEMIDLIST WINAPI ILCombine(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2);
}

// ---- the path rules -----------------------------------------------------------------------------
// A "drive path": an absolute path ("/..."). A "network path": none here (the
// network folder is empty). A root: "/" or a mount point. The same drive: the
// same st_dev. The system folder: the home folder. The Start Menu: the XDG
// applications folder.
KV_SHELL_API bool kvShellIsDrivePath(const char* path);
KV_SHELL_API bool kvShellIsNetworkPath(const char* path);
KV_SHELL_API bool kvShellIsRootPath(const char* path);
KV_SHELL_API bool kvShellSameDrive(const char* path1, const char* path2);
KV_SHELL_API std::string kvShellSystemFolder();
KV_SHELL_API std::string kvShellStartMenuFolder();

// ---- the desktop ------------------------------------------------------------------------------------
// The picture at the absolute path becomes the desktop's wallpaper, tiled or
// centred, in the desktop's settings (stored in the user's profile); false
// when the settings cannot take it.
KV_SHELL_API bool kvShellSetWallpaper(const char* path, bool tiled);
