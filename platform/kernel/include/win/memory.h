// Global and local memory blocks, the process heap, memory helpers.
//
// A GMEM_FIXED block's handle is its address; a GMEM_MOVEABLE block has an
// opaque handle and is reached through GlobalLock, which counts locks. A
// freed or unknown handle is an error (ERROR_INVALID_HANDLE), never a crash.
// Local* blocks are the same blocks under the Local names.
#pragma once

#include "win/types.h"

#include <cstring>

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOT_BANKED 0x1000u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GMEM_DISCARDED 0x4000u
#define GMEM_INVALID_HANDLE 0x8000u
#define GMEM_LOCKCOUNT 0x00FFu
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
#define LMEM_INVALID_HANDLE 0x8000u
#define LMEM_LOCKCOUNT 0x00FFu
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

#define ZeroMemory(dst, len) std::memset((dst), 0, (len))
#define FillMemory(dst, len, fill) std::memset((dst), (fill), (len))
#define CopyMemory(dst, src, len) std::memcpy((dst), (src), (len))
#define MoveMemory(dst, src, len) std::memmove((dst), (src), (len))

KV_EXTERN_C
{
    // A zero-size GMEM_MOVEABLE block is allowed (GlobalLock gives NULL until it
    // is reallocated); a zero-size fixed block is a one-byte block.
    KV_EXPORT HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
    // NULL for a bad handle. Each lock is undone by one GlobalUnlock.
    KV_EXPORT LPVOID WINAPI GlobalLock(HGLOBAL hMem);
    // TRUE while the block stays locked; FALSE with ERROR_SUCCESS when the count
    // reached 0, with ERROR_NOT_LOCKED when it was not locked.
    KV_EXPORT BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
    KV_EXPORT SIZE_T WINAPI GlobalSize(HGLOBAL hMem); // 0 and an error for a bad handle
    // Keeps the handle of a moveable block; a fixed block moves only with
    // GMEM_MOVEABLE in uFlags. GMEM_MODIFY changes flags only (fixed -> moveable
    // is refused). New bytes are zeroed with GMEM_ZEROINIT.
    KV_EXPORT HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
    // NULL on success; the handle itself (with ERROR_INVALID_HANDLE) on failure.
    KV_EXPORT HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
    KV_EXPORT HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
    // The lock count in GMEM_LOCKCOUNT; GMEM_INVALID_HANDLE for a bad handle.
    KV_EXPORT UINT WINAPI GlobalFlags(HGLOBAL hMem);

    KV_EXPORT HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
    KV_EXPORT LPVOID WINAPI LocalLock(HLOCAL hMem);
    KV_EXPORT BOOL WINAPI LocalUnlock(HLOCAL hMem);
    KV_EXPORT SIZE_T WINAPI LocalSize(HLOCAL hMem);
    KV_EXPORT HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
    KV_EXPORT HLOCAL WINAPI LocalFree(HLOCAL hMem);
    KV_EXPORT HLOCAL WINAPI LocalHandle(LPCVOID pMem);
    KV_EXPORT UINT WINAPI LocalFlags(HLOCAL hMem);

    // One process heap; other heap handles are refused.
    KV_EXPORT HANDLE WINAPI GetProcessHeap();
    KV_EXPORT LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
    KV_EXPORT LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
    KV_EXPORT BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
    KV_EXPORT SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
}
