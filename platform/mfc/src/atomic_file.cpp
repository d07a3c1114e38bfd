// The framework's replacing file over the platform's atomic writer.
#include "mfc/atomic_file.h"

#include <cerrno>

// Writes a file through a KvAtomicFile that lives from a successful Open until Commit or Close;
// Close drops the writer without committing it.
CAtomicFile::~CAtomicFile()
{
    Close();
}

BOOL CAtomicFile::Open(const std::string& path, int* error)
{
    Close();
    m_error = 0;
    m_length = 0;
    auto writer = std::make_unique<KvAtomicFile>(path);
    if (const int e = writer->open()) {
        if (error) *error = e;
        return FALSE;
    }
    // Taken over once open has succeeded, so after a failed Open there is no writer and Write
    // reports EBADF.
    m_writer = std::move(writer);
    m_path = path;
    return TRUE;
}

UINT CAtomicFile::Read(void*, UINT)
{
    Fail(EBADF); // written only
    return 0;
}

void CAtomicFile::Write(const void* buffer, UINT count)
{
    if (!m_writer) return Fail(EBADF);
    if (const int e = m_writer->write(buffer, count)) return Fail(e);
    m_length += count;
}

int CAtomicFile::Commit()
{
    if (!m_writer) return m_error ? m_error : EBADF;
    // An error already held in m_error wins: the writer is then dropped uncommitted and that error
    // returned.
    const int e = m_error ? m_error : m_writer->commit();
    m_writer.reset(); // a failed commit has removed the temporary
    Fail(e);
    return e;
}

void CAtomicFile::Close()
{
    m_writer.reset();
}
