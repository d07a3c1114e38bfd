// Streams, lock bytes and storages over global memory blocks, and the storage
// medium of data transfer. A storage on lock bytes is one SQLite database
// held in the lock bytes' bytes: it is loaded from them when opened and
// written back into them on every commit and when released.
#pragma once

#include "win/data_object.h"
#include "win/memory.h"
#include "win/storage.h"

#ifndef KV_COM_API
#define KV_COM_API KV_EXPORT
#endif

#define STG_E_MEDIUMFULL KV_HR(0x80030070u)

KV_GUID(IID_ILockBytes, 0x0000000A, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct ILockBytes : IUnknown {
    STDMETHOD(ReadAt)(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* read) PURE;
    STDMETHOD(WriteAt)(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* written) PURE;
    STDMETHOD(Flush)() PURE;
    STDMETHOD(SetSize)(ULARGE_INTEGER size) PURE;
    STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) PURE;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) PURE;
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
};

// Frees the graphics objects of TYMED_GDI, TYMED_MFPICT and TYMED_ENHMF:
// installed by the drawing layer, which owns those objects.
using KvGdiMediumRelease = void (*)(DWORD tymed, void* handle);

KV_EXTERN_C
{
    // memory null: a new moveable block of no size. The stream's size starts
    // at the block's size.
    KV_COM_API HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream * *out);
    KV_COM_API HRESULT WINAPI GetHGlobalFromStream(IStream * stream, HGLOBAL * memory);
    KV_COM_API HRESULT WINAPI CreateILockBytesOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, ILockBytes * *out);
    KV_COM_API HRESULT WINAPI GetHGlobalFromILockBytes(ILockBytes * bytes, HGLOBAL * memory);
    KV_COM_API HRESULT WINAPI StgCreateDocfileOnILockBytes(ILockBytes * bytes, DWORD mode, DWORD reserved,
                                                           IStorage * *out);
    KV_COM_API HRESULT WINAPI StgOpenStorageOnILockBytes(ILockBytes * bytes, IStorage * priority, DWORD mode,
                                                         SNB exclude, DWORD reserved, IStorage * *out);
    KV_COM_API void WINAPI ReleaseStgMedium(STGMEDIUM * medium);
    KV_COM_API void WINAPI KvSetGdiMediumRelease(KvGdiMediumRelease release);
}
