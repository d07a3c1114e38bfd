// Files and folders over POSIX with Win32 dispositions and error codes.
#include "file_handles.h"
#include "file_times.h"
#include "kernel_objects.h"
#include "path_error.h"
#include "utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace kv {
namespace {

// An open file or folder behind a handle. It owns the descriptor, so whoever drops the last
// shared_ptr closes it; a ReadFile that still holds its own pointer keeps the descriptor open
// until it returns.
struct FileObj : KObject {
    FileObj(int fd, bool r, bool w) : KObject(ObjType::File), fd(fd), canRead(r), canWrite(w) {}
    ~FileObj() override
    {
        // Descriptors 0 to 2 belong to the process, not to the handle. Closing one here would let
        // the next open reuse the number, and later console output would land in that file.
        if (fd >= 0 && !standard) ::close(fd);
        if (!deleteOnClose.empty()) ::unlink(deleteOnClose.c_str());
    }
    int fd;
    // The access granted at open, checked by startTransfer and SetEndOfFile. A folder has both
    // false, so it can be queried for times and type but not read or written.
    bool canRead, canWrite;
    // Set by GetStdHandle after construction; it makes the destructor leave the descriptor open.
    bool standard = false;
    // Native path to unlink once the object dies; empty means the file stays.
    std::string deleteOnClose;
};

// A finished search. FindFirstFileA fills entries completely before it hands out the handle, so
// files created or deleted later don't disturb FindNextFileA.
struct FindObj : KObject {
    FindObj() : KObject(ObjType::Find) {}
    std::vector<WIN32_FIND_DATAA> entries;
    // Index of the entry FindNextFileA returns next. FindFirstFileA sets it to 1 because it has
    // already delivered entry 0.
    size_t next = 0;
};

// Stands for the absence of the Win32 read-only attribute. It looks at the owner's mode bit and
// not at what this process may do, so the answer is the same for root.
bool ownerMayWrite(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) != 0;
}

// Builds the attribute bits from the mode and from the last component of the path. The path is
// used only as text, so a bare name from readdir works as well as a full path.
DWORD attributesOf(const std::string& path, const struct stat& st)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (!ownerMayWrite(st)) a |= FILE_ATTRIBUTE_READONLY;
    // Without the trimming, "/home/.cache/" would have an empty last component and lose its hidden
    // bit; trimmed, the base is ".cache". A lone "/" is kept and gives an empty base.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    auto slash = trimmed.find_last_of('/');
    std::string base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    // Dot files count as hidden, but the entries "." and ".." don't: the size test excludes the
    // first and the comparison the second.
    if (base.size() > 1 && base[0] == '.' && base != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL stands alone in Win32, so it is given only when no other bit is set.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

FILETIME ft(const struct timespec& ts)
{
    return fileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

// The birth time if statx reports one, otherwise the modification time from st. A successful statx
// is not enough: the file system may not record birth times, and then STATX_BTIME is missing from
// stx_mask.
FILETIME creationTime(int dirfd, const char* path, const struct stat& st)
{
    struct statx sx;
    if (statx(dirfd, path, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return fileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    return ft(st.st_mtim);
}

// Splits a 64-bit size into the two halves Win32 structures carry: 0x100000005 gives high 1 and
// low 5.
void splitSize(ULONGLONG size, DWORD& high, DWORD& low)
{
    high = static_cast<DWORD>(size >> 32);
    low = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

// Null for a handle that is not a file, such as one from FindFirstFileA. The callers then return
// at once without setting an error of their own.
std::shared_ptr<FileObj> fileOf(HANDLE h)
{
    return findAs<FileObj>(h, ObjType::File);
}

// Sets the error and returns false, so that a function returning bool or BOOL can report a failure
// in one statement.
bool fail(DWORD err)
{
    SetLastError(err);
    return false;
}

// The folder part of a native path: "x.txt" gives ".", "/x.txt" gives "/" and "/a/x.txt" gives
// "/a". The result is never empty, so callers can open it or append a name to it.
std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links, so a link whose target is gone counts as absent. *st is written only on
// success; callers must test the result before reading it.
bool exists(const std::string& path, struct stat* st = nullptr)
{
    struct stat s;
    bool ok = ::stat(path.c_str(), &s) == 0;
    if (ok && st) *st = s;
    return ok;
}

// write may take only part of the data, so the loop advances by what was taken. On failure errno
// is still that of the failed write, which copyFile reads.
bool writeAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies src over dst through a temporary file beside dst, so that a failed
// copy never leaves a half-written target.
bool copyFile(const std::string& src, const std::string& dst, bool failIfExists)
{
    // O_CLOEXEC here and in the other opens keeps the descriptor from leaking into programs this
    // process starts.
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(pathError(errno, src));
    struct stat sst;
    fstat(in, &sst);
    if (S_ISDIR(sst.st_mode)) {
        ::close(in);
        return fail(ERROR_ACCESS_DENIED);
    }
    struct stat dst_st;
    // These checks run before the temporary file is made, so a refused copy leaves nothing to
    // remove. The last one compares device and inode, which also catches a copy of a file onto
    // itself under another spelling or through a link.
    if (exists(dst, &dst_st)) {
        DWORD err = 0;
        if (failIfExists)
            err = ERROR_FILE_EXISTS;
        else if (S_ISDIR(dst_st.st_mode) || !ownerMayWrite(dst_st))
            err = ERROR_ACCESS_DENIED;
        else if (dst_st.st_dev == sst.st_dev && dst_st.st_ino == sst.st_ino)
            err = ERROR_SHARING_VIOLATION;
        if (err) {
            ::close(in);
            return fail(err);
        }
    }
    // The temporary file has to be in the target's folder because rename works only within one
    // file system.
    std::string tmp = folderOf(dst) + "/.kvcopy.XXXXXX";
    // mkostemp writes the chosen name over the X characters, so it needs a mutable buffer with a
    // terminating zero.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back(0);
    int out = mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        // The error is converted before close, which could overwrite errno.
        DWORD err = pathError(errno, dst);
        ::close(in);
        return fail(err);
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t r = ::read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (r > 0 && !writeAll(out, buf.data(), static_cast<size_t>(r)))) {
            ok = false;
            // Saved at once, since the close calls and unlink below may change errno.
            err = errno;
            break;
        }
        if (r == 0) break;
    }
    ::close(in);
    if (ok) {
        // mkostemp creates the file with mode 0600, so the source's permissions have to be applied
        // explicitly. A read-only source thus gives a read-only copy; the descriptor is already
        // open for writing and isn't affected.
        fchmod(out, sst.st_mode & 07777);
        // The times come after the last write, because each write would set the modification time
        // to now.
        struct timespec times[2] = {sst.st_atim, sst.st_mtim};
        futimens(out, times);
    }
    // Some file systems report a failed write only at close, so its result decides whether the
    // copy may replace the target. An earlier error is kept in preference to this one.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        // The target may have appeared since the check above. RENAME_NOREPLACE makes the test and
        // the rename one step, so such a file is not overwritten when failIfExists is set.
        int rc = failIfExists ? renameat2(AT_FDCWD, name.data(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE)
                              : ::rename(name.data(), dst.c_str());
        if (rc != 0 && failIfExists && errno == EINVAL) { // file system without RENAME_NOREPLACE
            // The comma expression sets errno to EEXIST and yields -1, so the code below sees the
            // same result as from a refused renameat2.
            rc = exists(dst) ? (errno = EEXIST, -1) : ::rename(name.data(), dst.c_str());
        }
        if (rc != 0) {
            ok = false;
            err = errno;
        }
    }
    if (!ok) {
        ::unlink(name.data());
        return fail(err == EEXIST ? ERROR_FILE_EXISTS : pathError(err, dst));
    }
    return true;
}

// Matches with '*' and '?' without recursion: star remembers the last '*' and mark the place in
// the name where its match ends. On a mismatch the star takes one more character and matching
// resumes after it. With "a*c" and "abcc" the star first takes "b", the "c" after it matches too
// early with one character left over, so the star grows to "bc" and the last "c" ends the match.
bool globMatch(const std::u32string& p, const std::u32string& n)
{
    size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

// Asking for neither direction gives O_RDONLY, since POSIX open needs an access mode; FileObj
// still records that reading was not granted.
int openFlagsFor(bool r, bool w)
{
    if (r && w) return O_RDWR;
    if (w) return O_WRONLY;
    return O_RDONLY;
}

// Resolves ".", ".." and doubled slashes as text, without touching the disk, so the path need not
// exist and links are not followed. "/a/./b/../c/" becomes "/a/c/". A ".." at the root is dropped.
// The result always starts with a slash, so a relative path must have the current folder put
// before it first.
std::string normalizeLexically(const std::string& path)
{
    bool trailing = path.size() > 1 && path.back() == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound includes path.size() so that an empty path or a trailing slash ends in one empty
    // part, which is skipped. After the last part i is size + 1 and the loop stops.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (auto& p : parts) out += "/" + p;
    if (out.empty())
        out = "/";
    else if (trailing)
        out += "/";
    return out;
}

// Empty on failure, with errno left by getcwd for the caller to convert.
std::string currentDirectory()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return {};
    return buf;
}

} // namespace

// Gives the descriptor behind a file handle, or -1. FileObj keeps ownership: the caller must not
// close it, and it stays valid only while the handle's object lives.
int fileDescriptor(HANDLE h)
{
    auto f = fileOf(h);
    return f ? f->fd : -1;
}

} // namespace kv

using namespace kv;

// Turns backslashes into slashes and changes nothing else; drive letters, case and relative parts
// stay as they are. Null becomes an empty string, so callers that treat null differently must test
// for it first.
std::string kvNativePath(const char* path)
{
    std::string s = path ? path : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

BOOL kvWildcardMatch(const char* pattern, const char* name)
{
    if (!pattern || !name) return FALSE;
    // In Win32 "*.*" means every file, also one without a dot such as "Makefile", which globMatch
    // would reject for lack of the dot.
    if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return TRUE;
    // Both sides are case-folded for a match that ignores case, and decoded so that '?' takes one
    // character and not one byte of UTF-8.
    return globMatch(decodeUtf8(foldCase(pattern)), decodeUtf8(foldCase(name))) ? TRUE : FALSE;
}

// The Win32 convention for returning text. If it fits, the result is the length without the
// terminating zero; if not, or without a buffer, it is the size needed including the zero, and
// nothing is written. "/tmp/" with size 5 gives 6; with size 6 it is copied and gives 5. A caller
// can therefore detect success by comparing the result with the text's length.
DWORD kvCopyOut(const std::string& text, LPSTR buffer, DWORD size)
{
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = kvNativePath(lpFileName);
    // Only these bits count as read or write access. A request with none of them, for instance to
    // query attributes, still opens the file but gives a handle that can't transfer data.
    const bool r = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
    const bool w = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !w)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    const bool existed = exists(path, &st);
    if (existed && S_ISDIR(st.st_mode)) {
        // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and without write access. CREATE_NEW
        // fails in any case because the name is taken, and it gets the matching error.
        if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || w || dwCreationDisposition == CREATE_NEW) {
            SetLastError(dwCreationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            SetLastError(pathError(errno, path));
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return addHandle(std::make_shared<FileObj>(fd, false, false));
    }
    // Win32 refuses to write a read-only file whoever the caller is.
    if (existed && dwCreationDisposition != CREATE_NEW && (w || dwCreationDisposition == CREATE_ALWAYS) &&
        !ownerMayWrite(st)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int flags = openFlagsFor(r, w) | O_CLOEXEC;
    switch (dwCreationDisposition) {
    // O_EXCL lets the kernel decide whether the file is new, so a file created after the check
    // above still makes this fail.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    }
    // With no access requested openFlagsFor gave O_RDONLY; the truncation gets a writable
    // descriptor instead. FileObj still holds false for both directions, so ReadFile and WriteFile
    // refuse the handle.
    if (dwCreationDisposition == CREATE_ALWAYS && !w && !r) flags = (flags & ~O_ACCMODE) | O_WRONLY;
    // The mode applies only if this open creates the file, and the umask reduces it further. With
    // 0444 the new file is read-only for later opens while this descriptor can still write.
    mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) {
        int e = errno;
        SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : pathError(e, path));
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObj>(fd, r, w);
    if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) file->deleteOnClose = path;
    HANDLE h = addHandle(file);
    // Win32 reports through the last error, on success too, whether the file was there before. It
    // is set after addHandle so that nothing called in between can replace it.
    SetLastError(existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return h;
}

// Joins the two halves of the position; OffsetHigh must be widened before the shift, or its bits
// would be lost. High 1 and low 16 give 4294967312.
static off_t overlappedOffset(const OVERLAPPED* ov)
{
    return static_cast<off_t>((static_cast<ULONGLONG>(ov->OffsetHigh) << 32) | ov->Offset);
}

// The checks that ReadFile and WriteFile share: the count done starts at 0,
// the handle is a file open for the direction, the buffer is there, and an
// OVERLAPPED on this synchronous handle gives the position to start at. The
// file, or null with the error set.
static std::shared_ptr<FileObj> startTransfer(HANDLE hFile, bool write, LPCVOID buffer, DWORD bytes, LPDWORD done,
                                              const OVERLAPPED* ov)
{
    // Cleared before the first check, so the caller reads 0 after every early failure.
    if (done) *done = 0;
    auto f = fileOf(hFile);
    if (!f) return nullptr;
    if (!(write ? f->canWrite : f->canRead)) {
        fail(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A null buffer is accepted for a transfer of zero bytes, which then succeeds without calling
    // read or write.
    if (!buffer && bytes) {
        fail(ERROR_NOACCESS);
        return nullptr;
    }
    // This moves the file's own position, so a later transfer without an OVERLAPPED continues from
    // the end of this one.
    if (ov && lseek(f->fd, overlappedOffset(ov), SEEK_SET) < 0) {
        fail(kvErrorFromErrno(errno));
        return nullptr;
    }
    return f;
}

// The loop of ReadFile and WriteFile: io(at) moves bytes from offset at on
// (the count, 0 at the end, -1 with errno) until all are moved, the end
// comes or a call fails; with partial (pipes and terminals: what is there
// now) after the first part. The count moved goes to *done and to the
// OVERLAPPED, also on failure.
template <class Io>
static BOOL transferAll(DWORD bytes, LPDWORD done, LPOVERLAPPED ov, bool partial, Io&& io)
{
    DWORD total = 0;
    while (total < bytes) {
        ssize_t n = io(total);
        if (n < 0) {
            // A signal arrived before anything was moved; the same part is tried again from the
            // same total.
            if (errno == EINTR) continue;
            if (done) *done = total;
            return fail(errno == EISDIR ? ERROR_ACCESS_DENIED : kvErrorFromErrno(errno));
        }
        // At the end of the file this is a success with a short count, possibly 0, which is how
        // Win32 callers recognise the end.
        if (n == 0) break;
        total += static_cast<DWORD>(n);
        if (partial) break;
    }
    if (done) *done = total;
    if (ov) ov->InternalHigh = total;
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped)
{
    auto f = startTransfer(hFile, false, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    if (!f) return FALSE;
    auto* p = static_cast<char*>(lpBuffer);
    struct stat fst;
    // On a regular file a short read is continued until the count is reached. On a pipe or
    // terminal that would block for input that may never come, so the first part is returned. If
    // fstat fails, the cautious choice is the first part as well.
    const bool regular = fstat(f->fd, &fst) == 0 && S_ISREG(fst.st_mode);
    return transferAll(nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, !regular,
                       [&](DWORD at) { return ::read(f->fd, p + at, nNumberOfBytesToRead - at); });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped)
{
    auto f = startTransfer(hFile, true, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
    if (!f) return FALSE;
    const auto* p = static_cast<const char*>(lpBuffer);
    // Writes are never partial: a pipe that takes only some of the bytes is written to again until
    // all have gone out.
    return transferAll(nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped, false,
                       [&](DWORD at) { return ::write(f->fd, p + at, nNumberOfBytesToWrite - at); });
}

// The shared part of both SetFilePointer functions. It works out the absolute target first,
// because Win32 has its own error for a position before the start, where lseek would give only
// EINVAL. From position 10, a distance of -20 gives -10 and ERROR_NEGATIVE_SEEK. result is written
// only on success.
static bool seekTo(HANDLE hFile, LONGLONG distance, DWORD method, LONGLONG& result)
{
    auto f = fileOf(hFile);
    if (!f) return false;
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return fail(ERROR_INVALID_PARAMETER);
    }
    off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence);
    if (base < 0) return fail(kvErrorFromErrno(errno));
    if (base + distance < 0) return fail(ERROR_NEGATIVE_SEEK);
    off_t pos = lseek(f->fd, static_cast<off_t>(base + distance), SEEK_SET);
    if (pos < 0) return fail(kvErrorFromErrno(errno));
    result = pos;
    return true;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    // With a high part, the low part is an unsigned half of a 64-bit number: high -1 and low -16
    // make 0xFFFFFFFFFFFFFFF0, which is -16. Casting low to DWORD stops its sign from spreading
    // over the high half. Without a high part, the 32-bit value is itself signed and is extended.
    LONGLONG distance =
        lpDistanceToMoveHigh
            ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                    static_cast<DWORD>(lDistanceToMove))
            : static_cast<LONGLONG>(lDistanceToMove);
    LONGLONG pos;
    if (!seekTo(hFile, distance, dwMoveMethod, pos)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<ULONGLONG>(pos) >> 32);
    SetLastError(ERROR_SUCCESS); // callers tell a real 0xFFFFFFFF from a failure this way
    return static_cast<DWORD>(pos & 0xFFFFFFFFu);
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer,
                             DWORD dwMoveMethod)
{
    LONGLONG pos;
    if (!seekTo(hFile, liDistanceToMove.QuadPart, dwMoveMethod, pos)) return FALSE;
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = pos;
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    DWORD high, low;
    splitSize(static_cast<ULONGLONG>(size.QuadPart), high, low);
    if (lpFileSizeHigh) *lpFileSizeHigh = high;
    // INVALID_FILE_SIZE is also the low half of a real size, such as 0xFFFFFFFF bytes; the cleared
    // error tells the two apart.
    SetLastError(ERROR_SUCCESS);
    return low;
}

// The status of an open file; false with the error set.
static bool statOf(HANDLE hFile, std::shared_ptr<FileObj>& f, struct stat& st)
{
    f = fileOf(hFile);
    if (!f) return false;
    if (fstat(f->fd, &st) != 0) return fail(kvErrorFromErrno(errno));
    return true;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize)
{
    std::shared_ptr<FileObj> f;
    struct stat st;
    if (!statOf(hFile, f, st)) return FALSE;
    // A null pointer is tolerated, and the call then only tests whether the handle has a status.
    if (lpFileSize) lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

// Cuts or extends the file to the current position, so callers seek first and then call this. An
// extended part reads as zeros.
BOOL WINAPI SetEndOfFile(HANDLE hFile)
{
    auto f = fileOf(hFile);
    if (!f) return FALSE;
    if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd, pos) != 0) return fail(kvErrorFromErrno(errno));
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile)
{
    auto f = fileOf(hFile);
    if (!f) return FALSE;
    // fsync gives EINVAL or EROFS for things that can't be synchronised, such as pipes and
    // terminals. There is nothing to flush there, so the call succeeds.
    if (fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) return fail(kvErrorFromErrno(errno));
    return TRUE;
}

DWORD WINAPI GetFileType(HANDLE hFile)
{
    auto f = fileOf(hFile);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
    // Set before the type is chosen, so FILE_TYPE_UNKNOWN with ERROR_SUCCESS means a valid handle
    // of some other kind and not a failure.
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime, FILETIME* lpLastWriteTime)
{
    std::shared_ptr<FileObj> f;
    struct stat st;
    if (!statOf(hFile, f, st)) return FALSE;
    if (lpCreationTime) *lpCreationTime = creationTime(f->fd, "", st);
    if (lpLastAccessTime) *lpLastAccessTime = ft(st.st_atim);
    if (lpLastWriteTime) *lpLastWriteTime = ft(st.st_mtim);
    return TRUE;
}

// The creation time parameter is unnamed and has no effect, since POSIX has no call to set it. A
// null access or write time leaves that time as it is.
BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime)
{
    auto f = fileOf(hFile);
    if (!f) return FALSE;
    struct timespec times[2];
    const FILETIME* in[2] = {lpLastAccessTime, lpLastWriteTime};
    for (int i = 0; i < 2; ++i) {
        if (!in[i]) {
            times[i].tv_sec = 0;
            // UTIME_OMIT tells futimens to skip this entry; the seconds are then ignored.
            times[i].tv_nsec = UTIME_OMIT;
        } else {
            long long s;
            long ns;
            unixFromFileTime(*in[i], s, ns);
            times[i].tv_sec = static_cast<time_t>(s);
            times[i].tv_nsec = ns;
        }
    }
    if (futimens(f->fd, times) != 0) return fail(kvErrorFromErrno(errno));
    return TRUE;
}

// Returns the same handle on each call while it remains valid.
HANDLE WINAPI GetStdHandle(DWORD nStdHandle)
{
    int fd;
    switch (nStdHandle) {
    case STD_INPUT_HANDLE: fd = 0; break;
    case STD_OUTPUT_HANDLE: fd = 1; break;
    case STD_ERROR_HANDLE: fd = 2; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    static std::mutex lock;
    static HANDLE handles[3] = {};
    // Guards the table, so that two threads asking for the first time don't each make a handle for
    // the same stream.
    std::lock_guard g(lock);
    // The caller may have closed the handle. Then a new object is made over the same descriptor,
    // which is still open because standard objects don't close theirs.
    if (!handles[fd] || !findHandle(handles[fd])) {
        // Input may only be read, output and error only written.
        auto f = std::make_shared<FileObj>(fd, fd == 0, fd != 0);
        f->standard = true;
        handles[fd] = addHandle(f);
    }
    return handles[fd];
}

// ---- Finding files ----

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (!lpFileName || !*lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = kvNativePath(lpFileName);
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat fst;
    // Checked before the pattern, so a missing folder gives ERROR_PATH_NOT_FOUND and only a
    // missing file gives ERROR_FILE_NOT_FOUND.
    if (!exists(folder, &fst) || !S_ISDIR(fst.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A path that ends in a slash, such as "data/", names no entry to look for.
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        SetLastError(pathError(errno, folder));
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObj>();
    std::vector<std::pair<std::string, std::string>> names; // folded, real
    while (dirent* e = readdir(dir)) {
        if (kvWildcardMatch(pattern.c_str(), e->d_name)) names.emplace_back(foldCase(e->d_name), e->d_name);
    }
    // readdir has no fixed order. Sorting by folded name lists files without regard to case, and
    // the real name settles ties such as "A.txt" and "a.txt", so the order is repeatable.
    std::sort(names.begin(), names.end());
    for (auto& [folded, name] : names) {
        WIN32_FIND_DATAA d{};
        std::string full = folder + "/" + name;
        struct stat st;
        // stat describes the target of a link. If the target is missing, lstat describes the link
        // itself, so the entry is still listed. An entry deleted since readdir fails both and is
        // skipped.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
        d.dwFileAttributes = attributesOf(name, st);
        // dirfd needs the folder stream open, so closedir has to wait until this loop is done.
        d.ftCreationTime = creationTime(dirfd(dir), name.c_str(), st);
        d.ftLastAccessTime = ft(st.st_atim);
        d.ftLastWriteTime = ft(st.st_mtim);
        if (!S_ISDIR(st.st_mode)) splitSize(static_cast<ULONGLONG>(st.st_size), d.nFileSizeHigh, d.nFileSizeLow);
        std::snprintf(d.cFileName, sizeof d.cFileName, "%s", name.c_str());
        find->entries.push_back(d);
    }
    closedir(dir);
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return addHandle(find);
}

// Copies out the next stored entry. Past the end it keeps returning ERROR_NO_MORE_FILES, because
// next is not advanced there.
BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    auto find = findAs<FindObj>(hFindFile, ObjType::Find);
    if (!find) return FALSE;
    if (find->next >= find->entries.size()) return fail(ERROR_NO_MORE_FILES);
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile)
{
    // The type is checked first, so a file handle passed by mistake isn't removed.
    if (!findAs<FindObj>(hFindFile, ObjType::Find)) return FALSE;
    removeHandle(hFindFile);
    return TRUE;
}

// ---- Attributes ----

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = kvNativePath(lpFileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(pathError(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    // The last error is left alone on success. Links are followed, so a link to a folder has the
    // folder's attributes.
    return attributesOf(path, st);
}

BOOL WINAPI GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation || !lpFileName)
        return fail(ERROR_INVALID_PARAMETER);
    std::string path = kvNativePath(lpFileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(pathError(errno, path));
    auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    *d = {};
    d->dwFileAttributes = attributesOf(path, st);
    d->ftCreationTime = creationTime(AT_FDCWD, path.c_str(), st);
    d->ftLastAccessTime = ft(st.st_atim);
    d->ftLastWriteTime = ft(st.st_mtim);
    // Folders keep the zero size set when the structure was cleared.
    if (!S_ISDIR(st.st_mode)) splitSize(static_cast<ULONGLONG>(st.st_size), d->nFileSizeHigh, d->nFileSizeLow);
    return TRUE;
}

// Only the read-only attribute has an effect; the other bits are accepted and ignored. Setting it
// turns mode 0644 into 0444. Clearing it gives the write bit back to the owner alone, so 0444
// becomes 0644.
BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    if (!lpFileName) return fail(ERROR_INVALID_PARAMETER);
    std::string path = kvNativePath(lpFileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(pathError(errno, path));
    mode_t mode = st.st_mode & 07777;
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else if (!(mode & S_IWUSR))
        mode |= S_IWUSR;
    // chmod is skipped when nothing changes, so the call succeeds on a file of another user whose
    // mode already fits.
    if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return fail(pathError(errno, path));
    return TRUE;
}

// ---- Copy, move, delete, folders ----

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (!lpExistingFileName || !lpNewFileName) return fail(ERROR_INVALID_PARAMETER);
    return copyFile(kvNativePath(lpExistingFileName), kvNativePath(lpNewFileName), bFailIfExists != 0);
}

// A plain move may cross file systems but may not replace an existing target.
BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName)
{
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (!lpExistingFileName || !lpNewFileName || (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT))
        return fail(ERROR_INVALID_PARAMETER);
    std::string src = kvNativePath(lpExistingFileName), dst = kvNativePath(lpNewFileName);
    struct stat sst, dst_st;
    // lstat looks at the entry itself, so a link is moved as a link even if its target is missing.
    if (::lstat(src.c_str(), &sst) != 0) return fail(pathError(errno, src));
    const bool replace = dwFlags & MOVEFILE_REPLACE_EXISTING;
    const bool dstExists = ::lstat(dst.c_str(), &dst_st) == 0;
    // Moving a name onto itself is no conflict, so it needs no replace flag and goes straight to
    // rename.
    const bool sameEntry = dstExists && sst.st_dev == dst_st.st_dev && sst.st_ino == dst_st.st_ino;
    if (dstExists && !sameEntry) {
        if (!replace) return fail(ERROR_ALREADY_EXISTS);
        // Replacing works only from file to file, and a read-only target is protected as it is in
        // CreateFileA and copyFile.
        if (S_ISDIR(dst_st.st_mode) || S_ISDIR(sst.st_mode) || !ownerMayWrite(dst_st)) return fail(ERROR_ACCESS_DENIED);
    }
    int rc;
    if (replace || sameEntry) {
        rc = ::rename(src.c_str(), dst.c_str());
    } else {
        // Without the replace flag the kernel itself refuses an existing target, also one that
        // appeared after the lstat above. On a file system that lacks the flag, the existence test
        // and a plain rename take its place.
        rc = renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) rc = exists(dst) ? (errno = EEXIST, -1) : ::rename(src.c_str(), dst.c_str());
    }
    if (rc == 0) {
        if (dwFlags & MOVEFILE_WRITE_THROUGH) {
            // A rename is recorded in the folder, so the folder is what must be synchronised. If
            // it can't be opened the move has still happened, and the call succeeds.
            int fd = ::open(folderOf(dst).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                fsync(fd);
                ::close(fd);
            }
        }
        return TRUE;
    }
    int e = errno;
    if (e == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    // rename can't cross file systems. A file is copied and the source removed only after the copy
    // is complete, so a failure in between leaves both and not neither. Folders are refused,
    // because copyFile handles single files.
    if (e == EXDEV) {
        if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(sst.st_mode)) return fail(ERROR_NOT_SAME_DEVICE);
        if (!copyFile(src, dst, !replace)) return FALSE;
        if (::unlink(src.c_str()) != 0) return fail(pathError(errno, src));
        return TRUE;
    }
    // ENOENT from rename may concern either side. If the source is still there, the target's
    // folder must be missing, so the error is worked out for the target path.
    return fail(pathError(e, e == ENOENT && exists(src) ? dst : src));
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName)
{
    if (!lpFileName) return fail(ERROR_INVALID_PARAMETER);
    std::string path = kvNativePath(lpFileName);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return fail(pathError(errno, path));
    // The type comes from lstat, so a link to a folder is deleted as an entry. The write bit is
    // tested only on regular files: POSIX unlink would ignore it, while Win32 refuses to delete a
    // read-only file.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !ownerMayWrite(st))) return fail(ERROR_ACCESS_DENIED);
    if (::unlink(path.c_str()) != 0) return fail(pathError(errno, path));
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    if (!lpPathName || !*lpPathName) return fail(ERROR_PATH_NOT_FOUND);
    std::string path = kvNativePath(lpPathName);
    if (::mkdir(path.c_str(), 0777) != 0) {
        int e = errno;
        // ENOENT from mkdir means that a parent folder is missing, hence the path error and not
        // the file error.
        return fail(e == EEXIST ? ERROR_ALREADY_EXISTS : e == ENOENT ? ERROR_PATH_NOT_FOUND : pathError(e, path));
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName)
{
    if (!lpPathName || !*lpPathName) return fail(ERROR_PATH_NOT_FOUND);
    std::string path = kvNativePath(lpPathName);
    if (::rmdir(path.c_str()) != 0) {
        int e = errno;
        if (e == ENOTEMPTY || e == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
        // ENOTDIR has two causes: the path itself is a file, which exists and gives
        // ERROR_DIRECTORY, or a component before the last one is a file, so that the path can't be
        // reached.
        if (e == ENOTDIR) return fail(exists(path) ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
        return fail(pathError(e, path));
    }
    return TRUE;
}

// ---- Temporary files, disk space, current folder, full paths ----

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string path = "/tmp";
    if (const char* t = getenv("TMPDIR"); t && *t) {
        struct stat st;
        // TMPDIR is used only if it names an existing folder; otherwise "/tmp" stays.
        if (::stat(t, &st) == 0 && S_ISDIR(st.st_mode)) path = t;
    }
    // Win32 callers append a file name directly to the result, so it must end in a separator.
    if (path.back() != '/') path += '/';
    return kvCopyOut(path, lpBuffer, nBufferLength);
}

// Builds folder, prefix, hex number and ".tmp" into lpTempFileName, which must hold MAX_PATH
// characters. With a nonzero uUnique it only forms the name; with 0 it searches for a free one and
// creates the file empty. Prefix "abc" and number 0x1F in "/tmp" give "/tmp/abc1F.tmp".
UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder = kvNativePath(lpPathName);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string prefix;
    // Win32 uses at most three characters of the prefix; here they are counted as bytes. Null
    // means no prefix.
    for (const char* p = lpPrefixString ? lpPrefixString : ""; *p && prefix.size() < 3; ++p) prefix += *p;
    while (!prefix.empty() && (static_cast<unsigned char>(prefix.back()) & 0xC0) == 0x80)
        prefix.pop_back(); // no partial UTF-8 character
    if (!prefix.empty() && (static_cast<unsigned char>(prefix.back()) & 0xC0) == 0xC0) prefix.pop_back();
    auto nameFor = [&](UINT n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFFu);
        return (folder == "/" ? "" : folder) + "/" + prefix + hex + ".tmp";
    };
    if (uUnique != 0) {
        std::string name = nameFor(uUnique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique;
    }
    struct stat st;
    if (!exists(folder, &st) || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    std::random_device rd;
    UINT start = rd() & 0xFFFFu;
    // Goes once through all 16-bit numbers from a random start and wraps around: from 0xFFFF the
    // next is 0. That one is skipped, because a return value of 0 means failure.
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT n = (start + i) & 0xFFFFu;
        if (n == 0) continue;
        std::string name = nameFor(n);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // O_EXCL makes the test and the creation one step, so two processes can't be given the
        // same name. The file is left behind to reserve it.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            return n;
        }
        // Only a taken name is worth another try; any other error, such as a folder without write
        // permission, would repeat for each number.
        if (errno != EEXIST) {
            SetLastError(pathError(errno, name));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                                ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes)
{
    std::string path = lpDirectoryName && *lpDirectoryName ? kvNativePath(lpDirectoryName) : ".";
    struct statvfs sv;
    if (statvfs(path.c_str(), &sv) != 0) return fail(pathError(errno, path));
    // statvfs counts blocks in units of f_frsize; f_bsize serves only where that is 0. The unit is
    // 64 bits wide so that the products below are too: 4096 times 2000000 blocks is 8192000000,
    // more than a DWORD holds.
    ULONGLONG unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    // f_bavail leaves out the blocks reserved for privileged users, while f_bfree below includes
    // them, so the caller's figure can be the smaller one.
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = unit * sv.f_bavail;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = unit * sv.f_blocks;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = unit * sv.f_bfree;
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string cwd = currentDirectory();
    if (cwd.empty()) {
        SetLastError(kvErrorFromErrno(errno));
        return 0;
    }
    return kvCopyOut(cwd, lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName)
{
    if (!lpPathName) return fail(ERROR_INVALID_PARAMETER);
    std::string path = kvNativePath(lpPathName);
    if (::chdir(path.c_str()) != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? (exists(path) ? ERROR_DIRECTORY : ERROR_FILE_NOT_FOUND)
                                                        : pathError(errno, path));
    return TRUE;
}

// Makes the path absolute and tidy as text only; the file need not exist. If the buffer is too
// small, the result is the size needed, as kvCopyOut gives it.
DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string path = kvNativePath(lpFileName);
    if (path[0] != '/') path = currentDirectory() + "/" + path;
    std::string full = normalizeLexically(path);
    DWORD n = kvCopyOut(full, lpBuffer, nBufferLength);
    if (lpFilePart) {
        *lpFilePart = nullptr;
        // n equals the length only if the text was copied, so the pointer is never set into an
        // unfilled buffer. For "/a/c.txt" it points at index 3; a path that ends in a slash has no
        // file part and gives null.
        if (n == full.size() && full.back() != '/') *lpFilePart = lpBuffer + full.find_last_of('/') + 1;
    }
    return n;
}

// There are no short names to expand here, so the path comes back with only its slashes changed.
// It must exist, as Win32 requires.
DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer)
{
    if (!lpszShortPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = kvNativePath(lpszShortPath);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(pathError(errno, path));
        return 0;
    }
    return kvCopyOut(path, lpszLongPath, cchBuffer);
}

// The long name serves as the short one, with the same checks and the same return values.
DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer)
{
    return GetLongPathNameA(lpszLongPath, lpszShortPath, cchBuffer);
}
