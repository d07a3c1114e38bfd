/*
 * Turns a failed open or save into one sentence for the user. The state of the file system is
 * looked at first, since it often names the cause more exactly than the result code, which decides
 * only when the path shows nothing wrong. The open side shares one path check between the test
 * made beforehand and the explanation given afterwards; the save side examines the folder, then
 * the target, then the disk. Everything is examined at the time of the call, so the answer
 * describes the path as it is then.
 */
#include "file_failures.h"

#include "iekmf40.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kdraw {
namespace {

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

std::string folderOf(const std::string& path)
{
    // "/a/b" gives "/a" and a bare "b" gives ".". For "/b" the slash is at index 0, where the
    // substring would be empty, so the root is returned by itself.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isWin32(HRESULT result, unsigned code)
{
    return result == HRESULT_FROM_WIN32(code);
}

// The file starts as every saved drawing does.
bool startsAsDrawing(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[sizeof kKmfMagic] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    // A file shorter than the signature gives a short read and so does not count as a drawing.
    return got == ssize_t(sizeof head) && std::memcmp(head, kKmfMagic, sizeof head) == 0;
}

} // namespace

// An empty string means that nothing speaks against opening the path; the contents are not
// examined beyond their size.
std::string RefusalBeforeOpen(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR arises when a middle part of the path is a file, so the path cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return "The file " + quoted(path) + " does not exist.";
        if (errno == EACCES) return "The file " + quoted(path) + " cannot be reached: permission denied.";
        return "The file " + quoted(path) + " cannot be opened: " + std::strerror(errno) + ".";
    }
    if (S_ISDIR(st.st_mode)) return quoted(path) + " is a folder, not a drawing.";
    if (!S_ISREG(st.st_mode)) return quoted(path) + " is not a file and so not a drawing.";
    // Opening is the real test of read permission. O_NONBLOCK keeps the call from waiting for a
    // writer should a pipe have taken the file's place since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return "The file " + quoted(path) + " cannot be read: permission denied.";
        return "The file " + quoted(path) + " cannot be read: " + std::strerror(errno) + ".";
    }
    ::close(fd);
    if (st.st_size == 0) return "The file " + quoted(path) + " is empty: it holds no drawing.";
    return {};
}

std::string OpenFailure(const std::string& path, HRESULT result)
{
    // A plain cause found on the path wins over whatever the core reported.
    if (std::string before = RefusalBeforeOpen(path); !before.empty()) return before;
    const std::string file = "The file " + quoted(path);
    switch (result) {
    case KMFFILE_E_NOT_NATIVE: return file + " is not a drawing.";
    case KMFFILE_E_VERSION: return file + " was saved by a newer version of the program.";
    case KMFFILE_E_TRUNCATED: return file + " is damaged: it ends before the drawing does.";
    case KMFFILE_E_CHECKSUM: return file + " is damaged: its contents changed after it was saved.";
    case KMFFILE_E_RECORD: return file + " is damaged: a part of the drawing does not hold together.";
    case KMFFILE_E_CONTENT: return file + " is damaged: it holds a part of the drawing that cannot be read.";
    case KMFFILE_E_TOO_LARGE: return file + " is too large to be a drawing.";
    case E_OUTOFMEMORY: return "There is not enough memory to open " + quoted(path) + ".";
    default: break;
    }
    if (isWin32(result, 5)) return file + " cannot be read: permission denied.";
    // The reader's own result does not always come through the core.
    return startsAsDrawing(path) ? file + " is damaged: the drawing in it cannot be read."
                                 : file + " is not a drawing.";
}

std::string SaveFailure(const std::string& path, HRESULT result)
{
    const std::string folder = folderOf(path);
    struct stat st {};
    // Order matters from here on: the folder must exist before its permissions or free space mean
    // anything.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "The folder " + quoted(folder) + " does not exist.";
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return quoted(path) + " is a folder: a drawing cannot be saved under its name.";
    if (::access(folder.c_str(), W_OK) != 0)
        return "The folder " + quoted(folder) + " cannot be written to: permission denied.";
    // Existence is tested first, since a new file would fail the write test as well and be called
    // read-only.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return "The file " + quoted(path) + " is read-only.";
    struct statvfs fs {};
    // Either sign is enough: the reported result, or no blocks left for ordinary users.
    if (isWin32(result, 112) || (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0))
        return "The disk holding " + quoted(folder) + " is full.";
    if (isWin32(result, 5)) return "The file " + quoted(path) + " cannot be written: permission denied.";
    return "The drawing could not be written to " + quoted(path) + ".";
}

} // namespace kdraw
