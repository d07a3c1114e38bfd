// The framework's file over the system's descriptors.
#include "mfc/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::~CFile()
{
    Close();
}

BOOL CFile::Open(const std::string& path, UINT flags, int* error)
{
    Close();
    m_error = 0;
    // modeReadWrite is tested before modeWrite, and a call with neither flag opens read-only.
    int how = (flags & modeReadWrite) ? O_RDWR : (flags & modeWrite) ? O_WRONLY : O_RDONLY;
    if (flags & modeCreate) how |= O_CREAT | O_TRUNC;
    m_fd = ::open(path.c_str(), how | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        if (error) *error = errno;
        return FALSE;
    }
    m_path = path;
    return TRUE;
}

// Returns 0 for a regular file, otherwise an errno value: EISDIR for a folder, EINVAL for devices,
// pipes and the like, or the one fstat left.
int CFile::CheckRegular() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_fd < 0) {
        Fail(EBADF);
        return 0;
    }
    UINT done = 0;
    // A single read may deliver less than asked, so the loop goes on until count is reached, the
    // end of the file or an error. An interrupted call is repeated, and bytes read before an error
    // still count.
    while (done < count) {
        const ssize_t got = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(errno);
        if (got <= 0) break;
        done += UINT(got);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count)
{
    if (m_fd < 0) return Fail(EBADF);
    UINT done = 0;
    // A pending m_error stops the loop before it writes; Open clears it.
    while (done < count && !m_error) {
        const ssize_t put = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return Fail(errno);
        done += UINT(put);
    }
}

ULONGLONG CFile::GetLength() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
    return ULONGLONG(st.st_size);
}

void CFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
