// A file written as the replacement of another: the bytes go to the platform's
// atomic writer, and the named file changes only at Commit, whole. Closing or
// destroying it without a commit leaves the named file as it was.
#pragma once

#include "mfc/file.h"
#include "win/atomic_file.h"

#include <memory>

class KV_MFC_API CAtomicFile : public CFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile() override;

    // False with *error set (when given) when the replacement cannot be made.
    BOOL Open(const std::string& path, int* error = nullptr);
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG GetLength() const override { return m_length; }
    // Puts the bytes written in place of the named file; 0 or the first
    // failure of the writes or of the replacement.
    int Commit();
    // Drops what was written.
    void Close() override;

private:
    std::unique_ptr<KvAtomicFile> m_writer;
    ULONGLONG m_length = 0;
};
