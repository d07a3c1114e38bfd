// Global/local memory blocks with a handle table, and the process heap.
#include "win/kernel.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Implements the global and local memory blocks and the process heap on top of malloc. A moveable
// block gets a made-up number as its handle, while a fixed block's handle is its address. Two maps
// under one mutex lead from handle to block and from data to handle, and they must change
// together. The Local functions forward to the Global ones and share their table. Heap blocks are
// not in the table: they carry their size in a header before the data, so pointers of the two
// families must not be mixed.
struct Block {
    void* data = nullptr; // NULL: a zero-size (discarded) moveable block
    size_t size = 0;
    bool moveable = false;
    bool discardable = false;
    // Counted only for moveable blocks and capped at GMEM_LOCKCOUNT, so that it fits the bits
    // GlobalFlags returns it in.
    int locks = 0;
};

struct Blocks {
    std::mutex lock;
    std::unordered_map<UINT_PTR, Block> byHandle;
    // Serves GlobalHandle. A discarded block has no entry here.
    std::unordered_map<const void*, UINT_PTR> byData;
    // Moveable handles are 4 mod 16: never the address of a malloc block.
    UINT_PTR nextMoveable = 0x10000; // above the low word, never taken for a resource id
};

Blocks& blocks()
{
    // Never deleted, so the table still works while static objects are destroyed at exit.
    static auto* b = new Blocks;
    return *b;
}

// The caller must hold the table's lock. The pointer is good only until the entry is erased.
Block* find(Blocks& b, HGLOBAL h)
{
    auto it = b.byHandle.find(reinterpret_cast<UINT_PTR>(h));
    if (it == b.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

// Runs use(table, block) with the table locked; missing when hMem is no
// block (ERROR_INVALID_HANDLE).
template <class R, class Use>
R withBlock(HGLOBAL hMem, R missing, Use&& use)
{
    auto& b = blocks();
    std::lock_guard g(b.lock);
    Block* block = find(b, hMem);
    if (!block) return missing;
    // The mutex is still held here and is not recursive, so the callback must not call any
    // function that locks the table again.
    return use(b, *block);
}

void* allocate(size_t n, bool zero)
{
    // Asks for at least one byte, because malloc may return null for zero, which would look like a
    // failure.
    void* p = zero ? std::calloc(n ? n : 1, 1) : std::malloc(n ? n : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

// On a 64-bit system the padding makes this 16 bytes, so the data behind it keeps malloc's
// alignment.
struct HeapHeader {
    size_t size;
    size_t pad;
};

char gProcessHeap; // the one heap's identity

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    const bool moveable = uFlags & GMEM_MOVEABLE;
    const bool zero = uFlags & GMEM_ZEROINIT;
    Block block;
    block.size = dwBytes;
    block.moveable = moveable;
    block.discardable = uFlags & GMEM_DISCARDABLE;
    // A moveable block of zero bytes starts out discarded, with a valid handle but no memory. A
    // fixed one needs an address for its handle, so it is allocated even then.
    if (!moveable || dwBytes > 0) {
        block.data = allocate(dwBytes, zero);
        if (!block.data) return nullptr;
    }
    auto& b = blocks();
    std::lock_guard g(b.lock);
    UINT_PTR h;
    if (moveable) {
        // The first handle is (0x10000 << 4) | 4 = 0x100004, the next 0x100014.
        h = (b.nextMoveable++ << 4) | 4;
    } else {
        h = reinterpret_cast<UINT_PTR>(block.data);
    }
    if (block.data) b.byData[block.data] = h;
    b.byHandle[h] = block;
    return reinterpret_cast<HGLOBAL>(h);
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem)
{
    return withBlock(hMem, LPVOID{}, [](Blocks&, Block& block) -> LPVOID {
        if (!block.data) {
            SetLastError(ERROR_DISCARDED);
            return nullptr;
        }
        // Fixed blocks are not counted, since their address is their handle.
        if (block.moveable && block.locks < static_cast<int>(GMEM_LOCKCOUNT)) ++block.locks;
        return block.data;
    });
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem)
{
    return withBlock(hMem, BOOL{FALSE}, [](Blocks&, Block& block) -> BOOL {
        if (!block.moveable) {
            SetLastError(ERROR_SUCCESS);
            return FALSE;
        }
        if (block.locks == 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        // FALSE with ERROR_SUCCESS means the block is now unlocked, so callers need the last error
        // to tell this from a failure. After two locks, the first unlock gives TRUE, the second
        // FALSE with ERROR_SUCCESS, and a third FALSE with ERROR_NOT_LOCKED.
        if (--block.locks > 0) return TRUE;
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    });
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem)
{
    // Gives the size asked for, not the allocation's slack. A discarded block and an unknown
    // handle both give 0, but only the latter sets an error.
    return withBlock(hMem, SIZE_T{0}, [](Blocks&, Block& block) { return block.size; });
}

UINT WINAPI GlobalFlags(HGLOBAL hMem)
{
    return withBlock(hMem, UINT{GMEM_INVALID_HANDLE}, [](Blocks&, Block& block) {
        UINT flags = static_cast<UINT>(block.locks) & GMEM_LOCKCOUNT;
        if (block.moveable && !block.data) flags |= GMEM_DISCARDED;
        if (block.discardable) flags |= GMEM_DISCARDABLE;
        return flags;
    });
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    return withBlock(hMem, HGLOBAL{}, [&](Blocks& b, Block& block) -> HGLOBAL {
        // Changes attributes only; dwBytes is ignored.
        if (uFlags & GMEM_MODIFY) {
            if ((uFlags & GMEM_MOVEABLE) && !block.moveable) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            block.discardable = uFlags & GMEM_DISCARDABLE;
            return hMem;
        }
        const bool zero = uFlags & GMEM_ZEROINIT;
        const size_t old = block.size;
        if (block.moveable && dwBytes == 0) {
            // Discard: the handle stays valid, the memory goes.
            if (block.data) {
                b.byData.erase(block.data);
                std::free(block.data);
                block.data = nullptr;
            }
            block.size = 0;
            return hMem;
        }
        // A block may grow in place into its allocation's slack.
        const size_t usable = block.data ? malloc_usable_size(block.data) : 0;
        // Shrinking ends here too, so it does not move the block. If a 100-byte block has 104
        // usable bytes, growing it to 102 also stays in place.
        if (block.data && dwBytes <= usable) {
            // Bytes past the old size may hold leftovers from before a shrink, so they are cleared
            // now.
            if (zero && dwBytes > old) std::memset(static_cast<char*>(block.data) + old, 0, dwBytes - old);
            block.size = dwBytes;
            return hMem;
        }
        // A fixed block moves only when the caller allows it (its handle is
        // its address); so does a locked moveable one.
        const bool mayMove = (uFlags & GMEM_MOVEABLE) || (block.moveable && block.locks == 0);
        // Moving would leave the caller with a stale address. A discarded block has none, so it
        // may always get new memory.
        if (block.data && !mayMove) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // If realloc fails, the old block and both maps are unchanged and the handle remains
        // usable. A size of zero does not get here: it was handled above as a discard or in place.
        void* data = block.data ? std::realloc(block.data, dwBytes) : allocate(dwBytes, false);
        if (!data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (zero && dwBytes > old) std::memset(static_cast<char*>(data) + old, 0, dwBytes - old);
        if (block.data) b.byData.erase(block.data);
        UINT_PTR handle = reinterpret_cast<UINT_PTR>(hMem);
        block.data = data;
        block.size = dwBytes;
        if (!block.moveable) {
            // The copy is needed because block refers to the map entry that the next line
            // destroys.
            Block moved = block;
            b.byHandle.erase(handle);
            handle = reinterpret_cast<UINT_PTR>(data);
            b.byHandle[handle] = moved;
        }
        b.byData[data] = handle;
        // For a fixed block this is a new handle and the old one is no longer valid; a moveable
        // block keeps its handle.
        return reinterpret_cast<HGLOBAL>(handle);
    });
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem)
{
    // Null means success here, so freeing nothing succeeds; an unknown handle is returned to show
    // the failure.
    if (!hMem) return nullptr;
    auto& b = blocks();
    void* data;
    {
        std::lock_guard g(b.lock);
        Block* block = find(b, hMem);
        if (!block) return hMem;
        // The entries go before the memory does. Otherwise another thread could be given the same
        // address by malloc and register it, only to have its entry erased here.
        data = block->data;
        if (data) b.byData.erase(data);
        b.byHandle.erase(reinterpret_cast<UINT_PTR>(hMem));
    }
    std::free(data);
    return nullptr;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID pMem)
{
    auto& b = blocks();
    std::lock_guard g(b.lock);
    // Finds only the start of a block, not a pointer into its middle.
    auto it = b.byData.find(pMem);
    if (it == b.byData.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(it->second);
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    // Both families use one table, so a handle from either works with the other.
    return GlobalAlloc(uFlags, uBytes);
}
LPVOID WINAPI LocalLock(HLOCAL hMem)
{
    return GlobalLock(hMem);
}
BOOL WINAPI LocalUnlock(HLOCAL hMem)
{
    return GlobalUnlock(hMem);
}
SIZE_T WINAPI LocalSize(HLOCAL hMem)
{
    return GlobalSize(hMem);
}
HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags)
{
    return GlobalReAlloc(hMem, uBytes, uFlags);
}
HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    return GlobalFree(hMem);
}
HLOCAL WINAPI LocalHandle(LPCVOID pMem)
{
    return GlobalHandle(pMem);
}
UINT WINAPI LocalFlags(HLOCAL hMem)
{
    return GlobalFlags(hMem);
}

HANDLE WINAPI GetProcessHeap()
{
    return &gProcessHeap;
}

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    if (hHeap != &gProcessHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Header and data are one allocation, and the caller gets the address just behind the header.
    auto* h = static_cast<HeapHeader*>((dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, sizeof(HeapHeader) + dwBytes)
                                                                    : std::malloc(sizeof(HeapHeader) + dwBytes));
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    h->size = dwBytes;
    return h + 1;
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    if (hHeap != &gProcessHeap || !lpMem) {
        SetLastError(hHeap != &gProcessHeap ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The pointer is not looked up anywhere: it must come from HeapAlloc or HeapReAlloc, or this
    // reads a header that does not exist.
    auto* h = static_cast<HeapHeader*>(lpMem) - 1;
    // Must be read before realloc, which may release the old header.
    size_t old = h->size;
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
        // The usable size covers the header too, so that is taken off before comparing.
        if (dwBytes > malloc_usable_size(h) - sizeof(HeapHeader)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    } else {
        h = static_cast<HeapHeader*>(std::realloc(h, sizeof(HeapHeader) + dwBytes));
        // After a failed realloc the caller's old block is still valid.
        if (!h) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old)
        std::memset(reinterpret_cast<char*>(h + 1) + old, 0, dwBytes - old);
    h->size = dwBytes;
    return h + 1;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem)
{
    if (hHeap != &gProcessHeap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Null is accepted and reported as success.
    if (lpMem) std::free(static_cast<HeapHeader*>(lpMem) - 1);
    return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem)
{
    if (hHeap != &gProcessHeap || !lpMem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Zero is a valid block size, so failure is reported as the largest value instead.
        return static_cast<SIZE_T>(-1);
    }
    return (static_cast<const HeapHeader*>(lpMem) - 1)->size;
}
