// IMorStream: the byte stream through which drawings, clipboard blocks and
// filter data are read and written, over a file, a global memory block, a
// growable memory store or a platform stream.
//
// Lengths, offsets and positions are 32-bit; offsets are signed. Origins:
// 0 the start, 1 the current position, 2 the end of the data. A result of 1
// means fewer bytes than asked (Read) or not at the end (GetInfo 1).
#pragma once

#include "kmf/export.h"
#include "win/unknwn.h"

struct IMorStream : IUnknown {
    STDMETHOD(Read)(void* buffer, ULONG length, ULONG* done) PURE;
    STDMETHOD(Write)(const void* buffer, ULONG length, ULONG* done) PURE;
    STDMETHOD(Seek)(LONG offset, DWORD origin, ULONG* position) PURE;
    STDMETHOD(GetPosition)(ULONG* position) PURE;
    // 1: 0 at the end of the data, 1 before it. 4: remember the position;
    // 5: return to the last remembered position (E_FAIL when none is left).
    STDMETHOD(GetInfo)(DWORD type) PURE;
};

// Hands a memory stream's block over: see KmfOpenStreamOnHGlobal.
using KmfStreamToken = UINT_PTR;

// The file created, or truncated, for reading and writing.
KMF_CAPI HRESULT WINAPI KmfCreateFileStream(const char* path, IMorStream** stream);
// A stream on the block (its whole size is data), or with null on a new block
// holding no data. The token stands for a second reference, given back by
// KmfGetHGlobalInStream; the stream's own reference is the caller's too.
KMF_CAPI HRESULT WINAPI KmfOpenStreamOnHGlobal(IMorStream** stream, HGLOBAL memory, KmfStreamToken* token);
// With memory given, takes the block out of the stream (unlocked; the stream
// keeps nothing). The token's reference is released in every case; an
// unknown token gives E_INVALIDARG.
KMF_CAPI HRESULT WINAPI KmfGetHGlobalInStream(KmfStreamToken token, HGLOBAL* memory);
