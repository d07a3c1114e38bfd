// SHFileOperationA over the file system and the freedesktop trash (see shell_files.h).
#include "item_ids.h"

#include "win/errors.h"
#include "win/shell_files.h"
#include "win/user.h"
#include "win/xdg.h"

#include <QStorageInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Carries out delete, rename, copy and move requests on lists of names. SHFileOperationA turns the
// packed lists into vectors of slash paths, checks the request, asks the user where the flags
// allow questions, and then runs one helper per item. The helpers return 0 or a Windows error
// code. A failing item does not stop the batch; the last error seen becomes the result. A
// cancelled question does stop it, leaving items already handled as they are. Deletes go to a
// trash folder on the file's own file system when undo is allowed, and are permanent otherwise.
std::vector<std::string> nameList(LPCSTR list)
{
    std::vector<std::string> names;
    if (!list) return names;
    // Names lie back to back and an empty one ends the list: "a\0b\0\0" gives "a" and "b". The
    // caller must supply that second null.
    for (const char* p = list; *p; p += std::strlen(p) + 1) {
        std::string n = p;
        for (char& c : n)
            if (c == '\\') c = '/';
        names.push_back(n);
    }
    return names;
}

bool exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as existing and can
    // be deleted or collide.
    return ::lstat(path.c_str(), &st) == 0;
}

// Keeps at least one character, so "/" survives while "/a/b//" becomes "/a/b".
std::string stripSlashes(std::string p)
{
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// "name (2).ext", "name (3).ext", ... in the same folder.
std::string freeName(const std::string& path)
{
    const fs::path p(path);
    // Only the last extension is split off: "a.tar.gz" leads to "a.tar (2).gz", and ".profile",
    // which has no extension, to ".profile (2)".
    const std::string stem = p.stem().string(), ext = p.extension().string();
    for (int i = 2; i < 100000; ++i) {
        const std::string candidate = (p.parent_path() / (stem + " (" + std::to_string(i) + ")" + ext)).string();
        if (!exists(candidate)) return candidate;
    }
    // Empty means no free name was found; the copy loop then treats the item as skipped.
    return {};
}

std::string trashDate()
{
    // The trash info format takes local time without a zone.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool makePrivateFolder(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    struct stat st {};
    // The state on disk decides, not the create call: a folder that was already there passes,
    // while a link or a plain file in its place fails.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Moves one path into a trash folder: the info file is made first (O_EXCL
// reserves the name), then the file goes into files/ under that name.
DWORD trashOne(const std::string& path)
{
    const std::string trash = kvShellTrashFolderFor(path.c_str());
    if (trash.empty()) return ERROR_ACCESS_DENIED;
    if (!makePrivateFolder(trash + "/files") || !makePrivateFolder(trash + "/info")) return ERROR_ACCESS_DENIED;
    ::chmod(trash.c_str(), 0700);
    const fs::path p(path);
    const std::string stem = p.filename().string();
    // Slashes stay readable and other special bytes are escaped: "/home/me/a b" is stored as
    // "/home/me/a%20b".
    const std::string encoded =
        QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(path), "/")).toStdString();
    for (int i = 1; i < 100000; ++i) {
        // The first try keeps the file's own name; later ones give "a.txt.2", "a.txt.3" and so on.
        const std::string name = i == 1 ? stem : stem + "." + std::to_string(i);
        const std::string info = trash + "/info/" + name + ".trashinfo";
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            // Only a taken name is worth another number. Other errors would repeat for each name,
            // so they end the attempt.
            if (errno == EEXIST) continue;
            return kvErrorFromErrno(errno);
        }
        const std::string text = "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + trashDate() + "\n";
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        const std::string target = trash + "/files/" + name;
        // rename would silently replace an existing file, so the target is checked first. The
        // source is not touched unless its info file was written in full.
        if (!written || exists(target) || ::rename(path.c_str(), target.c_str()) != 0) {
            // errno is read before the unlink below, which could overwrite it.
            const DWORD error = written ? kvErrorFromErrno(errno) : ERROR_WRITE_FAULT;
            ::unlink(info.c_str());
            // Something lies in files/ without an info file of its own. The reservation has been
            // withdrawn, and the next number is tried.
            if (exists(target) && written) continue;
            // A failure whose errno maps to 0 must not look like success.
            return error ? error : ERROR_ACCESS_DENIED;
        }
        return 0;
    }
    return ERROR_FILE_EXISTS;
}

DWORD removeOne(const std::string& path)
{
    std::error_code ec;
    // Removes folders with their contents. A link is removed itself, not what it points to, and a
    // missing path is no error.
    fs::remove_all(path, ec);
    return ec ? kvErrorFromErrno(ec.value()) : 0;
}

DWORD copyOne(const std::string& from, const std::string& to, bool replace)
{
    std::error_code ec;
    // The old target goes first, so a replaced folder does not keep entries that the new one
    // lacks.
    if (replace && exists(to)) fs::remove_all(to, ec);
    ec.clear();
    // Links are copied as links instead of being followed. No overwrite option is given, so a file
    // still in the way makes the copy fail.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return ec ? kvErrorFromErrno(ec.value()) : 0;
}

DWORD moveOne(const std::string& from, const std::string& to, bool replace)
{
    if (replace && exists(to)) {
        std::error_code ec;
        fs::remove_all(to, ec);
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    // rename cannot cross file systems; only that error leads on to copy and delete.
    if (errno != EXDEV) return kvErrorFromErrno(errno);
    // The replacing was already done above, hence false.
    const DWORD copied = copyOne(from, to, false);
    if (copied) {
        std::error_code ec;
        // Clears away a partial copy; the source is still whole at this point.
        fs::remove_all(to, ec);
        return copied;
    }
    // The source is removed only after a full copy, and a failure here is reported though the copy
    // exists.
    return removeOne(from);
}

} // namespace

std::string kvShellTrashFolderFor(const char* path)
{
    if (!path || !*path) return {};
    const std::string data = kvXdgDataHome();
    if (data.empty()) return {};
    const std::string home = data + "/Trash";
    // Made now so that the stat below has a device number to compare, even before anything else
    // has used the data folder.
    makePrivateFolder(data);
    struct stat file {
    }, base{};
    // For a link, the device that holds the link itself counts, because the link is what gets
    // moved.
    if (::lstat(path, &file) != 0) return {};
    // trashOne moves with a plain rename, so the home trash serves only files on its own device.
    if (::stat(data.c_str(), &base) == 0 && base.st_dev == file.st_dev) return home;
    // Another file system: its own trash at the top of the mount.
    const std::string top =
        QStorageInfo(QString::fromStdString(fs::path(path).parent_path().string())).rootPath().toStdString();
    if (top.empty()) return {};
    // The user id keeps each user's trash apart: user 1000 on a volume mounted at /mnt/usb gets
    // /mnt/usb/.Trash-1000.
    return kvsh::JoinPath(top, ".Trash-" + std::to_string(::getuid()));
}

namespace {

// The question before a delete: to the trash, or for good.
bool deleteConfirmed(const SHFILEOPSTRUCTA& op, const std::vector<std::string>& names)
{
    // Either flag counts as consent, also for a permanent delete.
    if (op.fFlags & (FOF_NOCONFIRMATION | FOF_SILENT)) return true;
    const bool trash = op.fFlags & FOF_ALLOWUNDO;
    char text[600];
    if (names.size() == 1) {
        const std::string base = fs::path(stripSlashes(names[0])).filename().string();
        std::snprintf(text, sizeof text, trash ? "Move \"%s\" to the trash?" : "Delete \"%s\" for good?", base.c_str());
    } else {
        std::snprintf(text, sizeof text,
                      trash ? "Move these %zu items to the trash?" : "Delete these %zu items for good?", names.size());
    }
    // Anything but Yes, including a closed box, means no.
    return ::MessageBoxA(op.hwnd, text, trash ? "Move to Trash" : "Delete", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

enum class Conflict { kReplace, kSkip, kCancel };

// The question when a copy or move meets a name the target folder has.
Conflict askReplace(const SHFILEOPSTRUCTA& op, const std::string& target)
{
    const fs::path t(target);
    const bool folder = fs::is_directory(t);
    char text[900];
    std::snprintf(text, sizeof text,
                  "The folder \"%s\" already has %s named \"%s\".\n\nReplace it with the one you are %s?\n\n"
                  "Yes replaces it, No skips this one, Cancel stops here.",
                  t.parent_path().filename().string().c_str(), folder ? "a folder" : "a file",
                  t.filename().string().c_str(), op.wFunc == FO_MOVE ? "moving" : "copying");
    switch (::MessageBoxA(op.hwnd, text, folder ? "Replace Folder" : "Replace File", MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES: return Conflict::kReplace;
    case IDNO: return Conflict::kSkip;
    // Cancel and a closed or failed box end the whole operation.
    default: return Conflict::kCancel;
    }
}

} // namespace

KV_EXTERN_C
{
    int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA op)
    {
        if (!op) return ERROR_INVALID_PARAMETER;
        op->fAnyOperationsAborted = FALSE;
        const std::vector<std::string> from = nameList(op->pFrom);
        if (from.empty()) return ERROR_INVALID_PARAMETER;
        // For copy and move, the caller's "no confirmation" is a yes to replacing existing
        // targets.
        const bool replace = op->fFlags & FOF_NOCONFIRMATION;
        const bool rename = op->fFlags & FOF_RENAMEONCOLLISION;
        DWORD result = 0;
        switch (op->wFunc) {
        case FO_DELETE:
            if (!deleteConfirmed(*op, from)) {
                op->fAnyOperationsAborted = TRUE;
                return int(ERROR_CANCELLED);
            }
            for (const std::string& raw : from) {
                // Trailing slashes must go first: with one, lstat would follow a link to a folder
                // instead of seeing the link.
                const std::string name = stripSlashes(raw);
                if (!exists(name)) {
                    result = ERROR_FILE_NOT_FOUND;
                    continue;
                }
                const DWORD r = (op->fFlags & FOF_ALLOWUNDO) ? trashOne(name) : removeOne(name);
                // A later success does not clear an earlier error.
                if (r) result = r;
            }
            return int(result);
        case FO_RENAME: {
            const std::vector<std::string> to = nameList(op->pTo);
            if (from.size() != 1 || to.size() != 1) return ERROR_INVALID_PARAMETER;
            // Renaming "/a/b/" to "c" gives "/a/c".
            std::string target = stripSlashes(to[0]);
            // A bare new name stays in the source's folder.
            if (target.find('/') == std::string::npos)
                target = (fs::path(stripSlashes(from[0])).parent_path() / target).string();
            if (!exists(from[0])) return ERROR_FILE_NOT_FOUND;
            // rename would overwrite an existing file, so a taken name is refused beforehand.
            if (exists(target)) return ERROR_ALREADY_EXISTS;
            return ::rename(stripSlashes(from[0]).c_str(), target.c_str()) == 0 ? 0 : int(kvErrorFromErrno(errno));
        }
        case FO_COPY:
        case FO_MOVE: {
            const std::vector<std::string> to = nameList(op->pTo);
            const bool multi = op->fFlags & FOF_MULTIDESTFILES;
            // With FOF_MULTIDESTFILES each source is paired with its own full target; otherwise
            // the first target is the folder for all sources.
            if (to.empty() || (multi && to.size() != from.size())) return ERROR_INVALID_PARAMETER;
            for (size_t i = 0; i < from.size(); ++i) {
                const std::string source = stripSlashes(from[i]);
                if (!exists(source)) {
                    result = ERROR_FILE_NOT_FOUND;
                    continue;
                }
                // Source "/src/a.txt" with target "/dst" gives "/dst/a.txt".
                std::string target = multi ? stripSlashes(to[i])
                                           : kvsh::JoinPath(stripSlashes(to[0]), fs::path(source).filename().string());
                if (target == source) {
                    if (op->wFunc == FO_MOVE || !rename) continue;
                }
                bool replaceThis = replace;
                // A taken name is settled in a fixed order: a new name if the flags ask for one,
                // else a silent skip, else the question.
                if (exists(target) && !replace) {
                    if (rename) {
                        target = freeName(target);
                    } else if (op->fFlags & FOF_SILENT) {
                        target.clear(); // no questions: kept
                    } else {
                        const Conflict c = askReplace(*op, target);
                        if (c == Conflict::kCancel) {
                            op->fAnyOperationsAborted = TRUE;
                            return int(ERROR_CANCELLED);
                        }
                        if (c == Conflict::kSkip) target.clear();
                        replaceThis = c == Conflict::kReplace;
                    }
                    // An empty target marks the item as skipped, by the user, by the silent flag
                    // or for lack of a free name. The loop goes on, but the caller is told that
                    // something was left out.
                    if (target.empty()) {
                        op->fAnyOperationsAborted = TRUE;
                        continue;
                    }
                }
                // A folder into itself would never end.
                const std::string prefix = source + "/";
                // The slash in the prefix matters: "/a/b" into "/a/b/c" is refused, while "/a/bc"
                // is allowed.
                if (target.compare(0, prefix.size(), prefix) == 0) {
                    result = ERROR_INVALID_PARAMETER;
                    continue;
                }
                const DWORD r =
                    op->wFunc == FO_COPY ? copyOne(source, target, replaceThis) : moveOne(source, target, replaceThis);
                if (r) result = r;
            }
            return int(result);
        }
        default: return ERROR_INVALID_PARAMETER;
        }
    }
}
