/*
 * Checks the global, local and process-heap allocation calls by their results, flags and
 * last-error codes. A moveable block is reached through a handle that has to be locked to get an
 * address and that counts its locks, while a fixed block's handle is the address itself. Stale and
 * made-up handles must come back as errors, so a handle has to be recognised before it is used as
 * a pointer. The last error is read directly after the call it belongs to, since later calls may
 * change it.
 */
#include "test_util.h"

namespace {

TEST(GlobalMemory, MoveableBlocksCountLocks)
{
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 100u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), h); // a moveable block's handle is not its address
    // GHND asks for zeroed memory as well as a moveable block.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_TRUE(GlobalUnlock(h)); // still locked once
    // Unlocking returns FALSE both when the count reaches zero and when it fails, so only the last
    // error tells them apart. The count goes 2, 1 (TRUE), 0 (FALSE with success), and one more
    // unlock is an error. The 123 shows that success is really written.
    SetLastError(123);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, StaleAndBogusHandlesAreErrors)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
    EXPECT_EQ(GlobalFree(h), nullptr);
    // A freed handle, a small number and one wider than 32 bits: none of them belongs to a live
    // block, and reading through them could crash.
    for (HGLOBAL bad : {h, reinterpret_cast<HGLOBAL>(static_cast<UINT_PTR>(0x1234)),
                        reinterpret_cast<HGLOBAL>(static_cast<UINT_PTR>(0xDEADBEEF0))}) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalFlags(bad), GMEM_INVALID_HANDLE);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalReAlloc(bad, 20, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalFree(bad), bad); // failure returns the handle
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    // The address of a local variable lies in no allocated block.
    EXPECT_EQ(GlobalHandle(&h), nullptr);
    // Null is also the success result, so freeing nothing counts as success.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, FixedBlocksAreTheirAddress)
{
    HGLOBAL h = GlobalAlloc(GPTR, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), static_cast<void*>(h));
    // Locking a fixed block returns its address but counts nothing, so the unlock has no lock to
    // take back.
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalHandle(h), h);
    // Six bytes, to take the terminator along for the string comparisons below.
    std::memcpy(h, "fixed", 6);
    // Growing far past the allocation would move it: refused without GMEM_MOVEABLE.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_STREQ(static_cast<char*>(h), "fixed");
    HGLOBAL moved = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(static_cast<char*>(moved), "fixed");
    EXPECT_EQ(static_cast<char*>(moved)[(1 << 20) - 1], 0);
    EXPECT_EQ(GlobalSize(moved), static_cast<SIZE_T>(1 << 20));
    // The block may also have grown in place, and then the old address is still a valid handle.
    if (moved != h) {
        EXPECT_EQ(GlobalSize(h), 0u); // the old address is no handle any more
    }
    EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, ReAllocKeepsMoveableHandles)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(h), "abc", 4);
    GlobalUnlock(h);
    // The data may move while it grows from 4 to 100000 bytes, but callers keep using the same
    // handle. They must lock it again to learn the new address.
    EXPECT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    auto* p = static_cast<char*>(GlobalLock(h));
    EXPECT_STREQ(p, "abc");
    EXPECT_EQ(p[99999], 0);
    EXPECT_EQ(GlobalSize(h), 100000u);
    GlobalUnlock(h);
    // Size 0 discards the memory but keeps the handle.
    EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
    // A discarded block can be given memory again through its old handle.
    EXPECT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE), h);
    EXPECT_NE(GlobalLock(h), nullptr);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);

    // A moveable block of size 0 has a real handle but no memory, so locking it yields null
    // although the allocation succeeded.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    GlobalFree(empty);
}

TEST(LocalMemory, SameBlocksUnderLocalNames)
{
    HLOCAL h = LocalAlloc(LHND, 32);
    auto* p = static_cast<char*>(LocalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[31], 0);
    EXPECT_EQ(LocalHandle(p), h);
    // The block was locked once, so this unlock brings the count to zero and returns FALSE without
    // being a failure.
    EXPECT_FALSE(LocalUnlock(h));
    EXPECT_EQ(LocalSize(h), 32u);
    EXPECT_EQ(LocalFree(h), nullptr);
    // A second free fails, which shows as the handle coming back instead of null.
    EXPECT_EQ(LocalFree(h), h);
    HLOCAL f = LocalAlloc(LPTR, 8);
    EXPECT_EQ(LocalFree(f), nullptr);
}

TEST(Heap, ProcessHeap)
{
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 0);
    EXPECT_EQ(HeapSize(heap, 0, p), 64u);
    p = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 128));
    // The last byte of the added half: the zeroing flag has to cover the growth from 64 to 128
    // bytes too.
    EXPECT_EQ(p[127], 0);
    EXPECT_EQ(HeapSize(heap, 0, p), 128u);
    EXPECT_TRUE(HeapFree(heap, 0, p));
    EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x40)), 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
