// The back ends of the stream wrapper, and the memory operations under the
// two memory back ends (replaceable so that tests can make growth fail:
// stream_backends_testing.h).
#pragma once

#include "streams.h"
#include "win/memory.h"

#include <cstddef>
#include <cstdint>

struct StreamMemoryOps {
    HGLOBAL (*reAlloc)(HGLOBAL memory, SIZE_T bytes, UINT flags);
    // Address space with nothing usable in it; null when none is left.
    void* (*reserve)(size_t bytes);
    bool (*commit)(void* at, size_t bytes);
    void (*decommit)(void* at, size_t bytes);
    void (*release)(void* base, size_t bytes);
};
const StreamMemoryOps& StreamMemory();

class CStreamBackend {
public:
    virtual ~CStreamBackend() = default;
    virtual HRESULT Read(void* buffer, ULONG length, ULONG* done) = 0;
    virtual HRESULT Write(const void* buffer, ULONG length, ULONG* done) = 0;
    virtual HRESULT Seek(LONG offset, DWORD origin, ULONG* position) = 0;
    virtual HRESULT AtEnd() = 0; // 0 at the end of the data, 1 before it
};

class CFileBackend final : public CStreamBackend {
public:
    ~CFileBackend() override;
    // Closes an open file first; E_FAIL when the file cannot be opened.
    HRESULT Open(const char* path, bool forWriting);
    // Closes an open file first and works on a duplicate of fd (the caller
    // keeps its own); E_FAIL when it cannot be duplicated.
    HRESULT Adopt(int fd);
    HRESULT Read(void* buffer, ULONG length, ULONG* done) override;
    HRESULT Write(const void* buffer, ULONG length, ULONG* done) override;
    HRESULT Seek(LONG offset, DWORD origin, ULONG* position) override;
    HRESULT AtEnd() override;

private:
    void Close();
    int fd_ = -1;
};

// What the memory back ends share: the data from base_ to end_ and the
// position in it. Reads stop at the end of the data; a write past the room
// there grows the store first, and seeks stay within the data.
class CMemoryBackend : public CStreamBackend {
public:
    HRESULT Read(void* buffer, ULONG length, ULONG* done) override;
    HRESULT Write(const void* buffer, ULONG length, ULONG* done) override;
    HRESULT Seek(LONG offset, DWORD origin, ULONG* position) override;
    HRESULT AtEnd() override;
    // 1 when the write fits, 0 when the store grew; the stream is unchanged
    // on failure.
    virtual HRESULT Grow(ULONG length) = 0;

protected:
    // Whether the back end holds a store (E_UNEXPECTED for any use without).
    virtual bool Holds() const = 0;
    // Whether length more bytes at the position fit without growing.
    virtual bool Fits(ULONG length) const = 0;

    uint8_t* base_ = nullptr;
    size_t end_ = 0, pos_ = 0;
};

// Data from base to the end of the data; the block reaches to the end of the
// allocation and stays locked while the back end holds it.
class CHGlobalBackend final : public CMemoryBackend {
public:
    static constexpr ULONG kStep = 0x8000;
    ~CHGlobalBackend() override;
    // memory null: a new moveable block of kStep bytes, no data.
    HRESULT Attach(HGLOBAL memory);
    // Unlocks the block and forgets it.
    HGLOBAL TakeOut();
    HRESULT Grow(ULONG length) override;
    size_t Allocated() const { return alloc_; }

private:
    bool Holds() const override { return memory_ != nullptr; }
    bool Fits(ULONG length) const override { return pos_ + length < alloc_; }

    HGLOBAL memory_ = nullptr;
    size_t alloc_ = 0;
};

// Reserved address space, committed in whole chunks as the data grows.
class CVirtualBackend final : public CMemoryBackend {
public:
    static constexpr size_t kChunk = 0x40000;
    static constexpr size_t kInitialReserve = 0x1000000;
    ~CVirtualBackend() override;
    HRESULT Create();
    HRESULT Grow(ULONG length) override;
    size_t Reserved() const { return reserved_; }
    size_t Committed() const { return committed_; }

private:
    bool Holds() const override { return base_ != nullptr; }
    bool Fits(ULONG length) const override { return pos_ + length <= committed_; }

    size_t committed_ = 0, reserved_ = 0;
};

class CComStreamBackend final : public CStreamBackend {
public:
    explicit CComStreamBackend(IStream* stream); // takes a reference
    ~CComStreamBackend() override;
    HRESULT Read(void* buffer, ULONG length, ULONG* done) override;
    HRESULT Write(const void* buffer, ULONG length, ULONG* done) override;
    HRESULT Seek(LONG offset, DWORD origin, ULONG* position) override;
    HRESULT AtEnd() override;

private:
    IStream* stream_;
};

// The wrapper over a new back end (deleted again when no wrapper can be made).
HRESULT WrapBackend(CStreamBackend* backend, IMorStream** out);
