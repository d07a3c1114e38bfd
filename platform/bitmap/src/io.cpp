// Files in and out, and the control of running loads.
#include "io.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "win/errors.h"

namespace kbl {
namespace {

// Every KBLBreakLoad starts a new generation; a load compares the one it
// started under with the current one at each row band.
std::atomic<std::uint64_t> g_breakGeneration{0};
// Per thread: the depth of KBLLockBreakLoad(1) calls.
thread_local int t_shield = 0;

} // namespace

FileView::~FileView()
{
    if (m_data) munmap(const_cast<BYTE*>(m_data), m_size);
}

bool FileView::Open(const char* path, std::int64_t offset)
{
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (offset < 0) offset = 0;
    const std::string native = NativePath(path);
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= offset) {
        close(fd);
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    m_fileSize = st.st_size;
    const std::int64_t page = sysconf(_SC_PAGESIZE);
    const std::int64_t start = offset / page * page;
    m_size = static_cast<size_t>(st.st_size - start);
    m_skip = static_cast<size_t>(offset - start);
    void* p = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, start);
    close(fd);
    if (p == MAP_FAILED) {
        m_size = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    madvise(p, m_size, MADV_SEQUENTIAL);
    m_data = static_cast<const BYTE*>(p);
    return true;
}

void Progress::Rows(int done)
{
    if (!m_callback) {
        m_done = done;
        return;
    }
    while (m_done < done) {
        ++m_done;
        m_callback(0, m_done, m_total);
    }
}

LoadControl::LoadControl(KBLPROGRESS callback, int total)
    : Progress(callback, total), m_generation(g_breakGeneration.load(std::memory_order_acquire))
{}

bool LoadControl::Broken() const
{
    return t_shield == 0 && g_breakGeneration.load(std::memory_order_acquire) != m_generation;
}

SaveFile::~SaveFile()
{
    // The temporary goes with m_atomic.
    if (m_file) std::fclose(m_file);
}

bool SaveFile::Open(const char* path)
{
    if (!path || !*path) return false;
    m_atomic = std::make_unique<KvAtomicFile>(NativePath(path));
    // The codecs write through a stream of their own over the temporary.
    // The reason is kept for the caller's message (a folder that is not
    // writable, a full disk, a missing folder).
    const int error = m_atomic->open();
    const int fd = error == 0 ? dup(m_atomic->fd()) : -1;
    if (fd < 0) {
        m_atomic.reset();
        SetLastError(error ? kvErrorFromErrno(error) : ERROR_ACCESS_DENIED);
        return false;
    }
    m_file = fdopen(fd, "w+b");
    if (!m_file) {
        close(fd);
        m_atomic.reset();
        return false;
    }
    return true;
}

int SaveFile::fd() const
{
    return m_file ? fileno(m_file) : -1;
}

bool SaveFile::Commit()
{
    if (!m_file) return false;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    int error = ok ? 0 : errno;
    if (ok) error = m_atomic->commit();
    ok = ok && error == 0;
    m_atomic.reset();
    if (!ok) SetLastError(error ? kvErrorFromErrno(error) : ERROR_WRITE_FAULT);
    return ok;
}

DWORD SaveFile::WriteFailure(int lastError) const
{
    switch (lastError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return kvErrorFromErrno(lastError);
    default: break;
    }
    // A superuser writes into the blocks kept back for him.
    struct statvfs room {};
    if (m_file && ::fstatvfs(fileno(m_file), &room) == 0 && (::geteuid() == 0 ? room.f_bfree : room.f_bavail) == 0)
        return ERROR_DISK_FULL;
    return ERROR_WRITE_FAULT;
}

std::string NativePath(const char* path)
{
    std::string p(path ? path : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

} // namespace kbl

void WINAPI KBLBreakLoad()
{
    kbl::g_breakGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void WINAPI KBLLockBreakLoad(BOOL lock)
{
    if (lock)
        ++kbl::t_shield;
    else if (kbl::t_shield > 0)
        --kbl::t_shield;
}
