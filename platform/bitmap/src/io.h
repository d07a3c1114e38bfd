// Files in and out, and the control of running loads (breaks and progress).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "kbl32c.h"
#include "win/atomic_file.h"

namespace kbl {

// Bytes a decoder reads; it never reads outside them.
struct Bytes {
    const BYTE* data = nullptr;
    size_t size = 0;
};

// A file mapped read-only from an offset on.
class FileView {
public:
    FileView() = default;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView();
    bool Open(const char* path, std::int64_t offset);
    Bytes bytes() const { return {m_data + m_skip, m_size - m_skip}; }
    std::int64_t fileSize() const { return m_fileSize; }

private:
    const BYTE* m_data = nullptr;
    size_t m_size = 0; // mapped bytes
    size_t m_skip = 0; // the offset inside the mapping
    std::int64_t m_fileSize = 0;
};

// Progress per row: calls the callback with (0, done, total) for every row.
class Progress {
public:
    explicit Progress(KBLPROGRESS callback, int total = 0) : m_callback(callback), m_total(total) {}
    void SetTotal(int total) { m_total = total; }
    int total() const { return m_total; }
    // Rows done so far (counting up to `done`).
    void Rows(int done);

private:
    KBLPROGRESS m_callback;
    int m_total;
    int m_done = 0;
};

// A load: progress, and the break generation it started under.
class LoadControl : public Progress {
public:
    explicit LoadControl(KBLPROGRESS callback, int total = 0);
    // True once KBLBreakLoad ran after the start while the thread was not
    // shielded.
    bool Broken() const;
    // Progress and the break check of one row band; false when broken.
    bool Band(int done)
    {
        Rows(done);
        return !Broken();
    }

private:
    std::uint64_t m_generation;
};

// A file written beside its target and put in its place when complete, by
// the platform's replaced-whole file (KvAtomicFile): a save that fails or is
// killed leaves the old file and nothing beside it.
class SaveFile {
public:
    SaveFile() = default;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    ~SaveFile();
    bool Open(const char* path);
    FILE* file() const { return m_file; }
    int fd() const;
    // Flushes, closes and puts the file in place; false (and the temporary
    // file removed) when anything failed.
    bool Commit();
    // Why a codec's writing failed, with the errno its last call left: a
    // write error it names, or a full disk when the file system has no room
    // (a codec that ends on its own error clears errno or leaves another
    // one); else a write fault.
    DWORD WriteFailure(int lastError) const;

private:
    FILE* m_file = nullptr;
    std::unique_ptr<KvAtomicFile> m_atomic;
};

// The path with '\' turned into '/'.
std::string NativePath(const char* path);

} // namespace kbl
