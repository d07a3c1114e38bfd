// Streams and lock bytes over a global memory block, storages held in lock
// bytes, and the release of a storage medium.
#include "win/hglobal_storage.h"

#include "storage_internal.h"
#include "win/com.h"
#include "win/com_object.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

// One block and the length of the data in it; the block may be larger.
struct Block {
    // Reserve and SetSize can replace this handle when they resize the block, so the owning
    // objects ask the block for it each time and keep no copy.
    HGLOBAL handle = nullptr;
    // Reads stop here and not at the end of the allocation: after growth a block may be 150 bytes
    // long with only 101 of them in use.
    ULONGLONG size = 0;
    bool freeOnRelease = false;
    // Runs when the last object sharing the block goes, for instance a stream and its clones;
    // without freeOnRelease the memory stays with whoever holds the handle.
    ~Block()
    {
        if (freeOnRelease && handle) GlobalFree(handle);
    }
    // Makes room for n bytes; the allocation grows by half again at least so
    // that many small writes move the block rarely.
    bool Reserve(ULONGLONG n)
    {
        // Nothing past 0x7FFFFFFF bytes is attempted; Write and SetSize pass this refusal on and
        // leave the data as it was.
        if (n > 0x7FFFFFFFu) return false;
        const SIZE_T have = GlobalSize(handle);
        if (n <= have) return true;
        // With 100 bytes allocated, a need for 101 asks for max(101, 150) = 150, while a need for
        // 400 asks for exactly 400.
        const SIZE_T want =
            static_cast<SIZE_T>(std::min<ULONGLONG>(0x7FFFFFFFu, std::max<ULONGLONG>(n, have + have / 2)));
        HGLOBAL moved = GlobalReAlloc(handle, want, GMEM_MOVEABLE);
        // The extra room is only a wish: when it cannot be had, the exact need is tried before
        // giving up.
        if (!moved && want > n) moved = GlobalReAlloc(handle, static_cast<SIZE_T>(n), GMEM_MOVEABLE);
        // A failed GlobalReAlloc leaves the old block valid, so the handle and the data in it can
        // still be used.
        if (!moved) return false;
        handle = moved;
        return true;
    }
    // Returns the number of bytes copied, which is short near the end of the data: with size 10,
    // at 8 and cb 5 it is 2. A block that cannot be locked also gives 0.
    ULONG Read(ULONGLONG at, void* pv, ULONG cb) const
    {
        // This test has to precede the subtraction below, as size - at would wrap round to a huge
        // number for an offset past the end.
        if (at >= size || !cb) return 0;
        const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, size - at));
        auto* base = static_cast<const uint8_t*>(GlobalLock(handle));
        if (!base) return 0;
        std::memcpy(pv, base + at, n);
        GlobalUnlock(handle);
        return n;
    }
    // Stores all cb bytes or none. A write of no bytes succeeds without touching the block, even
    // at an offset past the end.
    bool Write(ULONGLONG at, const void* pv, ULONG cb)
    {
        if (!cb) return true;
        // Room is made before the lock is taken, because Reserve may move the block and a pointer
        // obtained earlier would refer to the old place.
        if (!Reserve(at + cb)) return false;
        auto* base = static_cast<uint8_t*>(GlobalLock(handle));
        if (!base) return false;
        // A write past the end leaves no stale bytes in the gap.
        if (at > size) std::memset(base + size, 0, static_cast<size_t>(at - size));
        std::memcpy(base + at, pv, cb);
        GlobalUnlock(handle);
        // Overwriting inside the data leaves the length alone; with size 10, at 8 and cb 5 it
        // becomes 13.
        size = std::max<ULONGLONG>(size, at + cb);
        return true;
    }
    // Growing can fail, shrinking cannot: if the smaller reallocation is refused the old block is
    // kept, and size alone bounds later reads.
    bool SetSize(ULONGLONG n)
    {
        if (n > size) {
            if (!Reserve(n)) return false;
            auto* base = static_cast<uint8_t*>(GlobalLock(handle));
            if (!base) return false;
            // GlobalReAlloc is not asked to clear new memory, and spare room left by Reserve has
            // no defined content, so the added range is zeroed here.
            std::memset(base + size, 0, static_cast<size_t>(n - size));
            GlobalUnlock(handle);
        } else if (n < GlobalSize(handle)) {
            // The block ends where the data ends, so that whoever reopens it
            // by its size finds no stale bytes after them.
            if (HGLOBAL moved = GlobalReAlloc(handle, static_cast<SIZE_T>(n), GMEM_MOVEABLE)) handle = moved;
        }
        size = n;
        return true;
    }
};
using BlockPtr = std::shared_ptr<Block>;

// Wraps the caller's memory, or a new block when memory is null. On failure out is left untouched.
HRESULT NewBlock(HGLOBAL memory, BOOL deleteOnRelease, BlockPtr* out)
{
    auto b = std::make_shared<Block>();
    // Even an empty block gets a real handle at once, so that the handle can be asked for before
    // anything is written.
    b->handle = memory ? memory : GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!b->handle) return E_OUTOFMEMORY;
    // The allocation size is the only length known for a caller's block, so all of it counts as
    // data, including any rounding up by the allocator.
    b->size = memory ? GlobalSize(memory) : 0;
    // A block made here is the object's own unless the caller asks for it.
    b->freeOnRelease = deleteOnRelease != 0;
    *out = std::move(b);
    return S_OK;
}

// A stream interface that the helpers of this file recognise as their own.
KV_GUID(IID_KvHGlobalStream, 0x6f1d3c2a, 0x9b4e, 0x4c71, 0x8a, 0x0d, 0x5e, 0x27, 0x91, 0x3b, 0xc4, 0x60);
// Differs from the stream's id because Unwrap chooses its cast by the id; one id for both classes
// would let it cast to the wrong one.
KV_GUID(IID_KvHGlobalLockBytes, 0x6f1d3c2b, 0x9b4e, 0x4c71, 0x8a, 0x0d, 0x5e, 0x27, 0x91, 0x3b, 0xc4, 0x60);

// The bytes live in the shared Block and only the position belongs to the stream, so a write
// through one clone is seen by the others at once.
class HGlobalStream final : public KvComObject<HGlobalStream, KvIids<IStream, IID_IStream, IID_ISequentialStream>> {
public:
    explicit HGlobalStream(BlockPtr block) : block_(std::move(block)) {}
    // Unwrap casts the pointer back by way of IStream, so it has to be handed out as that same
    // base here.
    IUnknown* QueryExtra(REFIID riid) { return riid == IID_KvHGlobalStream ? static_cast<IStream*>(this) : nullptr; }
    HGLOBAL Handle() const { return block_->handle; }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override
    {
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        // Reading at or past the end still succeeds, with a count of 0; the count is what tells a
        // caller that the data has ended.
        const ULONG n = block_->Read(pos_, pv, cb);
        pos_ += n;
        if (read) *read = n;
        return S_OK;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override
    {
        // Cleared before the checks, so that the count is 0 on each failing return.
        if (written) *written = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (!block_->Write(pos_, pv, cb)) return STG_E_MEDIUMFULL;
        pos_ += cb;
        if (written) *written = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        // An unknown origin becomes -1, which the next test turns into an error before any
        // position is changed.
        const int64_t base = origin == STREAM_SEEK_SET   ? 0
                             : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                             : origin == STREAM_SEEK_END ? static_cast<int64_t>(block_->size)
                                                         : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        // A position past the end is accepted: Read yields nothing there, and a later Write fills
        // the gap with zeros. Only a result below 0 is refused.
        const int64_t to = base + move.QuadPart;
        if (to < 0) return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<ULONGLONG>(to);
        if (newPosition) newPosition->QuadPart = pos_;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        return block_->SetSize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
    }
    STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (!target) return STG_E_INVALIDPOINTER;
        // The amount is fixed before the loop, so a target that is a clone over the same block can
        // lengthen the data without the copy running on into its own output.
        ULONGLONG left = pos_ < block_->size ? std::min<ULONGLONG>(cb.QuadPart, block_->size - pos_) : 0;
        ULONGLONG in = 0, out = 0;
        HRESULT hr = S_OK;
        // The bytes pass through a local buffer so that the block is not locked during the
        // target's Write, which may move it if the target shares it.
        uint8_t chunk[16384];
        while (left && SUCCEEDED(hr)) {
            const ULONG n = block_->Read(pos_, chunk, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof chunk)));
            if (!n) break;
            ULONG done = 0;
            hr = target->Write(chunk, n, &done);
            pos_ += n;
            left -= n;
            in += n;
            // Counts what the target reported, which can be less than the number of bytes taken
            // from this stream.
            out += done;
        }
        if (read) read->QuadPart = in;
        if (written) written->QuadPart = out;
        return hr;
    }
    // Write changes the block directly, so nothing is waiting to be flushed.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override
    {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // The name stays null whatever the flags say, as a stream over memory has none; the caller
        // has nothing to free.
        stat->cbSize.QuadPart = block_->size;
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }
    // The clone shares the block and has a position of its own.
    STDMETHODIMP Clone(IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        auto* copy = new HGlobalStream(block_);
        // The clone starts where this stream stands, and from then on the two positions move
        // apart.
        copy->pos_ = pos_;
        return KvQueryNewObject(copy, IID_IStream, reinterpret_cast<void**>(out));
    }

private:
    BlockPtr block_;
    ULONGLONG pos_ = 0;
};

// Works on a Block as the stream does, but each call brings its own offset, so there is no
// position to keep.
class HGlobalLockBytes final : public KvComObject<HGlobalLockBytes, KvIids<ILockBytes, IID_ILockBytes>> {
public:
    explicit HGlobalLockBytes(BlockPtr block) : block_(std::move(block)) {}
    IUnknown* QueryExtra(REFIID riid)
    {
        return riid == IID_KvHGlobalLockBytes ? static_cast<ILockBytes*>(this) : nullptr;
    }
    HGLOBAL Handle() const { return block_->handle; }

    STDMETHODIMP ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* read) override
    {
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        const ULONG n = block_->Read(offset.QuadPart, pv, cb);
        if (read) *read = n;
        return S_OK;
    }
    STDMETHODIMP WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* written) override
    {
        if (written) *written = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (!block_->Write(offset.QuadPart, pv, cb)) return STG_E_MEDIUMFULL;
        if (written) *written = cb;
        return S_OK;
    }
    STDMETHODIMP Flush() override { return S_OK; }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        return block_->SetSize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
    }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override
    {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // StgOpenStorageOnILockBytes takes the length of the database image from this value.
        stat->cbSize.QuadPart = block_->size;
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }

private:
    BlockPtr block_;
};

ULARGE_INTEGER Offset(ULONGLONG v)
{
    ULARGE_INTEGER r;
    r.QuadPart = v;
    return r;
}

// The whole database written over the lock bytes, which end where it ends.
bool SaveTo(ILockBytes* bytes, sqlite3* db)
{
    sqlite3_int64 size = 0;
    // With flags of 0 SQLite hands out a separate copy of the image, which must go back through
    // sqlite3_free on both outcomes below.
    unsigned char* image = sqlite3_serialize(db, "main", &size, 0);
    if (!image) return false;
    bool ok = size <= 0x7FFFFFFF;
    ULONG written = 0;
    if (ok) ok = SUCCEEDED(bytes->WriteAt(Offset(0), image, static_cast<ULONG>(size), &written));
    // The new image may be shorter than the last one: with 12288 bytes there before and 8192 now,
    // the final 4096 would otherwise remain and be counted as part of the image.
    if (ok) ok = SUCCEEDED(bytes->SetSize(Offset(static_cast<ULONGLONG>(size))));
    sqlite3_free(image);
    return ok;
}

// The result can be copied freely, as std::function requires: one reference is taken here, the
// copies share it, and it is released when the last copy goes.
std::function<bool(sqlite3*)> SyncTo(ILockBytes* bytes)
{
    bytes->AddRef();
    std::shared_ptr<ILockBytes> held(bytes, [](ILockBytes* b) { b->Release(); });
    return [held](sqlite3* db) { return SaveTo(held.get(), db); };
}

// Null until KvSetGdiMediumRelease is called; until then ReleaseStgMedium frees no GDI data.
std::atomic<KvGdiMediumRelease> g_gdiRelease{nullptr};

// Asks for a private id that the matching class answers in QueryExtra, so an object of another
// kind ends in E_INVALIDARG and is never cast.
HRESULT Unwrap(IUnknown* object, REFIID iid, HGLOBAL* memory)
{
    if (!object || !memory) return E_INVALIDARG;
    *memory = nullptr;
    IUnknown* own = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&own)))) return E_INVALIDARG;
    *memory = iid == IID_KvHGlobalStream ? static_cast<HGlobalStream*>(static_cast<IStream*>(own))->Handle()
                                         : static_cast<HGlobalLockBytes*>(static_cast<ILockBytes*>(own))->Handle();
    // Only the reference from QueryInterface is given back. The handle still belongs to the block,
    // and a later write or resize through the object may replace it.
    own->Release();
    return S_OK;
}

} // namespace

KV_EXTERN_C
{
    KV_COM_API HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream * *out)
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        BlockPtr block;
        const HRESULT hr = NewBlock(memory, deleteOnRelease, &block);
        if (FAILED(hr)) return hr;
        return KvQueryNewObject(new HGlobalStream(std::move(block)), IID_IStream, reinterpret_cast<void**>(out));
    }

    KV_COM_API HRESULT WINAPI GetHGlobalFromStream(IStream * stream, HGLOBAL * memory)
    {
        return Unwrap(stream, IID_KvHGlobalStream, memory);
    }

    KV_COM_API HRESULT WINAPI CreateILockBytesOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, ILockBytes * *out)
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        BlockPtr block;
        const HRESULT hr = NewBlock(memory, deleteOnRelease, &block);
        if (FAILED(hr)) return hr;
        return KvQueryNewObject(new HGlobalLockBytes(std::move(block)), IID_ILockBytes, reinterpret_cast<void**>(out));
    }

    KV_COM_API HRESULT WINAPI GetHGlobalFromILockBytes(ILockBytes * bytes, HGLOBAL * memory)
    {
        return Unwrap(bytes, IID_KvHGlobalLockBytes, memory);
    }

    KV_COM_API HRESULT WINAPI StgCreateDocfileOnILockBytes(ILockBytes * bytes, DWORD mode, DWORD, IStorage * *out)
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (!bytes) return STG_E_INVALIDPOINTER;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            // SQLite can leave a handle behind even when opening fails, and it needs closing; a
            // null handle is accepted too.
            sqlite3_close(db);
            return STG_E_INSUFFICIENTMEMORY;
        }
        // The storage owns db from this call on, whether it succeeds or fails, so the failing path
        // below does not close it.
        HRESULT hr = KvStorageOnDatabase(db, mode | STGM_READWRITE, true, SyncTo(bytes), out);
        if (FAILED(hr)) return hr;
        // The lock bytes hold a storage from the start, empty as it is.
        if (!SaveTo(bytes, db)) {
            (*out)->Release();
            *out = nullptr;
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    KV_COM_API HRESULT WINAPI StgOpenStorageOnILockBytes(ILockBytes * bytes, IStorage*, DWORD mode, SNB, DWORD,
                                                         IStorage * *out)
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (!bytes) return STG_E_INVALIDPOINTER;
        STATSTG st{};
        // Without the name there is no string for this function to free.
        if (FAILED(bytes->Stat(&st, STATFLAG_NONAME))) return STG_E_READFAULT;
        const ULONGLONG size = st.cbSize.QuadPart;
        // An SQLite database begins with a header of 100 bytes, so anything shorter cannot be one.
        if (size < 100) return STG_E_INVALIDHEADER;
        if (size > 0x7FFFFFFFu) return STG_E_INSUFFICIENTMEMORY;
        // The memory has to come from SQLite's own allocator, because the flags given to
        // sqlite3_deserialize let the database resize and free it.
        auto* image = static_cast<unsigned char*>(sqlite3_malloc64(size));
        if (!image) return STG_E_INSUFFICIENTMEMORY;
        ULONG read = 0;
        // A short read is refused as well. The 16 bytes compared include the terminating zero of
        // the text; whether the database is a storage is decided later by KvStorageOnDatabase.
        if (FAILED(bytes->ReadAt(Offset(0), image, static_cast<ULONG>(size), &read)) || read != size ||
            std::memcmp(image, "SQLite format 3", 16) != 0) {
            sqlite3_free(image);
            return STG_E_INVALIDHEADER;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_free(image);
            sqlite3_close(db);
            return STG_E_INSUFFICIENTMEMORY;
        }
        // The database owns the copy from here on, freed or not.
        const int rc =
            sqlite3_deserialize(db, "main", image, static_cast<sqlite3_int64>(size), static_cast<sqlite3_int64>(size),
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
        if (rc != SQLITE_OK) {
            sqlite3_close(db);
            return STG_E_INVALIDHEADER;
        }
        return KvStorageOnDatabase(db, mode, false, SyncTo(bytes), out);
    }

    KV_COM_API void WINAPI ReleaseStgMedium(STGMEDIUM * medium)
    {
        if (!medium) return;
        switch (medium->tymed) {
        // An interface is the receiver's own reference, whoever owns the data
        // behind it.
        case TYMED_ISTREAM:
            if (medium->pstm) medium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (medium->pstg) medium->pstg->Release();
            break;
        default:
            // With a release object the data stays the giver's.
            if (medium->pUnkForRelease) break;
            // Reached only without a release object, since the break above leaves the outer switch
            // and goes straight to the common end.
            switch (medium->tymed) {
            case TYMED_HGLOBAL:
                if (medium->hGlobal) GlobalFree(medium->hGlobal);
                break;
            case TYMED_FILE: CoTaskMemFree(medium->lpszFileName); break;
            case TYMED_GDI:
            case TYMED_MFPICT:
            case TYMED_ENHMF:
                // Loaded once, so that the test and the call use the same pointer even if another
                // thread replaces it in between.
                if (const KvGdiMediumRelease release = g_gdiRelease.load())
                    release(medium->tymed, reinterpret_cast<void*>(medium->hGlobal));
                break;
            default: break;
            }
        }
        // Applies to the interface cases too, where the medium's own reference has already been
        // released above.
        if (medium->pUnkForRelease) medium->pUnkForRelease->Release();
        medium->tymed = TYMED_NULL;
        // The handle shares a union with the medium's other pointers, so this clears them as well.
        // With TYMED_NULL set, a second call finds nothing to free.
        medium->hGlobal = nullptr;
        medium->pUnkForRelease = nullptr;
    }

    KV_COM_API void WINAPI KvSetGdiMediumRelease(KvGdiMediumRelease release)
    {
        // Passing null switches the release of GDI media off again.
        g_gdiRelease.store(release);
    }
}
