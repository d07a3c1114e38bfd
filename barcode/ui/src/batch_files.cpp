// Safe stems and targets of the batch export.
#include "barcode/ui/batch_files.h"
#include "barcode/ui/text_cut.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Asks the kernel, through Linux's /proc, for the path behind an open descriptor. The answer
// describes what was really opened, with links resolved. Empty means the lookup failed.
std::string CanonicalOfFd(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
}

// The closing slash lets InsideRoot match whole path components: "/out/" is no prefix of "/out2/".
// An empty path becomes "/".
std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

} // namespace

// Replaces one character by one underscore, so "a/b:c" becomes "a_b_c", then limits the length.
// The result can still be empty or only dots; Claim deals with that.
std::string SanitizeFileName(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    CutToBytes(&out, 64);
    return out;
}

// Tests whether the path opens for reading: a directory counts as existing, an unreadable file
// does not, and null gives 0.
BOOL FileExists(const char* path)
{
    if (!path) return 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ::close(fd);
    return 1;
}

// Hands out a stem not given before by this object and remembers it. Dots and blanks are trimmed
// at both ends; a name with nothing else yields no stem. " report." gives "report", and a second
// claim gives "report_1".
std::optional<std::string> UsedStems::Claim(std::string_view name)
{
    std::string valid = SanitizeFileName(name);
    const size_t first = valid.find_first_not_of(". ");
    if (first == std::string::npos) return std::nullopt;
    valid = valid.substr(first, valid.find_last_not_of(". ") - first + 1);
    if (valid.empty() || valid == "." || valid == "..") return std::nullopt;
    std::string stem = valid;
    // The counter is added to the trimmed name, not to the last candidate: with "a" and "a_1"
    // taken, the next is "a_2". The suffix comes after the 64-byte cut, so a stem can be longer
    // than that.
    for (int counter = 1; std::find(m_used.begin(), m_used.end(), stem) != m_used.end(); ++counter)
        stem = valid + "_" + std::to_string(counter);
    m_used.push_back(stem);
    return stem;
}

// Takes over the descriptor. The root must already end in a slash, since only the path gets one
// here.
BatchFolder::BatchFolder(int fd, std::string path, std::string root)
    : m_fd(fd), m_path(WithSlash(std::move(path))), m_root(std::move(root))
{}

// The source is left with -1, so exactly one destructor closes the descriptor.
BatchFolder::BatchFolder(BatchFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_root(std::move(other.m_root))
{}

BatchFolder& BatchFolder::operator=(BatchFolder&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_root = std::move(other.m_root);
    }
    return *this;
}

BatchFolder::~BatchFolder()
{
    if (m_fd >= 0) ::close(m_fd);
}

// The root is the kernel's resolved path, used for containment checks, while the caller's spelling
// is kept for building the paths shown to the ask callback.
std::optional<BatchFolder> BatchFolder::OpenRoot(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string root = CanonicalOfFd(fd);
    // No BatchFolder owns the descriptor yet, so this exit has to close it by hand.
    if (root.empty()) {
        ::close(fd);
        return std::nullopt;
    }
    return BatchFolder(fd, path, WithSlash(root));
}

bool BatchFolder::InsideRoot() const
{
    const std::string here = WithSlash(CanonicalOfFd(m_fd));
    return !here.empty() && here.compare(0, m_root.size(), m_root) == 0;
}

std::optional<BatchFolder> BatchFolder::OpenSub(const std::string& stem) const
{
    // Only a single path component may pass, so the name itself cannot lead out of this folder.
    if (stem.empty() || stem == "." || stem == ".." || stem.find('/') != std::string::npos) return std::nullopt;
    // An existing entry is accepted here; the open below then refuses it if it is a link or not a
    // directory.
    if (::mkdirat(m_fd, stem.c_str(), 0777) != 0 && errno != EEXIST) return std::nullopt;
    const int fd = ::openat(m_fd, stem.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    BatchFolder sub(fd, m_path + stem, m_root);
    // On this exit the destructor of sub closes the new descriptor.
    if (!sub.InsideRoot()) return std::nullopt;
    return sub;
}

// Tries an exclusive create and consults the write mode only if the name is taken. After Created
// the caller owns the descriptor and must close it; for the other outcomes it stays -1.
BatchFolder::Outcome BatchFolder::CreateFile(const std::string& fileName, INT writeMode,
                                             const std::function<bool(const std::string& path)>& ask, int* fd) const
{
    *fd = -1;
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return Outcome::Failed;
    // Non-blocking: a pipe planted under the name must not hang the batch.
    const int create = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A new file first: no existing file is touched and no link is followed.
    int f = ::openat(m_fd, fileName.c_str(), create | O_EXCL, 0666);
    if (f < 0 && errno == EEXIST) {
        if (writeMode == kWriteKeep) return Outcome::Skipped;
        // Without a callback the answer counts as no. Modes other than keep and ask overwrite.
        if (writeMode == kWriteAsk && !(ask && ask(m_path + fileName))) return Outcome::Skipped;
        // O_CREAT stays set, so a file deleted since the first attempt is simply created anew.
        f = ::openat(m_fd, fileName.c_str(), create | O_TRUNC, 0666);
    }
    if (f < 0) return Outcome::Failed;
    struct stat st {};
    // The name may belong to a device or pipe that opened successfully; only regular files are
    // handed out.
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return Outcome::Failed;
    }
    *fd = f;
    return Outcome::Created;
}
