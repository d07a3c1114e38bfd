// Files dropped from the desktop: Qt drops of local file URLs onto a window
// that accepts files become a posted WM_DROPFILES with the classic block.
#include "drop.h"
#include "win/memory.h"
#include "win/user_qt.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstring>

namespace {

// Carries files dropped on a Qt widget to a window procedure written for WM_DROPFILES.
// DragAcceptFiles marks the window with an extended style and installs one application-wide event
// filter; the filter finds the accepting window, packs the dropped names into a global memory
// block and posts it. The receiver reads that block with DragQueryFileA and DragQueryPoint and
// frees it with DragFinish. The style bit read here is the shared state that decides whether a
// window takes files.
bool acceptsFiles(HWND h)
{
    return (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

// The window itself or its nearest ancestor that accepts files.
HWND dropTarget(HWND h)
{
    // Only a child window passes the search on to its parent. For a top-level window GetParent may
    // give the owner, which must not receive its drops.
    for (; h; h = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr)
        if (acceptsFiles(h)) return h;
    return nullptr;
}

std::vector<std::string> localFiles(const QMimeData* mime)
{
    return kvshell::localFilesOf(mime);
}

// Widgets of accepting windows take drops from the moment they show.
class DropFilter : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Polish:
            if (auto* w = qobject_cast<QWidget*>(o))
                if (HWND h = kvWindowOfWidget(w); h && acceptsFiles(h)) w->setAcceptDrops(true);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* w = qobject_cast<QWidget*>(o);
            HWND h = w ? dropTarget(kvWindowOfWidget(w)) : nullptr;
            if (!h) return false;
            // Qt's drag-enter event derives from its drag-move event, so one cast serves both
            // cases.
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (localFiles(d->mimeData()).empty()) {
                d->ignore();
            } else {
                // The action is set to copy, so that the source does not take the drop for a move
                // and remove its files.
                d->setDropAction(Qt::CopyAction);
                d->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* w = qobject_cast<QWidget*>(o);
            HWND h = w ? dropTarget(kvWindowOfWidget(w)) : nullptr;
            if (!h) return false;
            auto* d = static_cast<QDropEvent*>(e);
            auto files = localFiles(d->mimeData());
            if (files.empty()) {
                d->ignore();
                return true;
            }
            // Through the screen: the widget also covers its window's menu bar.
            QPoint at = w->mapToGlobal(d->position().toPoint());
            POINT pt{at.x(), at.y()};
            ScreenToClient(h, &pt);
            RECT rc{};
            GetClientRect(h, &rc);
            // Right and bottom lie just outside the client area: in one 100 wide, x = 99 is inside
            // and x = 100 is not.
            bool inClient = pt.x >= rc.left && pt.y >= rc.top && pt.x < rc.right && pt.y < rc.bottom;
            HDROP drop = kvshell::makeDrop(files, pt, !inClient);
            // A successful post hands the block to the receiver, who frees it. If the post fails
            // nobody else will, so it is freed here.
            if (!drop || !PostMessageA(h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
                if (drop) GlobalFree(drop);
                d->ignore();
                return true;
            }
            d->setDropAction(Qt::CopyAction);
            d->accept();
            return true;
        }
        default: return false;
        }
    }
};

// The names of a block: checked against its size, so a block from elsewhere
// (the clipboard) never reads past its end.
std::vector<std::string> namesOf(HDROP h)
{
    std::vector<std::string> names;
    SIZE_T size = h ? GlobalSize(h) : 0;
    // A null handle has size 0 and fails here too, so the header copy below stays inside the
    // block.
    if (size < sizeof(DROPFILES)) return names;
    auto* p = static_cast<const BYTE*>(GlobalLock(h));
    if (!p) return names;
    DROPFILES df;
    std::memcpy(&df, p, sizeof df);
    // The names must start after the header and before the end of the block; otherwise the list
    // stays empty.
    if (df.pFiles >= sizeof df && df.pFiles < size) {
        if (df.fWide) {
            // Counts whole two-byte units, so an odd last byte is never read.
            size_t n = (size - df.pFiles) / 2;
            std::u16string cur;
            for (size_t i = 0; i < n; ++i) {
                char16_t c;
                std::memcpy(&c, p + df.pFiles + 2 * i, 2);
                if (c == 0) {
                    // An empty name ends the list. Characters still gathered when the block runs
                    // out had no terminator and are dropped.
                    if (cur.empty()) break;
                    names.push_back(kvshell::utf8(cur));
                    cur.clear();
                } else {
                    cur += c;
                }
            }
        } else {
            const char* s = reinterpret_cast<const char*>(p + df.pFiles);
            size_t n = size - df.pFiles;
            size_t i = 0;
            while (i < n && s[i]) {
                // The search for the terminator is limited to what is left of the block. For "a",
                // zero, "bc", zero, zero, i goes 0, 2, 5 and stops at the last zero.
                size_t len = strnlen(s + i, n - i);
                if (i + len == n) break; // no terminator inside the block
                names.emplace_back(s + i, len);
                i += len + 1;
            }
        }
    }
    GlobalUnlock(h);
    return names;
}

} // namespace

namespace kvshell {

// Web links and other URLs are skipped, so a drag made up of those gives an empty list and the
// filter refuses it.
std::vector<std::string> localFilesOf(const QMimeData* mime)
{
    std::vector<std::string> files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& u : mime->urls()) {
        if (!u.isLocalFile()) continue;
        // Only a name a file can have: absolute, and without a zero byte,
        // which would end it early in the block and make the rest a second
        // name.
        std::string path = u.toLocalFile().toStdString();
        if (!path.empty() && path[0] == '/' && path.find('\0') == std::string::npos) files.push_back(std::move(path));
    }
    return files;
}

HDROP makeDrop(const std::vector<std::string>& files, POINT pt, bool nonClient)
{
    // Room for the header, each name with its terminator, and one more zero to end the list: "/a"
    // and "/bc" need 3 + 4 + 1 = 8 bytes after the header. That last zero is never written; it
    // comes from the zeroed allocation.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (auto& f : files) bytes += f.size() + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!h) return nullptr;
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    // The first field is the offset of the names, right behind the header, and the last says they
    // are single-byte strings, the form namesOf reads in its second branch.
    DROPFILES df{DWORD(sizeof(DROPFILES)), pt, nonClient ? TRUE : FALSE, FALSE};
    std::memcpy(p, &df, sizeof df);
    size_t at = sizeof df;
    for (auto& f : files) {
        std::memcpy(p + at, f.c_str(), f.size() + 1);
        at += f.size() + 1;
    }
    GlobalUnlock(h);
    return h;
}

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Joins a surrogate pair into one character, and ++i steps over its second half. 0xD83D
        // and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, which is then written as the four
        // bytes F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace kvshell

KV_EXTERN_C
{
    void WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept)
    {
        if (!IsWindow(hWnd)) return;
        static DropFilter* filter = nullptr;
        // One filter serves the whole application. Without an application object yet, none is
        // made, and a later call tries again.
        if (!filter && qApp) {
            filter = new DropFilter;
            filter->setParent(qApp);
            qApp->installEventFilter(filter);
        }
        LONG ex = GetWindowLongA(hWnd, GWL_EXSTYLE);
        SetWindowLongA(hWnd, GWL_EXSTYLE, fAccept ? LONG(ex | WS_EX_ACCEPTFILES) : LONG(ex & ~WS_EX_ACCEPTFILES));
        // A widget that exists already changes at once; one shown later is handled by the filter.
        if (QWidget* w = kvWidgetOfWindow(hWnd)) w->setAcceptDrops(fAccept != FALSE);
    }

    UINT WINAPI DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
    {
        auto names = namesOf(hDrop);
        // This index asks for the number of names. A null buffer asks for one name's length, which
        // does not count the terminator.
        if (iFile == 0xFFFFFFFFu) return UINT(names.size());
        if (iFile >= names.size()) return 0;
        const std::string& n = names[iFile];
        if (!lpszFile) return UINT(n.size());
        if (cch == 0) return 0;
        // Leaves room for the terminator. With the bytes 61 C3 A9 and a buffer of 3, len starts at
        // 2, but byte 2 is the tail of a character, so len falls to 1 and "a" is returned whole.
        size_t len = std::min<size_t>(n.size(), cch - 1);
        // A cut falls on a character boundary of the UTF-8 name.
        while (len > 0 && len < n.size() && (static_cast<unsigned char>(n[len]) & 0xC0) == 0x80) --len;
        std::memcpy(lpszFile, n.data(), len);
        lpszFile[len] = 0;
        return UINT(len);
    }

    BOOL WINAPI DragQueryPoint(HDROP hDrop, LPPOINT ppt)
    {
        if (!ppt || GlobalSize(hDrop) < sizeof(DROPFILES)) return FALSE;
        DROPFILES df;
        std::memcpy(&df, GlobalLock(hDrop), sizeof df);
        GlobalUnlock(hDrop);
        *ppt = df.pt;
        // The point is stored either way; FALSE also tells the caller that it lies outside the
        // client area.
        return !df.fNC;
    }

    void WINAPI DragFinish(HDROP hDrop)
    {
        if (hDrop) GlobalFree(hDrop);
    }

    HDROP WINAPI KvMakeDropFiles(const char* const* files, UINT count, POINT pt, BOOL nonClient)
    {
        if (count && !files) return nullptr;
        std::vector<std::string> names;
        // Null and empty entries are left out, because an empty name in the block would end the
        // list before the names after it.
        for (UINT i = 0; i < count; ++i)
            if (files[i] && *files[i]) names.emplace_back(files[i]);
        return kvshell::makeDrop(names, pt, nonClient != FALSE);
    }
}
