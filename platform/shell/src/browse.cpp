// The folder browser over the toolkit's file dialog in folder mode, and the
// item lists that name the folders it hands out.
#include "win/com.h"
#include "win/shell.h"
#include "win/shell_namespace.h"
#include "win/shell_testing.h"
#include "item_ids.h"
#include "win/user_qt.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cstring>
#include <functional>
#include <filesystem>

namespace {

// Lets a program ask the user for a folder and get it back as an item list. SHBrowseForFolderA
// runs a Qt folder dialog beside an unseen window whose user data points to a Browser on its
// stack; the program's callback sends BFFM messages to that window, and browserProc turns them
// into dialog changes. Changes of folder go the other way, through one lambda that builds an item
// list for the callback. Lists come from ILCreateFromPathA, are read back through pathOf and are
// released by ILFree. The answerer kept here, if set, stands in for the dialog's own event loop.
KvFileDialogAnswerer& answerer()
{
    static KvFileDialogAnswerer a;
    return a;
}

// The path an item list of ours names, or empty. The list must be a block of
// the task allocator, so its size bounds every read.
std::string pathOf(PCIDLIST_ABSOLUTE pidl)
{
    // A null list names nothing, so callers can pass an optional field such as pidlRoot straight
    // in.
    if (!pidl) return {};
    IMalloc* m = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &m)) || !m) return {};
    const SIZE_T size = m->GetSize(const_cast<ITEMIDLIST*>(pidl));
    m->Release();
    // GetSize gives -1 when it cannot tell a block's size; without a size there is no bound for
    // the walk below.
    if (size == SIZE_T(-1)) return {};
    // Each item's size is read only while it lies inside the block.
    SIZE_T at = 0;
    auto* p = reinterpret_cast<const BYTE*>(pidl);
    for (;;) {
        // An item starts with a two-byte size that counts itself, and a zero size ends the list.
        // In a 12-byte block holding one 10-byte item, the walk reads 10 at offset 0, moves to
        // offset 10, reads 0 there and stops.
        if (at + 2 > size) return {};
        USHORT cb = 0;
        std::memcpy(&cb, p + at, 2);
        if (!cb) break;
        // A size of 1 could not even cover its own field, and a size reaching past the block would
        // send the next read outside it.
        if (cb < 2 || at + cb > size) return {};
        at += cb;
    }
    return kvsh::PathOfList(pidl);
}

// State shared by SHBrowseForFolderA and browserProc. It borrows the dialog and lives no longer
// than that call, so the window's pointer to it is cleared before the call returns.
struct Browser {
    QFileDialog* dialog = nullptr;
    QLabel* status = nullptr;
    BFFCALLBACK callback = nullptr;
    LPARAM data = 0;
    std::function<void(const QString&)> selected; // tells the callback of a new current folder
};

LRESULT CALLBACK browserProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // The pointer is null while the window is being created and again once the dialog is over, so
    // messages at those times get default handling.
    auto* b = reinterpret_cast<Browser*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (!b) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
    case BFFM_SETSELECTIONA: {
        // A nonzero wParam says lParam is a path string, zero says it is an item list. A null
        // string becomes an empty path and is refused below.
        std::string path = wp ? std::string(lp ? reinterpret_cast<const char*>(lp) : "")
                              : pathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp));
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path.empty() || !QDir(QString::fromStdString(path)).exists()) return FALSE;
        b->dialog->setDirectory(QString::fromStdString(path));
        // A selection made by the program is a change like the user's.
        if (b->selected) b->selected(QString::fromStdString(path));
        return TRUE;
    }
    case BFFM_SETSTATUSTEXTA:
        if (b->status) b->status->setText(QString::fromUtf8(lp ? reinterpret_cast<const char*>(lp) : ""));
        return TRUE;
    // lParam carries the new state. Buttons are picked by their accept role, so Cancel stays
    // usable.
    case BFFM_ENABLEOK:
        if (auto* box = b->dialog->findChild<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setEnabled(lp != 0);
        return TRUE;
    default: return DefWindowProcA(h, msg, wp, lp);
    }
}

LPCSTR browserClass()
{
    // The static initializer registers the class on the first call and not again. Its result is
    // not needed, since window creation fails for a class that was not registered, and that is
    // checked.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = browserProc;
        wc.lpszClassName = "KvFolderBrowser";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return "KvFolderBrowser";
}

} // namespace

void kvShellSetFileDialogAnswerer(KvFileDialogAnswerer a)
{
    answerer() = std::move(a);
}

const KvFileDialogAnswerer& kvShellFileDialogAnswerer()
{
    return answerer();
}

KV_EXTERN_C
{
    PIDLIST_ABSOLUTE WINAPI ILCreateFromPathA(LPCSTR pszPath)
    {
        if (!pszPath || !*pszPath) return nullptr;
        std::string path = pszPath;
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path.front() != '/') return nullptr;
        return kvsh::MakeRooted(path);
    }

    void WINAPI ILFree(LPITEMIDLIST pidl)
    {
        CoTaskMemFree(pidl);
    }

    HRESULT WINAPI SHGetMalloc(LPMALLOC * ppMalloc)
    {
        return CoGetMalloc(MEMCTX_TASK, ppMalloc);
    }

    BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR pszPath)
    {
        if (!pszPath) return FALSE;
        std::string path = pathOf(pidl);
        // The buffer is taken to hold MAX_PATH characters with the terminator, so a path of
        // MAX_PATH - 1 still fits. On failure it is left as an empty string.
        if (path.empty() || path.size() >= MAX_PATH) {
            pszPath[0] = 0;
            return FALSE;
        }
        std::memcpy(pszPath, path.c_str(), path.size() + 1);
        return TRUE;
    }

    PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA bi)
    {
        if (!bi) return nullptr;
        QFileDialog dlg(bi->hwndOwner ? kvWidgetOfWindow(GetAncestor(bi->hwndOwner, GA_ROOT)) : nullptr);
        // The toolkit's own dialog is needed because the code below reaches into its layout and
        // its button box.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setWindowTitle(bi->lpszTitle ? QString::fromUtf8(bi->lpszTitle) : QStringLiteral("Browse for Folder"));
        std::string root = pathOf(bi->pidlRoot);
        dlg.setDirectory(root.empty() ? QDir::homePath() : QString::fromStdString(root));
        Browser b{&dlg, nullptr, bi->lpfn, bi->lParam, {}};
        if (bi->ulFlags & BIF_STATUSTEXT) {
            b.status = new QLabel(&dlg);
            b.status->setObjectName(QStringLiteral("kvBrowseStatus"));
            // The label takes a new last row of the dialog's grid, across its full width.
            if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
                grid->addWidget(b.status, grid->rowCount(), 0, 1, -1);
        }
        // The callback talks to the browser through a window of its own.
        HWND h =
            CreateWindowExA(0, browserClass(), nullptr, WS_POPUP, 0, 0, 0, 0, bi->hwndOwner, nullptr, nullptr, nullptr);
        if (!h) return nullptr;
        SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
        std::string lastSelected;
        auto selected = [&](const QString& where) {
            // The signals may name something that is not a folder, and then the dialog's current
            // directory is reported.
            QString folder = QFileInfo(where).isDir() ? where : dlg.directory().absolutePath();
            std::string path = QFileInfo(folder).absoluteFilePath().toStdString();
            if (!b.callback || path == lastSelected) return;
            // Stored before the callback runs: a callback that answers by selecting the same
            // folder comes back here, finds the path unchanged and stops, where it would otherwise
            // recurse.
            lastSelected = path;
            PIDLIST_ABSOLUTE item = ILCreateFromPathA(path.c_str());
            b.callback(h, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item), b.data);
            // The list is freed as soon as the callback returns, so a callback that wants to keep
            // it must copy it.
            ILFree(item);
        };
        b.selected = selected;
        QObject::connect(&dlg, &QFileDialog::directoryEntered, &dlg, selected);
        QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, selected);
        if (b.callback) b.callback(h, BFFM_INITIALIZED, 0, b.data);
        // A callback may already have chosen a folder during BFFM_INITIALIZED. If none was
        // reported, the starting folder is.
        if (lastSelected.empty()) selected(dlg.directory().absolutePath());
        if (answerer())
            answerer()(dlg);
        else
            dlg.exec();
        // Taken apart before the results are read: signals first, then the window's pointer, then
        // the window, so no late signal or message reaches the callback or the Browser.
        QObject::disconnect(&dlg, nullptr, &dlg, nullptr);
        b.selected = nullptr;
        SetWindowLongPtrA(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
        if (dlg.result() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return nullptr;
        std::string chosen = QFileInfo(dlg.selectedFiles().front()).absoluteFilePath().toStdString();
        if (!std::filesystem::is_directory(chosen)) return nullptr;
        if (bi->pszDisplayName) {
            std::string name = std::filesystem::path(chosen).filename().string();
            // The root folder has no last component, so "/" stands as its own name; "/home/user"
            // gives "user".
            if (name.empty()) name = chosen;
            std::snprintf(bi->pszDisplayName, MAX_PATH, "%s", name.c_str());
        }
        return ILCreateFromPathA(chosen.c_str());
    }
}
