// Streams, lock bytes and storages on global memory; the storage medium.
#include "win/com.h"
#include "win/hglobal_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

ULARGE_INTEGER U(ULONGLONG v)
{
    ULARGE_INTEGER r;
    r.QuadPart = v;
    return r;
}

LARGE_INTEGER L(LONGLONG v)
{
    LARGE_INTEGER r;
    r.QuadPart = v;
    return r;
}

// Copies the first n bytes of a block. The caller must know that the block holds at least n bytes,
// because the size is not checked here; if the lock fails, the result is n zeros.
std::vector<uint8_t> Bytes(HGLOBAL h, size_t n)
{
    std::vector<uint8_t> out(n);
    const void* p = GlobalLock(h);
    if (p && n) std::memcpy(out.data(), p, n);
    GlobalUnlock(h);
    return out;
}

TEST(HGlobalStream, WritesGrowTheBlockAndReadsStopAtTheData)
{
    IStream* s = nullptr;
    // A null handle makes the stream allocate its own block, and FALSE leaves that block to the
    // caller when the stream goes.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, &s), S_OK);
    std::vector<uint8_t> data(70000);
    // A changing pattern, so that data lost or shifted while the block grows shows up in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    ULONG done = 0;
    ASSERT_EQ(s->Write(data.data(), 70000, &done), S_OK);
    EXPECT_EQ(done, 70000u);
    ULARGE_INTEGER pos{};
    // Ten bytes before the end of 70000 is position 69990, so the read of 32 bytes below gets only
    // 10 and still succeeds.
    ASSERT_EQ(s->Seek(L(-10), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 69990u);
    uint8_t tail[32] = {};
    ASSERT_EQ(s->Read(tail, sizeof tail, &done), S_OK);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(std::memcmp(tail, data.data() + 69990, 10), 0);
    // 9 is none of the three seek origins; the next line uses a valid origin but would land before
    // the start.
    EXPECT_EQ(s->Seek(L(0), 9, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(L(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    STATSTG st{};
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 70000u);

    // The block outlives the stream, which was told not to free it.
    HGLOBAL h = nullptr;
    // The handle has to be fetched while the stream still exists.
    ASSERT_EQ(GetHGlobalFromStream(s, &h), S_OK);
    ASSERT_NE(h, nullptr);
    s->Release();
    // The allocator may round a block up, so its size can exceed the stream's; only a lower bound
    // can be checked.
    ASSERT_GE(GlobalSize(h), 70000u);
    EXPECT_EQ(Bytes(h, 70000), data);

    // A stream on a given block starts with the block's whole size.
    ASSERT_EQ(CreateStreamOnHGlobal(h, TRUE, &s), S_OK);
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, GlobalSize(h));
    s->Release();
    // The second stream was given ownership with TRUE, so its Release frees the block and the
    // handle becomes invalid.
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
}

TEST(HGlobalStream, SizeCloneAndForeignStreams)
{
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    // Sets the size to 5, then writes two bytes at position 8. The stream ends at 10, and the gap
    // from 5 to 7 must read as zeros just like the first five bytes.
    ASSERT_EQ(s->SetSize(U(5)), S_OK);
    ASSERT_EQ(s->Seek(L(8), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("ab", 2, nullptr), S_OK);
    IStream* c = nullptr;
    ASSERT_EQ(s->Clone(&c), S_OK);
    // A clone shares the data but has its own position, which starts where the original stood, so
    // it must be moved to the start before reading.
    ASSERT_EQ(c->Seek(L(0), STREAM_SEEK_SET, nullptr), S_OK);
    uint8_t got[16] = {};
    ULONG done = 0;
    ASSERT_EQ(c->Read(got, sizeof got, &done), S_OK);
    ASSERT_EQ(done, 10u);
    const uint8_t want[10] = {0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(std::memcmp(got, want, 10), 0);
    c->Release();
    s->Release();

    HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &h), E_INVALIDARG);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

// A stream written into a storage in the block, read back on new lock bytes.
TEST(HGlobalStorage, StorageLivesInTheBlock)
{
    ILockBytes* bytes = nullptr;
    // FALSE keeps the block alive after the lock bytes are released, so that it can be opened a
    // second time below.
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, FALSE, &bytes), S_OK);
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
    IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(u"Default", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
    std::string text(100000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), nullptr), S_OK);
    // The stream goes before the storage, and both before the handle is fetched, so the block is
    // examined only after the storage has finished writing.
    s->Release();
    stg->Release();
    HGLOBAL h = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(bytes, &h), S_OK);
    bytes->Release();
    // The block ends with the database: its size is a whole number of pages.
    ASSERT_GE(GlobalSize(h), 100000u);
    // SQLite page sizes are powers of two from 512 upwards, so this holds whichever page size was
    // chosen.
    EXPECT_EQ(GlobalSize(h) % 512, 0u);
    const auto head = Bytes(h, 16);
    // The 16 bytes compared are the 15 visible characters and the terminating zero, which is part
    // of the SQLite header.
    EXPECT_EQ(std::memcmp(head.data(), "SQLite format 3", 16), 0);

    // The new lock bytes take over the block this time and free it with their last Release.
    ASSERT_EQ(CreateILockBytesOnHGlobal(h, TRUE, &bytes), S_OK);
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
    ASSERT_EQ(stg->OpenStream(u"Default", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
    // Ten bytes longer than the text, so that a read running past the end of the stream would be
    // noticed once the string is cut to the count read.
    std::string back(text.size() + 10, '\0');
    ULONG done = 0;
    ASSERT_EQ(s->Read(back.data(), static_cast<ULONG>(back.size()), &done), S_OK);
    back.resize(done);
    EXPECT_EQ(back, text);
    s->Release();
    EXPECT_EQ(stg->OpenStream(u"Other", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), STG_E_FILENOTFOUND);
    stg->Release();
    bytes->Release();
}

TEST(HGlobalStorage, TransactedRevertAndCommit)
{
    ILockBytes* bytes = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_TRANSACTED, 0, &stg), S_OK);
    IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(u"Kept", STGM_CREATE | STGM_READWRITE, 0, 0, &s), S_OK);
    s->Release();
    // Fixes the state with the first stream in it; what follows belongs to a new transaction.
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    ASSERT_EQ(stg->CreateStream(u"Dropped", STGM_CREATE | STGM_READWRITE, 0, 0, &s), S_OK);
    s->Release();
    stg->Release(); // never committed: the second stream goes

    // Opens the same lock bytes again, which were kept for this, so it sees only what reached them
    // by Commit.
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READWRITE, nullptr, 0, &stg), S_OK);
    EXPECT_EQ(stg->OpenStream(u"Kept", nullptr, STGM_READ, 0, &s), S_OK);
    // The open is only an EXPECT, so the pointer can still be null here if it failed.
    if (s) s->Release();
    s = nullptr;
    EXPECT_EQ(stg->OpenStream(u"Dropped", nullptr, STGM_READ, 0, &s), STG_E_FILENOTFOUND);
    stg->Release();
    bytes->Release();
}

TEST(HGlobalStorage, RefusesWhatIsNoStorage)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(4096, 'z')},
        {"header only",
         [] {
             std::vector<uint8_t> v(4096, 0);
             // A correct signature followed by zeros: checking the first 16 bytes alone would
             // wrongly accept this block.
             std::memcpy(v.data(), "SQLite format 3", 16);
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ILockBytes* bytes = nullptr;
        ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
        // The empty case writes nothing and so leaves lock bytes of size 0.
        if (!c.bytes.empty()) {
            ASSERT_EQ(bytes->WriteAt(U(0), c.bytes.data(), static_cast<ULONG>(c.bytes.size()), nullptr), S_OK);
        }
        IStorage* stg = reinterpret_cast<IStorage*>(1);
        // The three cases may fail with different codes, so only success is ruled out. The output
        // starts as a non-null value, and the next check shows it was cleared.
        EXPECT_NE(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READWRITE, nullptr, 0, &stg), S_OK);
        EXPECT_EQ(stg, nullptr);
        STATSTG st{};
        ASSERT_EQ(bytes->Stat(&st, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(st.cbSize.QuadPart, c.bytes.size()); // left as it was
        bytes->Release();
    }
}

// A release object that only counts. It lives on the stack and never deletes itself, so its count
// can be read after the last Release.
class Counted final : public IUnknown {
public:
    int refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

TEST(StgMedium, ReleaseFreesByKind)
{
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 64);
    // Kept separately because ReleaseStgMedium clears the handle in the medium.
    HGLOBAL h = m.hGlobal;
    ReleaseStgMedium(&m);
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_NULL));
    EXPECT_EQ(m.hGlobal, nullptr);

    // With a release object the data stays the giver's.
    Counted owner;
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = h = GlobalAlloc(GMEM_MOVEABLE, 64);
    m.pUnkForRelease = &owner;
    ReleaseStgMedium(&m);
    EXPECT_EQ(owner.refs, 0);
    // Only the release object was called, taking its count from 1 to 0. The block is still valid,
    // so the test has to free it itself.
    EXPECT_NE(GlobalFlags(h), GMEM_INVALID_HANDLE);
    GlobalFree(h);

    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    // A second reference keeps the stream alive past the call. The Release below returning 0 shows
    // that exactly one reference was dropped.
    s->AddRef();
    m = STGMEDIUM{};
    m.tymed = TYMED_ISTREAM;
    m.pstm = s;
    ReleaseStgMedium(&m);
    EXPECT_EQ(s->Release(), 0u);

    // A stream is the receiver's reference even when it came with a release
    // object: both go.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    s->AddRef();
    // The earlier case left this count at 0, so it is set back to one reference to give away.
    owner.refs = 1;
    m = STGMEDIUM{};
    m.tymed = TYMED_ISTREAM;
    m.pstm = s;
    m.pUnkForRelease = &owner;
    ReleaseStgMedium(&m);
    EXPECT_EQ(owner.refs, 0);
    EXPECT_EQ(s->Release(), 0u);

    // Static, so that the lambda can reach them without a capture and still be usable as a plain
    // callback.
    static int gdiCalls = 0;
    static DWORD gdiKind = 0;
    KvSetGdiMediumRelease([](DWORD tymed, void*) {
        ++gdiCalls;
        gdiKind = tymed;
    });
    m = STGMEDIUM{};
    m.tymed = TYMED_ENHMF;
    // Not a real handle. The installed callback ignores it and records only the kind of medium.
    m.hEnhMetaFile = reinterpret_cast<HENHMETAFILE>(0x10);
    ReleaseStgMedium(&m);
    // Removes the callback before the results are checked, so that it does not stay installed for
    // later tests.
    KvSetGdiMediumRelease(nullptr);
    EXPECT_EQ(gdiCalls, 1);
    EXPECT_EQ(gdiKind, static_cast<DWORD>(TYMED_ENHMF));

    m = STGMEDIUM{};
    m.tymed = TYMED_FILE;
    // The name must come from the task allocator, because that is how ReleaseStgMedium frees it.
    m.lpszFileName = static_cast<WCHAR*>(CoTaskMemAlloc(8));
    ReleaseStgMedium(&m); // freed through the task allocator (checked by the sanitizer runs)
    // A null medium must be accepted and do nothing.
    ReleaseStgMedium(nullptr);
}

} // namespace
