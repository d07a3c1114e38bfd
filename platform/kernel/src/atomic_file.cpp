#include "win/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename, then the folder synced; the temporary goes on failure.
int renameOver(const std::string& temporary, const std::string& target)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return err;
    }
    const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace

int KvAtomicFile::open(bool keepExtension)
{
    discard();
    error_ = 0;
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty()) return EISDIR;
    std::string stem = base, ending = ".tmp";
    const size_t dot = base.rfind('.');
    if (keepExtension && dot != std::string::npos && dot != 0) {
        stem = base.substr(0, dot);
        ending = base.substr(dot);
    }
    // Room for the rest of the name within the usual 255 bytes.
    stem = stem.substr(0, 120);
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[24];
        std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(gen()));
        const std::string name = folder + "." + stem + "." + tag + ending;
        // A new file as any: readable and writable as the umask allows.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = name;
            break;
        }
        if (errno != EEXIST) return errno;
    }
    if (fd_ < 0) return EEXIST;
    // A file that is replaced keeps its permissions.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd_, st.st_mode & 07777);
    return 0;
}

int KvAtomicFile::write(const void* data, size_t size)
{
    if (fd_ < 0 && !error_) error_ = EBADF;
    if (error_) return error_;
    const auto* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return error_;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int KvAtomicFile::sync()
{
    if (temp_.empty()) return EBADF;
    int err = error_;
    if (fd_ >= 0) {
        if (!err && ::fsync(fd_) != 0) err = errno;
        if (::close(fd_) != 0 && !err) err = errno;
        fd_ = -1;
    }
    if (err) discard();
    return err;
}

int KvAtomicFile::replace()
{
    if (const int err = sync()) return err;
    const int err = renameOver(temp_, target_);
    temp_.clear();
    return err;
}

void KvAtomicFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

std::string KvAtomicFile::release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    std::string name;
    name.swap(temp_);
    return name;
}

int kvReplaceWithFile(const std::string& temporary, const std::string& target)
{
    // The data is flushed through a descriptor of our own before the name
    // takes the target's place.
    int err = 0;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
    } else {
        if (::fsync(fd) != 0) err = errno;
        ::close(fd);
    }
    if (err) {
        ::unlink(temporary.c_str());
        return err;
    }
    return renameOver(temporary, target);
}
