// The stream back ends: files, global memory blocks, reserved address space
// and platform streams.
#include "stream_backends.h"
#include "stream_backends_testing.h"

#include "win/io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Positions are 32-bit: no store grows past what they can reach.
constexpr uint64_t kMaxData = 0x7FFFFFFFu;

// Takes a range of addresses without usable memory: touching it faults until CommitSpace() opens
// that part. mmap() reports failure as MAP_FAILED, which is not null, so it is translated for
// callers that test for null.
void* ReserveSpace(size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// mprotect() needs a page-aligned start. CVirtualBackend meets this by committing at multiples of
// kChunk from the start of the reservation.
bool CommitSpace(void* at, size_t bytes)
{
    return ::mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
}

// The contents are lost: the pages are given back first, then access is closed. Private anonymous
// memory dropped this way reads as zeros if it is committed again.
void DecommitSpace(void* at, size_t bytes)
{
    ::madvise(at, bytes, MADV_DONTNEED);
    ::mprotect(at, bytes, PROT_NONE);
}

void ReleaseSpace(void* base, size_t bytes)
{
    // The size has to be the full reserved size; a smaller one would leave the tail of the range
    // mapped.
    if (base) ::munmap(base, bytes);
}

const StreamMemoryOps kRealMemory{GlobalReAlloc, ReserveSpace, CommitSpace, DecommitSpace, ReleaseSpace};
// Only the pointer is swapped, not the table behind it, so a replacement table must live as long
// as it is installed.
std::atomic<const StreamMemoryOps*> g_memory{&kRealMemory};

// The target of a seek in the memory back ends, or -1 when it is outside the
// data.
int64_t MemoryTarget(size_t pos, size_t end, LONG offset, DWORD origin, HRESULT* hr)
{
    int64_t from = 0;
    switch (origin) {
    case 0: from = 0; break;
    case 1: from = static_cast<int64_t>(pos); break;
    case 2: from = static_cast<int64_t>(end); break;
    default: *hr = E_INVALIDARG; return -1;
    }
    // Computed in 64 bits, so no 32-bit offset can wrap. With 100 bytes of data, offset -20 from
    // the end gives 80, while -20 from position 10 gives -10 and is refused. Landing exactly on
    // the end is allowed.
    const int64_t to = from + offset;
    if (to < 0 || to > static_cast<int64_t>(end)) {
        *hr = E_FAIL;
        return -1;
    }
    *hr = S_OK;
    return to;
}

} // namespace

const StreamMemoryOps& StreamMemory()
{
    return *g_memory.load();
}

void SetStreamMemoryForTesting(const StreamMemoryOps* ops)
{
    g_memory.store(ops ? ops : &kRealMemory);
}

// ---- file ----------------------------------------------------------------

CFileBackend::~CFileBackend()
{
    Close();
}

void CFileBackend::Close()
{
    if (fd_ >= 0) ::close(fd_);
    // Marks the file as closed, so that the next Close(), from Open(), Adopt() or the destructor,
    // does not close a number that may since belong to another file.
    fd_ = -1;
}

HRESULT CFileBackend::Open(const char* path, bool forWriting)
{
    Close();
    // Read and write without translation, created or emptied, with read and
    // write permission (the usual 0666 less the user's mask).
    fd_ = forWriting ? _open(path, _O_BINARY | _O_TRUNC | _O_CREAT | _O_RDWR, _S_IREAD | _S_IWRITE)
                     : _open(path, _O_BINARY | _O_RDONLY, 0);
    return fd_ >= 0 ? S_OK : E_FAIL;
}

HRESULT CFileBackend::Adopt(int fd)
{
    Close();
    // A duplicate shares its file position with the caller's descriptor, so reads and seeks on one
    // move the other. The duplicate is not inherited across exec.
    fd_ = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    return fd_ >= 0 ? S_OK : E_FAIL;
}

HRESULT CFileBackend::Read(void* buffer, ULONG length, ULONG* done)
{
    if (done) *done = 0;
    if (fd_ < 0) return E_UNEXPECTED;
    size_t got = 0;
    // One read() may deliver less than asked, as pipes often do, so the loop goes on until the
    // buffer is full or the data ends. Asking for 100 and getting 60, then 0, reports 60 and
    // S_FALSE.
    while (got < length) {
        const ssize_t n = ::read(fd_, static_cast<uint8_t*>(buffer) + got, length - got);
        // A signal arriving before any byte was transferred is no error; the call is simply
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return E_FAIL;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (done) *done = static_cast<ULONG>(got);
    return got < length ? S_FALSE : S_OK;
}

HRESULT CFileBackend::Write(const void* buffer, ULONG length, ULONG* done)
{
    if (done) *done = 0;
    if (fd_ < 0) return E_UNEXPECTED;
    size_t put = 0;
    while (put < length) {
        const ssize_t n = ::write(fd_, static_cast<const uint8_t*>(buffer) + put, length - put);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop forever. The
        // caller still learns how many bytes went out before it.
        if (n <= 0) {
            if (done) *done = static_cast<ULONG>(put);
            return E_FAIL;
        }
        put += static_cast<size_t>(n);
    }
    if (done) *done = static_cast<ULONG>(put);
    return S_OK;
}

HRESULT CFileBackend::Seek(LONG offset, DWORD origin, ULONG* position)
{
    // Preset to the largest ULONG, which the caller sees on each failure below.
    if (position) *position = static_cast<ULONG>(-1);
    if (fd_ < 0) return E_UNEXPECTED;
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Guards the index into kWhence; origin is unsigned, so the upper bound is enough.
    if (origin > 2) return E_INVALIDARG;
    const off_t at = ::lseek(fd_, offset, kWhence[origin]);
    if (at < 0) return E_FAIL;
    if (position) *position = static_cast<ULONG>(at);
    return S_OK;
}

HRESULT CFileBackend::AtEnd()
{
    if (fd_ < 0) return E_UNEXPECTED;
    struct stat st {};
    // A move by zero only reads the position. Descriptors that cannot seek, such as pipes, fail
    // here and give E_FAIL.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ::fstat(fd_, &st) != 0) return E_FAIL;
    // Not a test for equality, because lseek() lets a file position lie beyond the end.
    return at >= st.st_size ? S_OK : S_FALSE;
}

// ---- global memory ---------------------------------------------------------

CHGlobalBackend::~CHGlobalBackend()
{
    if (HGLOBAL h = TakeOut()) GlobalFree(h);
}

HRESULT CHGlobalBackend::Attach(HGLOBAL memory)
{
    // A block held from before is freed first, even if attaching the new one then fails.
    if (HGLOBAL h = TakeOut()) GlobalFree(h);
    const bool made = memory == nullptr;
    if (made) {
        memory = GlobalAlloc(GMEM_MOVEABLE, kStep);
        if (!memory) return E_OUTOFMEMORY;
    } else if (GlobalFlags(memory) == GMEM_INVALID_HANDLE) {
        return E_INVALIDARG;
    }
    const size_t size = GlobalSize(memory);
    auto* base = static_cast<uint8_t*>(GlobalLock(memory));
    // A block of size zero may lock to null and is still accepted; base_ then stays null until
    // Grow() gives it room.
    if (!base && size) {
        // Only a block allocated here is freed; on failure the caller's block remains the
        // caller's.
        if (made) GlobalFree(memory);
        return E_INVALIDARG;
    }
    memory_ = memory;
    base_ = base;
    alloc_ = size;
    // A new block has room but no data, while a block that was passed in counts as data over its
    // whole size.
    end_ = made ? 0 : size;
    pos_ = 0;
    return S_OK;
}

// Ownership goes to the caller, and the back end returns to its empty state, in which reads,
// writes and seeks answer E_UNEXPECTED. Calling it again returns null.
HGLOBAL CHGlobalBackend::TakeOut()
{
    HGLOBAL h = memory_;
    if (h && base_) GlobalUnlock(h);
    memory_ = nullptr;
    base_ = nullptr;
    alloc_ = end_ = pos_ = 0;
    return h;
}

HRESULT CHGlobalBackend::Grow(ULONG length)
{
    if (!memory_) return E_UNEXPECTED;
    // The same strict comparison as in Fits(): a write that would fill the block exactly also
    // makes it grow.
    if (pos_ + length < alloc_) return S_FALSE;
    // Adds one step more than the whole steps in length, so the addition always exceeds length.
    // For 0x9000 bytes that is (1 + 1) * 0x8000 = 0x10000.
    const uint64_t bigger = alloc_ + (static_cast<uint64_t>(length / kStep) + 1) * kStep;
    if (bigger > kMaxData + kStep) return E_OUTOFMEMORY;
    // A locked block cannot be moved, so the lock is given up and base_ is stale from here on.
    // Both outcomes below lock again; after a failed reallocation the old block is still valid and
    // is kept.
    if (base_) GlobalUnlock(memory_);
    HGLOBAL moved = StreamMemory().reAlloc(memory_, static_cast<SIZE_T>(bigger), GMEM_MOVEABLE);
    if (!moved) {
        base_ = static_cast<uint8_t*>(GlobalLock(memory_));
        return E_OUTOFMEMORY;
    }
    memory_ = moved;
    base_ = static_cast<uint8_t*>(GlobalLock(memory_));
    alloc_ = static_cast<size_t>(bigger);
    return S_OK;
}

// ---- reserved address space -------------------------------------------------

CVirtualBackend::~CVirtualBackend()
{
    if (base_) {
        if (committed_) StreamMemory().decommit(base_, committed_);
        StreamMemory().release(base_, reserved_);
    }
}

HRESULT CVirtualBackend::Create()
{
    base_ = static_cast<uint8_t*>(StreamMemory().reserve(kInitialReserve));
    if (!base_) return E_OUTOFMEMORY;
    reserved_ = kInitialReserve;
    committed_ = end_ = pos_ = 0;
    return S_OK;
}

HRESULT CVirtualBackend::Grow(ULONG length)
{
    if (!base_) return E_UNEXPECTED;
    const StreamMemoryOps& mem = StreamMemory();
    // Rounds up to whole chunks, with one extra when length is an exact multiple: 1 byte takes
    // 0x40000, and 0x40000 bytes take 0x80000.
    const size_t step = (length / kChunk + 1) * kChunk;
    const uint64_t need = static_cast<uint64_t>(pos_) + step;
    if (need >= reserved_) {
        // Double until the write fits; the old store stays whole until every
        // chunk is in the new one, so a failure loses nothing.
        uint64_t size = reserved_;
        while (size <= need) size *= 2;
        // The doubling ends strictly above need: from 0x1000000, a need of 0x1800000 gives
        // 0x2000000, but a need of exactly 0x2000000 gives 0x4000000.
        if (size > 2 * (kMaxData + 1)) return E_OUTOFMEMORY;
        auto* fresh = static_cast<uint8_t*>(mem.reserve(static_cast<size_t>(size)));
        if (!fresh) return E_OUTOFMEMORY;
        for (size_t at = 0; at < committed_; at += kChunk) {
            if (!mem.commit(fresh + at, kChunk)) {
                // Here at equals the bytes committed so far in the new range, so just that part is
                // undone; base_ and the sizes have not been touched.
                if (at) mem.decommit(fresh, at);
                mem.release(fresh, static_cast<size_t>(size));
                return E_OUTOFMEMORY;
            }
            std::memcpy(fresh + at, base_ + at, kChunk);
        }
        if (committed_) mem.decommit(base_, committed_);
        mem.release(base_, reserved_);
        base_ = fresh;
        reserved_ = static_cast<size_t>(size);
    }
    if (need <= committed_) return S_FALSE;
    if (!mem.commit(base_ + committed_, step)) return E_OUTOFMEMORY;
    // Raised only after the commit succeeded, because Fits() takes everything below committed_ as
    // writable.
    committed_ += step;
    return S_OK;
}

// ---- what the memory back ends share ------------------------------------------

HRESULT CMemoryBackend::Read(void* buffer, ULONG length, ULONG* done)
{
    if (done) *done = 0;
    if (!Holds()) return E_UNEXPECTED;
    // Reads stop at the end of the data: 1 and the count when fewer came.
    const size_t n = std::min<size_t>(length, end_ - pos_);
    if (n) std::memcpy(buffer, base_ + pos_, n);
    // Cannot pass end_: Seek() keeps the position within the data, and Write() raises end_ along
    // with it. The subtraction for n relies on this.
    pos_ += n;
    if (done) *done = static_cast<ULONG>(n);
    return n < length ? S_FALSE : S_OK;
}

HRESULT CMemoryBackend::Write(const void* buffer, ULONG length, ULONG* done)
{
    if (done) *done = 0;
    if (!Holds()) return E_UNEXPECTED;
    // Added in 64 bits before the comparison: position 0x7FFFFFF0 plus 0x10 gives 0x80000000, one
    // past the limit, and is refused before anything changes.
    if (pos_ + static_cast<uint64_t>(length) > kMaxData) return E_FAIL;
    // Growing may move the store, so base_ must not be read until this has returned.
    if (!Fits(length) && FAILED(Grow(length))) return E_FAIL;
    if (length) std::memcpy(base_ + pos_, buffer, length);
    pos_ += length;
    // Overwriting in the middle keeps the length: with 100 bytes of data, writing 20 at position
    // 10 leaves end_ at 100.
    end_ = std::max(end_, pos_);
    if (done) *done = length;
    return S_OK;
}

HRESULT CMemoryBackend::Seek(LONG offset, DWORD origin, ULONG* position)
{
    if (!Holds()) return E_UNEXPECTED;
    HRESULT hr = S_OK;
    const int64_t to = MemoryTarget(pos_, end_, offset, origin, &hr);
    if (FAILED(hr)) return hr;
    pos_ = static_cast<size_t>(to);
    if (position) *position = static_cast<ULONG>(pos_);
    return S_OK;
}

HRESULT CMemoryBackend::AtEnd()
{
    return pos_ == end_ ? S_OK : S_FALSE;
}

// ---- platform stream ---------------------------------------------------------

CComStreamBackend::CComStreamBackend(IStream* stream) : stream_(stream)
{
    if (stream_) stream_->AddRef();
}

CComStreamBackend::~CComStreamBackend()
{
    if (stream_) stream_->Release();
}

HRESULT CComStreamBackend::Read(void* buffer, ULONG length, ULONG* done)
{
    if (!stream_) return E_UNEXPECTED;
    return stream_->Read(buffer, length, done);
}

HRESULT CComStreamBackend::Write(const void* buffer, ULONG length, ULONG* done)
{
    if (!stream_) return E_UNEXPECTED;
    return stream_->Write(buffer, length, done);
}

HRESULT CComStreamBackend::Seek(LONG offset, DWORD origin, ULONG* position)
{
    if (!stream_) return E_UNEXPECTED;
    if (origin > 2) return E_INVALIDARG;
    LARGE_INTEGER move;
    // The signed offset is widened to 64 bits, so negative moves keep their sign.
    move.QuadPart = offset;
    ULARGE_INTEGER at;
    at.QuadPart = 0;
    const HRESULT hr = stream_->Seek(move, origin, &at);
    if (SUCCEEDED(hr) && position) *position = static_cast<ULONG>(at.QuadPart);
    return hr;
}

HRESULT CComStreamBackend::AtEnd()
{
    if (!stream_) return E_UNEXPECTED;
    STATSTG st{};
    // Leaves the name out of the result, which would otherwise be allocated and have to be freed
    // here.
    HRESULT hr = stream_->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    LARGE_INTEGER none;
    none.QuadPart = 0;
    ULARGE_INTEGER at;
    at.QuadPart = 0;
    hr = stream_->Seek(none, STREAM_SEEK_CUR, &at);
    if (FAILED(hr)) return hr;
    return at.QuadPart == st.cbSize.QuadPart ? S_OK : S_FALSE;
}
