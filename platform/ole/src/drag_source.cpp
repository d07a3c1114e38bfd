// Dragging a data object: its formats offered to the desktop as MIME types,
// each made from the object when a target asks for it. A drawing or style
// file the object describes ("FileGroupDescriptor" with "FileContents") is
// offered as text/uri-list: the file is written, when first asked for, into
// a private folder of this process, made with mkdtemp and removed at exit.
#include "drag_internal.h"
#include "ole_internal.h"

#include "win/clipboard_mime.h"
#include "win/ole.h"
#include "win/ole_testing.h"
#include "win/user.h"
#include "win/user_qt.h"

#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace kvole {

namespace {

// Carries a drag from the source's call to its result. DoDragDrop wraps the data object in a
// CDragMime, asks the source for its cursors and then runs QDrag::exec, during which Qt calls
// retrieveData for the types a target wants. retrieveData takes the bytes from the object through
// Bytes or, for a described file, has WriteDescribedFile put it on disk and hands out its URL. The
// small mapping functions between effects, actions and keys serve the drop side too. The drag
// belongs to the GUI thread, while the list of folders is shared by the process behind a mutex.
constexpr char kGroupName[] = "FileGroupDescriptor";
constexpr char kContentsName[] = "FileContents";
constexpr size_t kDescriptorBytes = 336; // count, then one descriptor
// The name is the last field of the descriptor: 76 + 260 = 336, so the size check against
// kDescriptorBytes also covers reading the name up to its limit.
constexpr size_t kNameAt = 76;
constexpr size_t kNameBytes = 260;

// The private folders of the drags of this process.
struct DragFolders {
    std::mutex mx;
    std::vector<std::string> made;
};

DragFolders& Folders()
{
    static DragFolders folders;
    return folders;
}

// rmdir takes only an empty folder, so the files inside go first. unlinkat runs without
// AT_REMOVEDIR and so leaves a subfolder in place, and with it the folder around it.
void RemoveFolders()
{
    DragFolders& f = Folders();
    std::lock_guard hold(f.mx);
    for (const std::string& folder : f.made) {
        // Only what the drags wrote: one file each, then the folder.
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlinkat(dirfd(dir), e->d_name, 0);
            closedir(dir);
        }
        rmdir(folder.c_str());
    }
    f.made.clear();
}

// Returns an empty string when the folder cannot be made. TMPDIR counts only as an absolute path;
// otherwise the folder goes under /tmp. mkdtemp replaces the X's in the string itself, so pattern
// holds the real path afterwards.
std::string NewFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/kvdrag-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    DragFolders& f = Folders();
    std::lock_guard hold(f.mx);
    // The static registers the handler once, however many folders follow. Folders() has been
    // called above, so its list was built before the handler was registered; exit work runs in
    // reverse order, and the list is therefore still alive when RemoveFolders reads it.
    static const bool cleaned = (std::atexit(&RemoveFolders), true);
    (void)cleaned;
    f.made.push_back(pattern);
    return pattern;
}

// A plain file name: no separators or control characters, no leading dots.
std::string PlainName(const char* raw, size_t limit)
{
    std::string name;
    for (size_t i = 0; i < limit && raw[i]; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') continue;
        name += static_cast<char>(c);
    }
    // Separators are gone by now, so what is left of a relative path shows up as leading dots:
    // "..\..\a.txt" has become "....a.txt" and ends as "a.txt". For a name of dots alone
    // find_first_not_of gives npos, min turns that into the full length, and the fallback name
    // applies.
    name.erase(0, std::min(name.size(), name.find_first_not_of('.')));
    return name.empty() ? std::string("dropped") : name;
}

// Asks for global memory or a stream and gives back one block either way, or null on failure. The
// block outlives the medium released here, and the caller frees it with GlobalFree. index is -1
// for the format as a whole and 0 for the contents of the first file.
HGLOBAL BlockOf(IDataObject* data, CLIPFORMAT format, LONG index)
{
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, index, TYMED_HGLOBAL | TYMED_ISTREAM};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&etc, &medium))) return nullptr;
    HANDLE block = HandleOfMedium(format, medium);
    ReleaseStgMedium(&medium);
    return static_cast<HGLOBAL>(block);
}

} // namespace

// Reads name and size from the descriptor first and fetches the contents only when that is valid,
// so an object with a bad descriptor is not asked to render its file. Only the first file of a
// group is written, whatever the count says.
std::string WriteDescribedFile(IDataObject* data)
{
    const auto group = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kGroupName));
    const auto contents = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kContentsName));
    HGLOBAL descriptor = BlockOf(data, group, -1);
    if (!descriptor) return {};
    std::string name;
    // The largest value stands for "no size stated": the min further down then picks the size of
    // the block.
    unsigned long long stated = ~0ull;
    bool valid = false;
    if (GlobalSize(descriptor) >= kDescriptorBytes)
        if (const auto* bytes = static_cast<const BYTE*>(GlobalLock(descriptor))) {
            DWORD count, flags, high, low;
            std::memcpy(&count, bytes, 4);
            std::memcpy(&flags, bytes + 4, 4);
            std::memcpy(&high, bytes + 68, 4);
            std::memcpy(&low, bytes + 72, 4);
            valid = count >= 1;
            if (flags & FD_FILESIZE) stated = (static_cast<unsigned long long>(high) << 32) | low;
            name = PlainName(reinterpret_cast<const char*>(bytes + kNameAt), kNameBytes);
            GlobalUnlock(descriptor);
        }
    GlobalFree(descriptor);
    if (!valid) return {};
    HGLOBAL file = BlockOf(data, contents, 0);
    if (!file) return {};
    std::string path;
    const std::string folder = NewFolder();
    const SIZE_T held = GlobalSize(file);
    const auto* bytes = static_cast<const BYTE*>(held ? GlobalLock(file) : nullptr);
    // A contents block of size zero is not locked and still yields an empty file; a block that has
    // bytes but cannot be locked yields none.
    if (!folder.empty() && (bytes || !held)) {
        // The stated size trims a block that was rounded up, and the block limits a size stated
        // too large: 10 stated with 16 held writes 10 bytes, 20 stated with 16 held writes 16.
        const size_t size = static_cast<size_t>(std::min<unsigned long long>(stated, held));
        path = folder + "/" + name;
        // O_EXCL and O_NOFOLLOW make the open fail if the name already exists or is a link, so the
        // data go only into a file created here.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t n = ::write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // close is part of the test because a write error may be reported only there. A file that
        // is incomplete is removed and the path emptied, so that a target gets no URL to half a
        // file.
        if (fd < 0 || ::close(fd) != 0 || done != size) {
            if (fd >= 0) ::unlink(path.c_str());
            path.clear();
        }
    }
    if (bytes) GlobalUnlock(file);
    GlobalFree(file);
    return path;
}

// Fixes the list of types at the start of the drag without rendering anything. When two formats
// lead to the same type, the one the object lists first supplies it.
CDragMime::CDragMime(IDataObject* data) : m_data(data)
{
    m_data->AddRef();
    const UINT group = RegisterClipboardFormatA(kGroupName);
    const UINT contents = RegisterClipboardFormatA(kContentsName);
    bool hasGroup = false, hasContents = false;
    for (const FORMATETC& f : FormatsOf(data)) {
        if (f.cfFormat == group) {
            hasGroup = true;
            continue;
        }
        if (f.cfFormat == contents) {
            hasContents = true;
            continue;
        }
        for (const std::string& type : kvClipboardMimeTypes(f.cfFormat)) {
            const QString mime = QString::fromStdString(type);
            if (m_sources.contains(mime)) continue;
            m_sources.insert(mime, f.cfFormat);
            m_types << mime;
        }
    }
    // This type and text/uri-list have no entry in m_sources, since no single format makes them;
    // retrieveData must handle both before it falls through to Bytes.
    if (m_types.contains(QStringLiteral("image/png"))) m_types << QStringLiteral("application/x-qt-image");
    if (hasGroup && hasContents) m_types << QStringLiteral("text/uri-list");
}

CDragMime::~CDragMime()
{
    Detach();
}

// Clearing the pointer makes a second call harmless: DoDragDrop detaches after the drag, and the
// destructor does so again. From then on retrieveData answers with nothing.
void CDragMime::Detach()
{
    if (m_data) m_data->Release();
    m_data = nullptr;
}

QVariant CDragMime::retrieveData(const QString& mime, QMetaType type) const
{
    if (!m_types.contains(mime) || !m_data) return {};
    if (mime == QLatin1String("text/uri-list")) {
        if (!m_written) {
            // Set before the attempt, so a failure is remembered as well as a success: the object
            // is asked once, and repeated requests get the same file.
            m_written = true;
            m_file = WriteDescribedFile(m_data);
        }
        if (m_file.empty()) return {};
        return QUrl::fromLocalFile(QString::fromStdString(m_file)).toEncoded() + "\r\n";
    }
    if (mime == QLatin1String("application/x-qt-image")) {
        const QByteArray png = Bytes(QStringLiteral("image/png"));
        QImage image = QImage::fromData(png, "PNG");
        return image.isNull() ? QVariant() : QVariant(image);
    }
    const QByteArray bytes = Bytes(mime);
    // Null means that the format could not be rendered. Data of length zero come back empty but
    // not null, and are passed on.
    if (bytes.isNull()) return {};
    if (type.id() == QMetaType::QString) return QString::fromUtf8(bytes);
    return bytes;
}

QByteArray CDragMime::Bytes(const QString& mime) const
{
    const auto found = m_sources.find(mime);
    if (found == m_sources.end()) return {};
    const CLIPFORMAT format = found.value();
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, -1, TymedOfFormat(format) | TYMED_ISTREAM};
    STGMEDIUM medium{};
    if (FAILED(m_data->GetData(&etc, &medium))) return {};
    // The handle is used after the medium is released, so it belongs to this method, which frees
    // it once the bytes are encoded.
    HANDLE handle = HandleOfMedium(format, medium);
    ReleaseStgMedium(&medium);
    if (!handle) return {};
    std::string bytes;
    const bool made = kvClipboardEncode(format, handle, mime.toStdString(), &bytes);
    FreeHandle(format, handle);
    if (!made) return {};
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Bits other than copy, move and link, such as DROPEFFECT_SCROLL, have no action and drop out;
// DoDragDrop refuses a drag for which nothing remains.
Qt::DropActions ActionsOfEffects(DWORD effects)
{
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    return actions;
}

DWORD EffectOfAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

DWORD EffectsOfActions(Qt::DropActions actions)
{
    DWORD effects = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction) effects |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction) effects |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction) effects |= DROPEFFECT_LINK;
    return effects;
}

DWORD KeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    DWORD keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    if (modifiers & Qt::AltModifier) keys |= MK_ALT;
    return keys;
}

namespace {

// The cursor a source shows for an effect (it answers GiveFeedback with
// S_OK after SetCursor) becomes the drag's cursor for that action. Qt puts
// the pointer at the middle of a drag cursor, so the picture is placed on a
// canvas whose middle is the cursor's hot spot.
void TakeSourceCursor(QDrag* drag, IDropSource* source, DWORD effect, Qt::DropAction action)
{
    HCURSOR before = GetCursor();
    if (source->GiveFeedback(effect) != S_OK) return;
    QImage image;
    int hotX = 0, hotY = 0;
    if (kvCursorImage(GetCursor(), &image, &hotX, &hotY)) {
        // The half width is the largest distance from the hot spot to an edge, so the picture fits
        // on each side. A 32 by 32 cursor with its hot spot at (4, 2) gives half = 30, a canvas of
        // 60 by 60 and the picture drawn at (26, 28), which puts the hot spot at (30, 30). The 1
        // keeps the canvas from being empty.
        const int half = std::max({hotX, hotY, image.width() - hotX, image.height() - hotY, 1});
        QImage canvas(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter(&canvas).drawImage(half - hotX, half - hotY, image);
        drag->setDragCursor(QPixmap::fromImage(canvas), action);
    }
    // Asking for feedback here only collects pictures before the drag starts, so the cursor the
    // source set is taken back.
    SetCursor(before);
}

// Escape during the drag goes to the source first: it cancels the drag, or
// keeps it going.
class EscapeToSource final : public QObject {
public:
    explicit EscapeToSource(IDropSource* source) : m_source(source) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        const DWORD keys = KeysOf(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
        const HRESULT answer = m_source->QueryContinueDrag(TRUE, keys);
        if (answer == DRAGDROP_S_CANCEL) QDrag::cancel();
        // True keeps the key from the drag's own handling, which would cancel on Escape even
        // though the source answered S_OK to go on. Other answers leave the key to Qt.
        return answer == DRAGDROP_S_CANCEL || answer == S_OK;
    }

private:
    IDropSource* m_source;
};

} // namespace

} // namespace kvole

using namespace kvole;

QMimeData* kvOleDragMimeData(IDataObject* data)
{
    return data ? new CDragMime(data) : nullptr;
}

KV_EXTERN_C
{
    HRESULT WINAPI DoDragDrop(IDataObject * data, IDropSource * source, DWORD allowed, DWORD * effect)
    {
        if (!data || !source || !effect) return E_INVALIDARG;
        *effect = DROPEFFECT_NONE;
        if (!qApp || QThread::currentThread() != qApp->thread()) return E_UNEXPECTED;
        const Qt::DropActions actions = ActionsOfEffects(allowed);
        if (!actions) return E_INVALIDARG;
        // A source that gives up before the drag begins.
        const DWORD keys = KeysOf(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
        // The left button is added to the keys because a source commonly takes its absence as the
        // moment to drop, and Qt may not report it as held here.
        const HRESULT before = source->QueryContinueDrag(FALSE, keys | MK_LBUTTON);
        if (before == DRAGDROP_S_CANCEL) return DRAGDROP_S_CANCEL;
        static QObject* origin = new QObject(qApp);
        // Qt deletes the drag when it is over.
        auto* drag = new QDrag(origin);
        auto* mime = new CDragMime(data);
        drag->setMimeData(mime);
        const QMetaObject::Connection feedback =
            QObject::connect(drag, &QDrag::actionChanged,
                             [source](Qt::DropAction action) { source->GiveFeedback(EffectOfAction(action)); });
        const Qt::DropAction preferred = actions & Qt::CopyAction   ? Qt::CopyAction
                                         : actions & Qt::MoveAction ? Qt::MoveAction
                                                                    : Qt::LinkAction;
        for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
            if (actions & action) TakeSourceCursor(drag, source, EffectOfAction(action), action);
        // Installed once the drag runs: the filter installed last sees the
        // keys first, before the drag's own.
        EscapeToSource escape(source);
        // The timer fires in the event loop that exec runs. With escape as its context, the call
        // is discarded if the filter is destroyed before that.
        QTimer::singleShot(0, &escape, [&escape] { qApp->installEventFilter(&escape); });
        const Qt::DropAction done = drag->exec(actions, preferred);
        qApp->removeEventFilter(&escape);
        QObject::disconnect(feedback);
        mime->Detach();
        // An action outside what the caller allowed counts as a cancel: with only DROPEFFECT_COPY
        // allowed, a finished move gives 2 & 1 = 0.
        const DWORD result = EffectOfAction(done) & allowed;
        if (!result) return DRAGDROP_S_CANCEL;
        *effect = result;
        return DRAGDROP_S_DROP;
    }
}
