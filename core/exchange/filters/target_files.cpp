// The file-system steps of a save beside its target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "filter_internal.h"

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates "<target>.~XXXXXX" exclusively (keeping the extension:
// "<folder>/.<stem>.~XXXXXX<extension>"); the descriptor is closed again.
bool MakeTemporaryFile(const std::string& target, std::string* out, bool keepExtension)
{
    static std::atomic<unsigned> counter{0};
    struct stat old {};
    const bool hadTarget = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".~%05x%04x", static_cast<unsigned>(getpid()) & 0xFFFFF,
                      (counter++ * 2654435761u + static_cast<unsigned>(std::rand())) & 0xFFFF);
        std::string name = target + suffix;
        if (keepExtension) {
            const size_t slash = target.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
            const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
            const size_t dot = base.rfind('.');
            const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
            const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
            name = folder + "." + stem + suffix + extension;
        }
        // New files get 0666 less the umask, like any file the user makes.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (hadTarget) fchmod(fd, old.st_mode & 07777);
        close(fd);
        *out = std::move(name);
        return true;
    }
    return false;
}

} // namespace

bool kmf::MakeTemporaryBeside(const std::string& target, std::string* out, bool keepExtension)
{
    return MakeTemporaryFile(target, out, keepExtension);
}

bool kmf::ReplaceWithTemporary(const std::string& temporary, const std::string& target)
{
    // The data is flushed through a descriptor of our own before the name
    // takes the target's place.
    bool ok = false;
    const int fd = open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ok = fsync(fd) == 0;
        close(fd);
    }
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void kmf::RemoveFile(const std::string& path)
{
    unlink(path.c_str());
}
