// The stream wrapper and the library's stream makers.
#include "kmf/guids.h"
#include "kmf/internal/runtime/ds_stack.h"
#include "stream_backends.h"
#include "win/com_object.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// A reference-counted stream that passes each operation to the one back end it owns. Beyond that
// it keeps only a stack of saved positions, used through GetInfo().
class CStreamWrapper final : public KvComObject<CStreamWrapper, KvIids<IMorStream, IID_IMorStream>> {
public:
    // Takes ownership: the back end is deleted along with the wrapper.
    explicit CStreamWrapper(CStreamBackend* backend) : backend_(backend) {}
    CStreamBackend* Backend() const { return backend_.get(); }

    STDMETHODIMP Read(void* buffer, ULONG length, ULONG* done) override
    {
        return backend_ ? backend_->Read(buffer, length, done) : E_UNEXPECTED;
    }
    STDMETHODIMP Write(const void* buffer, ULONG length, ULONG* done) override
    {
        return backend_ ? backend_->Write(buffer, length, done) : E_UNEXPECTED;
    }
    STDMETHODIMP Seek(LONG offset, DWORD origin, ULONG* position) override
    {
        return backend_ ? backend_->Seek(offset, origin, position) : E_UNEXPECTED;
    }
    STDMETHODIMP GetPosition(ULONG* position) override { return Seek(0, 1, position); }
    STDMETHODIMP GetInfo(DWORD type) override
    {
        // The type selects an action, not just a query: 1 tests for the end of the data, 4 saves
        // the position, and 5 returns to the position saved last. After saves at 10 and then 50,
        // two calls with 5 go to 50 and then to 10.
        switch (type) {
        case 1: return backend_ ? backend_->AtEnd() : E_UNEXPECTED;
        case 4: {
            ULONG at = 0;
            const HRESULT hr = GetPosition(&at);
            if (FAILED(hr)) return hr;
            // The stack is made on the first save, so streams that never save a position carry
            // none.
            if (!positions_) positions_ = dsStackCreate();
            if (!positions_ || !dsStackPush(positions_, at)) return E_OUTOFMEMORY;
            return S_OK;
        }
        case 5:
            if (!positions_ || dsStackIsEmpty(positions_)) return E_FAIL;
            return Seek(static_cast<LONG>(dsStackPop(positions_)), 0, nullptr);
        default: return S_FALSE;
        }
    }

private:
    ~CStreamWrapper() override
    {
        if (positions_) dsStackDelete(positions_);
    }
    std::unique_ptr<CStreamBackend> backend_;
    dsStack* positions_ = nullptr;
};

// Tokens of streams on global memory: handles into this table, never
// addresses, so that a stale or forged token finds nothing.
struct TokenTable {
    // Guards both the map and next; hold it for any access to either.
    std::mutex lock;
    std::unordered_map<KmfStreamToken, CStreamWrapper*> streams;
    // Starts at 1, which keeps 0 free as the value KmfOpenStreamOnHGlobal() leaves in the token on
    // failure.
    KmfStreamToken next = 1;
};

TokenTable& Tokens()
{
    static TokenTable* table = new TokenTable; // lives to the end of the process
    return *table;
}

HRESULT WrapInto(CStreamBackend* backend, CStreamWrapper** out)
{
    *out = nullptr;
    // The back end is taken over whatever the outcome: on success the wrapper owns it, on failure
    // it is deleted here. Callers must not touch it after a failure.
    auto* wrapper = new (std::nothrow) CStreamWrapper(backend);
    if (!wrapper) {
        delete backend;
        return E_OUTOFMEMORY;
    }
    // This reference belongs to the caller, who ends it with Release().
    wrapper->AddRef();
    *out = wrapper;
    return S_OK;
}

HRESULT OpenFile(const char* path, bool forWriting, IMorStream** stream)
{
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    if (!path) return E_INVALIDARG;
    auto* file = new (std::nothrow) CFileBackend;
    if (!file) return E_OUTOFMEMORY;
    if (FAILED(file->Open(path, forWriting))) {
        // Deleted here because no wrapper has taken it over yet; from WrapBackend() on that is no
        // longer this function's task.
        delete file;
        return E_FAIL;
    }
    return WrapBackend(file, stream);
}

} // namespace

HRESULT WrapBackend(CStreamBackend* backend, IMorStream** out)
{
    // A separate variable is needed because WrapInto() fills a CStreamWrapper pointer, which
    // converts to the interface pointer only by value. On failure it is null, and so is the
    // result.
    CStreamWrapper* wrapper = nullptr;
    const HRESULT hr = WrapInto(backend, &wrapper);
    *out = wrapper;
    return hr;
}

HRESULT OpenFileStreamForRead(const char* path, IMorStream** stream)
{
    return OpenFile(path, false, stream);
}

HRESULT CreateDescriptorStream(int fd, IMorStream** stream)
{
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    auto* file = new (std::nothrow) CFileBackend;
    if (!file) return E_OUTOFMEMORY;
    if (FAILED(file->Adopt(fd))) {
        delete file;
        return E_FAIL;
    }
    return WrapBackend(file, stream);
}

HRESULT CreateComStream(IStream* stream, IMorStream** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!stream) return E_INVALIDARG;
    auto* backend = new (std::nothrow) CComStreamBackend(stream);
    if (!backend) return E_OUTOFMEMORY;
    return WrapBackend(backend, out);
}

HRESULT CreateVirtualMemoryStream(IMorStream** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* backend = new (std::nothrow) CVirtualBackend;
    if (!backend) return E_OUTOFMEMORY;
    // Reserving the address space can fail, so it is a step apart from construction, and a back
    // end without a store is never wrapped.
    const HRESULT hr = backend->Create();
    if (FAILED(hr)) {
        delete backend;
        return hr;
    }
    return WrapBackend(backend, out);
}

KMF_CAPI HRESULT WINAPI KmfCreateFileStream(const char* path, IMorStream** stream)
{
    return OpenFile(path, true, stream);
}

KMF_CAPI HRESULT WINAPI KmfOpenStreamOnHGlobal(IMorStream** stream, HGLOBAL memory, KmfStreamToken* token)
{
    if (!stream || !token) return E_INVALIDARG;
    *stream = nullptr;
    *token = 0;
    auto* backend = new (std::nothrow) CHGlobalBackend;
    if (!backend) return E_OUTOFMEMORY;
    const HRESULT hr = backend->Attach(memory);
    if (FAILED(hr)) {
        // A block that was not ours to take stays the caller's.
        if (memory) backend->TakeOut();
        // After TakeOut() the back end holds nothing, so its destructor has no block to free.
        delete backend;
        return hr;
    }
    CStreamWrapper* wrapper = nullptr;
    if (FAILED(WrapInto(backend, &wrapper))) {
        return E_OUTOFMEMORY;
    }
    TokenTable& t = Tokens();
    try {
        // One lock covers drawing the number and entering it, so two threads cannot get the same
        // token.
        std::lock_guard<std::mutex> hold(t.lock);
        const KmfStreamToken id = t.next++;
        t.streams.emplace(id, wrapper);
        *token = id;
    } catch (const std::bad_alloc&) {
        wrapper->Release();
        return E_OUTOFMEMORY;
    }
    // With it the wrapper outlives the caller's last Release(), and the block can still be fetched
    // by token. It ends in KmfGetHGlobalInStream(), so a token that is never redeemed keeps the
    // stream alive.
    wrapper->AddRef(); // the token's reference
    *stream = wrapper;
    return S_OK;
}

KMF_CAPI HRESULT WINAPI KmfGetHGlobalInStream(KmfStreamToken token, HGLOBAL* memory)
{
    if (memory) *memory = nullptr;
    CStreamWrapper* wrapper = nullptr;
    {
        TokenTable& t = Tokens();
        // Held only for the lookup and removal; the block is taken out and the wrapper released
        // after the table is unlocked.
        std::lock_guard<std::mutex> hold(t.lock);
        const auto it = t.streams.find(token);
        if (it == t.streams.end()) return E_INVALIDARG;
        wrapper = it->second;
        // Each token works once: a second call with it finds nothing and gets E_INVALIDARG.
        t.streams.erase(it);
    }
    // The cast holds because only KmfOpenStreamOnHGlobal() enters wrappers in the table, each over
    // a CHGlobalBackend. A stream still in use afterwards has no store and answers reads with
    // E_UNEXPECTED. With memory null the block stays and is freed with the wrapper.
    if (memory) *memory = static_cast<CHGlobalBackend*>(wrapper->Backend())->TakeOut();
    wrapper->Release();
    return S_OK;
}

// ---- compound file in global memory ------------------------------------------

CCompoundOnHGlobal::~CCompoundOnHGlobal()
{
    if (HGLOBAL h = Detach()) GlobalFree(h);
}

IStream* CCompoundOnHGlobal::Open(HGLOBAL memory)
{
    // One compound file at a time: Detach() has to come before another Open().
    if (bytes_) return nullptr;
    constexpr DWORD kExclusive = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    constexpr DWORD kSimple = 0x08000000u;
    // FALSE keeps the block alive when the byte array is released, which lets Detach() hand it
    // out. A null memory makes a new block.
    if (FAILED(CreateILockBytesOnHGlobal(memory, FALSE, &bytes_))) return nullptr;
    // A block that was passed in must already hold a compound file with a stream named Default;
    // for a new block both are created.
    HRESULT hr = memory ? StgOpenStorageOnILockBytes(bytes_, nullptr, kExclusive, nullptr, 0, &storage_)
                        : StgCreateDocfileOnILockBytes(bytes_, kSimple | STGM_CREATE | kExclusive, 0, &storage_);
    if (SUCCEEDED(hr)) {
        hr = memory ? storage_->OpenStream(u"Default", nullptr, kExclusive, 0, &stream_)
                    : storage_->CreateStream(u"Default", STGM_CREATE | kExclusive, 0, 0, &stream_);
    }
    if (FAILED(hr)) {
        // A block made here goes; a block the caller gave stays theirs.
        HGLOBAL made = Detach();
        if (made && !memory) GlobalFree(made);
        return nullptr;
    }
    // The caller gets a reference of its own, apart from the one stream_ keeps until Detach().
    stream_->AddRef();
    return stream_;
}

HGLOBAL CCompoundOnHGlobal::Detach()
{
    // Released from the inside out, stream, then storage, then the bytes beneath them, so that
    // each layer still has the one it writes to.
    if (stream_) stream_->Release();
    if (storage_) storage_->Release();
    stream_ = nullptr;
    storage_ = nullptr;
    HGLOBAL memory = nullptr;
    if (bytes_) {
        // The handle must be fetched while the byte array still exists. Ownership of the block
        // then passes to whoever called.
        GetHGlobalFromILockBytes(bytes_, &memory);
        bytes_->Release();
        bytes_ = nullptr;
    }
    return memory;
}
