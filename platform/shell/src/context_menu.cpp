// The shell's context menu of file-system items and the dialogs it shows.
#include "context_menu.h"

#include "mime_apps.h"
#include "win/com_object.h"
#include "win/shell_files.h"
#include "win/shell_menu.h"
#include "win/shell_testing.h"
#include "win/user_qt.h"

#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvmenu {
namespace {

// The clipboard's type that says whether files were cut or copied.
constexpr const char* kCopiedFiles = "x-special/gnome-copied-files";

// Used by both the properties and the rename dialog through runDialog, and replaced by
// kvShellSetDialogAnswerer.
KvShellDialogAnswerer& dialogAnswerer()
{
    static KvShellDialogAnswerer answerer;
    return answerer;
}

// Runs a dialog, or hands it to the test's answerer.
bool runDialog(QDialog& dialog)
{
    // The answerer has to finish the dialog itself: a dialog it leaves unaccepted counts as
    // cancelled.
    if (dialogAnswerer()) {
        dialogAnswerer()(dialog);
        return dialog.result() == QDialog::Accepted;
    }
    return dialog.exec() == QDialog::Accepted;
}

// "/a/b.txt" gives "b.txt". A path ending in a slash, the root included, gives an empty name.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a". For "/a" the only slash is the first character, and cutting there would leave
// nothing, so the root is returned.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "1,234,567"
QString grouped(unsigned long long n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: with 1234567
        // that is before the 2, with six left, and before the 5, with three left.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return QString::fromStdString(out);
}

QString timeText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString permissionText(mode_t mode, uid_t uid, gid_t gid)
{
    std::string r;
    const char* letters = "rwxrwxrwx";
    // The mask moves from 0400, the owner's read bit, down to 0001. Mode 0644 gives "rw-r--r--",
    // and the octal form after it adds the set-id and sticky bits that these letters leave out.
    for (int i = 0; i < 9; ++i) r += (mode & (0400 >> i)) ? letters[i] : '-';
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", unsigned(mode & 07777));
    // The numbers stand in for an owner or group that has no name in the system's databases.
    std::string owner = std::to_string(uid), group = std::to_string(gid);
    char buf[4096];
    passwd pw{}, *pwOut = nullptr;
    // The name points into buf and is copied into the string at once, because the group lookup
    // reuses the same buffer.
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &pwOut) == 0 && pwOut) owner = pw.pw_name;
    struct group gr {
    }, *grOut = nullptr;
    if (::getgrgid_r(gid, &gr, buf, sizeof buf, &grOut) == 0 && grOut) group = gr.gr_name;
    return QString::fromStdString(r + " (" + octal + "), " + owner + ":" + group);
}

// The dialog of an item's properties.
void showProperties(HWND owner, const std::string& path)
{
    struct statx sx {};
    // Links are followed, so the details are those of the target. If the call fails, size, times
    // and permissions read "unknown".
    const bool known = ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
    QDialog dialog(kvWidgetOfWindow(owner));
    dialog.setObjectName(QStringLiteral("kvShellProperties"));
    dialog.setWindowTitle(QString::fromStdString(baseName(path)) + QStringLiteral(" Properties"));
    auto* form = new QFormLayout;
    // Adds one row to the form. The first argument becomes the value label's object name, by which
    // an answerer can find it in the dialog.
    auto add = [&](const char* name, const QString& label, const QString& text) {
        auto* value = new QLabel(text);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, value);
    };
    const bool folder = known && S_ISDIR(sx.stx_mode);
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(QString::fromStdString(path));
    add("name", QStringLiteral("Name:"), QString::fromStdString(baseName(path)));
    add("folder", QStringLiteral("Folder:"), QString::fromStdString(parentOf(path)));
    add("type", QStringLiteral("Type:"), folder ? QStringLiteral("Folder") : type.comment() + " (" + type.name() + ")");
    if (folder) {
        unsigned long long items = 0;
        if (DIR* d = ::opendir(path.c_str())) {
            // Counts the folder's direct entries, hidden ones included, without its links to
            // itself and its parent.
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++items;
            ::closedir(d);
        }
        add("size", QStringLiteral("Contents:"), grouped(items) + (items == 1 ? " item" : " items"));
    } else {
        add("size", QStringLiteral("Size:"), known ? grouped(sx.stx_size) + " bytes" : QStringLiteral("unknown"));
    }
    // Not every file system records a birth time, so the returned mask is checked as well as the
    // call's success.
    add("created", QStringLiteral("Created:"),
        known && (sx.stx_mask & STATX_BTIME) ? timeText(sx.stx_btime.tv_sec) : QStringLiteral("unknown"));
    add("modified", QStringLiteral("Modified:"), known ? timeText(sx.stx_mtime.tv_sec) : QStringLiteral("unknown"));
    add("accessed", QStringLiteral("Accessed:"), known ? timeText(sx.stx_atime.tv_sec) : QStringLiteral("unknown"));
    add("permissions", QStringLiteral("Permissions:"),
        known ? permissionText(sx.stx_mode, sx.stx_uid, sx.stx_gid) : QStringLiteral("unknown"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    // The layout belongs to the dialog and hands it the labels and buttons, so they go when the
    // dialog does.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    runDialog(dialog);
}

// A file operation over several names (each NUL-terminated, then an empty one).
int fileOperation(HWND owner, UINT func, const std::vector<std::string>& from, const std::string& to, WORD flags)
{
    std::string names;
    // SHFileOperationA reads a list that ends with an empty name: "/a" and "/b" become "/a", zero,
    // "/b", zero, zero. Without the last zero it would read on past the list.
    for (const std::string& f : from) names.append(f).push_back('\0');
    names.push_back('\0');
    std::string target = to;
    target.push_back('\0');
    SHFILEOPSTRUCTA op{};
    op.hwnd = owner;
    op.wFunc = func;
    op.pFrom = names.c_str();
    // Deleting has no target and passes an empty string, which becomes a null pointer. Both
    // strings must live until the call returns, since the structure only points into them.
    op.pTo = to.empty() ? nullptr : target.c_str();
    op.fFlags = flags;
    return SHFileOperationA(&op);
}

HRESULT fromOperation(int code)
{
    // Treats the code as a Win32 error, so 5 becomes 0x80070005.
    return code == 0 ? S_OK : HRESULT_FROM_WIN32(DWORD(code));
}

// The local files on the clipboard and whether they were cut.
std::vector<std::string> clipboardFiles(bool* cut)
{
    std::vector<std::string> files;
    *cut = false;
    // Without a GUI there is no clipboard to read.
    if (!qGuiApp) return files;
    // The clipboard keeps ownership of this data; it is read here and not freed.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return files;
    QList<QUrl> urls = data->urls();
    if (data->hasFormat(QString::fromLatin1(kCopiedFiles))) {
        // The first line is the word "cut" or "copy" and the file URLs follow, one to a line.
        // Those lines are used only when the clipboard offers no URL list of its own, so no file
        // is listed twice.
        const QList<QByteArray> lines = data->data(QString::fromLatin1(kCopiedFiles)).split('\n');
        *cut = !lines.isEmpty() && lines.front().trimmed() == "cut";
        if (urls.isEmpty())
            for (qsizetype i = 1; i < lines.size(); ++i)
                if (!lines[i].trimmed().isEmpty()) urls.push_back(QUrl::fromEncoded(lines[i].trimmed()));
    }
    // URLs of other schemes and file URLs that name a host are left out, because the file
    // operations here take plain local paths.
    for (const QUrl& u : urls)
        if (u.isLocalFile() && u.host().isEmpty()) files.push_back(u.toLocalFile().toStdString());
    return files;
}

// A command is known by its offset, the KV_CMD value, and not by its menu id. QueryContextMenu
// adds the entries with the ids first + offset, the host passes the offset back to InvokeCommand,
// as a number or as a verb string, and GetCommandString gives the verb and help text of an offset.
// The Open With entries are offsets into m_apps, which QueryContextMenu fills, so that list has to
// keep its order between showing the menu and invoking from it.
class ContextMenu final : public KvComObject<ContextMenu, KvIids<IContextMenu, IID_IContextMenu>> {
public:
    ContextMenu(HWND owner, std::vector<std::string> paths) : m_owner(owner), m_paths(std::move(paths)) {}

    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override
    {
        if (!menu) return E_INVALIDARG;
        UINT largest = 0;
        bool any = false;
        UINT at = index;
        auto insert = [&](UINT offset, const char* text, UINT extra = 0) {
            // An entry whose id would pass last is left out. The second test catches a sum that
            // wraps around, which would otherwise look like a small, valid id.
            if (first + offset > last || first + offset < first) return;
            if (InsertMenuA(menu, at, MF_BYPOSITION | MF_STRING | extra, first + offset, text)) {
                // The position moves on only after a successful insert, so the entries stay in
                // order without gaps. The largest offset is what the return value is built from.
                ++at;
                largest = std::max(largest, offset);
                any = true;
            }
        };
        auto separator = [&] {
            // No separator is placed before the first entry that went in.
            if (any) InsertMenuA(menu, at++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        };
        insert(KV_CMD_OPEN, "&Open");
        // A host that wants just the default action gets Open alone. The value returned is the
        // largest offset used plus one, so the host knows which ids are free: with a largest
        // offset of 6 it is 7, and first + 7 is the next one.
        if (flags & CMF_DEFAULTONLY) return KV_HR(std::uint32_t(any ? largest + 1 : 0));
        if (m_paths.size() == 1 && !isFolder(m_paths.front())) {
            m_apps = kvsh::ApplicationsFor(m_paths.front());
            // The programs have a fixed range of offsets. Cutting the list to that range keeps
            // their ids from running into those of other commands.
            if (m_apps.size() > KV_CMD_OPENWITH_COUNT) m_apps.resize(KV_CMD_OPENWITH_COUNT);
            HMENU sub = CreatePopupMenu();
            UINT added = 0;
            for (UINT i = 0; sub && i < m_apps.size(); ++i) {
                const UINT offset = KV_CMD_OPENWITH_FIRST + i;
                // The ids rise with i, so once one is past last the rest are too.
                if (first + offset > last) break;
                if (AppendMenuA(sub, MF_STRING, first + offset, m_apps[i].name.c_str())) {
                    largest = std::max(largest, offset);
                    ++added;
                }
            }
            // Once inserted, the submenu belongs to the menu and goes with it. If it is empty or
            // could not be inserted, it is still owned here and has to be destroyed.
            if (sub && added && InsertMenuA(menu, at, MF_BYPOSITION | MF_POPUP, UINT_PTR(sub), "Open &With"))
                ++at;
            else if (sub)
                DestroyMenu(sub);
        }
        separator();
        insert(KV_CMD_CUT, "Cu&t");
        insert(KV_CMD_COPY, "&Copy");
        bool cut = false;
        // The clipboard is read last, and only for a single folder, the one case where pasting has
        // a target.
        const bool canPaste = m_paths.size() == 1 && isFolder(m_paths.front()) && !clipboardFiles(&cut).empty();
        insert(KV_CMD_PASTE, "&Paste", canPaste ? MF_ENABLED : MF_GRAYED);
        separator();
        insert(KV_CMD_DELETE, "&Delete");
        insert(KV_CMD_RENAME, "Rena&me", m_paths.size() == 1 ? MF_ENABLED : MF_GRAYED);
        separator();
        insert(KV_CMD_PROPERTIES, "P&roperties");
        return KV_HR(std::uint32_t(any ? largest + 1 : 0));
    }

    STDMETHODIMP InvokeCommand(LPCMINVOKECOMMANDINFO info) override
    {
        if (!info) return E_INVALIDARG;
        // Matches no command, so an unknown verb string ends in the default case with
        // E_INVALIDARG.
        UINT offset = ~0u;
        // A value that fits in 16 bits is an offset and not a pointer; treating it as a string
        // would read from a bad address.
        if (IS_INTRESOURCE(info->lpVerb)) {
            offset = UINT(reinterpret_cast<ULONG_PTR>(info->lpVerb));
        } else {
            static const struct {
                const char* verb;
                UINT offset;
            } verbs[] = {{"open", KV_CMD_OPEN},     {"delete", KV_CMD_DELETE},
                         {"rename", KV_CMD_RENAME}, {"properties", KV_CMD_PROPERTIES},
                         {"cut", KV_CMD_CUT},       {"copy", KV_CMD_COPY},
                         {"paste", KV_CMD_PASTE}};
            for (const auto& v : verbs)
                if (!std::strcmp(info->lpVerb, v.verb)) offset = v.offset;
        }
        const HWND owner = info->hwnd ? info->hwnd : m_owner;
        // Only a structure of at least the full size has its flags looked at. The result matters
        // for deleting, where it drops the confirmation.
        const bool quiet = info->cbSize >= sizeof(CMINVOKECOMMANDINFO) && (info->fMask & CMIC_MASK_FLAG_NO_UI);
        if (offset >= KV_CMD_OPENWITH_FIRST && offset < KV_CMD_OPENWITH_FIRST + KV_CMD_OPENWITH_COUNT) {
            if (m_paths.size() != 1) return E_INVALIDARG;
            // A host may invoke without having built the menu, and then the list is fetched now.
            // If the menu was built, its list is used, so that n picks the program the user saw.
            if (m_apps.empty()) m_apps = kvsh::ApplicationsFor(m_paths.front());
            const size_t n = offset - KV_CMD_OPENWITH_FIRST;
            if (n >= m_apps.size()) return E_INVALIDARG;
            const std::vector<std::string> argv = kvsh::CommandFor(m_apps[n], m_paths.front());
            return !argv.empty() && kvStartProgram(argv) ? S_OK : E_FAIL;
        }
        switch (offset) {
        case KV_CMD_OPEN:
            // ShellExecuteA reports success with a value above 32. The first failure ends the
            // loop, and items before it stay open.
            for (const std::string& p : m_paths)
                if (reinterpret_cast<INT_PTR>(
                        ShellExecuteA(owner, "open", p.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
                    return E_FAIL;
            return S_OK;
        case KV_CMD_CUT:
        case KV_CMD_COPY: {
            if (!qGuiApp) return E_FAIL;
            auto* data = new QMimeData;
            QList<QUrl> urls;
            QByteArray special = offset == KV_CMD_CUT ? "cut" : "copy";
            for (const std::string& p : m_paths) {
                const QUrl u = QUrl::fromLocalFile(QString::fromStdString(p));
                urls.push_back(u);
                special += "\n" + u.toEncoded();
            }
            data->setUrls(urls);
            data->setData(QString::fromLatin1(kCopiedFiles), special);
            // The clipboard takes ownership of the data, so it is not deleted here.
            QGuiApplication::clipboard()->setMimeData(data);
            return S_OK;
        }
        case KV_CMD_PASTE: {
            if (m_paths.size() != 1 || !isFolder(m_paths.front())) return E_INVALIDARG;
            bool cut = false;
            // Read again, because the clipboard may have changed since the menu was shown. With no
            // files left there is nothing to do, which is S_FALSE and not an error.
            const std::vector<std::string> files = clipboardFiles(&cut);
            if (files.empty()) return S_FALSE;
            // A name already taken in the folder leads to a renamed copy and not to an overwrite.
            const int code = fileOperation(owner, cut ? FO_MOVE : FO_COPY, files, m_paths.front(),
                                           WORD(FOF_RENAMEONCOLLISION | FOF_NOCONFIRMMKDIR));
            // Cut files are moved once.
            if (code == 0 && cut) QGuiApplication::clipboard()->clear();
            return fromOperation(code);
        }
        case KV_CMD_DELETE:
            // FOF_ALLOWUNDO asks for the trash in place of final removal.
            return fromOperation(
                fileOperation(owner, FO_DELETE, m_paths, {}, WORD(FOF_ALLOWUNDO | (quiet ? FOF_NOCONFIRMATION : 0))));
        case KV_CMD_RENAME: return m_paths.size() == 1 ? rename(owner) : E_INVALIDARG;
        case KV_CMD_PROPERTIES:
            if (m_paths.empty()) return E_INVALIDARG;
            // With several items selected, the dialog describes the first.
            showProperties(owner, m_paths.front());
            return S_OK;
        default: return E_INVALIDARG;
        }
    }

    STDMETHODIMP GetCommandString(UINT_PTR id, UINT type, UINT*, LPSTR name, UINT cch) override
    {
        const char* verb = nullptr;
        const char* help = nullptr;
        switch (id) {
        case KV_CMD_OPEN: verb = "open", help = "Opens the item with its program."; break;
        case KV_CMD_DELETE: verb = "delete", help = "Moves the items to the trash."; break;
        case KV_CMD_RENAME: verb = "rename", help = "Gives the item a new name."; break;
        case KV_CMD_PROPERTIES: verb = "properties", help = "Shows the item's properties."; break;
        case KV_CMD_CUT: verb = "cut", help = "Puts the items on the clipboard to be moved."; break;
        case KV_CMD_COPY: verb = "copy", help = "Puts the items on the clipboard to be copied."; break;
        case KV_CMD_PASTE: verb = "paste", help = "Copies or moves the clipboard's files into the folder."; break;
        default: break;
        }
        // The Open With offsets have no verb, so they are refused here like unknown ones.
        if (!verb) return E_INVALIDARG;
        // Validation asks only whether the command exists, so it is answered before the buffer is
        // checked.
        if (type == GCS_VALIDATEA) return S_OK;
        const char* text = type == GCS_HELPTEXTA ? help : verb;
        if (!name || !cch) return E_INVALIDARG;
        // Text that is too long is cut to leave room for the terminator: "delete" in a buffer of 5
        // becomes "dele".
        const size_t n = std::min<size_t>(std::strlen(text), cch - 1);
        std::memcpy(name, text, n);
        name[n] = 0;
        return S_OK;
    }

private:
    // InvokeCommand calls this with exactly one path. Cancelling gives S_FALSE, and so does an
    // answerer that does not accept the dialog.
    HRESULT rename(HWND owner)
    {
        const std::string& path = m_paths.front();
        QDialog dialog(kvWidgetOfWindow(owner));
        dialog.setObjectName(QStringLiteral("kvShellRename"));
        dialog.setWindowTitle(QStringLiteral("Rename"));
        auto* edit = new QLineEdit(QString::fromStdString(baseName(path)));
        edit->setObjectName(QStringLiteral("newName"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("New name:")));
        layout->addWidget(edit);
        layout->addWidget(buttons);
        if (!runDialog(dialog)) return S_FALSE;
        const std::string name = edit->text().toStdString();
        // A slash would turn the rename into a move to another folder, and "." and ".." name
        // folders that already exist.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return E_INVALIDARG;
        if (name == baseName(path)) return S_OK;
        // The root already ends in a slash, so for "/a" renamed to "b" the result is "/b" and not
        // "//b".
        const std::string target = parentOf(path) + (parentOf(path) == "/" ? "" : "/") + name;
        const HRESULT hr = fromOperation(fileOperation(owner, FO_RENAME, {path}, target, 0));
        // Later commands on this menu object then act on the file under its new name. The local
        // path refers to this same string, so it changes too.
        if (hr == S_OK) m_paths.front() = target;
        return hr;
    }

    // Used as the dialogs' owner when the invoking structure names no window.
    HWND m_owner;
    std::vector<std::string> m_paths;
    // Index i belongs to the offset KV_CMD_OPENWITH_FIRST + i.
    std::vector<kvsh::DesktopApp> m_apps;
};

} // namespace
} // namespace kvmenu

void kvShellSetDialogAnswerer(KvShellDialogAnswerer answerer)
{
    kvmenu::dialogAnswerer() = std::move(answerer);
}

namespace kvsh {

HRESULT MakeContextMenu(HWND owner, std::vector<std::string> paths, REFIID riid, void** out)
{
    // The result is cleared before the other checks, so the caller has a null pointer when the
    // path list is refused. An empty list must not get through, since the menu's code takes the
    // first path without asking.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (paths.empty()) return E_INVALIDARG;
    return KvQueryNewObject(new kvmenu::ContextMenu(owner, std::move(paths)), riid, out);
}

} // namespace kvsh
