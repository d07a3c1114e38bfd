// SHGetFileInfoA: the system image lists (icons of the icon theme, added on
// first use), type names from the MIME database, display names, attributes.
#include "item_ids.h"

#include "win/commctrl.h"
#include "win/file.h"
#include "win/dib.h"
#include "win/shell_namespace.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

// Answers shell queries about a path or an item list: icon index, icon handle, display name, type
// name and attributes. The request is first reduced to a slash path or a virtual-folder letter,
// from which an icon name is chosen. That name is looked up in one of two process-wide image
// lists, 16 or 32 pixels wide, and drawn into the list the first time it is asked for. The lists
// and their name maps are shared by all callers, so they are used with one lock held.
struct SystemList {
    HIMAGELIST list = nullptr;
    std::map<std::string, int> indexOf; // icon name -> index
};

std::mutex& listLock()
{
    static std::mutex m;
    return m;
}

QIcon iconNamed(const std::string& name)
{
    QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
    if (!icon.isNull()) return icon;
    QStyle* style = QApplication::style();
    // With no style to ask, the null icon goes back to the caller, and painting it draws nothing.
    if (!style) return icon;
    // Names not matched below, such as those of MIME types, end up with the plain file icon.
    QStyle::StandardPixmap fallback = QStyle::SP_FileIcon;
    if (name == "folder")
        fallback = QStyle::SP_DirClosedIcon;
    else if (name == "folder-open")
        fallback = QStyle::SP_DirOpenIcon;
    else if (name == "user-home")
        fallback = QStyle::SP_DirHomeIcon;
    else if (name == "computer")
        fallback = QStyle::SP_ComputerIcon;
    else if (name == "drive-harddisk")
        fallback = QStyle::SP_DriveHDIcon;
    else if (name == "network-workgroup")
        fallback = QStyle::SP_DriveNetIcon;
    return style->standardIcon(fallback);
}

// The index of the named icon in the list of that size, added when missing.
int indexIn(SystemList& s, int size, const std::string& name)
{
    if (!s.list) {
        s.list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 16, 16);
        if (!s.list) return -1;
    }
    const auto found = s.indexOf.find(name);
    if (found != s.indexOf.end()) return found->second;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without an application object nothing is painted and the image stays transparent.
    if (qApp) {
        QPainter painter(&image);
        iconNamed(name).paint(&painter, 0, 0, size, size);
    }
    void* bits = nullptr;
    HBITMAP colour = kvGdiCreateTopDownDib(nullptr, size, size, &bits);
    if (!colour || !bits) return -1;
    // The mask: set (transparent) where the icon has no coverage.
    std::vector<BYTE> maskBits(size_t(((size + 15) / 16) * 2) * size_t(size), 0);
    // CreateBitmap wants mask rows padded to 16 bits: 16 pixels take 2 bytes, 20 pixels take 4.
    const int stride = ((size + 15) / 16) * 2;
    for (int y = 0; y < size; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Row y of the image goes to row y of the DIB unchanged, which relies on the DIB being
        // top-down with 4 bytes per pixel and no padding.
        std::memcpy(static_cast<BYTE*>(bits) + size_t(y) * size_t(size) * 4, row, size_t(size) * 4);
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1 of the
        // row. Alpha below 128 counts as no coverage.
        for (int x = 0; x < size; ++x)
            if (qAlpha(row[x]) < 128) maskBits[size_t(y * stride + x / 8)] |= BYTE(0x80 >> (x % 8));
    }
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    const int index = ImageList_Add(s.list, colour, mask);
    // ImageList_Add copies the pixels, so both bitmaps still belong to this function and are
    // deleted whether or not the add worked.
    DeleteObject(colour);
    if (mask) DeleteObject(mask);
    // A failed add is not recorded, so the next request for the name tries again.
    if (index >= 0) s.indexOf[name] = index;
    return index;
}

SystemList& smallList()
{
    static SystemList s;
    return s;
}

SystemList& largeList()
{
    static SystemList s;
    return s;
}

std::string iconNameFor(const std::string& path, char virtualLetter, bool folder, bool open)
{
    // The letter wins over the path, which is empty for a virtual folder.
    if (virtualLetter) return virtualLetter == 'N' ? "network-workgroup" : "computer";
    if (folder) {
        if (path == "/") return "drive-harddisk";
        if (path == QDir::homePath().toStdString()) return "user-home";
        return open ? "folder-open" : "folder";
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
    const QString name = type.iconName();
    // The specific icon is used only if the theme has it; otherwise the type's broader generic
    // name serves, and a type without one gets the text icon.
    if (!QIcon::fromTheme(name).isNull()) return name.toStdString();
    return type.genericIconName().isEmpty() ? std::string("text-x-generic") : type.genericIconName().toStdString();
}

} // namespace

KV_EXTERN_C
{
    DWORD_PTR WINAPI SHGetFileInfoA(LPCSTR pszPath, DWORD fileAttributes, SHFILEINFOA * info, UINT cb, UINT flags)
    {
        if (!pszPath) return 0;
        if (info && cb < sizeof(SHFILEINFOA)) return 0;
        std::string path;
        char letter = 0;
        if (flags & SHGFI_PIDL) {
            path = kvsh::PathOfList(reinterpret_cast<LPCITEMIDLIST>(pszPath), &letter);
            // An empty path is fine as long as the list ended in a virtual folder.
            if (path.empty() && !letter) return 0;
        } else {
            path = pszPath;
            for (char& c : path)
                if (c == '\\') c = '/';
        }
        bool folder = letter != 0;
        if (!letter) {
            struct stat st {};
            // With this flag the caller's attributes decide and the disk is not asked, so the path
            // need not exist.
            if (flags & SHGFI_USEFILEATTRIBUTES)
                folder = (fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            else if (::stat(path.c_str(), &st) == 0)
                folder = S_ISDIR(st.st_mode);
            else
                return 0;
        }
        // Cleared up front, so fields the flags do not ask for read as zero.
        if (info) std::memset(info, 0, sizeof *info);
        DWORD_PTR result = 1;
        if (flags & (SHGFI_SYSICONINDEX | SHGFI_ICON)) {
            const bool small = flags & SHGFI_SMALLICON;
            // Held until the icon is extracted, since adding to a list and reading from it must
            // not overlap between threads.
            std::lock_guard<std::mutex> hold(listLock());
            SystemList& s = small ? smallList() : largeList();
            const int index = indexIn(s, small ? 16 : 32, iconNameFor(path, letter, folder, flags & SHGFI_OPENICON));
            if (info) info->iIcon = index;
            if ((flags & SHGFI_ICON) && info && index >= 0) info->hIcon = ImageList_GetIcon(s.list, index, 0);
            // The list handle replaces the plain success value 1.
            if (flags & SHGFI_SYSICONINDEX) result = reinterpret_cast<DWORD_PTR>(s.list);
        }
        if (info && (flags & SHGFI_DISPLAYNAME)) {
            std::string name = letter ? (letter == 'N' ? "Network" : "Computer") : path;
            const size_t slash = name.find_last_of('/');
            if (!letter && name != "/" && slash != std::string::npos) name = name.substr(slash + 1);
            std::snprintf(info->szDisplayName, sizeof info->szDisplayName, "%s", name.c_str());
        }
        if (info && (flags & SHGFI_TYPENAME)) {
            // Folders are named by the fixed directory type, so the answer agrees with the folder
            // flag even when that came from the caller's attributes.
            const QString comment = folder
                                        ? QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment()
                                        : QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).comment();
            std::snprintf(info->szTypeName, sizeof info->szTypeName, "%s", comment.toUtf8().constData());
        }
        if (info && (flags & SHGFI_ATTRIBUTES)) info->dwAttributes = SFGAO_FILESYSTEM | (folder ? SFGAO_FOLDER : 0u);
        return result;
    }
}
