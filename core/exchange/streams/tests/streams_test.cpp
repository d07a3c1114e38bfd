// The stream makers and each back end's edges: files, global memory blocks
// and their tokens, reserved address space, platform streams, the compound
// file in global memory, large writes and failed growth.
#include "kmf/guids.h"
#include "kv_test_scratch.h"
#include "stream_backends.h"
#include "stream_backends_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Repeatable pseudo-random bytes: the same size and salt give the same content, and different
// salts let a test tell which write a byte came from.
std::vector<uint8_t> Pattern(size_t n, unsigned salt)
{
    std::vector<uint8_t> v(n);
    uint32_t x = salt * 2654435761u + 1;
    uint8_t* b = v.data();
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator, whose arithmetic wraps at
        // 32 bits, repeat after short periods.
        b[i] = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// Copies the first n bytes of the block, so n must not exceed its size. A block that cannot be
// locked gives n zeros, which fails the comparison with real data.
std::vector<uint8_t> BlockBytes(HGLOBAL h, size_t n)
{
    std::vector<uint8_t> out(n);
    const void* p = GlobalLock(h);
    if (p) std::memcpy(out.data(), p, n);
    GlobalUnlock(h);
    return out;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (KvTestScratch() / "kmfstreams_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so t holds the real name only after the
        // call; folder_ is set after the check.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        folder_ = t;
    }
    // Takes the whole folder, so tests need not delete the files they make.
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string Path(const char* name) const { return folder_ + "/" + name; }
    std::string folder_;
};

using FileStream = TempFolder;

TEST_F(FileStream, CreatesTruncatesAndReadsToTheEnd)
{
    const std::string path = Path("a.bin");
    {
        // The unnamed ofstream is destroyed at the end of the statement, so the old contents are
        // in the file before the stream opens it.
        std::ofstream(path) << "old contents that must go";
    }
    IMorStream* s = nullptr;
    ASSERT_EQ(KmfCreateFileStream(path.c_str(), &s), S_OK);
    ASSERT_EQ(s->GetInfo(1), S_OK); // truncated: at the end at once
    ULONG done = 0;
    ASSERT_EQ(s->Write("hello world", 11, &done), S_OK);
    EXPECT_EQ(done, 11u);
    ULONG at = 0;
    // Five back from the end of 11 bytes is 6, the start of "world".
    ASSERT_EQ(s->Seek(-5, 2, &at), S_OK);
    EXPECT_EQ(at, 6u);
    EXPECT_EQ(s->GetInfo(1), S_FALSE);
    char buf[16] = {};
    // A read that reaches the end of the file: 1 and the count.
    EXPECT_EQ(s->Read(buf, sizeof buf, &done), S_FALSE);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(s->GetInfo(1), S_OK);
    at = 0;
    // An unknown origin is told apart from a bad target: E_INVALIDARG with all bits set in the
    // position, against E_FAIL for a seek before the start.
    EXPECT_EQ(s->Seek(0, 3, &at), E_INVALIDARG);
    EXPECT_EQ(at, 0xFFFFFFFFu);
    EXPECT_EQ(s->Seek(-1, 0, &at), E_FAIL);
    s->Release();

    ASSERT_EQ(OpenFileStreamForRead(path.c_str(), &s), S_OK);
    // Exactly 11 bytes are asked for and 11 are there, so the answer is S_OK although the read
    // ends at the end of the file; only a short count gives S_FALSE.
    EXPECT_EQ(s->Read(buf, 11, &done), S_OK);
    EXPECT_EQ(std::string(buf, 11), "hello world");
    EXPECT_EQ(s->Write("x", 1, &done), E_FAIL); // opened read-only
    s->Release();
}

TEST_F(FileStream, NewFilesTakeTheUserMask)
{
    // The mask belongs to the whole process, so the old one is put back once the file exists.
    const mode_t old = ::umask(022);
    IMorStream* s = nullptr;
    ASSERT_EQ(KmfCreateFileStream(Path("m.bin").c_str(), &s), S_OK);
    ::umask(old);
    s->Release();
    struct stat st {};
    ASSERT_EQ(::stat(Path("m.bin").c_str(), &st), 0);
    // A file created with 0666 under mask 022 ends up as 0666 & ~022 = 0644. The & 0777 drops the
    // file type bits that stat reports in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileStream, RefusesNullsAndMissingFiles)
{
    // Starts as a non-null value, so the null check below proves that the failing call cleared it.
    IMorStream* s = reinterpret_cast<IMorStream*>(1);
    EXPECT_EQ(KmfCreateFileStream(nullptr, &s), E_INVALIDARG);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(KmfCreateFileStream("x", nullptr), E_INVALIDARG);
    EXPECT_EQ(KmfCreateFileStream(Path("no/such/folder/f").c_str(), &s), E_FAIL);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(OpenFileStreamForRead(Path("missing").c_str(), &s), E_FAIL);
    EXPECT_EQ(s, nullptr);
}

TEST(HGlobalStream, BlockOfNBytes)
{
    const auto data = Pattern(1000, 1);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, data.size());
    // A movable block is known by a handle, not an address; it has to be locked to reach its
    // bytes.
    std::memcpy(GlobalLock(h), data.data(), data.size());
    GlobalUnlock(h);
    IMorStream* s = nullptr;
    KmfStreamToken token = 0;
    ASSERT_EQ(KmfOpenStreamOnHGlobal(&s, h, &token), S_OK);
    std::vector<uint8_t> back(1000);
    ULONG done = 0;
    ASSERT_EQ(s->Read(back.data(), 1000, &done), S_OK);
    EXPECT_EQ(done, 1000u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(s->GetInfo(1), S_OK);

    ULONG at = 0;
    ASSERT_EQ(s->Seek(10, 0, &at), S_OK);
    // Position 1000, just behind the last byte, is allowed and counts as the end; 1001 is the
    // first one refused.
    ASSERT_EQ(s->Seek(1000, 0, &at), S_OK);
    EXPECT_EQ(at, 1000u);
    EXPECT_EQ(s->GetInfo(1), S_OK);
    ASSERT_EQ(s->Seek(20, 0, &at), S_OK);
    EXPECT_EQ(s->Seek(981, 1, &at), E_FAIL); // 1001: past the data
    EXPECT_EQ(s->Seek(1, 2, &at), E_FAIL);
    // 20 - 21 is -1, before the start. None of the three refused seeks may move the position,
    // which is why 20 is expected next.
    EXPECT_EQ(s->Seek(-21, 1, &at), E_FAIL);
    ASSERT_EQ(s->GetPosition(&at), S_OK);
    EXPECT_EQ(at, 20u);
    EXPECT_EQ(s->GetInfo(1), S_FALSE);
    EXPECT_EQ(s->Seek(0, 7, &at), E_INVALIDARG);

    // Reads stop at the end of the data: 1, and the count of bytes read.
    ASSERT_EQ(s->Seek(-3, 2, &at), S_OK);
    uint8_t tail[8] = {};
    EXPECT_EQ(s->Read(tail, 8, &done), S_FALSE);
    EXPECT_EQ(done, 3u);
    // Three back from the end of 1000 is 997, so the tail must match the pattern from there.
    EXPECT_EQ(std::memcmp(tail, data.data() + 997, 3), 0);

    HGLOBAL out = nullptr;
    // Handing out the block uses up the token and passes ownership to the caller, who frees it at
    // the end of the test.
    ASSERT_EQ(KmfGetHGlobalInStream(token, &out), S_OK);
    EXPECT_EQ(out, h);
    EXPECT_EQ(BlockBytes(out, 1000), data);
    // The stream holds nothing now and its own reference is still the caller's.
    EXPECT_EQ(s->Read(tail, 1, &done), E_UNEXPECTED);
    EXPECT_EQ(s->Write(tail, 1, &done), E_UNEXPECTED);
    EXPECT_EQ(s->Release(), 0u);
    // The last release must leave a block that was handed out alone; GlobalFlags would answer
    // GMEM_INVALID_HANDLE for a freed one.
    EXPECT_NE(GlobalFlags(out), GMEM_INVALID_HANDLE);
    GlobalFree(out);
}

TEST(HGlobalStream, GrowsInWholeSteps)
{
    // A block opened full (0x8000 bytes of data) or new (no data).
    const struct {
        const char* name;
        bool full;
        LONG from; // position of the second write, from the end of the data
        ULONG length;
        // In these cases the block always ends up larger than its data, in steps of 0x8000. A
        // write ending at 0x7FFF stays within 0x8000, one ending at exactly 0x8000 already takes
        // 0x10000, and one ending at 0x10000 takes 0x18000.
        size_t allocated;
    } cases[] = {
        {"one byte past a full block", true, 0, 1, 0x10000},
        {"a block more at its end", true, 0, 0x8000, 0x18000},
        {"a write that ends at the end of the block", true, -1, 1, 0x10000},
        {"a write inside the block", true, -2, 1, 0x8000},
        {"small writes in a new block", false, 0, 300, 0x8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = Pattern(c.full ? 0x8000 : 100, 2), b = Pattern(c.length, 3);
        IMorStream* s = nullptr;
        KmfStreamToken token = 0;
        // Stays null for the new-block case, which makes the stream allocate its own.
        HGLOBAL given = nullptr;
        if (c.full) {
            given = GlobalAlloc(GMEM_MOVEABLE, a.size());
            std::memcpy(GlobalLock(given), a.data(), a.size());
            GlobalUnlock(given);
        }
        ASSERT_EQ(KmfOpenStreamOnHGlobal(&s, given, &token), S_OK);
        ULONG done = 0;
        if (!c.full) {
            ASSERT_EQ(s->Write(a.data(), static_cast<ULONG>(a.size()), &done), S_OK);
        }
        // Needed for the given block, where the stream starts at position 0; in the new block the
        // first write already ended at the end of the data.
        ASSERT_EQ(s->Seek(c.from, 2, nullptr), S_OK);
        ASSERT_EQ(s->Write(b.data(), c.length, &done), S_OK);
        EXPECT_EQ(done, c.length);
        HGLOBAL h = nullptr;
        // From here on h is used instead of given, since growing a block may return another
        // handle.
        ASSERT_EQ(KmfGetHGlobalInStream(token, &h), S_OK);
        EXPECT_EQ(GlobalSize(h), c.allocated);
        auto want = a;
        // from is zero or negative and the unsigned sum wraps back to the right value: 0x8000 with
        // -1 gives 0x7FFF, the bytes of a kept before the second write.
        want.resize(a.size() + c.from);
        want.insert(want.end(), b.begin(), b.end());
        // Only the write inside the block gets here: 0x7FFE kept bytes and one new one make
        // 0x7FFF, so the last byte of a must still follow.
        if (want.size() < a.size()) std::copy(a.begin() + want.size(), a.end(), std::back_inserter(want));
        EXPECT_EQ(BlockBytes(h, want.size()), want);
        s->Release();
        GlobalFree(h);
    }
}

TEST(HGlobalStream, TokensAreHandlesNotAddresses)
{
    IMorStream* a = nullptr;
    IMorStream* b = nullptr;
    KmfStreamToken ta = 0, tb = 0;
    ASSERT_EQ(KmfOpenStreamOnHGlobal(&a, nullptr, &ta), S_OK);
    ASSERT_EQ(KmfOpenStreamOnHGlobal(&b, nullptr, &tb), S_OK);
    EXPECT_NE(ta, tb);
    EXPECT_NE(ta, reinterpret_cast<KmfStreamToken>(a));
    // A stream's address, a made-up value and a spent token find nothing.
    HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
    // A token is looked up, not dereferenced, so a stream's address is refused. h starts non-null
    // to show that the refusal clears it.
    EXPECT_EQ(KmfGetHGlobalInStream(reinterpret_cast<KmfStreamToken>(a), &h), E_INVALIDARG);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(KmfGetHGlobalInStream(0, nullptr), E_INVALIDARG);
    ASSERT_EQ(b->Write("b", 1, nullptr), S_OK);
    ASSERT_EQ(KmfGetHGlobalInStream(tb, &h), S_OK);
    EXPECT_EQ(KmfGetHGlobalInStream(tb, &h), E_INVALIDARG);
    EXPECT_EQ(h, nullptr);
    // Without an out block the token's reference goes and the block stays
    // with the stream, which still works.
    ASSERT_EQ(KmfGetHGlobalInStream(ta, nullptr), S_OK);
    EXPECT_EQ(a->Write("a", 1, nullptr), S_OK);
    // Zero shows that the token no longer holds a reference: the caller's was the last one.
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
    GlobalFree(h);

    IMorStream* s = nullptr;
    KmfStreamToken t = 0;
    // Both out pointers are required; without the token the caller could not get at the block
    // later.
    EXPECT_EQ(KmfOpenStreamOnHGlobal(nullptr, nullptr, &t), E_INVALIDARG);
    EXPECT_EQ(KmfOpenStreamOnHGlobal(&s, nullptr, nullptr), E_INVALIDARG);
    // A freed block is refused, not written through.
    HGLOBAL gone = GlobalAlloc(GMEM_MOVEABLE, 16);
    GlobalFree(gone);
    EXPECT_EQ(KmfOpenStreamOnHGlobal(&s, gone, &t), E_INVALIDARG);
    EXPECT_EQ(s, nullptr);
    // An empty block is data of no length and grows on the first write.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_EQ(KmfOpenStreamOnHGlobal(&s, empty, &t), S_OK);
    EXPECT_EQ(s->GetInfo(1), S_OK);
    ULONG done = 0;
    ASSERT_EQ(s->Write("abc", 3, &done), S_OK);
    HGLOBAL grown = nullptr;
    ASSERT_EQ(KmfGetHGlobalInStream(t, &grown), S_OK);
    // Three bytes in an empty block cost one whole growth step.
    EXPECT_EQ(GlobalSize(grown), CHGlobalBackend::kStep);
    EXPECT_EQ(BlockBytes(grown, 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
    s->Release();
    GlobalFree(grown);
}

TEST(StreamWrapper, PositionStack)
{
    IMorStream* s = nullptr;
    ASSERT_EQ(CreateVirtualMemoryStream(&s), S_OK);
    ASSERT_EQ(s->Write("0123456789", 10, nullptr), S_OK);
    EXPECT_EQ(s->GetInfo(5), E_FAIL);
    ASSERT_EQ(s->Seek(3, 0, nullptr), S_OK);
    ASSERT_EQ(s->GetInfo(4), S_OK);
    ASSERT_EQ(s->Seek(7, 0, nullptr), S_OK);
    ASSERT_EQ(s->GetInfo(4), S_OK);
    // Moves away to 10, so that the restore has to bring the position back.
    ASSERT_EQ(s->Seek(0, 2, nullptr), S_OK);
    ULONG at = 0;
    // Last saved, first restored: 7 comes back before 3, and a third restore finds the stack
    // empty.
    ASSERT_EQ(s->GetInfo(5), S_OK);
    ASSERT_EQ(s->GetPosition(&at), S_OK);
    EXPECT_EQ(at, 7u);
    ASSERT_EQ(s->GetInfo(5), S_OK);
    ASSERT_EQ(s->GetPosition(&at), S_OK);
    EXPECT_EQ(at, 3u);
    EXPECT_EQ(s->GetInfo(5), E_FAIL);
    // Types other than the end test (1), save (4) and restore (5) are answered with S_FALSE, not
    // with an error.
    for (DWORD type : {0u, 2u, 3u, 6u, 1000u}) EXPECT_EQ(s->GetInfo(type), S_FALSE) << type;

    IUnknown* u = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
    u->Release();
    IMorStream* again = nullptr;
    ASSERT_EQ(s->QueryInterface(IID_IMorStream, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, s);
    again->Release();
    // The wrapper does not pass for a platform stream, even though it offers similar calls.
    EXPECT_EQ(s->QueryInterface(IID_IStream, reinterpret_cast<void**>(&u)), E_NOINTERFACE);
    // Reaches zero only if each successful query added one reference, released above, and the
    // refused one added none.
    EXPECT_EQ(s->Release(), 0u);
}

TEST(PlatformStream, ForwardsAndTellsTheEnd)
{
    IStream* inner = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &inner), S_OK);
    IMorStream* s = nullptr;
    EXPECT_EQ(CreateComStream(nullptr, &s), E_INVALIDARG);
    EXPECT_EQ(CreateComStream(inner, nullptr), E_INVALIDARG);
    ASSERT_EQ(CreateComStream(inner, &s), S_OK);
    inner->Release(); // the wrapper holds its own reference
    ASSERT_EQ(s->Write("abcdef", 6, nullptr), S_OK);
    EXPECT_EQ(s->GetInfo(1), S_OK);
    ULONG at = 0;
    ASSERT_EQ(s->Seek(-4, 2, &at), S_OK);
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(s->GetInfo(1), S_FALSE);
    EXPECT_EQ(s->Seek(0, 3, &at), E_INVALIDARG);
    char buf[8] = {};
    ULONG done = 0;
    // Any success code is accepted for this short read, 4 of 8 bytes; the count tells how much of
    // buf is valid.
    ASSERT_TRUE(SUCCEEDED(s->Read(buf, 8, &done)));
    EXPECT_EQ(std::string(buf, done), "cdef");
    EXPECT_EQ(s->Release(), 0u);
}

TEST(CompoundOnHGlobal, RoundTripThroughTheBlock)
{
    const auto data = Pattern(50000, 5);
    HGLOBAL h = nullptr;
    {
        CCompoundOnHGlobal c;
        IStream* s = c.Open(nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(c.Open(nullptr), nullptr); // already open
        ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(data.size()), nullptr), S_OK);
        // The caller's stream reference goes before Detach closes the storage and writes it into
        // the block.
        s->Release();
        h = c.Detach();
        ASSERT_NE(h, nullptr);
        // The block is handed out once; after that the object holds nothing, so its destructor
        // leaves h alone, as the check after this scope shows.
        EXPECT_EQ(c.Detach(), nullptr);
    }
    ASSERT_NE(GlobalFlags(h), GMEM_INVALID_HANDLE);
    {
        CCompoundOnHGlobal c;
        IStream* s = c.Open(h);
        ASSERT_NE(s, nullptr);
        // Ten bytes of slack, so a stream longer than what was written would be noticed. The
        // platform stream answers S_OK for the short read, and done gives the true length.
        std::vector<uint8_t> back(data.size() + 10);
        ULONG done = 0;
        ASSERT_EQ(s->Read(back.data(), static_cast<ULONG>(back.size()), &done), S_OK);
        back.resize(done);
        EXPECT_EQ(back, data);
        s->Release();
        // Destroyed while holding the block: the block goes with it.
    }
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);

    // A block that holds no compound file opens nothing and stays the caller's.
    HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE, 4096);
    std::memset(GlobalLock(junk), 'j', 4096);
    GlobalUnlock(junk);
    {
        CCompoundOnHGlobal c;
        // Ownership passes only when opening succeeds. After this failure the destructor must not
        // free the block, so the test still can.
        EXPECT_EQ(c.Open(junk), nullptr);
    }
    EXPECT_NE(GlobalFlags(junk), GMEM_INVALID_HANDLE);
    GlobalFree(junk);
}

// 100 MB in one write and in pieces, on both memory back ends and a file.
class LargeWrite : public TempFolder, public ::testing::WithParamInterface<int> {};

TEST_P(LargeWrite, HundredMegabytes)
{
    constexpr size_t kSize = 100u * 1000u * 1000u;
    // The bytes and the buffer they are read back into serve every backend:
    // made (and their pages touched) once; the buffer is cleared each time.
    static const std::vector<uint8_t> data = Pattern(kSize, 9);
    // Shared by the three runs, so it has to be cleared; otherwise bytes left by an earlier back
    // end could hide a failed read.
    static std::vector<uint8_t> back(kSize);
    std::fill(back.begin(), back.end(), uint8_t{0});
    IMorStream* s = nullptr;
    KmfStreamToken token = 0;
    switch (GetParam()) {
    case 0: ASSERT_EQ(CreateVirtualMemoryStream(&s), S_OK); break;
    case 1: ASSERT_EQ(KmfOpenStreamOnHGlobal(&s, nullptr, &token), S_OK); break;
    default: ASSERT_EQ(KmfCreateFileStream(Path("big").c_str(), &s), S_OK); break;
    }
    ULONG done = 0;
    // The short first write makes the large one start at position 1000 and forces the store to
    // grow in a single call of 99,999,000 bytes.
    ASSERT_EQ(s->Write(data.data(), 1000, &done), S_OK);
    ASSERT_EQ(s->Write(data.data() + 1000, static_cast<ULONG>(kSize - 1000), &done), S_OK);
    EXPECT_EQ(done, kSize - 1000);
    ULONG at = 0;
    ASSERT_EQ(s->Seek(0, 0, &at), S_OK);
    // Reads back in pieces of 7,000,000 bytes: 14 full ones and a last one of 2,000,000. That one
    // is asked for at its exact size, so it answers S_OK too.
    for (size_t off = 0; off < kSize; off += 7u * 1000u * 1000u) {
        const ULONG n = static_cast<ULONG>(std::min<size_t>(7u * 1000u * 1000u, kSize - off));
        ASSERT_EQ(s->Read(back.data() + off, n, &done), S_OK);
        ASSERT_EQ(done, n);
    }
    EXPECT_EQ(s->GetInfo(1), S_OK);
    EXPECT_TRUE(back == data);
    // Only the global memory stream sets a token. Its reference must be given up first, or the
    // final release would not reach zero.
    if (token) {
        EXPECT_EQ(KmfGetHGlobalInStream(token, nullptr), S_OK);
    }
    EXPECT_EQ(s->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, LargeWrite, ::testing::Values(0, 1, 2));

TEST(VirtualBackend, DoublesUntilTheWriteFits)
{
    CVirtualBackend v;
    ASSERT_EQ(v.Create(), S_OK);
    EXPECT_EQ(v.Reserved(), CVirtualBackend::kInitialReserve);
    // Creating the store only reserves addresses; memory is committed by the first write, a whole
    // chunk even for one byte.
    EXPECT_EQ(v.Committed(), 0u);
    ASSERT_EQ(v.Write("x", 1, nullptr), S_OK);
    EXPECT_EQ(v.Committed(), CVirtualBackend::kChunk);
    // 40 MiB at once: one doubling would leave it short.
    std::vector<uint8_t> big(40u << 20, 0x5A);
    ULONG done = 0;
    ASSERT_EQ(v.Write(big.data(), static_cast<ULONG>(big.size()), &done), S_OK);
    // The data is 40 MiB and one byte. Half of this, 32 MiB, would be too small, so the doubling
    // stops at 64 MiB.
    EXPECT_EQ(v.Reserved(), 64u << 20);
    EXPECT_GE(v.Committed(), big.size() + 1);
    EXPECT_EQ(v.Committed() % CVirtualBackend::kChunk, 0u);
    ASSERT_EQ(v.Seek(0, 0, nullptr), S_OK);
    uint8_t two[2] = {};
    ASSERT_EQ(v.Read(two, 2, &done), S_OK);
    // The byte written before the growth must have come along to the larger reservation, with the
    // big write directly behind it.
    EXPECT_EQ(two[0], 'x');
    EXPECT_EQ(two[1], 0x5A);
}

// ---- failed growth keeps the data -----------------------------------------

struct FailingMemory {
    // Static because the operations are installed as plain functions with no object to carry
    // state. A positive value counts down to 0, and at 0 every commit fails until a test resets
    // it.
    static inline int commitsLeft = -1; // -1: never fail
    static inline bool reallocFails = false;
    static inline bool reserveFails = false;
    static HGLOBAL ReAlloc(HGLOBAL h, SIZE_T n, UINT f) { return reallocFails ? nullptr : GlobalReAlloc(h, n, f); }
    static void* Reserve(size_t n) { return reserveFails ? nullptr : Real().reserve(n); }
    static bool Commit(void* at, size_t n)
    {
        if (commitsLeft == 0) return false;
        // Leaves -1 as it is, so "never fail" does not run out.
        if (commitsLeft > 0) --commitsLeft;
        return Real().commit(at, n);
    }
    // Giving memory back is passed straight through and never made to fail.
    static void Decommit(void* at, size_t n) { Real().decommit(at, n); }
    static void Release(void* at, size_t n) { Real().release(at, n); }
    static const StreamMemoryOps& Real()
    {
        static const StreamMemoryOps real = [] {
            // The override must be off before the operations are copied; otherwise the copy could
            // hold the failing functions, which would then call themselves.
            SetStreamMemoryForTesting(nullptr);
            return StreamMemory();
        }();
        return real;
    }
};

class FailedGrowth : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to run before the override is installed: its first call removes any override, so a
        // later first use from Reserve or Commit would switch the failures off.
        FailingMemory::Real();
        FailingMemory::commitsLeft = -1;
        FailingMemory::reallocFails = FailingMemory::reserveFails = false;
        // Static, so the address handed over stays valid after SetUp returns.
        static const StreamMemoryOps ops{FailingMemory::ReAlloc, FailingMemory::Reserve, FailingMemory::Commit,
                                         FailingMemory::Decommit, FailingMemory::Release};
        SetStreamMemoryForTesting(&ops);
    }
    // Puts the real operations back, so the tests that follow do not allocate through the failing
    // ones.
    void TearDown() override { SetStreamMemoryForTesting(nullptr); }

    // Every byte written before the failure reads back, and the stream goes on.
    static void ExpectKept(CStreamBackend& b, const std::vector<uint8_t>& data, size_t pos)
    {
        ULONG at = 0;
        // Moving by 0 from the current position only asks where it is. This must come before the
        // other seeks, which would lose the position the failed write left.
        ASSERT_EQ(b.Seek(0, 1, &at), S_OK);
        EXPECT_EQ(at, pos);
        ASSERT_EQ(b.Seek(0, 2, &at), S_OK);
        EXPECT_EQ(at, data.size());
        ASSERT_EQ(b.Seek(0, 0, nullptr), S_OK);
        // One buffer for every call, cleared: its pages are touched once.
        static std::vector<uint8_t> back;
        back.assign(data.size(), 0);
        ULONG done = 0;
        // Reads exactly the size of the data and leaves the position at its end, where a caller's
        // next write goes on.
        ASSERT_EQ(b.Read(back.data(), static_cast<ULONG>(back.size()), &done), S_OK);
        EXPECT_TRUE(back == data);
    }
};

TEST_F(FailedGrowth, GlobalMemoryBlock)
{
    CHGlobalBackend b;
    ASSERT_EQ(b.Attach(nullptr), S_OK);
    const auto data = Pattern(0x7000, 11);
    ASSERT_EQ(b.Write(data.data(), static_cast<ULONG>(data.size()), nullptr), S_OK);
    FailingMemory::reallocFails = true;
    const auto more = Pattern(0x3000, 12);
    ULONG done = 99;
    // 0x7000 bytes sit in a block of 0x8000, so 0x3000 more must grow it. The write is refused as
    // a whole with a count of 0, although 0x1000 bytes would still have fitted.
    EXPECT_EQ(b.Write(more.data(), static_cast<ULONG>(more.size()), &done), E_FAIL);
    EXPECT_EQ(done, 0u);
    // Grow itself names the cause; Write turns the same failure into E_FAIL.
    EXPECT_EQ(b.Grow(0x3000), E_OUTOFMEMORY);
    EXPECT_EQ(b.Allocated(), 0x8000u);
    ExpectKept(b, data, data.size());
    FailingMemory::reallocFails = false;
    // Appends without a seek, because ExpectKept left the position at the end of the data.
    ASSERT_EQ(b.Write(more.data(), static_cast<ULONG>(more.size()), &done), S_OK);
    auto all = data;
    all.insert(all.end(), more.begin(), more.end());
    ExpectKept(b, all, all.size());
}

TEST_F(FailedGrowth, ReservedSpace)
{
    const struct {
        const char* name;
        bool reserveFails;
        // Measured against the 63 chunks the store already holds: 0 stops the move at once, 30
        // partway, and 63 lets the held chunks be committed again before the next commit fails.
        int commitsLeft; // commits allowed before one fails
    } cases[] = {
        {"no new reservation", true, -1},
        {"first chunk of the move", false, 0},
        {"halfway through the move", false, 30},
        {"the commit after the move", false, 63},
    };
    // 63 of the reservation's 64 chunks committed; the next write needs two
    // chunks more, so the store moves. The same bytes for every case.
    const auto data = Pattern(63 * CVirtualBackend::kChunk - 1000, 13);
    const auto more = Pattern(300 * 1024, 14);
    auto all = data;
    // The second write starts 500 bytes before the end, so it replaces the last 500 bytes of the
    // data and then extends it.
    all.resize(data.size() - 500);
    all.insert(all.end(), more.begin(), more.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVirtualBackend v;
        ASSERT_EQ(v.Create(), S_OK);
        ASSERT_EQ(v.Write(data.data(), static_cast<ULONG>(data.size()), nullptr), S_OK);
        ASSERT_EQ(v.Committed(), 63 * CVirtualBackend::kChunk);
        ASSERT_EQ(v.Reserved(), CVirtualBackend::kInitialReserve);
        ASSERT_EQ(v.Seek(-500, 2, nullptr), S_OK);
        // Set only now, because creating and filling the store above needs memory that works.
        FailingMemory::reserveFails = c.reserveFails;
        FailingMemory::commitsLeft = c.commitsLeft;
        EXPECT_EQ(v.Write(more.data(), static_cast<ULONG>(more.size()), nullptr), E_FAIL);
        FailingMemory::reserveFails = false;
        FailingMemory::commitsLeft = -1;
        // The 500 bytes the write was about to replace must still be the old ones, and the
        // position must be where the write began.
        ExpectKept(v, data, data.size() - 500);
        // Growth works again once memory is there.
        ASSERT_EQ(v.Seek(-500, 2, nullptr), S_OK);
        ASSERT_EQ(v.Write(more.data(), static_cast<ULONG>(more.size()), nullptr), S_OK);
        ExpectKept(v, all, all.size());
    }
}

TEST_F(FailedGrowth, NoStoreNoStream)
{
    FailingMemory::reserveFails = true;
    IMorStream* s = reinterpret_cast<IMorStream*>(1);
    // When not even the first reservation succeeds, the maker reports it and clears the out
    // pointer, so there is nothing to release.
    EXPECT_EQ(CreateVirtualMemoryStream(&s), E_OUTOFMEMORY);
    EXPECT_EQ(s, nullptr);
}

} // namespace
