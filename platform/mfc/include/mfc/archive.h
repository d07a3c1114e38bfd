// The framework's archive: a buffered stream of bytes over a file, either
// loading (reads) or storing (writes). A storing archive holds up to its
// buffer's size before it passes the bytes to the file; Flush and Close pass
// the rest. The file's first failure is the archive's Error.
#pragma once

#include "mfc/file.h"

#include <vector>

class KV_MFC_API CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };

    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    // Closes: a storing archive passes what it holds to the file.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_loading; }
    BOOL IsStoring() const { return !m_loading; }
    CFile* GetFile() const { return m_file; }

    // The bytes read: fewer than asked at the end of the file or on a failure
    // (Error tells which); none on a storing or closed archive.
    UINT Read(void* buffer, UINT count);
    // Ignored on a loading or closed archive.
    void Write(const void* buffer, UINT count);
    // Storing: passes the buffered bytes to the file and flushes it.
    void Flush();
    // Flushes when storing; the file stays open, the archive takes no more.
    void Close();
    int Error() const { return m_file ? m_file->Error() : 0; }

private:
    CFile* m_file;
    bool m_loading;
    bool m_closed = false;
    std::vector<BYTE> m_buffer;
    size_t m_begin = 0, m_end = 0; // loading: the unread bytes; storing: m_end held
};
