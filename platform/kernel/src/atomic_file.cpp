// KvAtomicFile: a file replaced whole or not at all through a temporary in the target's
// folder, unnamed while written where the file system allows.
#include "win/atomic_file.h"
#include "win/kernel_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::atomic<bool> g_refuseUnnamed{false};

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& path)
{
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

// The rename, then the folder synced; the temporary goes on failure.
int renameOver(const std::string& temporary, const std::string& target)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return err;
    }
    syncFolder(target);
    return 0;
}

// The parts of a temporary's name for target: "<folder>/.<stem>." before the
// random tag, the ending after it.
struct TemporaryName {
    std::string folder, stem, ending;
};

TemporaryName temporaryNameOf(const std::string& base, bool keepExtension)
{
    TemporaryName n{{}, base, ".tmp"};
    const size_t dot = base.rfind('.');
    if (keepExtension && dot != std::string::npos && dot != 0) {
        n.stem = base.substr(0, dot);
        n.ending = base.substr(dot);
    }
    // Room for the rest of the name within the usual 255 bytes.
    n.stem = n.stem.substr(0, 120);
    return n;
}

constexpr size_t kTagDigits = 16;

bool isTemporaryOf(const char* entry, const TemporaryName& n)
{
    const size_t length = std::strlen(entry), head = 1 + n.stem.size() + 1;
    if (length != head + kTagDigits + n.ending.size() || entry[0] != '.') return false;
    if (n.stem.compare(0, n.stem.size(), entry + 1, n.stem.size()) != 0 || entry[head - 1] != '.') return false;
    for (size_t i = head; i < head + kTagDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(entry[i])) || std::isupper(static_cast<unsigned char>(entry[i])))
            return false;
    return n.ending.compare(0, n.ending.size(), entry + head + kTagDigits, n.ending.size()) == 0;
}

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes the named temporaries of a target (in both of its name forms) that
// earlier saves left: the user's own plain files, older than this save, which
// no running save holds (each holds a lock on its temporary while it lives).
void removeLeftTemporaries(const std::string& folder, const std::string& base, const timespec& since)
{
    const TemporaryName forms[] = {temporaryNameOf(base, false), temporaryNameOf(base, true)};
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(listing)) {
        if (!isTemporaryOf(e->d_name, forms[0]) && !isTemporaryOf(e->d_name, forms[1])) continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me ||
            !before(st.st_mtim, since))
            continue;
        const int held = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (held < 0) continue;
        if (::flock(held, LOCK_EX | LOCK_NB) == 0) ::unlinkat(dir, e->d_name, 0);
        ::close(held);
    }
    ::closedir(listing);
}

// Unnamed files are linked into the folder through their descriptor's entry
// in /proc (an AT_EMPTY_PATH link needs a privilege): without /proc they
// could never be put in place, so none are made.
bool unnamedFilesUsable()
{
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable && !g_refuseUnnamed.load(std::memory_order_relaxed);
}

std::string randomTag()
{
    thread_local std::mt19937_64 gen = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(::getpid()));
    }();
    char tag[kTagDigits + 1];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(gen()));
    return tag;
}

} // namespace

void kvAtomicFileRefuseUnnamedForTesting(bool refuse)
{
    g_refuseUnnamed.store(refuse, std::memory_order_relaxed);
}

int KvAtomicFile::open(bool keepExtension)
{
    discard();
    error_ = 0;
    synced_ = false;
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty()) return EISDIR;
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    removeLeftTemporaries(folder, base, started);
    const TemporaryName name = temporaryNameOf(base, keepExtension);
    const std::string head = folder + "." + name.stem + ".";
    tagAt_ = head.size();
    // A new file as any: readable and writable as the umask allows.
    if (unnamedFilesUsable()) {
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) temp_ = head + randomTag() + name.ending;
    }
    // File systems without unnamed files refuse them (EOPNOTSUPP, EISDIR
    // from kernels that predate them); a named one is made in their place.
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        const std::string candidate = head + randomTag() + name.ending;
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = candidate;
            named_ = true;
            break;
        }
        if (errno != EEXIST) return errno;
    }
    if (fd_ < 0) return EEXIST;
    // Held while the save runs: a later save leaves a named temporary alone
    // while its writer lives.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    // A file that is replaced keeps its permissions.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd_, st.st_mode & 07777);
    return 0;
}

int KvAtomicFile::write(const void* data, size_t size)
{
    if ((fd_ < 0 || synced_) && !error_) error_ = EBADF;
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
    if (fd_ < 0) return EBADF;
    int err = error_;
    // EINVAL: a file system that keeps nothing to sync.
    if (!err && !synced_ && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
    if (err) {
        discard();
        return err;
    }
    synced_ = true;
    return 0;
}

int KvAtomicFile::linkInto(const std::string& name) const
{
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

int KvAtomicFile::linkUnderTemporaryName()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int err = linkInto(temp_);
        if (err == 0) {
            named_ = true;
            return 0;
        }
        if (err != EEXIST) return err;
        // Another file has the name: a fresh tag.
        temp_.replace(tagAt_, kTagDigits, randomTag());
    }
    return EEXIST;
}

void KvAtomicFile::finish()
{
    ::close(fd_);
    fd_ = -1;
    temp_.clear();
    named_ = false;
    syncFolder(target_);
}

int KvAtomicFile::replace()
{
    if (const int err = sync()) return err;
    if (!named_) {
        // A target that does not exist yet takes the file at once.
        int err = linkInto(target_);
        if (err == 0) {
            finish();
            return 0;
        }
        if (err == EEXIST) err = linkUnderTemporaryName();
        if (err) {
            discard();
            return err;
        }
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        discard();
        return err;
    }
    named_ = false;
    finish();
    return 0;
}

int KvAtomicFile::commitIfAbsent()
{
    if (const int err = sync()) return err;
    int err = 0;
    if (!named_) {
        err = linkInto(target_);
    } else if (::linkat(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), 0) == 0) {
        ::unlink(temp_.c_str());
        named_ = false;
    } else if (errno != EEXIST) {
        // No hard links here: a rename that never replaces, or where that
        // too is missing, one after a look.
        if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
            named_ = false;
        } else if (errno == EINVAL) {
            struct stat st {};
            if (::lstat(target_.c_str(), &st) == 0)
                err = EEXIST;
            else if (::rename(temp_.c_str(), target_.c_str()) == 0)
                named_ = false;
            else
                err = errno;
        } else {
            err = errno;
        }
    } else {
        err = EEXIST;
    }
    if (err) {
        discard();
        return err;
    }
    finish();
    return 0;
}

void KvAtomicFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (named_) ::unlink(temp_.c_str());
    temp_.clear();
    named_ = false;
    synced_ = false;
}

std::string KvAtomicFile::release()
{
    if (fd_ >= 0 && !named_ && linkUnderTemporaryName() != 0) {
        discard();
        return {};
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    std::string name;
    if (named_) name.swap(temp_);
    temp_.clear();
    named_ = false;
    synced_ = false;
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
        if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
        ::close(fd);
    }
    if (err) {
        ::unlink(temporary.c_str());
        return err;
    }
    return renameOver(temporary, target);
}
