// The library's other stream makers and the compound file held in global
// memory (the filter manager and the data transfer use them).
#pragma once

#include "kmf/interfaces/stream.h"
#include "win/hglobal_storage.h"

// The file opened read-only.
HRESULT OpenFileStreamForRead(const char* path, IMorStream** stream);
// Reads and writes an open file through a duplicate of fd, from where fd
// stands; the caller's descriptor stays its own.
HRESULT CreateDescriptorStream(int fd, IMorStream** stream);
// Wraps a platform stream (one reference taken).
HRESULT CreateComStream(IStream* stream, IMorStream** out);
// A growable store of reserved address space, empty.
HRESULT CreateVirtualMemoryStream(IMorStream** out);

// A compound file in a global memory block and its stream "Default".
class CCompoundOnHGlobal {
public:
    CCompoundOnHGlobal() = default;
    CCompoundOnHGlobal(const CCompoundOnHGlobal&) = delete;
    CCompoundOnHGlobal& operator=(const CCompoundOnHGlobal&) = delete;
    ~CCompoundOnHGlobal();
    // memory null: a new block and a new storage. The stream comes with one
    // reference; null when already open or when any step fails.
    IStream* Open(HGLOBAL memory);
    // Closes the storage (writing it into the block) and hands the block out.
    HGLOBAL Detach();

private:
    ILockBytes* bytes_ = nullptr;
    IStorage* storage_ = nullptr;
    IStream* stream_ = nullptr;
};
