// Structured storage: a storage holding named streams, one SQLite database
// per storage file. Storages opened transacted see their changes only
// through Commit (Revert drops them); direct storages write each stream when
// it is released or committed. Only the root storage exists: nested
// storages are refused.
#pragma once

#include "win/unknwn.h"

#ifndef KV_COM_API
#define KV_COM_API KV_EXPORT
#endif

#define STGM_DIRECT 0x00000000u
#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u
#define STGM_SHARE_DENY_NONE 0x00000040u
#define STGM_SHARE_DENY_READ 0x00000030u
#define STGM_SHARE_DENY_WRITE 0x00000020u
#define STGM_SHARE_EXCLUSIVE 0x00000010u
#define STGM_PRIORITY 0x00040000u
#define STGM_CREATE 0x00001000u
#define STGM_CONVERT 0x00020000u
#define STGM_FAILIFTHERE 0x00000000u
#define STGM_TRANSACTED 0x00010000u
#define STGM_DELETEONRELEASE 0x04000000u

#define STGC_DEFAULT 0u
#define STGC_OVERWRITE 1u
#define STGC_ONLYIFCURRENT 2u
#define STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE 4u

#define STGTY_STORAGE 1
#define STGTY_STREAM 2

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1

#define STG_E_INVALIDFUNCTION KV_HR(0x80030001u)
#define STG_E_PATHNOTFOUND KV_HR(0x80030003u)
#define STG_E_ACCESSDENIED KV_HR(0x80030005u)
#define STG_E_INVALIDPOINTER KV_HR(0x80030009u)
#define STG_E_INSUFFICIENTMEMORY KV_HR(0x80030008u)
#define STG_E_WRITEFAULT KV_HR(0x8003001Du)
#define STG_E_READFAULT KV_HR(0x8003001Eu)
#define STG_E_FILEALREADYEXISTS KV_HR(0x80030050u)
#define STG_E_INVALIDPARAMETER KV_HR(0x80030057u)
#define STG_E_INVALIDNAME KV_HR(0x800300FCu)
#define STG_E_INVALIDFLAG KV_HR(0x800300FFu)
#define STG_E_REVERTED KV_HR(0x80030102u)
#define STG_E_INVALIDHEADER KV_HR(0x800300FBu)
#define STG_E_LOCKVIOLATION KV_HR(0x80030021u)
#define STG_E_DOCFILECORRUPT KV_HR(0x80030109u)

struct STATSTG {
    WCHAR* pwcsName; // task-allocator memory (CoTaskMemFree), null with STATFLAG_NONAME
    DWORD type;      // STGTY_*
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

using SNB = WCHAR**;

KV_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
KV_GUID(IID_IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IStorage, 0x0000000B, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IEnumSTATSTG, 0x0000000D, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct ISequentialStream : IUnknown {
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

struct IStream : ISequentialStream {
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) PURE;
    STDMETHOD(SetSize)(ULARGE_INTEGER size) PURE;
    STDMETHOD(CopyTo)(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) PURE;
    STDMETHOD(Commit)(DWORD flags) PURE;
    STDMETHOD(Revert)() PURE;
    STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) PURE;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) PURE;
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
    STDMETHOD(Clone)(IStream** out) PURE;
};

struct IEnumSTATSTG : IUnknown {
    STDMETHOD(Next)(ULONG count, STATSTG* out, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumSTATSTG** out) PURE;
};

struct IStorage : IUnknown {
    STDMETHOD(CreateStream)(const WCHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** out) PURE;
    STDMETHOD(OpenStream)(const WCHAR* name, void* reserved1, DWORD mode, DWORD reserved2, IStream** out) PURE;
    STDMETHOD(CreateStorage)(const WCHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** out) PURE;
    STDMETHOD(OpenStorage)
    (const WCHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved, IStorage** out) PURE;
    STDMETHOD(CopyTo)(DWORD excludeCount, const IID* exclude, SNB excludeNames, IStorage* target) PURE;
    STDMETHOD(MoveElementTo)(const WCHAR* name, IStorage* target, const WCHAR* newName, DWORD flags) PURE;
    STDMETHOD(Commit)(DWORD flags) PURE;
    STDMETHOD(Revert)() PURE;
    STDMETHOD(EnumElements)(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** out) PURE;
    STDMETHOD(DestroyElement)(const WCHAR* name) PURE;
    STDMETHOD(RenameElement)(const WCHAR* oldName, const WCHAR* newName) PURE;
    STDMETHOD(SetElementTimes)(const WCHAR* name, const FILETIME* c, const FILETIME* a, const FILETIME* m) PURE;
    STDMETHOD(SetClass)(REFCLSID clsid) PURE;
    STDMETHOD(SetStateBits)(DWORD bits, DWORD mask) PURE;
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
};

KV_EXTERN_C
{
    // name null: a temporary file, deleted when the storage is released.
    // STGM_CREATE replaces an existing file; without it an existing file
    // gives STG_E_FILEALREADYEXISTS.
    KV_COM_API HRESULT WINAPI StgCreateDocfile(const WCHAR* name, DWORD mode, DWORD reserved, IStorage** out);
    KV_COM_API HRESULT WINAPI StgOpenStorage(const WCHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                                             DWORD reserved, IStorage** out);
    // S_OK for a storage file, S_FALSE for any other file, STG_E_FILENOTFOUND
    // when there is none.
    KV_COM_API HRESULT WINAPI StgIsStorageFile(const WCHAR* name);
    // Whether a storage file is whole and takes writes, read through (not
    // Win32): S_OK when its database passes SQLite's integrity check, holds the
    // one table a storage has, as this code makes it, and takes a write (not
    // kept); STG_E_DOCFILECORRUPT when it is damaged or refuses writes that
    // its folder and mode allow; STG_E_INVALIDHEADER for a file that is no
    // storage, STG_E_FILENOTFOUND when there is none and STG_E_ACCESSDENIED
    // when it cannot be opened for writing. Reads the whole file.
    KV_COM_API HRESULT WINAPI KvStgCheckStorageFile(const WCHAR* name);
}
