// Shell links: a name for a file or folder elsewhere, kept as a desktop entry
// of Type=Link (its URL a file: address, its Comment the description), read
// through a bounded reader. (FindExecutableA is in win/shell.h.)
#pragma once

#include "win/file.h"
#include "win/oleidl.h"
#include "win/shell.h"

#include <string>

#define SLR_NO_UI 0x0001u
#define SLGP_SHORTPATH 0x0001u
#define SLGP_UNCPRIORITY 0x0002u
#define SLGP_RAWPATH 0x0004u

#define CSIDL_FAVORITES 0x0006

KV_GUID(IID_IShellLinkA, 0x000214EE, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(CLSID_ShellLink, 0x00021401, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IShellLinkA : IUnknown {
    // The target's absolute path; S_FALSE with an empty text when the link has
    // none. pfd, when given, gets the target's name and attributes.
    STDMETHOD(GetPath)(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) = 0;
    // An absolute path (at most MAX_PATH - 1 bytes, no control characters).
    STDMETHOD(SetPath)(LPCSTR pszFile) = 0;
    STDMETHOD(GetDescription)(LPSTR pszName, int cch) = 0;
    STDMETHOD(SetDescription)(LPCSTR pszName) = 0;
    // S_OK when the target exists; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
    // when it is gone, E_FAIL for a link without a target. Asks nothing.
    STDMETHOD(Resolve)(HWND hwnd, DWORD fFlags) = 0;
};

KV_EXTERN_C
{
    // A new empty shell link (one reference), answering IShellLinkA and
    // IPersistFile: the in-process object the shell's CLSID_ShellLink names.
    KV_SHELL_API HRESULT WINAPI KvCreateShellLink(REFIID riid, void** ppv);
}

// What a link file holds once read.
struct KvLinkEntry {
    std::string path;        // absolute, decoded from the file: address
    std::string description; // the Comment, escapes decoded
};

// Reads a link file's text: at most kvLinkMaxBytes, lines cut at 4,096 bytes,
// the first value of a key in [Desktop Entry] stands. False unless Type=Link
// and URL is a local file: address (or an absolute path) naming an absolute
// path of at most MAX_PATH - 1 bytes without control characters; a
// description with control characters is dropped.
constexpr size_t kvLinkMaxBytes = 64 * 1024;
KV_SHELL_API bool kvShellParseLink(const char* data, size_t size, KvLinkEntry* out);
// The text of a link file for an entry (Name is the link's name).
KV_SHELL_API std::string kvShellFormatLink(const KvLinkEntry& entry, const std::string& name);

// The user's "Favorites" shell folder: $XDG_DATA_HOME/kavren/Favorites (not
// created here); empty when there is no data folder.
KV_SHELL_API std::string kvShellFavoritesFolder();
