// The framework's buffered archive.
#include "mfc/archive.h"

#include <algorithm>
#include <cstring>

// Buffers bytes between a caller and a CFile in one direction, fixed at construction by the load
// bit of mode. When loading, m_begin to m_end marks the bytes of m_buffer not yet handed out; when
// storing, m_end counts the bytes waiting to be written. Close, also called by the destructor,
// flushes a storing archive and then turns later calls into no-ops. It leaves the file open, and
// the file must outlive the archive.
CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : m_file(file), m_loading((mode & load) != 0), m_buffer(size_t(std::max(bufferSize, 1)))
{}

CArchive::~CArchive()
{
    Close();
}

UINT CArchive::Read(void* buffer, UINT count)
{
    if (!m_loading || m_closed || !m_file) return 0;
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_begin == m_end) {
            // A large request goes straight to the file; a small one refills.
            if (count - done >= m_buffer.size()) {
                // One direct read ends the call even if it came up short, so the caller must check
                // the returned count.
                const UINT got = m_file->Read(out + done, count - done);
                done += got;
                break;
            }
            m_begin = 0;
            m_end = m_file->Read(m_buffer.data(), UINT(m_buffer.size()));
            if (m_end == 0) break;
        }
        const size_t take = std::min<size_t>(count - done, m_end - m_begin);
        std::memcpy(out + done, m_buffer.data() + m_begin, take);
        m_begin += take;
        done += UINT(take);
    }
    return done;
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (m_loading || m_closed || !m_file) return;
    const auto* in = static_cast<const BYTE*>(buffer);
    while (count) {
        if (m_end == m_buffer.size()) {
            m_file->Write(m_buffer.data(), UINT(m_end));
            m_end = 0;
        }
        // With a 4-byte buffer holding 3, a 10-byte write copies 1, writes out the 4, then sends
        // the other 9 directly. Waiting for an empty buffer keeps the bytes in order.
        if (m_end == 0 && count >= m_buffer.size()) {
            m_file->Write(in, count);
            return;
        }
        const size_t take = std::min<size_t>(count, m_buffer.size() - m_end);
        std::memcpy(m_buffer.data() + m_end, in, take);
        m_end += take;
        in += take;
        count -= UINT(take);
    }
}

void CArchive::Flush()
{
    if (m_loading || m_closed || !m_file) return;
    if (m_end) m_file->Write(m_buffer.data(), UINT(m_end));
    m_end = 0;
    m_file->Flush();
}

void CArchive::Close()
{
    Flush();
    m_closed = true;
}
