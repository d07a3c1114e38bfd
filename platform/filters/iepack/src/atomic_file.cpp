/*
 * Writes a file under a temporary name beside its target and renames it into place at the end.
 * open comes first, then any number of writes, then commit; discard drops what was not committed.
 * An fd_ of -1 and an empty temp_ mean nothing is left to close or remove, and a failed write
 * stays in error_, which blocks later writes and makes commit fail.
 */
#include "atomic_file.h"

#include "win/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace iepack {
namespace {

HRESULT fromErrno(int err)
{
    return HRESULT_FROM_WIN32(kvErrorFromErrno(err));
}

// "a.emf" gives ".", "/a.emf" gives "/", and "/x/a.emf" gives "/x".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

HRESULT AtomicFile::open()
{
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty()) return fromErrno(EISDIR);
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(::getpid()));
    for (int attempt = 0; attempt < 64; ++attempt) {
        char tag[24];
        std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(gen()));
        // Cutting the base to 120 bytes bounds the name at 1 + 120 + 1 + 16 + 4 = 142 bytes.
        temp_ = folder + "." + base.substr(0, 120) + "." + tag + ".tmp";
        // A new file as any: readable and writable as the umask allows.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        // Only a name already taken is worth another try.
        if (errno != EEXIST) {
            const HRESULT hr = fromErrno(errno);
            temp_.clear();
            return hr;
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        return fromErrno(EEXIST);
    }
    // A file that is replaced keeps its permissions.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd_, st.st_mode & 07777);
    return S_OK;
}

bool AtomicFile::write(const void* data, size_t size)
{
    if (fd_ < 0 || FAILED(error_)) return false;
    const auto* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = fromErrno(errno);
            return false;
        }
        // A write may take fewer bytes than asked, so the loop goes on with the rest.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

HRESULT AtomicFile::commit()
{
    if (fd_ < 0) return E_UNEXPECTED;
    HRESULT hr = error_;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (SUCCEEDED(hr) && ::fsync(fd_) != 0) hr = fromErrno(errno);
    // Closed even after an error, but the earlier error is the one reported.
    if (::close(fd_) != 0 && SUCCEEDED(hr)) hr = fromErrno(errno);
    fd_ = -1;
    if (SUCCEEDED(hr) && ::rename(temp_.c_str(), target_.c_str()) != 0) hr = fromErrno(errno);
    if (FAILED(hr)) {
        ::unlink(temp_.c_str());
        temp_.clear();
        return hr;
    }
    temp_.clear();
    // The rename itself lasts once the folder is synced.
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened, so a failure here does not change the result.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return S_OK;
}

void AtomicFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // After a commit the name is empty, so the destructor's call removes nothing.
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

} // namespace iepack
